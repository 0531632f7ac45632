#include "kernel/db/blocks/PvDbBlockReference.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeKeepsAxes.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/conveyor/PvGiInkProbe.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

PV_DEFINE_CLASS(PvDbBlockReference, .name = u"AcDbBlockReference", .dxfName = u"INSERT", .appName = kCoreAppName,
                .dwgType = 7, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// Whether the block is being drawn already, further out on the path: a reference inside it would draw it in itself.
bool isBeingDrawn(const PvGiPathNode* path, const PvDbBlockTableRecord& block)
{
    for (const PvGiPathNode* node = path; node; node = node->parent()) {
        if (node->drawableId() == block.id())
            return true;
    }
    return false;
}

bool isAttribute(const PvDbEntity& entity)
{
    return entity.role() == PvDbEntityRole::Attribute;
}

/// The placement, from the block's own coordinates with its base point counted.
PvGeMatrix3d withBasePoint(PvGeMatrix3d placement, const PvDbBlockTableRecord& block)
{
    return placement.setTranslation(placement.translation() - placement * block.basePoint().asVector());
}

/// Moves what is drawn into a cell. A lone cell costs no transformation.
class CellScope
{
public:
    CellScope(PvGiGeometry& geometry, std::size_t cellCount, const PvGeVector3d& offset)
    {
        if (cellCount > 1)
            m_moved.emplace(geometry, PvGeMatrix3d::translation(offset));
    }

private:
    std::optional<PvGiTransformScope> m_moved;
};

/// Copies of a block closer together than this many of a view's deviations, of half a pixel each, are thinned: a grid
/// of copies no more than half a pixel's diagonal apart, however it is turned, leaves no pixel without one.
constexpr double kThinnedSpacingInDeviations = std::numbers::sqrt2;
/// Copies in rows and columns that run along those of the pixels leave no pixel without one up to a pixel apart.
constexpr double kThinnedAlongPixelsSpacingInDeviations = 2;
/// A single row of copies costs only its length: it keeps copies an eighth of a pixel apart. Where a device steps its
/// lines from points within pixels, as OpenGL does, that lights the pixels that the whole row lights. Where it first
/// rounds each corner of a line to a pixel, as the software and GDI devices do, a copy whose corners round otherwise
/// than those of its kept neighbours may light pixels that they do not: which copies those are turns on where the
/// corners of the cell's lines fall within pixels, which the reference does not know, and no even spacing short of
/// every copy keeps each of them.
constexpr double kThinnedRowSpacingInDeviations = 0.25;
/// A thinned grid has about two cells in each pixel, and its part that a view shows, cut along its rows and columns,
/// up to twice as many where it is turned: more than this many in each pixel of the view are not drawn.
constexpr double kMostCellsInAPixel = 8;
/// A view's pixel, in its deviations.
constexpr double kPixelInDeviations = 2;

/// Whether the block's x and y axes run along the eye's, or across them, as those of a plan drawn upright do.
bool runAlongTheEyesAxes(const PvGeMatrix3d& toEye)
{
    // Rounding turns a quarter turn's cosine into 6e-17 of the sine.
    constexpr double kAlong = 1e-12;
    const PvGeVector3d across = toEye * PvGeVector3d::kXAxis, up = toEye * PvGeVector3d::kYAxis;
    const auto runsAlong = [](double along, double aside) { return std::abs(aside) <= kAlong * std::abs(along); };
    return (runsAlong(across.x, across.y) && runsAlong(up.y, up.x)) ||
           (runsAlong(across.y, across.x) && runsAlong(up.x, up.y));
}

/// The transform into the eye of the draw's view where that view counts pixels along the eye's axes, a parallel view of
/// a device, for a grid that `toWorld` places. A draw that is no view's tells of no pixels.
std::optional<PvGeMatrix3d> toEyeOfPixels(PvGiCommonDraw& draw, const PvGeMatrix3d& toWorld)
{
    const auto* const inView = dynamic_cast<const PvGiViewportDraw*>(&draw);
    if (!inView)
        return std::nullopt;
    const PvGiViewport& viewport = inView->viewport();
    if (viewport.isPerspective() || !viewport.getWorldToDeviceTransform())
        return std::nullopt;
    return viewport.getWorldToEyeTransform() * toWorld;
}

/// By how many of its steps, along its columns and along its rows, a lattice of copies whose steps are `across` and
/// `up` in the plane of the eye may be spread, so that its cell still reaches no more than a pixel, `pixel` long, along
/// x and along y: each square a pixel wide then holds one of its copies, wherever it lies, as it holds one of the whole
/// lattice, and so each copy's part that lights a pixel lights one wherever the whole lattice does. Of the spreads
/// that keep the cell so, the one that leaves the fewest copies; none where the lattice's own cell reaches further, or
/// where one of its steps shows no length.
std::optional<std::pair<double, double>> spreadWithinAPixel(const PvGeVector2d& across, const PvGeVector2d& up,
                                                            double pixel)
{
    const double a[] = {std::abs(across.x), std::abs(across.y)}, b[] = {std::abs(up.x), std::abs(up.y)};
    if (!(a[0] + a[1] > 0) || !(b[0] + b[1] > 0))
        return std::nullopt;
    // The widest spread of the rows that a spread of the columns leaves; none where the columns alone reach further
    // than a pixel along an axis that the rows do not cross, as they do where the steps up run straight up the eye.
    const auto rowSpreadFor = [&](double columnSpread) {
        double spread = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 2; ++axis) {
            if (b[axis] > 0)
                spread = std::min(spread, (pixel - columnSpread * a[axis]) / b[axis]);
            else if (columnSpread * a[axis] > pixel)
                return 0.0;
        }
        return spread;
    };
    // The number of copies left goes as 1 / (columns' spread * rows' spread), a product that is greatest at a spread
    // of the columns where the bound on the rows turns from one axis to the other, at the top of the parabola of one
    // axis's bound, or at an end of the spreads that keep both at least 1.
    std::vector<double> columnSpreads = {1};
    for (int axis = 0; axis < 2; ++axis) {
        if (a[axis] > 0) {
            columnSpreads.push_back(pixel / (2 * a[axis]));
            columnSpreads.push_back((pixel - b[axis]) / a[axis]);
        }
    }
    if (const double determinant = a[0] * b[1] - a[1] * b[0]; determinant != 0)
        columnSpreads.push_back(pixel * (b[1] - b[0]) / determinant);
    std::optional<std::pair<double, double>> best;
    for (const double columnSpread : columnSpreads) {
        const double rowSpread = rowSpreadFor(columnSpread);
        if (std::isfinite(columnSpread) && std::isfinite(rowSpread) && columnSpread >= 1 && rowSpread >= 1 &&
            (!best || columnSpread * rowSpread > best->first * best->second))
            best.emplace(columnSpread, rowSpread);
    }
    return best;
}

