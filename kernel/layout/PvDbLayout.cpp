#include "kernel/layout/PvDbLayout.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/layout/PvDbLayoutManager.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/layout/viewports/PvDbViewportUcs.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbLayout, .name = u"AcDbLayout", .dxfName = u"LAYOUT", .appName = kCoreAppName, .dwgType = 82,
                .version = DwgVersion::R2000, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// The characters that no layout name may hold.
constexpr PvStringView kForbiddenNameCharacters = u"<>/\\\":;?*|,=`";
constexpr std::size_t kMaxNameLength = 65534;

/// The extended data that says whether annotative objects show at every scale.
constexpr PvStringView kAnnoAllVisibleApp = u"AcadAnnoAV";

} // namespace

bool pvIsValidLayoutName(PvStringView name)
{
    if (name.size() > kMaxNameLength)
        throw PvError(PvResult::InvalidInput);
    return name.find_first_of(kForbiddenNameCharacters) == PvStringView::npos;
}

// Name, tab and block

void PvDbLayout::setLayoutName(const PvString& name)
{
    if (PvDbDatabase* db = database()) {
        if (m_blockId && m_blockId == db->getModelSpaceId())
            throw PvError(PvResult::ModelSpaceLayoutCantBeRenamed);
        if (!pvIsValidLayoutName(name))
            throw PvError(PvResult::InvalidLayoutName);
        const PvDbObjectId layoutsId = db->getLayoutDictionaryId();
        if (!m_name.isEmpty() && layoutsId && ownerId() == layoutsId) {
            const auto layouts = layoutsId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
            if (layouts->getAt(m_name) == objectId() && !layouts->setName(m_name, name))
                throw PvError(PvResult::LayoutAlreadyExists);
        }
    }
    checkWriteAccess();
    m_name = name;
}

void PvDbLayout::setTabOrder(int order)
{
    checkWriteAccess();
    m_tabOrder = static_cast<std::int16_t>(order);
}

void PvDbLayout::setTabSelected(bool selected)
{
    checkWriteAccess();
    m_isTabSelected = selected;
}

void PvDbLayout::setBlockTableRecordId(PvDbObjectId id)
{
    checkWriteAccess();
    m_blockId = id;
    m_viewports.invalidate();
}

bool PvDbLayout::isModelLayout() const
{
    const PvDbObjectId blockId = getBlockTableRecordId();
    return blockId && database() && blockId == database()->getModelSpaceId();
}

bool PvDbLayout::isActivePaperLayout() const
{
    const PvDbObjectId blockId = getBlockTableRecordId();
    return blockId && database() && blockId == database()->getPaperSpaceId();
}

void PvDbLayout::addToLayoutDict(PvDbDatabase& database, PvDbObjectId blockId)
{
    const auto layouts = database.getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    enterIn(*layouts);
    m_blockId = blockId;
    m_viewports.reset();
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    block->setLayoutId(objectId());
}

/// Renames the layout while its name is taken, and makes it the last tab.
void PvDbLayout::enterIn(PvDbDictionary& layouts)
{
    checkWriteAccess();
    for (std::size_t number = layouts.numEntries(); m_name.isEmpty() || layouts.has(m_name); ++number)
        m_name = pvFormatMessage(PvMessage::LayoutName, static_cast<int>(number));
    layouts.setAt(m_name, this);
    m_tabOrder = static_cast<std::int32_t>(layouts.numEntries()) - 1;
}

// The sheet

void PvDbLayout::setLimit(PvGePoint2d& field, PvDbVar inModel, PvDbVar onPaper, const PvGePoint2d& corner)
{
    if (isModelLayout())
        return database()->header().set(inModel, PvDbVarValue(corner));
    if (isActivePaperLayout())
        return database()->header().set(onPaper, PvDbVarValue(corner));
    checkWriteAccess();
    field = corner;
}

void PvDbLayout::setLimitsMin(const PvGePoint2d& corner)
{
    setLimit(m_limitsMin, PvDbVar::LIMMIN, PvDbVar::PLIMMIN, corner);
}

void PvDbLayout::setLimitsMax(const PvGePoint2d& corner)
{
    setLimit(m_limitsMax, PvDbVar::LIMMAX, PvDbVar::PLIMMAX, corner);
}

void PvDbLayout::setPSLTSCALE(bool on)
{
    if (isModelLayout())
        return;
    if (isActivePaperLayout())
        return database()->header().setPSLTSCALE(on);
    checkWriteAccess();
    m_switches.set(Switch::PaperLinetypeScale, on);
}

