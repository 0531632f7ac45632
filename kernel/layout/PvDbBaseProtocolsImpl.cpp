#include "kernel/layout/PvDbBaseProtocolsImpl.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbTextIterator.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/values/PvDbUnitsFormatter.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gs/drawing/PvDbBaseProtocols.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvDbLayoutPlotView.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

namespace {

const PvDbDatabase& databaseOf(const PvRxObject& object)
{
    return *pvStrictCast<PvDbDatabase>(&object);
}

PvDbDatabase& databaseOf(PvRxObject& object)
{
    return *pvStrictCast<PvDbDatabase>(&object);
}

PvGiContextForDbDatabase& drawingContextOf(PvGiContext& context)
{
    return *pvStrictCast<PvGiContextForDbDatabase>(&context);
}

PvGsLayoutHelper& layoutHelperOf(PvGsDevice& device)
{
    return *pvStrictCast<PvGsLayoutHelper>(&device);
}

/// Where the drawing is looked at from: with TILEMODE on the "*Active" record of the tiled viewports, otherwise the
/// current layout's overall viewport. Null when there is none to open.
PvDbObjectPtr activeViewportOf(const PvDbDatabase& database)
{
    if (database.header().getTILEMODE()) {
        const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
        return table->getActiveViewportId().openObject<PvDbObject>();
    }
    const auto layout = pvDbCurrentLayoutId(database).openObject<PvDbLayout>();
    return layout ? layout->overallVportId().openObject<PvDbObject>() : nullptr;
}

/// The file of the plot style table that the active layout plots with, when the context plots and the layout plots
/// with plot styles; nothing when the host does not find it.
std::optional<PvString> plotStyleTablePath(const PvGiContextForDbDatabase& context, const PvDbDatabase& database)
{
    const auto block = pvDbActiveLayoutBlockId(database).safeOpenObject<PvDbBlockTableRecord>();
    const auto layout = block->getLayoutId().safeOpenObject<PvDbLayout>();
    if (!context.isPlotGeneration() || !layout->plotPlotStyles())
        return std::nullopt;
    const PvString& name = layout->getCurrentStyleSheet();
    if (name.isEmpty() || !database.appServices())
        return std::nullopt;
    PvString path = database.appServices()->findFile(name, &database);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

/// Walks a symbol table's records, erased ones skipped. The table stays open for read while the walk lasts.
class SymbolTableIteratorWrapper final : public PvRxIterator
{
public:
    explicit SymbolTableIteratorWrapper(PvSmartPtr<PvDbSymbolTable> table)
        : m_table(std::move(table)), m_records(*m_table)
    {}

    bool done() const override { return m_records.done(); }
    bool next() override
    {
        m_records.step();
        return !m_records.done();
    }
    PvSmartPtr<PvRxObject> object() const override { return m_records.done() ? nullptr : m_records.getRecord(); }

private:
    PvSmartPtr<PvDbSymbolTable> m_table;
    PvDbSymbolTableIterator m_records;
};

/// Walks the entries of a dictionary as they were when it started.
class DictionaryIteratorWrapper final : public PvRxIterator
{
public:
    explicit DictionaryIteratorWrapper(const PvDbDictionary& dictionary) : m_entries(dictionary.entries()) {}

    bool done() const override { return m_position >= m_entries.size(); }
    bool next() override
    {
        if (!done())
            ++m_position;
        return !done();
    }
    PvSmartPtr<PvRxObject> object() const override
    {
        return done() ? nullptr : m_entries[m_position].id.openObject<PvDbObject>();
    }

private:
    PvArray<PvDbDictionary::Entry> m_entries;
    std::size_t m_position = 0;
};

/// A linetype whose record does not open keeps no pattern.
void clearLinetype(PvGiLinetype& linetype)
{
    linetype.setPatternLength(0.0);
    linetype.dashes().clear();
}

/// Fills the linetype from the record, with lengths divided by the scale.
void fillLinetype(const PvDbLinetypeTableRecord& record, double scale, PvGiLinetype& linetype)
{
    PvArray<PvGiLinetypeDash> dashes;
    for (int index = 0; index < record.numDashes(); ++index) {
        PvGiLinetypeDash dash = record.dashAt(index);
        dash.length /= scale;
        dash.shapeScale /= scale;
        dash.offset = PvGeVector2d(dash.offset.x / scale, dash.offset.y / scale);
        dashes.push_back(std::move(dash));
    }
    if (dashes.empty()) {
        clearLinetype(linetype);
        return;
    }
    linetype.setPatternLength(record.patternLength() / scale);
    linetype.dashes() = std::move(dashes);
}

class PvDbDatabasePE final : public PvDbBaseDatabasePE
{
public:
    PvDbHostAppServices* appServices(const PvRxObject& database) const override
    {
        return databaseOf(database).appServices();
    }

    RegenerationThreads regenerationThreads(const PvRxObject& database) const override
    {
        // The bit of MtMode that offers threads for regeneration.
        constexpr std::int16_t kRegenerationBit = 0x2;
        const PvDbHostAppServices* const host = appServices(database);
        if (!host)
            return {};
        return {(host->getMtMode() & kRegenerationBit) != 0,
                host->numThreads(PvDbHostAppServices::ThreadedWork::Regeneration)};
    }

    bool warn(const PvRxObject& database, PvStringView message, const PvWarningKey& once) const override
    {
        PvDbHostAppServices* const host = appServices(database);
        if (host)
            host->warning(message, once);
        return host != nullptr;
    }

    void startTransaction(PvRxObject& database) const override { databaseOf(database).undoState().beginTransaction(); }

    void abortTransaction(PvRxObject& database) const override { databaseOf(database).undoState().abortTransaction(); }

    PvString getFilename(const PvRxObject& database) const override { return databaseOf(database).getFilename(); }

    PvSmartPtr<PvGiContext> createGiContext(PvRxObject& database) const override
    {
        return pvCreate<PvGiContextForDbDatabase>(&databaseOf(database), true);
    }

    void namedViews(const PvRxObject& object, PvDbStub* layoutId, PvArray<PvString>& names,
                    PvArray<PvGePoint3d>& corners) const override
    {
        const PvDbDatabase& database = databaseOf(object);
        const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(database.getModelSpaceId());
        const auto table = database.getViewTableId().openObject<PvDbSymbolTable>();
        if (!table)
            return;
        for (PvDbSymbolTableIterator records(*table); !records.done(); records.step()) {
            const auto view = pvCast<PvDbViewTableRecord>(records.getRecord());
            if (!view)
                continue;
            const bool belongs = view->layoutId() == PvDbObjectId(layoutId) ||
                                 (!view->isPaperspaceView() && PvDbObjectId(layoutId) == modelLayoutId);
            if (!belongs)
                continue;
            const PvAbstractViewPE& viewPE = PvAbstractViewPE::of(*view);
            const PvGePoint2d center = view->centerPoint();
            const double halfWidth = viewPE.fieldWidth(*view) / 2.0;
            const double halfHeight = viewPE.fieldHeight(*view) / 2.0;
            names.push_back(view->getName());
            corners.push_back(PvGePoint3d(center.x + halfWidth, center.y + halfHeight, 0.0));
            corners.push_back(PvGePoint3d(center.x - halfWidth, center.y - halfHeight, 0.0));
        }
    }

    PvSmartPtr<PvDbTextIterator> createTextIterator(const PvRxObject& database, PvStringView text,
                                                    std::ptrdiff_t length, bool raw,
                                                    const PvGiTextStyle& style) const override
    {
        PvCodePageIndex codePage = style.codePage();
        if (codePage == PvCodePageIndex::Undefined)
            codePage = databaseOf(database).header().getDWGCODEPAGE();
        return PvDbTextIterator::create(text, length, raw, codePage, style);
    }

    PvSmartPtr<PvGsDevice> setupActiveLayoutViews(PvGsDevice& device, PvGiContext& context) const override
    {
        return pvSetupActiveLayoutViews(device, drawingContextOf(context));
    }

    PvSmartPtr<PvGsDevice> setupLayoutViews(PvGsDevice& device, PvGiContext& context, PvDbStub* layoutId) const override
    {
        return pvSetupLayoutViews(layoutId, device, drawingContextOf(context));
    }

    PvGsDCRect applyLayoutSettings(PvGsDevice& helper, PvRxObject& database) const override
    {
        PvDbDatabase& drawing = databaseOf(database);
        return pvApplyLayoutSettings(layoutHelperOf(helper), drawing).clip;
    }

    void zoomToExtents(const PvGsDCRect& rect, PvGsDevice& device, PvRxObject& database, bool exact) const override
    {
        const PvDbDatabase& drawing = databaseOf(database);
        PvGsLayoutHelper& helper = layoutHelperOf(device);
        helper.onSize(rect);
        PvGsView& view = pvPlottedView(helper);
        const PvDbObjectPtr viewport = activeViewportOf(drawing);
        if (!viewport)
            throw PvError(PvResult::NullObjectId);
        const PvAbstractViewPE& views = PvAbstractViewPE::of(view);
        views.setView(view, *viewport);
        if (helper.isKindOf<PvGsModelLayoutHelper>())
            view.setViewport({0.0, 0.0}, {1.0, 1.0});
        const std::optional<PvGeBoundBlock3d> extents = PvAbstractViewPE::of(*viewport).viewExtents(*viewport);
        if (extents)
            views.zoomExtents(view, &*extents, exact ? 1.0 : kPvZoomExtentsMargin);
    }

    void loadPlotStyleTable(PvGiContext& giContext, PvRxObject& database) const override
    {
        PvGiContextForDbDatabase& context = drawingContextOf(giContext);
        const std::optional<PvString> path = plotStyleTablePath(context, databaseOf(database));
        if (!path)
            return;
        const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(*path);
        context.setPlotStyleTable(
            pvReadUnchanged(*file, [&] { return PvPsPlotStyleServices::loadPlotStyleTable(*file); }));
    }

    PvSmartPtr<PvRxIterator> newLayerIterator(const PvRxObject& database) const override
    {
        return pvCreate<SymbolTableIteratorWrapper>(
            databaseOf(database).getLayerTableId().safeOpenObject<PvDbSymbolTable>());
    }

    PvSmartPtr<PvRxObject> currentLayout(const PvRxObject& database) const override
    {
        return pvDbCurrentLayoutId(databaseOf(database)).openObject<PvDbLayout>();
    }

    void setCurrentLayout(PvRxObject& database, PvStringView name) const override
    {
        pvDbSetCurrentLayout(databaseOf(database), name);
    }

    PvSmartPtr<PvRxIterator> newLayoutIterator(PvRxObject& database) const override
    {
        const PvDbObjectId dictionaryId = databaseOf(database).getLayoutDictionaryId(true);
        return pvCreate<DictionaryIteratorWrapper>(*dictionaryId.safeOpenObject<PvDbDictionary>());
    }

    PvSmartPtr<PvRxObject> findLayoutNamed(PvRxObject& database, PvStringView name) const override
    {
        return PvDbObjectId(findLayoutIdNamed(database, name)).openObject<PvDbLayout>();
    }

    PvDbStub* findLayoutIdNamed(PvRxObject& database, PvStringView name) const override
    {
        return pvDbFindLayoutNamed(databaseOf(database), name).stub();
    }

    PvSmartPtr<PvRxObject> modelLayout(const PvRxObject& database) const override
    {
        return pvDbGetLayoutIdOfBlock(databaseOf(database).getModelSpaceId()).openObject<PvDbLayout>();
    }

    PvTimeStamp creationTime(const PvRxObject& database) const override
    {
        return databaseOf(database).header().getTDCREATE();
    }

    PvTimeStamp updateTime(const PvRxObject& database) const override
    {
        return databaseOf(database).header().getTDUPDATE();
    }

    PvString fingerprintGuid(const PvRxObject& database) const override
    {
        return databaseOf(database).header().getFINGERPRINTGUID();
    }

    PvString versionGuid(const PvRxObject& database) const override
    {
        return databaseOf(database).header().getVERSIONGUID();
    }

    int insUnits(const PvRxObject& database) const override
    {
        return static_cast<int>(databaseOf(database).header().getINSUNITS());
    }

    PvDbUnitsFormatter& formatter(const PvRxObject& database) const override
    {
        return databaseOf(database).feature<PvDbUnitsFormatter>();
    }

    PvSmartPtr<PvRxObject> viewportTable(const PvRxObject& database) const override
    {
        return databaseOf(database).getViewportTableId().safeOpenObject<PvDbViewportTable>();
    }

    int measurement(const PvRxObject& database) const override
    {
        return static_cast<int>(databaseOf(database).header().getMEASUREMENT());
    }

    std::optional<PvLinetypeKind> linetypeById(PvRxObject& object, PvDbStub* linetypeId,
                                               PvGiLinetype& linetype) const override
    {
        PvDbDatabase& database = databaseOf(object);
        const PvDbObjectId id(linetypeId);
        const auto record = id.openObject<PvDbLinetypeTableRecord>();
        if (!record) {
            clearLinetype(linetype);
            return std::nullopt;
        }
        if (id == database.getLinetypeByLayerId()) {
            fillLinetype(*record, 1.0, linetype);
            return PvLinetypeKind::ByLayer;
        }
        if (id == database.getLinetypeByBlockId()) {
            fillLinetype(*record, 1.0, linetype);
            return PvLinetypeKind::ByBlock;
        }
        fillLinetype(*record, pvDbAnnotationLinetypeScale(database), linetype);
        return PvLinetypeKind::Own;
    }

    bool textStyle(PvDbStub* styleId, PvGiTextStyle& style) const override
    {
        const auto object = PvDbObjectId(styleId).openObject<PvDbObject>();
        if (!object)
            return false;
        pvStrictCast<PvDbTextStyleTableRecord>(object);
        return pvGiTextStyleFromDb(styleId, style);
    }

    PvSmartPtr<PvRxObject> openObject(PvDbStub* id) const override { return PvDbObjectId(id).openObject<PvDbObject>(); }

    int codePage(const PvRxObject& database) const override
    {
        return static_cast<int>(databaseOf(database).header().getDWGCODEPAGE());
    }
};

const PvDbLayerTableRecord* layerOf(const PvRxObject* object)
{
    return pvStrictCast<PvDbLayerTableRecord>(object);
}

PvDbLayerTableRecord& writableLayerOf(PvRxObject& object)
{
    return *pvStrictCast<PvDbLayerTableRecord>(&object);
}

/// Runs the change with the record open for write, and leaves it open as it found it.
template <class Change>
void changeLayer(PvDbLayerTableRecord& layer, Change change)
{
    if (layer.isWriteEnabled()) {
        change(layer);
        return;
    }
    if (const PvResult result = layer.upgradeToWrite(); result != PvResult::Ok)
        pvThrowError(result);
    try {
        change(layer);
    } catch (...) {
        layer.downgradeToRead();
        throw;
    }
    layer.downgradeToRead();
}

class PvDbBaseLayerPEImpl final : public PvDbBaseLayerPE
{
public:
    PvString name(const PvRxObject* object) const override
    {
        const PvDbLayerTableRecord* layer = layerOf(object);
        return layer ? layer->getName() : PvString();
    }

    bool isOff(const PvRxObject* object) const override
    {
        const PvDbLayerTableRecord* layer = layerOf(object);
        return layer && layer->isOff();
    }

    bool isFrozen(const PvRxObject* object) const override
    {
        const PvDbLayerTableRecord* layer = layerOf(object);
        return layer && layer->isFrozen();
    }

    void setIsOff(PvRxObject& object, bool off) const override
    {
        changeLayer(writableLayerOf(object), [off](PvDbLayerTableRecord& layer) { layer.setOff(off); });
    }

    void setIsFrozen(PvRxObject& object, bool frozen) const override
    {
        changeLayer(writableLayerOf(object), [frozen](PvDbLayerTableRecord& layer) { layer.setFrozen(frozen); });
    }

    bool linetype(const PvRxObject& object, PvGiLinetype& linetype) const override
    {
        const auto record = layerOf(&object)->linetypeObjectId().openObject<PvDbLinetypeTableRecord>();
        if (!record) {
            clearLinetype(linetype);
            return false;
        }
        fillLinetype(*record, 1.0, linetype);
        return true;
    }
};

const PvDbLayout& layoutOf(const PvRxObject& object)
{
    return *pvStrictCast<PvDbLayout>(&object);
}

class PvDbBaseLayoutPEImpl final : public PvDbBaseLayoutPE
{
public:
    PvString name(const PvRxObject& layout) const override { return layoutOf(layout).getLayoutName(); }
    bool isModelLayout(const PvRxObject& layout) const override { return layoutOf(layout).isModelLayout(); }
    bool printLineweights(const PvRxObject& layout) const override { return layoutOf(layout).printLineweights(); }
    bool showPlotStyles(const PvRxObject& layout) const override { return layoutOf(layout).showPlotStyles(); }
    PvString paperName(const PvRxObject& layout) const override { return layoutOf(layout).getCanonicalMediaName(); }

    PvGePoint2d paperSize(const PvRxObject& layout) const override
    {
        const PvPaperSize size = layoutOf(layout).getPlotPaperSize();
        return {size.width, size.height};
    }

    int plotRotation(const PvRxObject& layout) const override
    {
        return static_cast<int>(layoutOf(layout).plotRotation());
    }

    double leftMargin(const PvRxObject& layout) const override { return layoutOf(layout).getPlotPaperMargins().left; }
    double rightMargin(const PvRxObject& layout) const override { return layoutOf(layout).getPlotPaperMargins().right; }
    double bottomMargin(const PvRxObject& layout) const override
    {
        return layoutOf(layout).getPlotPaperMargins().bottom;
    }
    double topMargin(const PvRxObject& layout) const override { return layoutOf(layout).getPlotPaperMargins().top; }

    PvDbStub* layoutIdOfBlock(const PvRxObject& layout) const override
    {
        return pvDbGetLayoutIdOfBlock(layoutOf(layout).getBlockTableRecordId()).stub();
    }

    bool isOverallVPortErased(const PvRxObject& layout) const override
    {
        return layoutOf(layout).overallVportId().isErased();
    }

    std::optional<PvGeExtents3d> getGeomExtents(const PvRxObject& layout) const override
    {
        const auto block = layoutOf(layout).getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
        return block->getGeomExtents();
    }

    bool useStandardScale(const PvRxObject& layout) const override { return layoutOf(layout).useStandardScale(); }
    double stdScale(const PvRxObject& layout) const override { return layoutOf(layout).getStdScale(); }

    PvGePoint2d customPrintScale(const PvRxObject& layout) const override
    {
        const PvPrintScale scale = layoutOf(layout).getCustomPrintScale();
        return {scale.numerator, scale.denominator};
    }

    std::int16_t plotType(const PvRxObject& layout) const override
    {
        return static_cast<std::int16_t>(layoutOf(layout).plotType());
    }

    PvString plotViewName(const PvRxObject& layout) const override { return layoutOf(layout).getPlotViewName(); }

    std::pair<PvGePoint2d, PvGePoint2d> plotWindowArea(const PvRxObject& layout) const override
    {
        const PvPlotWindow window = layoutOf(layout).getPlotWindowArea();
        return {window.min, window.max};
    }

    PvGePoint2d plotOrigin(const PvRxObject& layout) const override { return layoutOf(layout).getPlotOrigin(); }

    int plotPaperUnits(const PvRxObject& layout) const override
    {
        return static_cast<int>(layoutOf(layout).plotPaperUnits());
    }

    PvDbStub* blockTableRecordId(const PvRxObject& layout) const override
    {
        return layoutOf(layout).getBlockTableRecordId().stub();
    }

    bool psltscale(const PvRxObject& layout) const override { return layoutOf(layout).getPSLTSCALE(); }
};

/// Each extension holds nothing of its own: one serves every object of its class for as long as it is attached.
struct Attachment {
    const PvRxClass* served;
    const PvRxClass* protocol;
    PvSmartPtr<PvRxObject> (*make)();
};

const Attachment kAttachments[] = {
    {PvDbDatabase::classDescriptor(), PvDbBaseDatabasePE::classDescriptor(),
     [] { return PvSmartPtr<PvRxObject>(pvCreate<PvDbDatabasePE>()); }},
    {PvDbLayerTableRecord::classDescriptor(), PvDbBaseLayerPE::classDescriptor(),
     [] { return PvSmartPtr<PvRxObject>(pvCreate<PvDbBaseLayerPEImpl>()); }},
    {PvDbLayout::classDescriptor(), PvDbBaseLayoutPE::classDescriptor(),
     [] { return PvSmartPtr<PvRxObject>(pvCreate<PvDbBaseLayoutPEImpl>()); }},
};

} // namespace

void pvDbAttachBaseProtocols()
{
    for (const Attachment& attachment : kAttachments)
        attachment.served->addExtension(attachment.protocol, attachment.make());
}

void pvDbDetachBaseProtocols()
{
    for (const Attachment& attachment : kAttachments)
        attachment.served->removeExtension(attachment.protocol);
}