/// Whether the block's extents hold all that it draws, so that a cell whose contents they place beyond a clip draws
/// nothing there: each entity that draws has extents of its own, as an endless line or what only a view places has
/// not, and each block that it references holds all that it draws too. An entity that draws nothing at all, as a text
/// without characters, reaches nowhere.
class HeldExtents
{
public:
    explicit HeldExtents(PvDbDatabase* drawing) : m_drawing(drawing) {}

    bool holdsAllItDraws(const PvDbBlockTableRecord& block)
    {
        const PvRecursionGuard guard("measure all that a block draws", &block);
        if (!guard)
            return false;
        for (const PvDbEntityPtr& entity : block.entities()) {
            if (entity->setAttributes(nullptr).has(PvGiAttribute::Invisible))
                continue;
            if (!entity->getGeomExtents()) {
                if (drawsNothing(*entity))
                    continue;
                return false;
            }
            const auto* reference = pvCast<PvDbBlockReference>(entity.get());
            if (!reference)
                continue;
            const PvDbObjectId nestedId = reference->blockTableRecord();
            if (const auto found = m_known.find(nestedId); found != m_known.end()) {
                if (!found->second)
                    return false;
                continue;
            }
            const auto nested = nestedId.openObject<PvDbBlockTableRecord>();
            // A cut answers no, which goes straight up to the answer of the whole: what is kept holds for it.
            const bool holds = !nested || holdsAllItDraws(*nested);
            m_known.emplace(nestedId, holds);
            if (!holds)
                return false;
        }
        return true;
    }

private:
    /// An entity that fails as it draws may draw anywhere. The probe is made for the first entity without extents.
    bool drawsNothing(const PvDbEntity& entity)
    {
        if (!m_probe) {
            m_context.emplace(m_drawing);
            m_probe.emplace().setGiContext(&*m_context);
        }
        try {
            return !m_probe->drawsAnything(entity);
        } catch (const PvError&) {
            return false;
        }
    }

    PvDbDatabase* m_drawing;
    std::optional<PvGiContextForDbDatabase> m_context;
    std::optional<PvGiInkProbe> m_probe;
    /// Of the blocks met so far, by their ids, whether their extents hold all that they draw.
    std::unordered_map<PvDbObjectId, bool> m_known;
};

/// Each block is looked into once, however many references nest it, and measured once.
bool extentsHoldAllItDraws(const PvDbBlockTableRecord& block)
{
    const PvDbBlockTableRecord::MeasureScope measuring;
    return HeldExtents(block.database()).holdsAllItDraws(block);
}

} // namespace