void PvDbLayout::setUcs(const PvUCSInfo& ucs)
{
    checkWriteAccess();
    m_ucs = ucs;
}

bool PvDbLayout::annoAllVisible() const
{
    const PvResBufPtr data = xData(kAnnoAllVisibleApp);
    const PvResBuf* second = data ? data->next().get() : nullptr;
    return second && second->getInt16() == 1;
}

void PvDbLayout::takeFromHeader(PvDbVar var)
{
    const PvDbHeader& header = database()->header();
    checkWriteAccess();
    switch (var) {
    case PvDbVar::INSBASE: m_insertionBase = header.getINSBASE(); break;
    case PvDbVar::EXTMIN: m_extentsMin = header.getEXTMIN(); break;
    case PvDbVar::EXTMAX: m_extentsMax = header.getEXTMAX(); break;
    case PvDbVar::LIMMIN: m_limitsMin = header.getLIMMIN(); break;
    case PvDbVar::LIMMAX: m_limitsMax = header.getLIMMAX(); break;
    case PvDbVar::LIMCHECK: m_switches.set(Switch::LimitsCheck, header.getLIMCHECK()); break;
    case PvDbVar::PINSBASE: m_insertionBase = header.getPINSBASE(); break;
    case PvDbVar::PLIMCHECK: m_switches.set(Switch::LimitsCheck, header.getPLIMCHECK()); break;
    case PvDbVar::PEXTMIN: m_extentsMin = header.getPEXTMIN(); break;
    case PvDbVar::PEXTMAX: m_extentsMax = header.getPEXTMAX(); break;
    case PvDbVar::PLIMMIN: m_limitsMin = header.getPLIMMIN(); break;
    case PvDbVar::PLIMMAX: m_limitsMax = header.getPLIMMAX(); break;
    case PvDbVar::PUCSNAME: m_ucs.namedUcsId = header.getPUCSNAME(); break;
    case PvDbVar::PSLTSCALE: m_switches.set(Switch::PaperLinetypeScale, header.getPSLTSCALE()); break;
    default: throw PvError(PvResult::InvalidInput);
    }
}

// Viewports

const PvDbViewportLists& PvDbLayout::viewportLists() const
{
    checkReadAccess();
    if (!m_viewports.isStale())
        return m_viewports;
    if (isModelLayout())
        m_viewports.assign({});
    else
        m_viewports.takeFromBlock(m_blockId);
    // A block that cannot be opened lists nothing.
    if (m_viewports.isStale())
        m_viewports.assign({});
    return m_viewports;
}

PvDbObjectId PvDbLayout::overallVportId() const
{
    const auto all = viewportLists().all();
    return all.empty() ? PvDbObjectId() : all.front();
}

PvDbObjectId PvDbLayout::activeViewportId() const
{
    if (isModelLayout()) {
        const auto table = database()->getViewportTableId().openObject<PvDbViewportTable>();
        return table ? table->getActiveViewportId() : PvDbObjectId();
    }
    const auto byActivation = viewportLists().byActivation();
    return byActivation.empty() ? PvDbObjectId() : byActivation.front();
}

PvDbObjectIdArray PvDbLayout::getViewportArray() const
{
    PvDbObjectIdArray live;
    for (const PvDbObjectId id : viewportLists().all()) {
        if (!id.isErased())
            live.push_back(id);
    }
    return live;
}

PvDbObjectIterator PvDbLayout::newViewportIterator() const
{
    const auto all = viewportLists().all();
    return PvDbObjectIterator(std::make_shared<const PvDbObjectIdArray>(all.begin(), all.end()));
}

PvDbObjectIterator PvDbLayout::newActivationIterator() const
{
    const auto byActivation = viewportLists().byActivation();
    return PvDbObjectIterator(std::make_shared<const PvDbObjectIdArray>(byActivation.begin(), byActivation.end()));
}

void PvDbLayout::addViewport(PvDbViewport& viewport)
{
    checkWriteAccess();
    const auto all = m_viewports.all();
    const auto byActivation = m_viewports.byActivation();
    if (!all.empty() && !byActivation.empty()) {
        const PvDbObjectId current = byActivation.front() != all.front() ? byActivation.front()
                                     : byActivation.size() > 1           ? byActivation[1]
                                                                         : PvDbObjectId();
        const auto model = current.openObject<PvDbViewport>();
        if (model && model->isUcsFollowModeOn())
            viewport.setUcsFollowModeOn();
    }
    if (m_viewports.isStale())
        viewportLists();
    else
        m_viewports.add(viewport.objectId());
}

