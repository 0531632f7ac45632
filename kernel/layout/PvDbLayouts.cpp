// Finding, creating, renaming and deleting layouts, making one current, and keeping two of them in step with the
// header.
#include "kernel/layout/PvDbLayouts.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutManager.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>

namespace {

PvSmartPtr<PvDbDictionary> openLayouts(PvDbDatabase& database, PvDbOpenMode mode = PvDbOpenMode::Read)
{
    return database.getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>(mode);
}

bool isReplayingUndo(PvDbDatabase& database)
{
    return database.undoState().isReplaying();
}

const PvDbPlotSettingsValidator& validatorOf(const PvDbDatabase& database)
{
    return database.appServices()->service<PvDbPlotSettingsValidator>();
}

} // namespace

/// What making a layout current does to the layout itself: the steps that reach into it.
class PvDbLayoutActivation
{
public:
    static void announceTileModeOnClose(PvDbLayout& layout) { layout.m_announcesTileMode = true; }

    static void activate(PvDbDatabase& database, PvDbLayout& layout)
    {
        if (layout.isModelLayout())
            activateModel(database);
        else
            activatePaper(database, layout);
        layout.m_announcesActivation = true;
    }

private:
    static void activateModel(PvDbDatabase& database)
    {
        const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
        table->getActiveViewportId().safeOpenObject();
    }

    static void activatePaper(PvDbDatabase& database, PvDbLayout& layout)
    {
        PvDbHeader& header = database.header();
        header.setPSLTSCALE(layout.m_switches.has(PvDbLayout::Switch::PaperLinetypeScale));
        header.setPLIMCHECK(layout.m_switches.has(PvDbLayout::Switch::LimitsCheck));
        header.setPINSBASE(layout.m_insertionBase);

        const PvDbObjectIdArray viewports = layout.getViewportArray();
        if (viewports.empty() && !isReplayingUndo(database)) {
            addOverallViewport(database, layout);
        } else if (const bool hadNoPaper = pvSetDefaultPlotPaper(layout, database); !hadNoPaper) {
            header.setPLIMMIN(layout.m_limitsMin);
            header.setPLIMMAX(layout.m_limitsMax);
        } else if (!viewports.empty()) {
            // The sheet was drawn on paper of unknown size: its limits are kept where the plot origin puts them.
            const PvGePoint2d origin = layout.getPlotOrigin();
            header.setPLIMMIN({layout.m_limitsMin.x - origin.y, layout.m_limitsMin.y - origin.x});
            header.setPLIMMAX({layout.m_limitsMax.x - origin.y, layout.m_limitsMax.y - origin.x});
        }
        header.setPEXTMIN(layout.m_extentsMin);
        header.setPEXTMAX(layout.m_extentsMax);
    }

    static void addOverallViewport(PvDbDatabase& database, PvDbLayout& layout)
    {
        const auto block = layout.getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const auto viewport = pvCreate<PvDbViewport>();
        block->appendEntity(viewport);
        layout.addViewport(*viewport);
        viewport->applyDatabaseDefaults(&database);
        viewport->setLayer(database.getLayerZeroId());
        pvSetDefaultPlotPaper(layout, database);
        pvFitOverallViewportToLimits(layout, database, *viewport);
    }
};

// The current layout

PvDbObjectId pvDbActiveLayoutBlockId(const PvDbDatabase& database)
{
    return database.header().getTILEMODE() ? database.getModelSpaceId() : database.getPaperSpaceId();
}

PvDbObjectId pvDbGetLayoutIdOfBlock(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    return block ? block->getLayoutId() : PvDbObjectId();
}

PvDbObjectId pvDbCurrentLayoutId(const PvDbDatabase& database)
{
    return pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(database));
}

PvString pvDbFindActiveLayout(PvDbDatabase& database, bool allowModel)
{
    const PvDbObjectId blockId = allowModel ? pvDbActiveLayoutBlockId(database) : database.getPaperSpaceId();
    const PvDbObjectId layoutId = pvDbGetLayoutIdOfBlock(blockId);
    return layoutId ? openLayouts(database)->nameAt(layoutId) : PvString();
}