PvGeMatrix3d PvDbBlockPlacement::matrix() const
{
    const PvGeVector3d planeX = normal.perpVector();
    const PvGeVector3d x = planeX * std::cos(rotation) + normal.crossProduct(planeX) * std::sin(rotation);
    return PvGeMatrix3d::coordSystem(position, x * scale.sx, normal.crossProduct(x) * scale.sy, normal * scale.sz);
}

std::optional<PvDbBlockPlacement> pvDecomposeBlockTransform(const PvGeMatrix3d& matrix)
{
    // Normals are good to this in files, and so are the axes that are built on them.
    constexpr double kSkewTolerance = 1e-7;

    auto [origin, x, y, z] = matrix.getCoordSystem();
    PvGeScale3d scale(x.normalizeGetLength(), y.normalizeGetLength(), z.normalizeGetLength());
    const double skew = std::max({std::abs(x.dotProduct(y)), std::abs(y.dotProduct(z)), std::abs(z.dotProduct(x))});
    if (scale.sx == 0 || scale.sy == 0 || scale.sz == 0 || !(skew <= kSkewTolerance) || matrix.isPerspective())
        return std::nullopt;

    if (x.crossProduct(y).dotProduct(z) < 0) {
        x.negate();
        scale.sx = -scale.sx;
    }
    return PvDbBlockPlacement{
        .position = origin, .scale = scale, .rotation = z.perpVector().angleTo(x, z), .normal = z};
}

PvDbBlockReference::PvDbBlockReference() : PvDbSequenceOwner(isAttribute, SequenceKind::Attributes) {}

// Placement

PvGePoint3d PvDbBlockReference::positionInOcs() const
{
    return filedPositionInPlane().value_or(PvGeMatrix3d::worldToPlane(normal()) * position());
}

std::optional<PvGePoint3d> PvDbBlockReference::filedPositionInPlane() const
{
    if (!m_filedPositionInPlane ||
        PvGeMatrix3d::planeToWorld(m_placement.normal) * *m_filedPositionInPlane != m_placement.position)
        return std::nullopt;
    return m_filedPositionInPlane;
}

PvGeMatrix3d PvDbBlockReference::blockTransform() const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    return block ? blockTransform(*block) : m_placement.matrix();
}

PvGeMatrix3d PvDbBlockReference::blockTransform(const PvDbBlockTableRecord& block) const
{
    return withBasePoint(m_placement.matrix(), block);
}

bool PvDbBlockReference::isAnnotative() const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    return block && block->isAnnotative();
}

PvDbPlanarity PvDbBlockReference::getPlane(PvGePlane& plane) const
{
    plane = PvGePlane(position(), normal());
    return PvDbPlanarity::Planar;
}

void PvDbBlockReference::storeBlock(PvDbObjectId id)
{
    if (m_blockId && m_blockId != id && isDBRO())
        PvDbBlockTableRecord::removeBlockReferenceById(m_blockId, objectId());
    m_blockId = id;
}

void PvDbBlockReference::setBlockTableRecord(PvDbObjectId id)
{
    checkWriteAccess();
    if (!database())
        setDatabase(id.database());
    storeBlock(id);
    if (isDBRO())
        PvDbBlockTableRecord::addBlockReferenceById(id, objectId());
}

void PvDbBlockReference::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_placement.position = position;
}

void PvDbBlockReference::setScaleFactors(const PvGeScale3d& scale)
{
    const PvGeVector3d sizes(std::abs(scale.sx), std::abs(scale.sy), std::abs(scale.sz));
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    const bool mustBeUniform = block && block->scaleMode() == PvDbBlockScaling::Uniform;
    if (!sizes.isFinite() || std::min({sizes.x, sizes.y, sizes.z}) == 0 ||
        (mustBeUniform && !PvGeScale3d(sizes.x, sizes.y, sizes.z).isProportional()))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_placement.scale = scale;
}

void PvDbBlockReference::setRotation(double rotation)
{
    checkWriteAccess();
    m_placement.rotation = pvNormalizeAngle(rotation);
}

void PvDbBlockReference::setNormal(const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_placement.normal = normal.normal();
}

PvDbObjectId PvDbBlockReference::appendAttribute(PvDbEntity* attribute)
{
    checkWriteAccess();
    return m_entities.appendEntity(attribute);
}

void PvDbBlockReference::doClose()
{
    PvDbSequenceOwner::doClose();
    // A clone still names its source's block.
    if (isModified() && !isCloned() && !database()->isDatabaseLoading() && m_blockId.database() == database())
        PvDbBlockTableRecord::addBlockReferenceById(m_blockId, objectId());
}

