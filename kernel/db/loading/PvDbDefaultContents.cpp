#include "kernel/db/loading/PvDbDefaultContents.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbFontTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>

namespace {

using namespace PvDbSymbolName;

/// The font that text styles take when nothing else is known.
constexpr PvStringView kDefaultFontFile = u"txt";
constexpr PvStringView kSolidLine = u"Solid line";
/// New drawings leave this handle unused, as the format's own new drawings do.
constexpr PvDbHandle kSkippedHandle{0x13};

template <class Table>
PvDbObjectId addTable(PvDbDatabase& database, PvDbWellKnown which)
{
    const PvDbObjectId id = database.addPvDbObject(pvCreate<Table>().get());
    database.storeId(which, id);
    return id;
}

template <class Table>
PvSmartPtr<Table> openTable(PvDbObjectId id)
{
    return id.safeOpenObject<Table>(PvDbOpenMode::Write);
}

template <class Record>
PvSmartPtr<Record> newRecord(PvStringView name)
{
    const auto record = pvCreate<Record>();
    record->setName(PvString(name));
    return record;
}

PvDbObjectId addLinetype(PvDbDatabase& database, PvStringView name, PvStringView description)
{
    const auto linetype = newRecord<PvDbLinetypeTableRecord>(name);
    linetype->setDescription(PvString(description));
    return openTable<PvDbLinetypeTable>(database.getLinetypeTableId())->add(linetype.get());
}

PvDbObjectId addTextStyleStandard(PvDbDatabase& database, bool isMetric)
{
    const auto style = newRecord<PvDbTextStyleTableRecord>(kStandard);
    style->resetToDefaults(isMetric);
    const PvDbObjectId id = openTable<PvDbTextStyleTable>(database.getTextStyleTableId())->add(style.get());
    style->setFileName(PvString(kDefaultFontFile));
    return id;
}

PvDbObjectId addDimStyleStandard(PvDbDatabase& database, bool isMetric)
{
    const auto style = newRecord<PvDbDimStyleTableRecord>(isMetric ? kMetricDimStyle : kStandard);
    PvDbDimVars vars(isMetric);
    vars.dimtxsty = database.getTextStyleStandardId();
    style->setDimVars(vars);
    return openTable<PvDbDimStyleTable>(database.getDimStyleTableId())->add(style.get());
}

PvDbObjectId addActiveViewport(PvDbDatabase& database, bool isMetric)
{
    const auto active = newRecord<PvDbViewportTableRecord>(PvDbViewportTable::kActiveName);
    active->setDefaults(isMetric);
    return openTable<PvDbViewportTable>(database.getViewportTableId())->add(active.get());
}

PvDbObjectId addBlock(PvDbDatabase& database, PvStringView name, DwgVersion version)
{
    const auto block = newRecord<PvDbBlockTableRecord>(name);
    const PvDbObjectId id = openTable<PvDbBlockTable>(database.getBlockTableId())->add(block.get());
    if (version <= DwgVersion::R12)
        block->setName(PvString(name == kModelSpace ? modelSpace(version) : paperSpace(version)));
    return id;
}

void addTables(PvDbDatabase& database)
{
    addTable<PvDbBlockTable>(database, PvDbWellKnown::BlockTable);
    addTable<PvDbLayerTable>(database, PvDbWellKnown::LayerTable);
    addTable<PvDbTextStyleTable>(database, PvDbWellKnown::TextStyleTable);
    if (!database.getFontTableId())
        addTable<PvDbFontTable>(database, PvDbWellKnown::FontTable);
    addTable<PvDbLinetypeTable>(database, PvDbWellKnown::LinetypeTable);
    addTable<PvDbViewTable>(database, PvDbWellKnown::ViewTable);
    addTable<PvDbUCSTable>(database, PvDbWellKnown::UcsTable);
    addTable<PvDbViewportTable>(database, PvDbWellKnown::ViewportTable);
    addTable<PvDbRegAppTable>(database, PvDbWellKnown::RegAppTable);
    addTable<PvDbDimStyleTable>(database, PvDbWellKnown::DimStyleTable);
    addTable<PvDbVXTable>(database, PvDbWellKnown::VxTable);
}

/// "ACAD_GROUP" and "ACAD_PLOTSTYLENAME", with the plot style "Normal" that layers point to.
PvDbObjectId addFirstDictionaries(PvDbDatabase& database)
{
    database.storeId(PvDbWellKnown::NamedObjectsDictionary, database.addPvDbObject(pvCreate<PvDbDictionary>().get()));
    database.getGroupDictionaryId(true);
    const auto names = database.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>();
    return names->defaultId();
}

void addFileRecords(PvDbDatabase& database, bool isMetric, PvDbObjectId normalPlotStyle)
{
    const auto layer = newRecord<PvDbLayerTableRecord>(kLayerZero);
    openTable<PvDbLayerTable>(database.getLayerTableId())->add(layer.get());
    layer->setPlotStyleNameId(normalPlotStyle);
    addTextStyleStandard(database, isMetric);
    pvDbNewRegApp(database, PvString(kAcadApp));
    if (database.nextHandle() == kSkippedHandle)
        database.setHandseed(kSkippedHandle.next());
}

void makeStandardObjectsCurrent(PvDbDatabase& database, bool hasFileRecords, PvDbObjectId dimStyleId)
{
    PvDbHeader& header = database.header();
    if (!hasFileRecords) {
        header.setCLAYER(database.getLayerZeroId());
        header.setTEXTSTYLE(database.getTextStyleStandardId());
        header.setDimtxsty(database.getTextStyleStandardId());
    }
    header.setCELTYPE(database.getLinetypeByLayerId());
    header.stored().DIMSTYLE = dimStyleId;
}

} // namespace

