// The sheet around the entities: paper and plot settings, units, views, viewports and the drawing's summary.

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/reader/W2dBounds.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/viewports/PvDbViewport.h"

#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kTolerance = 1e-10;
constexpr double kStandardLensLength = 50.0;
/// A transform to the paper that shrinks areas this much or more squeezes the paper to a line.
constexpr double kLeastPaperDeterminant = 1e-20;

/// The units names of the stream, in the order of the drawing's INSUNITS values.
constexpr PvStringView kUnitsNames[] = {
    u"",           u"Inches",      u"Feet",        u"Miles",      u"Millimeters",        u"Centimeters", u"Meters",
    u"Kilometers", u"Microinches", u"Mils",        u"Yards",      u"Angstroms",          u"Nanometers",  u"Microns",
    u"Decimeters", u"Decameters",  u"Hectometers", u"Gigameters", u"Astronomical Units", u"Light Years", u"Parsecs",
};

struct MetadataEntry {
    W2dMetadataKind kind;
    void (PvDbDatabaseSummaryInfo::*set)(const PvString&);
    PvStringView customKey; // for the kinds that the summary keeps as custom properties
};

constexpr MetadataEntry kMetadata[] = {
    {W2dMetadataKind::Title, &PvDbDatabaseSummaryInfo::setTitle, {}},
    {W2dMetadataKind::Subject, &PvDbDatabaseSummaryInfo::setSubject, {}},
    {W2dMetadataKind::Author, &PvDbDatabaseSummaryInfo::setAuthor, {}},
    {W2dMetadataKind::Keywords, &PvDbDatabaseSummaryInfo::setKeywords, {}},
    {W2dMetadataKind::Comments, &PvDbDatabaseSummaryInfo::setComments, {}},
    {W2dMetadataKind::Creator, &PvDbDatabaseSummaryInfo::setLastSavedBy, {}},
    {W2dMetadataKind::Description, nullptr, u"Description"},
    {W2dMetadataKind::Copyright, nullptr, u"Copyright"},
    {W2dMetadataKind::CreationTime, nullptr, u"Creation time"},
    {W2dMetadataKind::ModificationTime, nullptr, u"Modification time"},
    {W2dMetadataKind::SourceFilename, nullptr, u"Source file name"},
    {W2dMetadataKind::SourceCreationTime, nullptr, u"Source creation time"},
    {W2dMetadataKind::SourceModificationTime, nullptr, u"Source modification time"},
};

PvPlotPaperUnits plotUnitsOf(PvDwfPaperUnits units)
{
    return units == PvDwfPaperUnits::Millimetres ? PvPlotPaperUnits::Millimeters : PvPlotPaperUnits::Inches;
}

} // namespace

void W2dSheetBuilder::setPaperFromPlotInfo(double width, double height, PvDwfPaperUnits units)
{
    m_state.paperWidth = width;
    m_state.paperHeight = height;
    m_state.paperUnits = units;
}

void W2dSheetBuilder::applyPaperPlotSettings(double width, double height, PvDwfPaperUnits units)
{
    if (m_state.paperUnits == PvDwfPaperUnits::None) {
        setPaperFromPlotInfo(width, height, units);
    } else {
        width = m_state.paperWidth;
        height = m_state.paperHeight;
        units = m_state.paperUnits;
    }
    const PvSmartPtr<PvDbLayout> layout = openTargetLayout(PvDbOpenMode::Write);
    const auto& validator = m_database.appServices()->service<PvDbPlotSettingsValidator>();
    validator.setPlotCfgName(*layout, PvDbPlotSettingsValidator::kDwfDevice);
    validator.setPlotRotation(*layout, PvPlotRotation::Degrees0);
    validator.setClosestMediaName(*layout, {width, height}, plotUnitsOf(units), true);

    // The media found is in millimetres; paper given in inches compares in millimetres too.
    const double scaleToMm = units == PvDwfPaperUnits::Millimetres ? 1.0 : kMillimetresPerInch;
    const PvPaperSize found = layout->getPlotPaperSize();
    if (std::abs(found.width - width * scaleToMm) > kTolerance &&
        std::abs(found.height - height * scaleToMm) > kTolerance) {
        validator.setPlotRotation(*layout, PvPlotRotation::Degrees90);
        std::swap(width, height);
        validator.setClosestMediaName(*layout, {width, height}, plotUnitsOf(units), true);
    }
    const bool metric = m_database.header().getMEASUREMENT() != 0;
    validator.setPlotPaperUnits(*layout, metric ? PvPlotPaperUnits::Millimeters : PvPlotPaperUnits::Inches);
    if (units == PvDwfPaperUnits::Millimetres && !metric) {
        width /= kMillimetresPerInch;
        height /= kMillimetresPerInch;
    } else if (units != PvDwfPaperUnits::Millimetres && metric) {
        width *= kMillimetresPerInch;
        height *= kMillimetresPerInch;
    }
    layout->setLimitsMin({0, 0});
    layout->setLimitsMax({width, height});
}