void PvDbBlockReference::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSequenceOwner::doComposeForLoad(from);
    if (from.version < DwgVersion::R14 && becomesHatch())
        return;
    const bool blocksListReferences = from.format == PvDbFileType::Dwg && from.version > DwgVersion::R14;
    if (!blocksListReferences)
        PvDbBlockTableRecord::addBlockReferenceById(m_blockId, objectId());
}

/// Files before R14 keep a hatch as a reference to its picture, with the hatch's data in the reference's own.
bool PvDbBlockReference::becomesHatch()
{
    const PvResBufPtr data = xData(u"ACAD");
    if (!data || rxClass() != PvDbBlockReference::classDescriptor())
        return false;
    const auto hatch = pvCreate<PvDbHatch>();
    if (!hatch->composeFromRoundTripXData(data, *this))
        return false;
    transferIdentityTo(*hatch, false);
    return true;
}

// Drawing

PvGiAttributes PvDbBlockReference::doSetAttributes(PvGiDrawableTraits* traits) const
{
    return PvDbEntity::doSetAttributes(traits) | PvGiAttribute::Compound;
}

/// Draws the block once per cell, then the attributes once per cell, so that no cell hides a label. A reference to no
/// block, as one whose number lies beyond an old file's block table, cannot be drawn.
bool PvDbBlockReference::doWorldDraw(PvGiWorldDraw& draw) const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    if (!block)
        throw PvError(PvResult::InvalidIndex);
    if (drawsPerScale(draw, *block))
        return false;

    PvGiWorldGeometry& geometry = draw.geometry();
    if (!mayDrawBlock(geometry, *block))
        return true;
    block->resolveXrefAsDrawn();
    const PvGeMatrix3d transform = blockTransform(*block);
    const PvSmartPtr<PvDbSpatialFilter> filter = drawnClip(draw);
    // A clip may keep cells that a thinned grid leaves out: a clipped grid draws every cell that reaches into it.
    const std::optional<Grid> kept = filter ? clippedGrid(*filter, *block) : std::nullopt;
    const Grid cells = kept ? *kept : shownGrid(draw, transform);
    if (cells.cellCount() > Grid::kMaxCells) {
        // Only the viewport can tell which of them it shows. It still learns how far the grid reaches, so that a
        // picture that fits it draws it. A box turned from the axes that it is measured along reaches beyond the grid,
        // by as much as a third of the picture: there the cells at the grid's corners are measured, which reach as far
        // as the grid does along any axes.
        if (geometry.measuresForFit() && !pvGeKeepsAxes(geometry.getModelToExtentsTransform()))
            drawCells(draw, *block, cells.corners(), transform, filedPositionInPlane(), nullptr);
        else if (const std::optional<PvGeExtents3d> box = getGeomExtents())
            geometry.setExtents(*box);
        return false;
    }
    drawCells(draw, *block, cells, transform, filedPositionInPlane(), filter.get());
    return true;
}

/// The cells of a grid too large to draw whole, those that reach into the viewport; or the reference as the
/// viewport's annotation scale places it.
void PvDbBlockReference::doViewportDraw(PvGiViewportDraw& draw) const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    if (!block)
        return;
    if (!drawsPerScale(draw, *block)) {
        const PvGeMatrix3d transform = blockTransform(*block);
        drawCells(draw, *block, viewportGrid(draw, transform, *block), transform, filedPositionInPlane(),
                  drawnClip(draw).get());
        return;
    }
    const std::optional<PvDbBlockPlacement> placement = placementForScale(draw);
    if (!placement || !mayDrawBlock(draw.rawGeometry(), *block))
        return;
    block->resolveXrefAsDrawn();
    const PvGeMatrix3d transform = withBasePoint(placement->matrix(), *block);
    const PvSmartPtr<PvDbSpatialFilter> filter = drawnClip(draw);
    const std::optional<Grid> kept = filter ? clippedGrid(*filter, *block) : std::nullopt;
    Grid cells = kept ? *kept : shownGrid(draw, transform);
    if (cells.cellCount() > Grid::kMaxCells)
        cells = viewportGrid(draw, transform, *block);
    drawCells(draw, *block, cells, transform, std::nullopt, filter.get());
}

PvSmartPtr<PvDbSpatialFilter> PvDbBlockReference::drawnClip(PvGiCommonDraw& draw) const
{
    PvSmartPtr<PvDbSpatialFilter> filter = pvDbEnabledSpatialFilterOf(*this);
    if (!filter || filter->isBoundaryFinite())
        return filter;
    if (auto* const context = dynamic_cast<PvGiConveyorContext*>(&draw))
        context->reportPartNotDrawn(
            PvError(PvString(u"its clip holds a value that is not a finite number, and it is drawn unclipped")));
    return nullptr;
}