void pvDbLoadDimRecomputeModule(const PvDbHostAppServices& host)
{
    // Once started, the module stays until the runtime stops; the reference is not needed.
    if (host.getRecomputeDimBlocksRequired())
        pvDynamicLinker().loadModule(kDimRecomputeModuleName);
}

void PvDbDatabase::initialize(bool isMetric)
{
    const bool isReading = m_file.isLoading;
    const DwgVersion version = isReading ? m_file.loadedVersion.version : DwgVersion::Current;
    // Records that DWG files always hold come from the file; DXF files may lack them.
    const bool hasFileRecords = isReading && m_file.type == PvDbFileType::Dwg;
    if (isReading) {
        header().setINSUNITS(PvDbUnits::Undefined);
    } else {
        pvDbLoadDimRecomputeModule(*appServices());
        header().resetHeaderDefaults(isMetric);
        m_file.name.clear();
    }
    header().stored().DWGCODEPAGE = pvSystemServices().systemCodePage();

    addTables(*this);
    const PvDbObjectId normalPlotStyle = addFirstDictionaries(*this);
    if (!hasFileRecords)
        addFileRecords(*this, isMetric, normalPlotStyle);
    addLinetype(*this, kByBlock, {});
    addLinetype(*this, kByLayer, {});
    if (!hasFileRecords)
        storeId(PvDbWellKnown::LinetypeContinuous, addLinetype(*this, kContinuous, kSolidLine));

    const auto styles = getMLStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
    header().setCMLSTYLE(styles->getAt(PvDbMlineStyle::kStandardName));
    getPlotSettingsDictionaryId(true);
    getLayoutDictionaryId(true);
    pvCreatePaperLayout(*this, addBlock(*this, kPaperSpace, version), 1);
    pvAttachLayoutUpdater(*this);
    pvCreateModelLayout(*this, addBlock(*this, kModelSpace, version));

    PvDbObjectId dimStyleId;
    if (!isReading) {
        pvCreatePaperLayout(*this, addBlock(*this, kPaperSpace, version), 2);
        dimStyleId = addDimStyleStandard(*this, isMetric);
    }
    openTable<PvDbFontTable>(getFontTableId())->addDefaultFontRecord(appServices()->getFONTALT());
    if (!isReading) {
        addActiveViewport(*this, isMetric);
        pvDbEnsureBuiltInVisualStyles(*this);
        pvDbCreateDefaultMaterials(*this);
        getScaleListDictionaryId(true);
    }

    makeStandardObjectsCurrent(*this, hasFileRecords, dimStyleId);
    header().initTimeStamps();
    if (isUndoRecordingDisabled())
        disableUndoRecording(false);
}

// Repair

namespace {

/// Reports what is missing, and says whether to make it.
class Repair
{
public:
    Repair(PvDbDatabase& database, PvDbAuditInfo* info) : m_database(database), m_info(info) {}

    bool fixes() const { return !m_info || m_info->fixErrors(); }