PvDbObjectId pvDbActiveViewportId(const PvDbDatabase& database)
{
    if (database.header().getTILEMODE()) {
        const auto table = database.getViewportTableId().openObject<PvDbViewportTable>();
        return table ? table->getActiveViewportId() : PvDbObjectId();
    }
    const auto layout = pvDbCurrentLayoutId(database).openObject<PvDbLayout>();
    return layout ? layout->activeViewportId() : PvDbObjectId();
}

namespace {

void recordSwitch(PvDbDatabase& database, PvDbObjectId formerLayoutId, PvDbObjectId formerPaperSpaceId)
{
    // The write check is what lets a partial record of the database follow.
    database.checkWriteAccess(false);
    if (PvDbDwgFiler* undo =
            database.beginPartialUndo(PvDbDatabase::classDescriptor(), PvDbDatabaseUndoCode::CurrentLayout)) {
        undo->writeSoftPointerId(formerLayoutId);
        undo->writeSoftPointerId(formerPaperSpaceId);
    }
}

void makeActivePaperSpace(PvDbDatabase& database, PvDbObjectId blockId)
{
    const auto blocks = database.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    blocks->setActivePaperSpace(blockId);
}

void changeTileMode(PvDbDatabase& database, PvDbLayout& layout, bool toModel)
{
    PvDbHeader& header = database.header();
    if (header.getTILEMODE() == toModel)
        return;
    header.fireWillChange(PvDbVar::TILEMODE);
    header.stored().TILEMODE = toModel;
    PvDbLayoutActivation::announceTileModeOnClose(layout);
}

/// The layout that is no longer current keeps the paper linetype scaling that the header had for it.
void keepPaperLinetypeScale(PvDbDatabase& database, PvDbObjectId formerLayoutId)
{
    const auto former = formerLayoutId.openObject<PvDbLayout>();
    const bool inHeader = database.header().getPSLTSCALE();
    if (!former || former->getPSLTSCALE() == inHeader)
        return;
    former->upgradeToWrite();
    former->setPSLTSCALE(inHeader);
}

} // namespace

void pvDbSetCurrentLayout(PvDbDatabase& database, PvDbObjectId layoutId)
{
    const PvDbObjectId formerId = pvDbCurrentLayoutId(database);
    if (formerId == layoutId)
        return;
    if (const auto former = formerId.openObject<PvDbLayout>())
        PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutDeactivating,
                                PvStringView(former->getLayoutName()), formerId);

    const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    layout->viewportLists();
    const PvDbObjectId blockId = layout->getBlockTableRecordId();
    const bool toModel = blockId == database.getModelSpaceId();
    const bool isActivePaper = blockId == database.getPaperSpaceId();
    recordSwitch(database, formerId, isActivePaper ? PvDbObjectId() : database.getPaperSpaceId());
    if (!toModel && !isActivePaper)
        makeActivePaperSpace(database, blockId);
    changeTileMode(database, *layout, toModel);
    if (formerId && !isReplayingUndo(database))
        keepPaperLinetypeScale(database, formerId);
    PvDbLayoutActivation::activate(database, *layout);
}

void pvDbSetCurrentLayout(PvDbDatabase& database, PvStringView name)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(database, name);
    if (!layoutId)
        throw PvError(PvResult::SettingActiveLayoutFailed);
    pvDbSetCurrentLayout(database, layoutId);
}

void pvDbSetTileMode(PvDbDatabase& database, bool inModelSpace)
{
    if (database.header().getTILEMODE() == inModelSpace)
        return;
    const PvDbObjectId blockId = inModelSpace ? database.getModelSpaceId() : database.getPaperSpaceId();
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
    pvDbSetCurrentLayout(database, block->getLayoutId());
}

void pvDbUndoLayoutSwitch(PvDbDatabase& database, PvDbDwgFiler& filer)
{
    const PvDbObjectId formerLayoutId = filer.readSoftPointerId();
    const PvDbObjectId formerPaperSpaceId = filer.readSoftPointerId();
    if (formerPaperSpaceId && formerPaperSpaceId != database.getPaperSpaceId())
        makeActivePaperSpace(database, formerPaperSpaceId);
    if (formerLayoutId)
        pvDbSetCurrentLayout(database, formerLayoutId);
}