bool PvDbBlockReference::mayDrawBlock(PvGiGeometry& geometry, const PvDbBlockTableRecord& block) const
{
    if (isBeingDrawn(geometry.currentPath(), block)) {
        block.reportCutNesting(true);
        return false;
    }
    // The block and each of its entities take guarded levels of their own, as many as the way of drawing needs: a
    // reference stops while those still fit, so that the cut falls here, with the drawing's one warning.
    constexpr int kLevelsOfOneNesting = 8;
    if (PvRecursionGuard::depthLeft() < kLevelsOfOneNesting) {
        block.reportCutNesting(false);
        return false;
    }
    return true;
}

bool PvDbBlockReference::drawsPerScale(const PvGiCommonDraw& draw, const PvDbBlockTableRecord& block) const
{
    // Most references keep no data per scale: that is asked first.
    const PvDbContextDataManager* manager = contextDataManager();
    const PvDbContextDataSubManager* scales = manager ? manager->getSubManager(kAnnotationScalesCollection) : nullptr;
    return scales && !scales->isEmpty() && draw.regenType() != PvGiRegenType::Extents && block.isAnnotative();
}

std::optional<PvDbBlockPlacement> PvDbBlockReference::placementForScale(const PvGiCommonDraw& draw) const
{
    const std::optional<PvDbDrawnContextData> drawn = pvDbContextDataForDraw(draw, *this);
    if (!drawn)
        return std::nullopt;
    const auto* data = pvCast<PvDbBlkRefObjectContextData>(drawn->data.get());
    if (!data)
        return m_placement;
    const PvGeScale3d& scale = data->scaleFactors();
    const bool canPlace = data->position().asVector().isFinite() && std::isfinite(data->rotation()) &&
                          std::isnormal(scale.sx) && std::isnormal(scale.sy) && std::isnormal(scale.sz);
    if (!canPlace)
        return m_placement;
    return PvDbBlockPlacement{.position = PvGeMatrix3d::planeToWorld(m_placement.normal) * data->position(),
                              .scale = scale,
                              .rotation = data->rotation(),
                              .normal = m_placement.normal};
}

void PvDbBlockReference::drawCells(PvGiCommonDraw& draw, const PvDbBlockTableRecord& block, const Grid& cells,
                                   const PvGeMatrix3d& transform, const std::optional<PvGePoint3d>& filedInPlane,
                                   const PvDbSpatialFilter* filter) const
{
    PvGiGeometry& geometry = draw.rawGeometry();
    // The clip is given in the block's space, so it is pushed under the block transform; it clips the attributes too.
    std::optional<PvGiClipScope> clipped;
    {
        // Where the world position lost digits of the one that the file gave in the plane, the block is placed at
        // that one, and turned and scaled in the plane.
        std::optional<PvGiPlacementInPlaneScope> inPlane;
        PvGeMatrix3d firstCell = transform;
        if (filedInPlane) {
            inPlane.emplace(geometry, normal(), *filedInPlane);
            PvDbBlockPlacement turn = m_placement;
            turn.position = PvGePoint3d::kOrigin;
            turn.normal = PvGeVector3d::kZAxis;
            firstCell = withBasePoint(turn.matrix(), block);
        }
        // The first cell is the block's own place, so that a grid cut to a view steps from it as a whole one does.
        // A clip lies in the space of that cell, wherever the cells that are drawn begin.
        const bool clipsFromFirstCell = filter && !cells.origin.isZeroLength();
        const PvGiTransformScope placed(
            geometry, clipsFromFirstCell ? firstCell : firstCell * PvGeMatrix3d::translation(cells.origin));
        PvGiClipBoundary boundary;
        if (filter) {
            filter->fillClipBoundary(boundary, draw.context().isPlotGeneration());
            clipped.emplace(geometry, boundary);
        }
        std::optional<PvGiTransformScope> fromFirstCell;
        if (clipsFromFirstCell)
            fromFirstCell.emplace(geometry, PvGeMatrix3d::translation(cells.origin));
        for (std::size_t cell = 0; cell < cells.cellCount() && !draw.regenAbort(); ++cell) {
            const CellScope inCell(geometry, cells.cellCount(), cells.stepsTo(cell));
            geometry.draw(block);
        }
    }
    if (draw.regenType() != PvGiRegenType::Explode && m_entities.hasEntities())
        drawAttributes(draw, cells, transform);
}