    /// One problem, of an object or, without one, of the database as a whole. True when it is to be fixed.
    bool report(const PvDbObject* object, PvStringView problem, PvStringView validation = {}, PvStringView repair = {})
    {
        if (!m_info)
            return true;
        const PvString created = pvFormatMessage(PvMessage::Created);
        if (object)
            return m_info->report(object, problem, validation, repair.empty() ? PvStringView(created) : repair);
        m_info->errorsFound(1);
        m_info->printError(pvFormatMessage(PvMessage::Database), problem, validation,
                           repair.empty() ? PvStringView(created) : repair);
        if (!m_info->fixErrors())
            return false;
        m_info->errorsFixed(1);
        return true;
    }

    void run()
    {
        repairLinetypes();
        repairContinuous();
        repairTextStyle();
        repairDimStyle();
        repairActiveViewport();
        repairLayerZero();
        repairNamedObjects();
        repairGroups();
        repairMLineStyles();
        repairRegApps();
    }

private:
    bool isMetric() const { return m_database.header().isMetric(); }

    PvDbObjectId ensureLinetype(PvDbLinetypeTable& table, PvStringView name, PvStringView description)
    {
        if (const PvDbObjectId id = table.getAt(name))
            return id;
        if (!report(&table, pvFormatMessage(PvMessage::LineTypeMissing, name)))
            return {};
        const auto linetype = newRecord<PvDbLinetypeTableRecord>(name);
        linetype->setDescription(PvString(description));
        return table.add(linetype.get());
    }

    void repairLinetypes()
    {
        const auto table = openTable<PvDbLinetypeTable>(m_database.getLinetypeTableId());
        if (!m_database.storedId(PvDbWellKnown::LinetypeByBlock))
            ensureLinetype(*table, kByBlock, {});
        if (!m_database.storedId(PvDbWellKnown::LinetypeByLayer))
            ensureLinetype(*table, kByLayer, {});
        if (!table->byBlockId().isErased())
            m_database.storeId(PvDbWellKnown::LinetypeByBlock, table->byBlockId());
        if (!table->byLayerId().isErased())
            m_database.storeId(PvDbWellKnown::LinetypeByLayer, table->byLayerId());
    }

    void repairContinuous()
    {
        const auto table = openTable<PvDbLinetypeTable>(m_database.getLinetypeTableId());
        const auto items = table->items();
        const auto first = std::find_if(items.begin(), items.end(), [](PvDbObjectId id) { return !id.isErased(); });
        PvDbObjectId continuous;
        if (first != items.end() && pvDbGetSymbolName(*first).equalsNoCase(kContinuous)) {
            continuous = *first;
        } else if (const PvDbObjectId found = table->getAt(kContinuous)) {
            const int index = table->indexOf(found);
            if (report(table.get(), pvFormatMessage(PvMessage::LineTypeContinuousHasInvalidIndex, index),
                       pvFormatMessage(PvMessage::NotInteger, 0), pvFormatMessage(PvMessage::SetToInteger, 0)))
                table->moveToFront(found);
            continuous = found;
        } else {
            continuous = ensureLinetype(*table, kContinuous, kSolidLine);
        }
        if (fixes())
            m_database.storeId(PvDbWellKnown::LinetypeContinuous, continuous);
    }

    void repairTextStyle()
    {
        const auto table = openTable<PvDbTextStyleTable>(m_database.getTextStyleTableId());
        PvDbObjectId standard = table->getAt(kStandard);
        // A DXF file that lacks "Standard" lacks it; other files may have their standard style under another name.
        if (!standard && m_database.sourceFileType() != PvDbFileType::Dxf) {
            for (const PvDbObjectId id : table->recordIds()) {
                const auto style = id.openObject<PvDbTextStyleTableRecord>();
                if (style && !style->isShapeFile()) {
                    standard = id;
                    break;
                }
            }
        }
        if (!standard && report(nullptr, pvFormatMessage(PvMessage::TextStyleStandardMissing)))
            standard = addTextStyleStandard(m_database, isMetric());
        if (!fixes() || !standard)
            return;
        m_database.storeId(PvDbWellKnown::TextStyleStandard, standard);
        PvDbHeader& header = m_database.header();
        if (header.getTEXTSTYLE().isErased())
            header.setTEXTSTYLE(standard);
        if (header.getDimtxsty().isErased())
            header.stored().dim.dimtxsty = standard;
    }

