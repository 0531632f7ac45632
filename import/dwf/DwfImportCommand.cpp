#include "import/dwf/DwfImportCommand.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbCommandContext.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/PvVariant.h"

PV_DEFINE_CLASS(DwfImportCommand);

namespace {

constexpr PvStringView kYesNo = u"Yes No";
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr double kDefaultPaperWidth = 297;  // millimetres
constexpr double kDefaultPaperHeight = 210; // millimetres

template <class Value>
void put(PvRxDictionary& properties, PvStringView name, Value value)
{
    properties.putAt(name, pvCreate<PvRxVariant>(PvVariant(value)));
}

} // namespace

void DwfImportCommand::execute(PvEdCommandContext& context)
{
    const PvString path =
        context.getFilePath(u"Enter file name:", u"Dwf file to load", u"dwf", u"",
                            u"Design Web Format (*.dwf)|*.dwf|DWF 2d sheet (*.w2d)|*.w2d|DWFx (*.dwfx)|*.dwfx||");
    if (path.isEmpty())
        return;
    const PvString password = context.getString(u"password <>:", u"");

    const PvSmartPtr<PvDwfImporter> importer = pvLoadDwfImporter();
    PvRxDictionary& properties = importer->properties();
    PvDbDatabase& database = pvStrictCast<PvDbCommandContext>(&context)->database();
    properties.putAt(u"Database", PvSmartPtr<PvRxObject>(&database));
    put(properties, u"DwfPath", path);
    put(properties, u"Password", password);

    put(properties, u"PaperWidth", context.getReal(u"Paper width <297>:", kDefaultPaperWidth));
    put(properties, u"PaperHeight", context.getReal(u"Paper height <210>:", kDefaultPaperHeight));
    put(properties, u"PreserveColorIndices",
        context.getKeyword(u"Preserve color indices [Yes/No] <Yes>:", kYesNo, kYes) == kYes);
    try {
        put(properties, u"LayoutNumber",
            std::int32_t(context.getInteger(u"Select layout to import <All>:", 0, u"All")));
    } catch (const PvEdKeyword&) {
        // "All": the importer's own default, every sheet.
    }
    put(properties, u"ImportW3d",
        context.getKeyword(u"Import 3d DWF (HSF) model? [Yes/No] <No>:", kYesNo, kNo) == kYes);

    // A failed import is told; there is then no background to tell.
    if (const PvDwfImporter::Result result = importer->import(); result != PvDwfImporter::Result::Success) {
        context.putMessage(pvDwfImportError(result, importer->failureReason()).message());
        return;
    }

    const PvSmartPtr<PvRxObject> background = properties.getAt(u"Background");
    const auto colour = static_cast<std::uint32_t>(pvStrictCast<PvRxVariant>(background)->getAsInt32());
    context.putMessage(pvFormat(u"Background = %x", colour));
}