// Finding

PvDbObjectId pvDbFindLayoutNamed(PvDbDatabase& database, PvStringView name)
{
    return openLayouts(database)->getAt(name);
}

std::size_t pvDbCountLayouts(PvDbDatabase& database)
{
    return openLayouts(database)->numEntries();
}

PvDbObjectIdArray pvDbLayoutsInTabOrder(PvDbDatabase& database)
{
    struct Tab {
        int order;
        PvDbObjectId id;
    };
    std::vector<Tab> tabs;
    for (const auto& entry : openLayouts(database)->entries()) {
        if (const auto layout = entry.id.openObject<PvDbLayout>())
            tabs.push_back({layout->getTabOrder(), entry.id});
    }
    std::stable_sort(tabs.begin(), tabs.end(), [](const Tab& a, const Tab& b) { return a.order < b.order; });
    PvDbObjectIdArray ids;
    for (const Tab& tab : tabs)
        ids.push_back(tab.id);
    return ids;
}

// Creating, deleting and renaming

namespace {

PvSmartPtr<PvDbLayout> createLayoutObject(PvDbDatabase& database, const PvString& name, PvDbObjectId blockId)
{
    const auto layout = pvCreate<PvDbLayout>();
    if (!pvIsValidLayoutName(name))
        throw PvError(PvResult::InvalidLayoutName);
    layout->setLayoutName(name);
    if (database.header().isMetric())
        validatorOf(database).setPlotPaperUnits(*layout, PvPlotPaperUnits::Millimeters);
    layout->addToLayoutDict(database, blockId);
    return layout;
}

PvDbObjectId addPaperSpaceBlock(PvDbDatabase& database)
{
    const auto blocks = database.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(PvString(PvDbBlockTableRecord::kPaperSpaceName));
    return blocks->add(block.get());
}

/// The last layout but the model layout and the one that goes, in the order in which they were added.
PvDbObjectId replacementFor(PvDbDatabase& database, PvDbObjectId leaving)
{
    const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(database.getModelSpaceId());
    PvDbObjectId replacement;
    for (const auto& entry : openLayouts(database)->entries(PvDbDictionary::Order::ByInsertion)) {
        if (entry.id != modelLayoutId && entry.id != leaving)
            replacement = entry.id;
    }
    return replacement;
}

void closeTabGap(PvDbDatabase& database, int removedTab)
{
    for (const auto& entry : openLayouts(database)->entries(PvDbDictionary::Order::ByInsertion)) {
        const auto layout = entry.id.openObject<PvDbLayout>();
        if (layout && layout->getTabOrder() > removedTab) {
            layout->upgradeToWrite();
            layout->setTabOrder(layout->getTabOrder() - 1);
        }
    }
}

} // namespace

PvDbObjectId pvDbCreateLayout(PvDbDatabase& database, const PvString& name)
{
    // Before the block: a name that no layout can have leaves no sheet's block without a layout.
    if (!pvIsValidLayoutName(name))
        throw PvError(PvResult::InvalidLayoutName);
    const PvDbObjectId blockId = addPaperSpaceBlock(database);
    const auto layout = createLayoutObject(database, name, blockId);
    PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutCreated, PvStringView(name),
                            layout->objectId());
    return layout->objectId();
}

void pvDbDeleteLayout(PvDbDatabase& database, PvStringView name)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(database, name);
    if (layoutId.isErased())
        throw PvError(PvResult::InvalidKey);
    PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRemoving, name, layoutId);
    const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    const auto abort = [&](PvResult reason) {
        PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRemoveAborted, name, layoutId);
        throw PvError(reason);
    };
    if (layout->isModelLayout())
        abort(PvResult::ModelSpaceLayoutCantBeDeleted);

    if (layout->isActivePaperLayout()) {
        const PvDbObjectId replacementId = replacementFor(database, layoutId);
        if (!replacementId)
            abort(PvResult::LastPaperSpaceLayoutCantBeDeleted);
        if (database.header().getTILEMODE()) {
            const auto replacement = replacementId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            if (!replacement->isActivePaperLayout())
                makeActivePaperSpace(database, replacement->getBlockTableRecordId());
            PvDbLayoutActivation::activate(database, *replacement);
        } else {
            pvDbSetCurrentLayout(database, replacementId);
        }
    }

    const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const int removedTab = layout->getTabOrder();
    layout->erase();
    block->erase();
    PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRemoved, name, layoutId);
    closeTabGap(database, removedTab);
}