PvDbBlockReference::Grid PvDbBlockReference::Grid::thinnedFor(double deviation, const PvGeMatrix3d& toWorld,
                                                              const std::optional<PvGeMatrix3d>& toEye) const
{
    const PvGeVector3d across = toWorld * (PvGeVector3d::kXAxis * columnStep);
    const PvGeVector3d up = toWorld * (PvGeVector3d::kYAxis * rowStep);
    // How far apart the copies may lie along each axis.
    double columnSpacing = kThinnedSpacingInDeviations * deviation, rowSpacing = columnSpacing;
    if (columns == 1 || rows == 1) {
        columnSpacing = rowSpacing = kThinnedRowSpacingInDeviations * deviation;
    } else if (toEye && runAlongTheEyesAxes(*toEye)) {
        columnSpacing = rowSpacing = kThinnedAlongPixelsSpacingInDeviations * deviation;
    } else if (toEye) {
        // Copies no more than half a pixel's diagonal apart along both axes leave none of the pixels without one
        // either, whatever the angle between the axes: of the two, the spread that keeps fewer.
        const PvGeVector2d acrossInEye = (*toEye * (PvGeVector3d::kXAxis * columnStep)).convert2d();
        const PvGeVector2d upInEye = (*toEye * (PvGeVector3d::kYAxis * rowStep)).convert2d();
        const auto spread = spreadWithinAPixel(acrossInEye, upInEye, kPixelInDeviations * deviation);
        const auto withinADiagonal = [&] {
            if (!(across.length() <= columnSpacing && up.length() <= rowSpacing))
                return false;
            return columnSpacing / across.length() * (rowSpacing / up.length()) >= spread->first * spread->second;
        };
        if (spread && !withinADiagonal()) {
            columnSpacing = spread->first * across.length();
            rowSpacing = spread->second * up.length();
        }
    }
    // The first and the last copy stay where they are, so that the grid reaches as far, and as few as keep no more
    // than the spacing apart are spread evenly between them: a row 0.4 of the spacing apart keeps 0.4 of its copies,
    // not all of them, as a whole stride of copies would.
    const auto thinned = [](std::size_t count, double step, double apart,
                            double spacing) -> std::pair<std::size_t, double> {
        if (count < 3 || !(apart > 0) || !(spacing > apart))
            return {count, step};
        // The length of the row in spacings is less than its count: it cannot overflow. A row far shorter than one
        // spacing keeps its two ends.
        const double spacings = static_cast<double>(count - 1) * (apart / spacing);
        const auto kept = static_cast<std::size_t>(std::ceil(spacings)) + 1;
        if (kept >= count)
            return {count, step};
        return {kept, step * static_cast<double>(count - 1) / static_cast<double>(kept - 1)};
    };
    const auto [keptColumns, keptColumnStep] = thinned(columns, columnStep, across.length(), columnSpacing);
    const auto [keptRows, keptRowStep] = thinned(rows, rowStep, up.length(), rowSpacing);
    return {.columns = keptColumns, .rows = keptRows, .columnStep = keptColumnStep, .rowStep = keptRowStep};
}

double PvDbBlockReference::Grid::finestDeviation(PvGiCommonDraw& draw, const PvGeMatrix3d& toWorld) const
{
    // A perspective asks for finer curves nearer the eye, in proportion to the depth, which changes evenly over the
    // grid: a corner lies nearest. Where the grid reaches through the eye's plane, its middle lies nearer than the
    // mean of the corners says, since the depths of the corners beyond the plane count as if they were in front.
    const PvGeVector3d across(columnStep * static_cast<double>(columns - 1), 0, 0);
    const PvGeVector3d up(0, rowStep * static_cast<double>(rows - 1), 0);
    const auto deviationAt = [&](const PvGeVector3d& offset) {
        return draw.deviation(PvGiDeviationKind::Curve, toWorld * (PvGePoint3d::kOrigin + origin + offset));
    };
    const double corners[] = {deviationAt({}), deviationAt(across), deviationAt(up), deviationAt(across + up)};
    const double finest = *std::min_element(std::begin(corners), std::end(corners));
    const double meanOfCorners = (corners[0] + corners[1] + corners[2] + corners[3]) / 4;
    constexpr double kEvenlyToRounding = 1e-9;
    return deviationAt((across + up) / 2) < meanOfCorners * (1 - kEvenlyToRounding) ? 0 : finest;
}

PvDbBlockReference::Grid PvDbBlockReference::shownGrid(PvGiCommonDraw& draw, const PvGeMatrix3d& transform) const
{
    Grid cells = grid();
    if (draw.regenType() == PvGiRegenType::Extents) {
        cells = cells.corners();
    } else if (cells.cellCount() > 1) {
        const PvGeMatrix3d toWorld = draw.rawGeometry().getModelToWorldTransform() * transform;
        if (const double deviation = cells.finestDeviation(draw, toWorld); deviation > 0)
            cells = cells.thinnedFor(deviation, toWorld, toEyeOfPixels(draw, toWorld));
    }
    return cells;
}