void PvDbLayout::setActiveViewport(PvDbObjectId viewportId)
{
    const auto viewport = viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    checkWriteAccess();
    viewportLists();
    if (!m_viewports.activate(viewportId))
        throw PvError(PvResult::InvalidInput);
    // The viewport now current on the sheet that the drawing shows gives the drawing its UCS.
    if (!database() || pvDbCurrentLayoutId(*database()) != objectId())
        return;
    if (viewportId == overallVportId())
        pvDbSyncPaperUcsFromViewport(*viewport);
    else
        pvDbSyncModelUcsFromViewport(*viewport, false);
}

int PvDbLayout::viewportNumber(PvDbObjectId viewportId, bool skipErased) const
{
    constexpr int kNotListed = -1;
    if (!skipErased && viewportId.isErased())
        return kNotListed;
    int number = 0;
    for (const PvDbObjectId id : viewportLists().all()) {
        if (skipErased && id.isErased())
            continue;
        ++number;
        if (id == viewportId)
            return number;
    }
    return kNotListed;
}

int PvDbLayout::viewportStackNumber(const PvDbViewport& viewport) const
{
    constexpr int kBeyondMaximum = -1;
    const auto byActivation = viewportLists().byActivation();
    if (!viewport.isOn() || byActivation.empty())
        return 0;
    const int maximum = database() ? database()->header().getMAXACTVP() : 0;
    int number = 0;
    for (const PvDbObjectId id : byActivation) {
        const auto listed = id.openObject<PvDbViewport>();
        if (!listed || !listed->isOn())
            continue;
        if (++number > maximum)
            return kBeyondMaximum;
        if (id == viewport.objectId())
            return number;
    }
    return kBeyondMaximum;
}

// Notifications

PvGiAttributes PvDbLayout::doSetAttributes(PvGiDrawableTraits* traits) const
{
    PvDbPlotSettings::doSetAttributes(traits);
    return PvGiAttribute::Entity;
}

void PvDbLayout::doClose()
{
    PvDbPlotSettings::doClose();
    if (!database())
        return;
    if (std::exchange(m_announcesTileMode, false))
        database()->header().fireChanged(PvDbVar::TILEMODE);
    if (std::exchange(m_announcesActivation, false))
        PvDbLayoutManager::fire(*database(), &PvDbLayoutManagerReactor::onLayoutActivated, PvStringView(m_name),
                                objectId());
}

// Filing

/// The model layout lists no viewports: what a file names as its last active one is the "*Active" record's concern.
PvDbObjectId PvDbLayout::acceptLastActive(PvDbObjectId viewportId, DwgVersion version) const
{
    if (!viewportId || m_blockId != database()->getModelSpaceId())
        return viewportId;
    if (version > DwgVersion::R2004) {
        try {
            if (const auto table = database()->getViewportTableId().openObject<PvDbViewportTable>(PvDbOpenMode::Write))
                table->setActiveViewport(viewportId);
        } catch (const PvError&) {
            // The table keeps the record that it has first.
        }
    }
    return {};
}

void PvDbLayout::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbPlotSettings::readDwgFields(filer);
    m_name = filer.readString();
    m_blockId = filer.filerType() == PvDbFiler::kPurgeFiler ? filer.readHardPointerId() : filer.readSoftPointerId();
    m_tabOrder = filer.readInt32();
    m_switches = PvFlags<Switch>::fromBits(filer.readUInt16());
    PvDbObjectId lastActive = filer.isFileFiler() ? filer.readSoftPointerId() : PvDbObjectId();
    if (filer.isFileFiler() && database())
        lastActive = acceptLastActive(lastActive, filer.version());
    m_insertionBase = filer.readPoint3d();
    m_limitsMin = filer.readPoint2d();
    m_limitsMax = filer.readPoint2d();
    m_ucs.axes.origin = filer.readPoint3d();
    m_ucs.axes.xAxis = filer.readVector3d();
    m_ucs.axes.yAxis = filer.readVector3d();
    m_ucs.elevation = filer.readDouble();
    m_ucs.orthoUcsType = PvDbOrthographicView{filer.readInt16()};
    m_extentsMin = filer.readPoint3d();
    m_extentsMax = filer.readPoint3d();
    m_ucs.baseUcsId = filer.readHardPointerId();
    m_ucs.namedUcsId = filer.readHardPointerId();
    m_viewports.readDwgFields(filer, lastActive);
}

