#include "kernel/db/loading/PvDbLoadCompletion.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/table/PvDbTableBlockRepair.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbConversionMeter.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/loading/PvDbHeaderRoundTrip.h"
#include "kernel/db/loading/PvDbVariableDictionary.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayoutRepair.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <optional>

namespace {

/// The 2007 format's maintenance release from which files keep MSLTSCALE.
constexpr int kFirstReleaseWithModelLinetypeScale = 15;
/// DIMTMOVE 2: text that is moved does not drag a leader along, as it did not before R2000.
constexpr std::int16_t kDimTextMovesWithLeader = 2;

/// WIPEOUTFRAME follows the wipeout variables of files that have them; without them frames show.
void settleWipeoutFrame(PvDbDatabase& database)
{
    constexpr std::int16_t kFramesShown = 1;
    constexpr std::int16_t kFramesHidden = 0;
    PvSmartPtr<PvDbWipeoutVariables> variables;
    try {
        variables = pvDbWipeoutVariables(database, PvDbOpenMode::Read);
    } catch (const PvError& error) {
        database.warning(error.code());
    }
    const bool shown = !variables || variables->isFrameDisplayed();
    database.header().setWIPEOUTFRAME(shown ? kFramesShown : kFramesHidden);
}

/// MSLTSCALE came with the 2007 format, so older files scale model space linetypes as it being off does. Files from
/// R2000 to before the 2013 format keep WIPEOUTFRAME with their wipeouts rather than in their header.
void applyVersionDefaults(PvDbDatabase& database, PvDbFileVersion file)
{
    const bool hasModelLinetypeScale =
        file.version > DwgVersion::R2007 ||
        (file.version == DwgVersion::R2007 && file.maintenanceRelease >= kFirstReleaseWithModelLinetypeScale);
    if (!hasModelLinetypeScale)
        database.header().setMSLTSCALE(false);
    const bool keepsFrameWithWipeouts = file.version >= DwgVersion::R2000 && file.version <= DwgVersion::R2010;
    if (keepsFrameWithWipeouts || (file.version < DwgVersion::R2000 && database.header().getWIPEOUTFRAME() < 2))
        settleWipeoutFrame(database);
}

/// DWG files from R2004 on keep the record even when they are recovered; older ones only when they read cleanly.
bool readsRecord2007(PvDbLoaderKind kind, const PvDbConversion& from)
{
    if (kind != PvDbLoaderKind::Dwg || from.version >= DwgVersion::R2007)
        return false;
    return from.version >= DwgVersion::R2004 || !from.auditInfo;
}

/// Brings every object up to the current version. One that a damaged file leaves unreadable stays as it is: the
/// drawing can do without it, and the rest of the picture is worth more than a failed conversion.
/// An object of a drawing opened in part that is still in the file composes itself when it is read.
void composeObjects(PvDbDatabase& database, const PvDbConversion& from)
{
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const PvDbObjectId id(stub);
        if (stub->has(PvDbStub::Flag::Composed) || (database.hasPendingLoader() && id.isPagedOut()))
            continue;
        try {
            if (const PvDbObjectPtr object = id.openObject(PvDbOpenMode::Write, true))
                object->composeForLoad(from);
        } catch (const PvError& error) {
            database.warning(error.code(), id);
        }
    }
}

/// What older files leave to their readers to derive: the header values that came with later versions.
void applyOlderHeaderValues(PvDbDatabase& database, DwgVersion version)
{
    PvDbHeaderValues& values = database.header().stored();
    if (version < DwgVersion::R13)
        values.dim.dimdec = values.dim.dimtdec = values.LUPREC;
    if (version < DwgVersion::R2000)
        values.dim.dimtmove = kDimTextMovesWithLeader;
}

/// TEXTSIZE is the height of the current style when that style has a fixed one; a style that leaves the height to
/// each text keeps the file's TEXTSIZE, since texts that a file gives no height take TEXTSIZE, and 0 would hide them.
/// A current style that the file lost changes nothing and is reported: the drawing is worth showing without it.
void takeTextSizeFromStyle(PvDbDatabase& database)
{
    PvDbHeaderValues& values = database.header().stored();
    if (!values.TEXTSTYLE)
        return;
    const auto style = values.TEXTSTYLE.openObject<PvDbTextStyleTableRecord>();
    if (!style) {
        database.warning(PvResult::NotThatKindOfClass, values.TEXTSTYLE);
        return;
    }
    if (style->textSize() > 0)
        values.TEXTSIZE = style->textSize();
}

