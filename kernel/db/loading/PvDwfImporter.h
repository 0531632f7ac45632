/// What a drawing reader asks of the module that turns DWF files into drawings, which is loaded by name, and how
/// the first bytes of a file tell a DWF input.
#pragma once

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxModule.h"

#include <span>

class PvDbDatabase;
class PvStreamBuf;

/// Fills the drawing that its properties name with the sheets of the DWF file that they name. Its properties:
/// "Database" (the drawing), "DwfPath" and "Password" (strings), "Stream" (a PvStreamBuf, read in place of "DwfPath"),
/// "PaperWidth" and "PaperHeight" (doubles, in millimetres, the paper of a single sheet), "Background" (32-bit
/// integer: the last sheet's paper colour as 0x00BBGGRR, -1 until there is one), "PreserveColorIndices",
/// "UseStableImageNames" and "ProcessGradients" (bools), "LayoutNumber" (32-bit integer: the index among the
/// sheets, -1 for every sheet) and "ImportW3d" (bool).
class PvDwfImporter : public PvRxObject
{
    PV_DECLARE_CLASS(PvDwfImporter, PvRxObject);

    /// What an import ends in; the numbers are those that importers answer.
    enum class Result : std::int32_t { Success, Failure, WrongPassword, BadFile, NoDatabase, SecuredResource };

    static constexpr PvStringView kModuleName = u"PV_Dwf7Import";

    virtual PvRxDictionary& properties() = 0;
    virtual Result import() = 0;
    /// Why the last import failed, in words for the user; empty when the importer did not say.
    virtual PvString failureReason() const { return {}; }
};

class PvDwfImportModule : public PvRxModule
{
    PV_DECLARE_CLASS(PvDwfImportModule, PvRxModule);

    virtual PvSmartPtr<PvDwfImporter> createImporter() = 0;
};

/// A new importer of the module "PV_Dwf7Import". Throws UnsupportedFileFormat when the module table has no module of
/// that name.
PvSmartPtr<PvDwfImporter> pvLoadDwfImporter();

/// The error that a failed import ends in, with the reason that the importer gave, in the user's words.
PvError pvDwfImportError(PvDwfImporter::Result result, const PvString& reason);

/// What the first bytes of a DWF input say it is. The numbers are those of the kind test.
enum class PvDwfKind : std::int32_t {
    Package = 0,  ///< "(DWF V06.00)" or a later version: a zip of sheets after these 12 bytes
    W2dSheet = 2, ///< "(W2D V06.00)" or later: one bare sheet
    OldSheet = 3, ///< "(DWF V" of a version before 06.00: one sheet
    Zip = 4,      ///< a zip archive from its first byte: a DWFx package
    Unknown = 5,
};

/// The kind test reads this many bytes; fewer are of no kind.
constexpr std::size_t kDwfKindTestSize = 12;

PvDwfKind pvDwfKindOf(std::span<const std::uint8_t> firstBytes);

/// True for bytes that only a DWF input begins with: "(DWF V", "(W2D V" of any version, or a zip archive.
bool pvLooksLikeDwf(std::span<const std::uint8_t> firstBytes);

/// Imports a DWF input into a drawing that holds its standard objects, through the module, with the properties that
/// the conversion uses: a stream when one is given, else the file at `path`. Throws UnsupportedFileFormat when there
/// is no importer, and a failed import as the error that its result and reason call for.
void pvDwfImport(PvDbDatabase& drawing, const PvString& path, PvSmartPtr<PvStreamBuf> stream = nullptr);