void pvDbRenameLayout(PvDbDatabase& database, PvStringView oldName, const PvString& newName)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(database, oldName);
    const PvStringView renamed(newName);
    PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRenaming, oldName, renamed, layoutId);
    try {
        layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setLayoutName(newName);
    } catch (const PvError&) {
        PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRenameAborted, oldName, renamed, layoutId);
        throw;
    }
    PvDbLayoutManager::fire(database, &PvDbLayoutManagerReactor::onLayoutRenamed, oldName, renamed, layoutId);
}

// The layouts that every drawing has

PvDbObjectId pvCreateModelLayout(PvDbDatabase& database, PvDbObjectId blockId)
{
    const auto layout = createLayoutObject(database, u"Model", blockId);
    layout->setTabOrder(0);
    layout->setModelType(true);
    const PvDbPlotSettingsValidator& validator = validatorOf(database);
    validator.setStdScaleType(*layout, PvStdScaleType::ScaledToFit);
    validator.setPlotType(*layout, PvPlotType::Display);
    validator.setPlotCfgName(*layout, u"None");
    for (const PvDbVar var : {PvDbVar::LIMMAX, PvDbVar::EXTMIN, PvDbVar::EXTMAX, PvDbVar::INSBASE, PvDbVar::LIMCHECK})
        layout->takeFromHeader(var);
    return layout->objectId();
}

PvDbObjectId pvCreatePaperLayout(PvDbDatabase& database, PvDbObjectId blockId, int tabOrder)
{
    const auto layout = createLayoutObject(database, pvFormatMessage(PvMessage::LayoutName, tabOrder), blockId);
    layout->setTabOrder(tabOrder);
    if (tabOrder == 1) {
        for (const PvDbVar var : {PvDbVar::PLIMMAX, PvDbVar::PEXTMIN, PvDbVar::PEXTMAX, PvDbVar::PINSBASE,
                                  PvDbVar::PSLTSCALE, PvDbVar::PLIMCHECK})
            layout->takeFromHeader(var);
    }
    return layout->objectId();
}

// Following the header

namespace {

/// Copies the header's limits, extents and switches of either space into the layout of that space.
class PvDbLayoutUpdater final : public PvDbDatabaseReactor
{
public:
    void onChanged(PvDbDatabase& database, PvDbVar var) override
    {
        switch (var) {
        case PvDbVar::INSBASE:
        case PvDbVar::EXTMIN:
        case PvDbVar::EXTMAX:
        case PvDbVar::LIMMIN:
        case PvDbVar::LIMMAX:
        case PvDbVar::LIMCHECK: return update(database.getModelSpaceId(), var);
        case PvDbVar::PINSBASE:
        case PvDbVar::PLIMCHECK:
        case PvDbVar::PEXTMIN:
        case PvDbVar::PEXTMAX:
        case PvDbVar::PLIMMIN:
        case PvDbVar::PLIMMAX:
        case PvDbVar::PUCSNAME:
        case PvDbVar::PSLTSCALE: return update(database.getPaperSpaceId(), var);
        default: return;
        }
    }
    bool hearsObjectEvents() const override { return false; }

private:
    static void update(PvDbObjectId blockId, PvDbVar var)
    {
        const PvDbObjectId layoutId = pvDbGetLayoutIdOfBlock(blockId);
        if (!layoutId)
            return;
        layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->takeFromHeader(var);
    }
};

} // namespace

void pvAttachLayoutUpdater(PvDbDatabase& database)
{
    // It keeps no state, so one serves every database.
    static PvDbLayoutUpdater updater;
    database.removeReactor(&updater);
    database.addReactor(&updater);
}