void PvDbLayout::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbPlotSettings::writeDwgFields(filer);
    if (filer.filerType() != PvDbFiler::kIdXlateFiler && isDBRO())
        viewportLists();
    filer.writeString(m_name);
    if (filer.filerType() == PvDbFiler::kPurgeFiler)
        filer.writeHardPointerId(m_blockId);
    else
        filer.writeSoftPointerId(m_blockId);
    filer.writeInt32(m_tabOrder);
    filer.writeUInt16(m_switches.bits());
    if (filer.isFileFiler()) {
        const auto byActivation = m_viewports.byActivation();
        const auto live =
            std::find_if(byActivation.begin(), byActivation.end(), [](PvDbObjectId id) { return !id.isErased(); });
        filer.writeSoftPointerId(live == byActivation.end() ? PvDbObjectId() : *live);
    }
    filer.writePoint3d(m_insertionBase);
    filer.writePoint2d(m_limitsMin);
    filer.writePoint2d(m_limitsMax);
    filer.writePoint3d(m_ucs.axes.origin);
    filer.writeVector3d(m_ucs.axes.xAxis);
    filer.writeVector3d(m_ucs.axes.yAxis);
    filer.writeDouble(m_ucs.elevation);
    filer.writeInt16(static_cast<std::int16_t>(m_ucs.orthoUcsType));
    filer.writePoint3d(m_extentsMin);
    filer.writePoint3d(m_extentsMax);
    filer.writeHardPointerId(m_ucs.baseUcsId);
    filer.writeHardPointerId(m_ucs.namedUcsId);
    m_viewports.writeDwgFields(filer);
}

void PvDbLayout::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbPlotSettings::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_viewports.reset();
    PvDbObjectId lastActive;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 1: m_name = filer.readString(); break;
        case 10: m_limitsMin = filer.readPoint2d(); break;
        case 11: m_limitsMax = filer.readPoint2d(); break;
        case 12: m_insertionBase = filer.readPoint3d(); break;
        case 13: m_ucs.axes.origin = filer.readPoint3d(); break;
        case 14: m_extentsMin = filer.readPoint3d(); break;
        case 15: m_extentsMax = filer.readPoint3d(); break;
        case 16: m_ucs.axes.xAxis = filer.readVector3d(); break;
        case 17: m_ucs.axes.yAxis = filer.readVector3d(); break;
        case 70: m_switches = PvFlags<Switch>::fromBits(filer.readUInt16()); break;
        case 71: m_tabOrder = filer.readInt16(); break;
        case 72: editPageSetup().paperUnits = PvPlotPaperUnits{filer.readInt16()}; break;
        case 76: m_ucs.orthoUcsType = PvDbOrthographicView{filer.readInt16()}; break;
        case 146: m_ucs.elevation = filer.readDouble(); break;
        case 330: m_blockId = filer.readObjectId(); break;
        case 331: lastActive = filer.readObjectId(); break;
        case 345: m_ucs.namedUcsId = filer.readObjectId(); break;
        case 346: m_ucs.baseUcsId = filer.readObjectId(); break;
        default: break;
        }
    }
    if (filer.isFileFiler() && database())
        lastActive = acceptLastActive(lastActive, filer.version());
    m_viewports.reset(lastActive);
    if (filer.isFileFiler())
        m_viewports.takeFromDxfNumbers(m_blockId);
}

void PvDbLayout::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbPlotSettings::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(1, m_name);
    filer.writeUInt16(70, m_switches.bits());
    filer.writeInt16(71, static_cast<std::int16_t>(m_tabOrder));
    filer.writePoint2d(10, m_limitsMin);
    filer.writePoint2d(11, m_limitsMax);
    filer.writePoint3d(12, m_insertionBase);
    filer.writePoint3d(14, m_extentsMin);
    filer.writePoint3d(15, m_extentsMax);
    filer.writeDouble(146, m_ucs.elevation);
    filer.writePoint3d(13, m_ucs.axes.origin);
    filer.writeVector3d(16, m_ucs.axes.xAxis);
    filer.writeVector3d(17, m_ucs.axes.yAxis);
    filer.writeInt16(76, static_cast<std::int16_t>(m_ucs.orthoUcsType));
    filer.writeObjectId(330, m_blockId);
    filer.writeObjectIdOpt(331, isDBRO() ? activeViewportId() : PvDbObjectId());
    filer.writeObjectIdOpt(345, m_ucs.namedUcsId);
    filer.writeObjectIdOpt(346, m_ucs.baseUcsId);
}