    void repairDimStyle()
    {
        const auto table = openTable<PvDbDimStyleTable>(m_database.getDimStyleTableId());
        PvDbObjectId standard = table->getAt(isMetric() ? kMetricDimStyle : kStandard);
        if (!standard) {
            const PvDbObjectIdArray ids = table->recordIds();
            if (!ids.empty())
                standard = ids.front();
        }
        // The report names "Standard" whichever name was looked for.
        if (!standard && report(table.get(), pvFormatMessage(PvMessage::DimensionStyleStandardMissing))) {
            table->downgradeToRead();
            standard = addDimStyleStandard(m_database, isMetric());
        }
        if (!fixes() || !standard)
            return;
        m_database.storeId(PvDbWellKnown::DimStyleStandard, standard);
        if (m_database.header().getDIMSTYLE().isErased())
            m_database.header().stored().DIMSTYLE = standard;
    }

    void repairActiveViewport()
    {
        const auto table = openTable<PvDbViewportTable>(m_database.getViewportTableId());
        if (table->getActiveViewportId() || !report(table.get(), pvFormatMessage(PvMessage::ViewportActiveMissing)))
            return;
        table->downgradeToRead();
        addActiveViewport(m_database, isMetric());
    }

    /// Every entity may fall back on layer "0", so a drawing without it gets one.
    void repairLayerZero()
    {
        const auto table = openTable<PvDbLayerTable>(m_database.getLayerTableId());
        PvDbObjectId layerZero = table->getAt(kLayerZero);
        if (!layerZero && report(table.get(), pvFormatMessage(PvMessage::Layer0Missing)))
            layerZero = table->add(newRecord<PvDbLayerTableRecord>(kLayerZero).get());
        if (fixes())
            m_database.storeId(PvDbWellKnown::LayerZero, layerZero);
    }

    void repairNamedObjects()
    {
        if (!m_database.getNamedObjectsDictionaryId().isErased() ||
            !report(nullptr, pvFormatMessage(PvMessage::NamedObjectsDictionaryMissing)))
            return;
        m_database.storeId(PvDbWellKnown::NamedObjectsDictionary,
                           m_database.addPvDbObject(pvCreate<PvDbDictionary>().get()));
    }

    void repairGroups()
    {
        if (m_database.getNamedObjectsDictionaryId().isErased() || m_database.getGroupDictionaryId(true))
            return;
        if (!report(nullptr, pvFormatMessage(PvMessage::DictionaryMissing, u"ACAD_GROUP")))
            return;
        const auto root = m_database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        const auto groups = pvCreate<PvDbDictionary>();
        groups->setTreatElementsAsHard(true);
        m_database.storeId(PvDbWellKnown::GroupDictionary, root->setAt(u"ACAD_GROUP", groups));
    }

    void repairMLineStyles()
    {
        if (m_database.getNamedObjectsDictionaryId().isErased())
            return;
        constexpr PvStringView kKey = u"ACAD_MLINESTYLE";
        PvDbObjectId id = m_database.getMLStyleDictionaryId(true);
        if (!id.openObject<PvDbDictionary>()) {
            if (!report(nullptr, pvFormatMessage(PvMessage::DictionaryMissing, kKey)))
                return;
            const auto root =
                m_database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
            root->remove(kKey);
            id = root->setAt(kKey, pvCreate<PvDbDictionary>());
            m_database.storeId(PvDbWellKnown::MLStyleDictionary, id);
        }
        const auto styles = id.safeOpenObject<PvDbDictionary>();
        if (styles->has(PvDbMlineStyle::kStandardName) ||
            !report(styles.get(), pvFormatMessage(PvMessage::MLineStyleStandardMissing)))
            return;
        const auto standard = pvCreate<PvDbMlineStyle>();
        standard->setName(PvString(PvDbMlineStyle::kStandardName));
        standard->setStandardElements(m_database.getLinetypeByLayerId());
        styles->upgradeToWrite();
        styles->setAt(PvDbMlineStyle::kStandardName, standard);
    }

    void repairRegApps()
    {
        if (!m_database.getRegAppTableId()) {
            if (!report(nullptr, pvFormatMessage(PvMessage::RegAppTableMissing)))
                return;
            addTable<PvDbRegAppTable>(m_database, PvDbWellKnown::RegAppTable);
            pvDbNewRegApp(m_database, PvString(kAcadApp));
        }
        if (const auto table = m_database.getRegAppTableId().openObject<PvDbRegAppTable>())
            table->checkAcadRecord(m_info);
    }

    PvDbDatabase& m_database;
    PvDbAuditInfo* m_info;
};

} // namespace

void pvDbRepairDefaultObjects(PvDbDatabase& database, PvDbAuditInfo* info)
{
    Repair(database, info).run();
}