void W2dSheetBuilder::plotInfoAction(const W2dPlotInfo& object)
{
    settle();
    if (m_extentsPass)
        setPaperFromPlotInfo(object.width, object.height,
                             object.units == W2dPlotInfo::Units::Millimetres ? PvDwfPaperUnits::Millimetres
                                                                             : PvDwfPaperUnits::Inches);
}

void W2dSheetBuilder::unitsAction(const W2dUnits& object)
{
    settle();
    if (m_extentsPass) {
        PvGeMatrix3d matrix;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                matrix(row, column) = object.transform[static_cast<std::size_t>(row * 4 + column)];
        // The stream keeps the transform as rows of a matrix that multiplies row vectors.
        matrix.transposeIt();
        if (const std::optional<PvGeMatrix3d> inverse = matrix.tryInverse()) {
            m_state.unitsMatrix = *inverse;
            m_state.useUnitsMatrix = true;
        }
        return;
    }
    const auto* found = std::ranges::find(kUnitsNames, object.name.view());
    const auto value = found == std::end(kUnitsNames) ? 0 : static_cast<int>(found - std::begin(kUnitsNames));
    m_database.header().setINSUNITS(static_cast<PvDbUnits>(value));
}

void W2dSheetBuilder::viewAction(const W2dView& object)
{
    settle();
    if (m_extentsPass || !m_state.extents.hasArea())
        return;
    showInLayout(m_state.toDrawingPoint(object.box.min), m_state.toDrawingPoint(object.box.max));
}

void W2dSheetBuilder::showPaper(const std::array<double, 6>& logicalToPaper, double width, double height)
{
    const double a = logicalToPaper[0], b = logicalToPaper[1], c = logicalToPaper[2], d = logicalToPaper[3];
    const double e = logicalToPaper[4], f = logicalToPaper[5];
    const double determinant = a * d - b * c;
    if (!(std::abs(determinant) > kLeastPaperDeterminant))
        return;
    const auto toLogical = [&](double x, double y) {
        x -= e;
        y -= f;
        return PvGePoint2d((d * x - c * y) / determinant, (a * y - b * x) / determinant);
    };
    showInLayout(m_state.toDrawingPoint(toLogical(0, 0)), m_state.toDrawingPoint(toLogical(width, height)));
}