PvDbBlockReference::Grid PvDbBlockReference::Grid::cutTo(const PvGeExtents2d& view, const PvGeMatrix3d& toEye,
                                                         const PvGeExtents3d& block) const
{
    // The contents of the cell (c, r) lie where those of the block do, moved by first + c * across + r * up in the
    // eye's plane.
    const PvGeVector2d first = (toEye * origin).convert2d();
    const PvGeVector2d across = (toEye * PvGeVector3d(columnStep, 0, 0)).convert2d();
    const PvGeVector2d up = (toEye * PvGeVector3d(0, rowStep, 0)).convert2d();
    PvGeExtents3d reach = block;
    reach.transformBy(toEye);
    const double determinant = across.x * up.y - across.y * up.x;
    if (!reach.isValidExtents() || !std::isfinite(determinant) || !(std::abs(determinant) > 0))
        return *this;

    // The steps (c, r) by which the block reaches into the view fill a parallelogram; the box of it is kept.
    const PvGePoint2d low = view.minPoint() - (reach.maxPoint().convert2d().asVector() + first);
    const PvGePoint2d high = view.maxPoint() - (reach.minPoint().convert2d().asVector() + first);
    PvGeExtents2d steps;
    for (const PvGePoint2d& corner : {low, high, PvGePoint2d(low.x, high.y), PvGePoint2d(high.x, low.y)}) {
        steps.addPoint({(corner.x * up.y - corner.y * up.x) / determinant,
                        (across.x * corner.y - across.y * corner.x) / determinant});
    }
    const auto span = [](double from, double to, std::size_t count) -> std::pair<std::size_t, std::size_t> {
        const double last = static_cast<double>(count - 1);
        const double start = std::clamp(std::ceil(from), 0.0, last);
        const double end = std::clamp(std::floor(to), 0.0, last);
        if (!(from <= last && to >= 0 && start <= end))
            return {0, 0};
        return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start) + 1};
    };
    const auto [firstColumn, keptColumns] = span(steps.minPoint().x, steps.maxPoint().x, columns);
    const auto [firstRow, keptRows] = span(steps.minPoint().y, steps.maxPoint().y, rows);
    Grid kept = *this;
    kept.columns = keptColumns;
    kept.rows = keptRows;
    kept.origin = origin + PvGeVector3d(static_cast<double>(firstColumn) * columnStep,
                                        static_cast<double>(firstRow) * rowStep, 0);
    return kept;
}

PvDbBlockReference::Grid PvDbBlockReference::viewportGrid(PvGiViewportDraw& draw, const PvGeMatrix3d& transform,
                                                          const PvDbBlockTableRecord& block) const
{
    Grid cells = grid();
    const PvGiViewport& viewport = draw.viewport();
    const PvGeMatrix3d toWorld = draw.rawGeometry().getModelToWorldTransform() * transform;
    const PvGeMatrix3d toEye = viewport.getWorldToEyeTransform() * toWorld;
    const double deviation = cells.finestDeviation(draw, toWorld);
    // A perspective view shows cells of many sizes; one without a device has no pixels to count. The cells of a block
    // whose extents do not hold all that it draws, as an endless line, may reach into the view from anywhere.
    const bool countsPixels = deviation > 0 && !viewport.isPerspective() && viewport.getWorldToDeviceTransform() &&
                              extentsHoldAllItDraws(block);
    if (deviation > 0)
        cells = cells.thinnedFor(deviation, toWorld, toEyeOfPixels(draw, toWorld));
    if (countsPixels) {
        const PvGeExtents2d view = viewport.viewportEyeCorners();
        cells = cells.cutTo(view, toEye, block.getGeomExtents().value_or(PvGeExtents3d(PvGePoint3d(), PvGePoint3d())));
        const PvGeVector2d perUnit = viewport.getNumPixelsInUnitSquare(toWorld * (PvGePoint3d::kOrigin + cells.origin));
        const double pixels = view.diagonal().x * perUnit.x * view.diagonal().y * perUnit.y;
        if (static_cast<double>(cells.cellCount()) <=
            std::max(static_cast<double>(Grid::kMaxCells), kMostCellsInAPixel * pixels))
            return cells;
    }
    throw PvError_WithId(PvResult::OutOfRange, objectId(), rxClass()->name());
}

