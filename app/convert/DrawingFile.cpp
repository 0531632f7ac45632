#include "app/convert/DrawingFile.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

namespace {

constexpr PvStringView kDwfExtension = u".dwf";

/// The sheet that a DWF file without sizes is taken to be printed on: A4 across, in millimetres.
constexpr double kDwfPaperWidth = 297;
constexpr double kDwfPaperHeight = 210;
constexpr std::int32_t kEverySheet = -1;

/// Null when no module of that name is there to load.
PvSmartPtr<PvDwfImporter> loadDwfImporter()
{
    const PvSmartPtr<PvRxModule> loaded = pvDynamicLinker().loadModule(PvDwfImporter::kModuleName);
    if (!loaded)
        return nullptr;
    const auto module = pvCast<PvDwfImportModule>(loaded);
    if (!module)
        throw PvError(PvResult::NotThatKindOfClass);
    return module->createImporter();
}

template <class Value>
void putValue(PvRxDictionary& properties, PvStringView name, Value value)
{
    properties.putAt(name, pvCreate<PvRxVariant>(PvVariant(value)));
}

/// The reasons that an importer gives for a failed import, in its own words.
PvError importError(PvDwfImporter::Result result)
{
    using enum PvDwfImporter::Result;
    switch (result) {
    case WrongPassword: return PvError(PvResult::PasswordIsIncorrect);
    case BadFile: return PvError(PvResult::UnsupportedFileFormat, u"The DWF file is damaged or of an unknown kind");
    case NoDatabase: return PvError(PvResult::NoDatabase);
    case SecuredResource: return PvError(PvResult::UnsupportedFileFormat, u"The DWF file holds a secured resource");
    case Success:
    case Failure: break;
    }
    return PvError(PvResult::UnsupportedFileFormat, u"The DWF file could not be imported");
}

/// A DWF file is a published sheet, which the importer turns into the entities of a new drawing.
PvDbDatabasePtr importDwf(PvDbHostAppServices& host, const PvString& path)
{
    const PvSmartPtr<PvDwfImporter> importer = loadDwfImporter();
    if (!importer)
        throw PvError(PvResult::UnsupportedFileFormat, u"DWF files cannot be converted: there is no DWF importer");
    PvDbDatabasePtr drawing = host.createDatabase();
    PvRxDictionary& properties = importer->properties();
    properties.putAt(u"Database", drawing);
    putValue(properties, u"DwfPath", path);
    putValue(properties, u"Password", PvString());
    putValue(properties, u"PaperWidth", kDwfPaperWidth);
    putValue(properties, u"PaperHeight", kDwfPaperHeight);
    putValue(properties, u"PreserveColorIndices", true);
    putValue(properties, u"LayoutNumber", kEverySheet);
    putValue(properties, u"ImportW3d", true);
    if (const PvDwfImporter::Result result = importer->import(); result != PvDwfImporter::Result::Success)
        throw importError(result);
    return drawing;
}

} // namespace

PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path)
{
    const PvString name = PvString::fromUtf8(path.native());
    if (name.endsWithNoCase(kDwfExtension))
        return importDwf(host, name);
    return host.readFile(name);
}