void PvDbLayout::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    auto* layouts = pvCast<PvDbDictionary>(&owner);
    if (!layouts)
        return PvDbPlotSettings::appendToOwner(pair, owner, mapping);
    if (const auto source = pair.key.openObject<PvDbLayout>()) {
        if (!mapping.valueOf(source->getBlockTableRecordId()))
            setBlockTableRecordId({});
    }
    enterIn(*layouts);
}

// Older file versions

namespace {

constexpr PvStringView kSelfReferenceKey = u"ACAD_LAYOUTSELFREF";

} // namespace

void PvDbLayout::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R14) {
        if (const auto block = m_blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)) {
            PvResBufChain data;
            data.append(340, m_blockId);
            block->createXrecord(kSelfReferenceKey)->setFromResBufChain(data.head());
        }
    }
    PvDbPlotSettings::doDecomposeForSave(to);
}

void PvDbLayout::doComposeForLoad(const PvDbConversion& from)
{
    const auto block = m_blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write, true);
    if (!block)
        return;
    PvDbPlotSettings::doComposeForLoad(from);
    if (const auto selfReference = block->findXrecord(kSelfReferenceKey, PvDbOpenMode::Write)) {
        selfReference->erase();
        block->releaseExtensionDictionary();
    }
    if (from.format == PvDbFileType::Dwg && from.version <= DwgVersion::R2000 && isActivePaperLayout())
        m_viewports.takeFromVxTable(*database());
    if (from.version <= DwgVersion::R14)
        block->setLayoutId(objectId());
}

// Audit

void PvDbLayout::doAudit(PvDbAuditInfo& info)
{
    PvDbPlotSettings::doAudit(info);
    auditOverallViewport(info);
    auditModelType(info);
}

void PvDbLayout::auditOverallViewport(PvDbAuditInfo& info)
{
    const auto all = m_viewports.all();
    if (all.empty() || !all.front())
        return;
    const PvDbObjectId overall = all.front();
    bool isInBlock = false;
    if (const auto block = m_blockId.openObject<PvDbBlockTableRecord>()) {
        for (PvDbObjectIterator walk = block->newIterator(true, false); !walk.done() && !isInBlock;
             walk.step(true, false))
            isInBlock = walk.objectId() == overall;
    }
    if (isInBlock && overall.openObject<PvDbViewport>(PvDbOpenMode::Read, true))
        return;
    const PvString value = pvFormatMessage(PvMessage::OverallViewportId, pvDbObjectIdName(overall));
    if (info.report(this, value, pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::Updated))) {
        checkWriteAccess();
        m_viewports.reset();
    }
}

void PvDbLayout::auditModelType(PvDbAuditInfo& info)
{
    const bool isModel = isModelLayout();
    if (modelType() == isModel)
        return;
    const PvString repair = pvFormatMessage(isModel ? PvMessage::SetToTrue : PvMessage::SetToFalse);
    if (info.report(this, pvFormatMessage(PvMessage::LayoutHasInvalidModelTypeFlag),
                    pvFormatMessage(PvMessage::Invalid), repair))
        setModelType(isModel);
}

// The overall viewport

void pvFitOverallViewportToLimits(const PvDbLayout& layout, const PvDbDatabase& database, PvDbViewport& viewport)
{
    // Paper space shows a little more than the sheet, so that its edges can be seen.
    constexpr double kRim = 1.058;
    constexpr double kNoSize = 1e-10;

    const PvGePoint2d limitsMin = database.header().getPLIMMIN();
    PvGeVector2d size = database.header().getPLIMMAX() - limitsMin;
    if (std::abs(size.x) <= kNoSize || std::abs(size.y) <= kNoSize) {
        const PvPaperSize paper = layout.getPlotPaperSize();
        size = {paper.width, paper.height};
    }
    const PvGePoint2d center = limitsMin + size / 2.0;
    viewport.setCenterPoint({center.x, center.y, 0});
    viewport.setViewCenter(center);
    viewport.setWidth(kRim * size.x);
    viewport.setHeight(kRim * size.y);
    viewport.setViewHeight(kRim * size.y);
    viewport.downgradeToRead();
}