std::optional<PvDbBlockReference::Grid> PvDbBlockReference::clippedGrid(const PvDbSpatialFilter& filter,
                                                                        const PvDbBlockTableRecord& block) const
{
    Grid cells = grid();
    if (filter.isClipInverted() && cells.cellCount() > Grid::kMaxCells)
        return std::nullopt;
    // The cells are measured by the block's contents: the copies of the attributes, which lie elsewhere, are cut
    // only where the grid could not be drawn whole.
    const bool keepsAttributes = m_entities.hasEntities() && cells.cellCount() <= Grid::kMaxCells;
    if (cells.cellCount() == 1 || filter.isClipInverted() || keepsAttributes)
        return checkedGrid();
    PvGiClipBoundary boundary;
    filter.fillClipBoundary(boundary, false);
    PvGeExtents2d kept;
    for (const PvGePoint3d& corner : pvGiClosedOutline(boundary.points, PvGeMatrix3d()))
        kept.addPoint(corner.convert2d());
    const std::optional<PvGeMatrix3d> toClipSpace = boundary.clipToModel().tryInverse();
    // Contents that their extents do not hold, as an endless line that crosses the clip from a cell far off, may reach
    // into it from any cell.
    if (toClipSpace && kept.isValidExtents() && extentsHoldAllItDraws(block)) {
        const PvGeExtents3d contents =
            block.getGeomExtents().value_or(PvGeExtents3d(PvGePoint3d::kOrigin, PvGePoint3d::kOrigin));
        cells = cells.cutTo(kept, *toClipSpace, contents);
    }
    if (cells.cellCount() > Grid::kMaxCells)
        throw PvError_WithId(PvResult::OutOfRange, objectId(), rxClass()->name());
    return cells;
}

PvDbBlockReference::Grid PvDbBlockReference::checkedGrid() const
{
    const Grid cells = grid();
    if (cells.cellCount() > Grid::kMaxCells)
        throw PvError_WithId(PvResult::OutOfRange, objectId(), rxClass()->name());
    return cells;
}

void PvDbBlockReference::drawAttributes(PvGiCommonDraw& draw, const Grid& cells, const PvGeMatrix3d& transform) const
{
    PvGiGeometry& geometry = draw.rawGeometry();
    // A viewport's geometry keeps no segments of its own.
    if (auto* const segmented = dynamic_cast<PvGiWorldGeometry*>(&geometry))
        segmented->startAttributesSegment();
    for (std::size_t cell = 0; cell < cells.cellCount(); ++cell) {
        const CellScope inCell(geometry, cells.cellCount(), transform * cells.offsetOf(cell));
        for (const PvDbEntityPtr& attribute : m_entities.entities()) {
            if (draw.regenAbort())
                return;
            geometry.draw(*attribute);
        }
    }
}

// Geometry

std::optional<PvGeExtents3d> PvDbBlockReference::doGetGeomExtents() const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    if (!block)
        return std::nullopt;
    // Only drawing can tell how far a turned block reaches, or what the filters of a reference leave of it.
    const PvGeMatrix3d matrix = m_placement.matrix();
    if (!pvGeKeepsAxes(matrix) || extensionDictionary())
        return PvDbEntity::doGetGeomExtents();

    PvGeExtents3d box = block->getGeomExtents().value_or(PvGeExtents3d());
    box.transformBy(matrix);
    for (const PvDbEntityPtr& attribute : m_entities.entities()) {
        if (!attribute->setAttributes(nullptr).has(PvGiAttribute::Invisible))
            box.addExt(attribute->getGeomExtents().value_or(PvGeExtents3d()));
    }
    const Grid cells = grid();
    box.expandBy(matrix * cells.offsetOf(cells.cellCount() - 1));
    return box.isValidExtents() ? std::optional(box) : std::nullopt;
}

PvResult PvDbBlockReference::doTransformBy(const PvGeMatrix3d& matrix)
{
    const std::optional<PvDbBlockPlacement> moved = pvDecomposeBlockTransform(matrix * placement().matrix());
    if (!moved)
        return PvResult::CannotTransformByNonOrthoMatrix;
    checkWriteAccess();
    m_placement = *moved;

    PvResult result = PvResult::Ok;
    for (const PvDbEntityPtr& attribute : m_entities.entities(PvDbOpenMode::Write)) {
        if (const PvResult status = attribute->transformBy(matrix); status != PvResult::Ok)
            result = status;
    }
    return result;
}

PvResult PvDbBlockReference::doExplode(PvDbEntityPtrArray& pieces) const
{
    const auto block = blockTableRecord().openObject<PvDbBlockTableRecord>();
    if (!block || !block->isExplodable())
        return PvResult::CanNotExplodeEntity;

    PvDbEntityPtrArray found;
    const Grid cells = checkedGrid();
    for (std::size_t cell = 0; cell < cells.cellCount(); ++cell) {
        const PvGeMatrix3d matrix = blockTransform(*block) * PvGeMatrix3d::translation(cells.offsetOf(cell));
        for (const PvDbEntityPtr& entity : block->entities()) {
            if (const PvResult result = pvDbAppendTransformed(*entity, matrix, found); result != PvResult::Ok)
                return result;
        }
    }
    pieces.append(found);
    return PvResult::Ok;
}