/// The layout's view: the active viewport of the model, the overall viewport of a sheet.
void W2dSheetBuilder::showInLayout(const PvGePoint3d& corner, const PvGePoint3d& opposite)
{
    const double width = std::abs(opposite.x - corner.x);
    const double height = std::abs(opposite.y - corner.y);
    const PvGePoint2d centre((corner.x + opposite.x) / 2, (corner.y + opposite.y) / 2);
    // A box too small to tell, or beyond what numbers hold, as a transform of huge factors makes, leaves the view.
    const auto isShown = [](double size) { return size > kTolerance && std::isfinite(size); };
    if (!isShown(width) || !isShown(height) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    if (targetIsModelSpace()) {
        const auto table = m_database.getViewportTableId().safeOpenObject<PvDbSymbolTable>();
        if (const auto active = table->getAt<PvDbViewportTableRecord>(u"*Active", PvDbOpenMode::Write)) {
            active->setHeight(height);
            active->setWidth(width);
            active->setCenterPoint(centre);
        }
        return;
    }
    const PvSmartPtr<PvDbLayout> layout = openTargetLayout(PvDbOpenMode::Write);
    const PvDbObjectIdArray viewports = layout->getViewportArray();
    const PvDbObjectId overall = viewports.empty() ? createLayoutViewport() : viewports.front();
    const auto viewport = overall.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    viewport->setHeight(height);
    viewport->setWidth(width);
    viewport->setCenterPoint(PvGePoint3d(centre.x, centre.y, 0));
    viewport->setViewHeight(height);
    viewport->setViewCenter(centre);
    layout->addViewport(*viewport);
}

PvDbObjectId W2dSheetBuilder::createLayoutViewport()
{
    const auto viewport = pvCreate<PvDbViewport>();
    const PvDbObjectId block = openTargetLayout(PvDbOpenMode::Read)->getBlockTableRecordId();
    return block.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(viewport);
}

void W2dSheetBuilder::namedViewAction(const W2dNamedView& object)
{
    settle();
    if (m_extentsPass)
        return;
    const PvString name = sanitizeSymbolName(object.name);
    if (name.isEmpty() || object.box.min.x == object.box.max.x || object.box.min.y == object.box.max.y)
        return;
    const PvGePoint3d a = m_state.toDrawingPoint(object.box.min);
    const PvGePoint3d b = m_state.toDrawingPoint(object.box.max);
    const auto table = m_database.getViewTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    PvSmartPtr<PvDbViewTableRecord> record = table->getAt<PvDbViewTableRecord>(name, PvDbOpenMode::Write);
    if (!record) {
        record = pvCreate<PvDbViewTableRecord>();
        record->setName(name);
        table->add(record.get());
    }
    record->setHeight(std::abs(b.y - a.y));
    record->setWidth(std::abs(b.x - a.x));
    record->setCenterPoint({(a.x + b.x) / 2, (a.y + b.y) / 2});
    record->setTarget({});
    record->setLensLength(kStandardLensLength);
    record->setViewDirection(PvGeVector3d::kZAxis);
    record->setIsPaperspaceView(true);
}

void W2dSheetBuilder::viewportAction(const W2dViewport& object)
{
    settle();
    const bool hasOutline = object.contour && !object.contour->counts.empty() && object.contour->counts.front() > 0;
    if (m_extentsPass) {
        if (!hasOutline) {
            m_state.clipBox = {};
            return;
        }
        const W2dBounds bounds = boundsOf(object.contour->points);
        growExtents(bounds);
        m_state.clipBox = {bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y};
        return;
    }

    m_target.setBlock(openTargetLayout(PvDbOpenMode::Read)->getBlockTableRecordId());
    objectNodeToGroup(-1, {});
    if (!hasOutline)
        return;

    const PvDbObjectId blockTableId = m_database.getBlockTableId();
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(uniqueRecordName(blockTableId, u"Viewport", 1));
    blockTableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(block.get());

    const auto reference = pvCreate<PvDbBlockReference>();
    // The reference shows whatever the rendition's visibility: what is inside decides what is seen.
    applyRenditionProperties(*reference, Visibility::AlwaysVisible);
    constexpr int kWhite = 7;
    reference->setColorIndex(kWhite);
    reference->setBlockTableRecord(block->objectId());
    reference->setScaleFactors(PvGeScale3d(1, 1, 1));
    reference->setPosition({});
    m_target.replaceBlock(block);

    const W2dContourSet& contour = *object.contour;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(contour.counts.front()), contour.points.size());
    PvArray<PvGePoint2d> outline;
    for (std::size_t i = 0; i < count; ++i) {
        const PvGePoint3d p = m_state.toDrawingPoint(contour.points[i]);
        outline.push_back({p.x, p.y});
    }
    if (outline.size() > 2 && outline.back() == outline.front())
        outline.pop_back();
    if (outline.size() < 2)
        return;
    const auto filter = pvCreate<PvDbSpatialFilter>();
    filter->setClipBoundary(outline, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane, PvDbSpatialFilter::kNoPlane,
                            true);
    attachFilter(*reference, *filter);
}

void W2dSheetBuilder::metadata(const W2dMetadata& object)
{
    settle();
    if (m_firstBuild)
        return;
    const auto* entry = std::ranges::find(kMetadata, object.kind, &MetadataEntry::kind);
    const PvDbDatabaseSummaryInfoPtr summary = pvDbGetSummaryInfo(&m_database);
    if (entry->set)
        (summary.get()->*entry->set)(object.text);
    else
        summary->addCustomProperty(PvString(entry->customKey), object.text);
    pvDbPutSummaryInfo(summary.get());
}