/// Shows "Resolving header round trip..." over the objects of a DWG file while its round-trip records are read.
class RoundTripMeter
{
public:
    RoundTripMeter(PvDbDatabase& database, PvDbLoaderKind kind)
    {
        if (kind != PvDbLoaderKind::Dwg)
            return;
        m_meter = &database.appServices()->progressMeter();
        m_meter->start(pvFormatMessage(PvMessage::ResolvingHeaderRoundTrip));
        m_meter->setLimit(database.approxNumObjects());
    }
    ~RoundTripMeter()
    {
        if (m_meter)
            m_meter->stop();
    }
    RoundTripMeter(const RoundTripMeter&) = delete;
    RoundTripMeter& operator=(const RoundTripMeter&) = delete;

private:
    PvDbHostAppProgressMeter* m_meter = nullptr;
};

/// A drawing with a VBA project lists its class, which a DXF or R12 file may not have given.
void registerVbaProjectClass(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    PvDbClassList& classes = database.feature<PvDbClassList>();
    if (root && root->has(kVbaProjectKey) && !classes.classByName(PvDbVbaProject::classDescriptor()->name()))
        classes.addClass(PvDbVbaProject::classDescriptor());
}

void removeRecomposeData(PvDbDatabase& database)
{
    if (const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        root->remove(kRecomposeDataKey);
}

} // namespace

void pvDbFinishLoad(PvDbDatabase& database, PvDbLoaderKind kind)
{
    PvDbDatabase::FileState& file = database.file();
    const PvDbUndoSuppression unrecorded(database);
    const PvDbConversion from{kind == PvDbLoaderKind::Dxf ? PvDbFileType::Dxf : PvDbFileType::Dwg,
                              file.loadedVersion.version, file.recoverInfo};

    // DXF and R12 loads convert the whole drawing, and so does a DWG load whose records were read on several threads,
    // once its round trip is resolved; a DWG load on one thread resolves only the round trip, under a meter of its own.
    const bool convertsWhole = kind != PvDbLoaderKind::Dwg || file.loadedOnThreads;
    file.isConverting = true;
    try {
        std::optional<PvDbConversionMeterScope> conversion;
        if (kind != PvDbLoaderKind::Dwg)
            conversion.emplace(database.feature<PvDbConversionMeter>());
        applyVersionDefaults(database, file.loadedVersion);
        {
            const RoundTripMeter meter(database, kind);
            if (from.version <= DwgVersion::R14)
                pvDbApplyHeaderRoundTripXrec(database);
            pvDbApplyVariableDictionary(database);
            if (readsRecord2007(kind, from))
                pvDbApply2007HeaderVarsRoundTrip(database);
        }
        if (convertsWhole && !conversion)
            conversion.emplace(database.feature<PvDbConversionMeter>());
        // A single-threaded DWG reader brings the header up to date itself.
        if (kind != PvDbLoaderKind::Dwg) {
            applyOlderHeaderValues(database, from.version);
            takeTextSizeFromStyle(database);
        }
        composeObjects(database, from);
        if (from.version <= DwgVersion::R2000)
            pvDbSummaryInfoFromDwgProps(database);
        pvDbRepairDefaultObjects(database, file.recoverInfo);
        pvDbEnsureBuiltInVisualStyles(database);
        pvDbEnsureDefaultMaterials(database);
        pvDbRepairTableBlocks(database);
        database.setOriginalFileVersion({DwgVersion::Current, PvDbFileVersion{}.maintenanceRelease});
        pvFixLayoutsAfterLoad(database);
        if (convertsWhole)
            registerVbaProjectClass(database);
        // Objects still in the file of a drawing opened in part may yet need the data.
        if (!database.hasPendingLoader())
            removeRecomposeData(database);
        // Annotative objects and viewports name their scales from the list, which files before 2007 lack.
        database.getScaleListDictionaryId(true);
    } catch (...) {
        file.isConverting = false;
        throw;
    }
    file.isConverting = false;
    pvAttachLayoutUpdater(database);
}
