/// What a drawing reader asks of the module that turns DWF files into drawings, which is loaded by name.
#pragma once

#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxModule.h"

/// Fills the drawing that its properties name with the sheets of the DWF file that they name. Its properties:
/// "Database" (the drawing), "DwfPath" and "Password" (strings), "PaperWidth" and "PaperHeight" (doubles, in
/// millimetres), "PreserveColorIndices" (bool), "LayoutNumber" (32-bit integer, -1 for every sheet) and "ImportW3d"
/// (bool).
class PvDwfImporter : public PvRxObject
{
    PV_DECLARE_CLASS(PvDwfImporter, PvRxObject);

    /// What an import ends in; the numbers are those that importers answer.
    enum class Result : std::int32_t { Success, Failure, WrongPassword, BadFile, NoDatabase, SecuredResource };

    static constexpr PvStringView kModuleName = u"PV_Dwf7Import";

    virtual PvRxDictionary& properties() = 0;
    virtual Result import() = 0;
};

class PvDwfImportModule : public PvRxModule
{
    PV_DECLARE_CLASS(PvDwfImportModule, PvRxModule);

    virtual PvSmartPtr<PvDwfImporter> createImporter() = 0;
};
