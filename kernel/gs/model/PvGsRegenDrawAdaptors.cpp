#include "kernel/gs/model/PvGsRegenDrawAdaptors.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsMInsertBlockNode.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include <algorithm>
#include <cmath>

namespace {

/// Whether the offset of a cell from the first is along x alone, as those of the first row are, or along y alone, as
/// that of the first cell of each further row is. The entity steps by whole multiples of its spacings, so the other
/// coordinate is 0 but for rounding, which is measured by the offset itself: the spacings of cells a trillionth of a
/// unit apart are as far from none as those of cells a unit apart.
bool isAlongXAlone(const PvGeVector3d& offset)
{
    return std::abs(offset.y) <= pvRoundingTolerance(std::abs(offset.x));
}
bool isAlongYAlone(const PvGeVector3d& offset)
{
    return std::abs(offset.x) <= pvRoundingTolerance(std::abs(offset.y)) && offset.y != 0.0;
}

} // namespace

bool pvGsIsBlockOnPath(const PvGiPathNode* entry, const PvGiDrawable& drawable, const PvGsBaseModel& model)
{
    const PvGiIndirectEntityAccessor& accessor = model.indirectEntityAccessor();
    if (!accessor.isBlockReference(drawable, nullptr))
        return false;
    const auto* const data =
        accessor.indirectData<PvGiIndirectEntityDataForBlockRef>(nullptr, PvGiIndirectKind::BlockReference);
    PvDbStub* const blockId = data ? data->blockId(drawable) : nullptr;
    for (; entry; entry = entry->parent()) {
        if (entry->drawableId() == blockId)
            return true;
    }
    return false;
}

// The list adaptors

WorldDrawRegen::WorldDrawRegen(PvGsThreadUpdateContext& context, PvGsBaseModel& model, PvGsReferenceImpl& list)
    : m_context(context), m_vectorizer(context.vectorizer()), m_model(model), m_list(list)
{
    setGiContext(&m_vectorizer.context());
}

PvGiRegenType WorldDrawRegen::regenType() const
{
    return m_vectorizer.regenType();
}

bool WorldDrawRegen::regenAbort() const
{
    return m_vectorizer.regenAbort();
}

double WorldDrawRegen::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_vectorizer.deviation(kind, near);
}

const PvGiPathNode* WorldDrawRegen::currentPath()
{
    return m_vectorizer.currentPath();
}

void WorldDrawRegen::draw(const PvGiDrawable& drawable)
{
    if (!drawable.setAttributes(nullptr).has(PvGiAttribute::Invisible))
        addEntity(drawable);
}

bool WorldDrawRegen::isAtCursor(const PvGiDrawable& drawable) const
{
    return m_cursor < m_list.m_entities.size() &&
           m_list.m_entities[m_cursor]->key() == PvGsBaseModel::nodeKey(drawable);
}

std::unique_ptr<PvGsEntityNode> WorldDrawRegen::createNode(const PvGiDrawable& drawable) const
{
    if (!drawable.setAttributes(nullptr).has(PvGiAttribute::Entity))
        return nullptr;
    std::unique_ptr<PvGsEntityNode> node = PvGsEntityNode::create(m_model, drawable);
    if (node->isReference() && pvGsIsBlockOnPath(m_vectorizer.currentPath(), drawable, m_model)) {
        m_list.m_hasLeftOutABlockAround = true;
        static_cast<PvGsBlockReferenceNode&>(*node).releaseNestedContent();
        return nullptr;
    }
    return node;
}

bool WorldDrawRegen::addEntity(const PvGiDrawable& drawable)
{
    if (isAtCursor(drawable)) {
        ++m_cursor;
        return true;
    }
    std::unique_ptr<PvGsEntityNode> node = createNode(drawable);
    if (!node)
        return false;
    m_list.m_entities.insert(m_list.m_entities.begin() + static_cast<std::ptrdiff_t>(m_cursor), std::move(node));
    ++m_cursor;
    return true;
}

void WorldDrawRegen::finish()
{
    m_list.m_entities.erase(m_list.m_entities.begin() + static_cast<std::ptrdiff_t>(m_cursor), m_list.m_entities.end());
}

void WorldDrawRegen::dropLastLinked()
{
    --m_cursor;
    m_list.m_notTakenUp.erase(m_list.m_entities[m_cursor].get());
    m_list.m_entities.erase(m_list.m_entities.begin() + static_cast<std::ptrdiff_t>(m_cursor));
}

void WorldDrawRegen::unlink(const PvGsEntityNode& node)
{
    const auto found = std::find_if(m_list.m_entities.begin(), m_list.m_entities.begin() + m_cursor,
                                    [&](const std::unique_ptr<PvGsEntityNode>& held) { return held.get() == &node; });
    if (found == m_list.m_entities.begin() + m_cursor)
        return;
    m_list.m_notTakenUp.erase(&node);
    m_list.m_entities.erase(found);
    --m_cursor;
}

bool WorldDrawRegenUpdate::addEntity(const PvGiDrawable& drawable)
{
    const std::size_t nodes = list().entityCount();
    if (!WorldDrawRegen::addEntity(drawable))
        return false;
    PvGsEntityNode& node = list().entity(cursor() - 1);
    const bool isNew = list().entityCount() != nodes || list().m_notTakenUp.contains(&node);
    if (m_defersUpdates && drawable.isPersistent()) {
        m_deferred.push_back(&node);
        m_isDeferredNew.push_back(isNew);
        return true;
    }
    node.update(updateContext());
    if (vectorizer().regenAbort()) {
        m_result.isComplete = false;
        return true;
    }
    if (!takeUp(node, isNew))
        return true;
    dropLastLinked();
    return false;
}

bool WorldDrawRegenUpdate::takeUp(PvGsEntityNode& node, bool isNew)
{
    const PvGsNestedUpdateResult drawn = PvGsReferenceImpl::resultOf(vectorizer(), node);
    m_result.add(drawn);
    const std::int32_t localId = vectorizer().view().localViewportId(vectorizer().currentModel());
    if (!isNew || !PvGsReferenceImpl::mayPrune(node, localId, updateContext().context().isLastViewport()))
        return false;
    m_removedDependencies |= drawn.dependencies;
    m_hasRemoved = true;
    return true;
}

void WorldDrawRegenUpdate::takeUpDeferred(bool isComplete)
{
    if (!isComplete) {
        m_result.isComplete = false;
        for (std::size_t at = 0; at < m_deferred.size(); ++at) {
            if (m_isDeferredNew[at])
                list().m_notTakenUp.insert(m_deferred[at]);
        }
        return;
    }
    for (std::size_t at = 0; at < m_deferred.size(); ++at) {
        if (takeUp(*m_deferred[at], m_isDeferredNew[at]))
            unlink(*m_deferred[at]);
    }
    m_deferred.clear();
    m_isDeferredNew.clear();
}

// The block reference's drawable

bool BlockReferenceDrawable::doWorldDraw(PvGiWorldDraw&) const
{
    m_isDrawn = true;
    PvDbStub* const layerId = m_context.vectorizer().effectiveTraits().layer;
    const auto drawInto = [&](WorldDrawBlockRef& draw) {
        try {
            if (!drawable().worldDraw(draw))
                drawable().viewportDraw(draw);
        } catch (...) {
            // The vectorizer reports the error; what was drawn until then stays.
            draw.finish();
            throw;
        }
        draw.finish();
    };
    if (m_node.isMInsert()) {
        WorldDrawMInsert draw(m_context, static_cast<PvGsMInsertBlockNode&>(m_node), drawable(), layerId);
        drawInto(draw);
    } else {
        WorldDrawBlockRef draw(m_context, m_node, drawable(), layerId);
        drawInto(draw);
    }
    return true;
}

// The block reference adaptor

WorldDrawBlockRef::WorldDrawBlockRef(PvGsThreadUpdateContext& context, PvGsBlockReferenceNode& node,
                                     const PvGiDrawable& drawable, PvDbStub* layerId)
    : m_context(context), m_vectorizer(context.vectorizer()), m_node(node), m_drawable(drawable), m_layerId(layerId)
{}

PvGiRegenType WorldDrawBlockRef::regenType() const
{
    return m_vectorizer.regenType();
}

bool WorldDrawBlockRef::regenAbort() const
{
    return (m_mode & kIgnoreTheRest) != 0 || m_vectorizer.regenAbort();
}

double WorldDrawBlockRef::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_vectorizer.deviation(kind, near);
}

PvGiContext& WorldDrawBlockRef::context() const
{
    return m_vectorizer.context();
}

PvGiSubEntityTraits& WorldDrawBlockRef::subEntityTraits()
{
    return m_vectorizer.subEntityTraits();
}

int WorldDrawBlockRef::numberOfIsolines() const
{
    return m_vectorizer.numberOfIsolines();
}

const PvGiViewport& WorldDrawBlockRef::viewport() const
{
    return m_vectorizer.viewport();
}

PvDbStub* WorldDrawBlockRef::viewportObjectId() const
{
    return m_vectorizer.viewportObjectId();
}

std::uint32_t WorldDrawBlockRef::sequenceNumber() const
{
    return m_vectorizer.sequenceNumber();
}

bool WorldDrawBlockRef::isValidId(std::int32_t viewportNumber) const
{
    return m_vectorizer.isValidId(viewportNumber);
}

bool WorldDrawBlockRef::beginOwnGeometry()
{
    if (!mayRecordOwnGeometry())
        return false;
    m_mode |= kOwnGeometry;
    return true;
}

void WorldDrawBlockRef::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker baseMarker)
{
    if (beginOwnGeometry())
        m_vectorizer.polyline(points, normal, baseMarker);
}

void WorldDrawBlockRef::polygon(std::span<const PvGePoint3d> points)
{
    if (beginOwnGeometry())
        m_vectorizer.polygon(points);
}

void WorldDrawBlockRef::pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount)
{
    if (beginOwnGeometry())
        m_vectorizer.pline(polyline, firstSegment, segmentCount);
}

void WorldDrawBlockRef::worldLine(const PvGePoint3d& start, const PvGePoint3d& end)
{
    if (beginOwnGeometry())
        m_vectorizer.worldLine(start, end);
}

void WorldDrawBlockRef::xline(const PvGePoint3d& first, const PvGePoint3d& second)
{
    if (beginOwnGeometry())
        m_vectorizer.xline(first, second);
}

void WorldDrawBlockRef::ray(const PvGePoint3d& base, const PvGePoint3d& through)
{
    if (beginOwnGeometry())
        m_vectorizer.ray(base, through);
}

void WorldDrawBlockRef::circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal)
{
    if (beginOwnGeometry())
        m_vectorizer.circle(center, radius, normal);
}

void WorldDrawBlockRef::circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    if (beginOwnGeometry())
        m_vectorizer.circle(first, second, third);
}

void WorldDrawBlockRef::circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                    const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type)
{
    if (beginOwnGeometry())
        m_vectorizer.circularArc(center, radius, normal, startVector, sweepAngle, type);
}

void WorldDrawBlockRef::circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                    PvGiArcType type)
{
    if (beginOwnGeometry())
        m_vectorizer.circularArc(start, through, end, type);
}

void WorldDrawBlockRef::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type)
{
    if (beginOwnGeometry())
        m_vectorizer.ellipArc(arc, endPoints, type);
}

void WorldDrawBlockRef::nurbs(const PvGeNurbCurve3d& curve)
{
    if (beginOwnGeometry())
        m_vectorizer.nurbs(curve);
}

void WorldDrawBlockRef::mesh(const PvGiMesh& mesh)
{
    if (beginOwnGeometry())
        m_vectorizer.mesh(mesh);
}

void WorldDrawBlockRef::shell(const PvGiShell& shell)
{
    if (beginOwnGeometry())
        m_vectorizer.shell(shell);
}

void WorldDrawBlockRef::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                             PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    if (beginOwnGeometry())
        m_vectorizer.text(position, normal, direction, characters, raw, style);
}

void WorldDrawBlockRef::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                             double height, double widthFactor, double obliquingAngle, PvStringView characters)
{
    if (beginOwnGeometry())
        m_vectorizer.text(position, normal, direction, height, widthFactor, obliquingAngle, characters);
}

void WorldDrawBlockRef::polylineEye(std::span<const PvGePoint3d> points)
{
    if (beginOwnGeometry())
        m_vectorizer.polylineEye(points);
}

void WorldDrawBlockRef::polygonEye(std::span<const PvGePoint3d> points)
{
    if (beginOwnGeometry())
        m_vectorizer.polygonEye(points);
}

void WorldDrawBlockRef::polylineDc(std::span<const PvGePoint3d> points)
{
    if (beginOwnGeometry())
        m_vectorizer.polylineDc(points);
}

void WorldDrawBlockRef::polygonDc(std::span<const PvGePoint3d> points)
{
    if (beginOwnGeometry())
        m_vectorizer.polygonDc(points);
}

void WorldDrawBlockRef::rasterImageDc(const PvGiPlacedImage& image)
{
    if (beginOwnGeometry())
        m_vectorizer.rasterImageDc(image);
}

void WorldDrawBlockRef::metafileDc(const PvGiPlacedMetafile& metafile)
{
    if (beginOwnGeometry())
        m_vectorizer.metafileDc(metafile);
}

void WorldDrawBlockRef::setExtents(const PvGeExtents3d& extents)
{
    if (m_mode == 0)
        m_vectorizer.setExtents(extents);
}

void WorldDrawBlockRef::pushModelTransform(const PvGeMatrix3d& transform)
{
    m_vectorizer.pushModelTransform(transform);
}

void WorldDrawBlockRef::popModelTransform()
{
    m_vectorizer.popModelTransform();
}

void WorldDrawBlockRef::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    m_vectorizer.pushClipBoundary(boundary);
}

void WorldDrawBlockRef::popClipBoundary()
{
    m_vectorizer.popClipBoundary();
}

PvGeMatrix3d WorldDrawBlockRef::getModelToWorldTransform() const
{
    return m_vectorizer.getModelToWorldTransform();
}

PvGeMatrix3d WorldDrawBlockRef::getWorldToModelTransform() const
{
    return m_vectorizer.getWorldToModelTransform();
}

double WorldDrawBlockRef::modelToWorldScaleInPlane(const PvGeVector3d& normal) const
{
    return m_vectorizer.modelToWorldScaleInPlane(normal);
}

const PvGiPathNode* WorldDrawBlockRef::currentPath()
{
    return m_vectorizer.currentPath();
}

bool WorldDrawBlockRef::drawNested(const PvGiDrawable& drawable)
{
    const GsDrawableNested nested(drawable, *this, m_node, m_blockDraws);
    m_vectorizer.draw(nested);
    if ((m_mode & kNestedBlock) == 0)
        return false;
    m_mode &= ~kNestedBlock;
    ++m_blockDraws;
    // The reference's own geometry after the block goes on into its metafile.
    m_vectorizer.resumeRecording(m_layerId);
    return true;
}

void WorldDrawBlockRef::draw(const PvGiDrawable& drawable)
{
    if ((m_mode & kIgnoreTheRest) != 0)
        return;
    if (isInAttributes())
        return drawAttribute(drawable);
    if (!drawNested(drawable) && std::exchange(m_isAttribute, false)) {
        startAttributesSegment();
        drawAttribute(drawable);
    }
}

void WorldDrawBlockRef::startAttributesSegment()
{
    if (!isInAttributes())
        m_nextAttribute = 1;
    m_mode |= kAttributesSegment;
    // The attributes take the markers 1, 2 and so on, as the vectorizer numbers what it draws from here on.
    m_vectorizer.startAttributesSegment();
}

void WorldDrawBlockRef::drawAttribute(const PvGiDrawable& attribute)
{
    m_node.updateAttribute(m_context, attribute, m_nextAttribute++);
}

// The multiple insert adaptor

WorldDrawMInsert::WorldDrawMInsert(PvGsThreadUpdateContext& context, PvGsMInsertBlockNode& node,
                                   const PvGiDrawable& drawable, PvDbStub* layerId)
    : WorldDrawBlockRef(context, node, drawable, layerId), m_minsert(node)
{}

/// Outside the attributes the entity pushes the transforms that place its first cell, then before each cell but a lone
/// one the cell's offset in the block's axes: along the first row, then at the start of each further row. What it
/// pushes before it draws the first cell places the grid.
void WorldDrawMInsert::pushModelTransform(const PvGeMatrix3d& transform)
{
    WorldDrawBlockRef::pushModelTransform(transform);
    if (isInAttributes())
        return;
    if (m_cells == 0) {
        m_baseTransform = m_hasBaseTransform ? m_baseTransform * transform : transform;
        m_hasBaseTransform = true;
        return;
    }
    const PvGeVector3d offset = transform.translation();
    if (isAlongYAlone(offset)) {
        m_isFirstRow = false;
        m_rowOffset = offset.y;
    } else if (isAlongXAlone(offset) && m_isFirstRow) {
        ++m_columns;
        m_columnOffset = offset.x;
    }
}

void WorldDrawMInsert::draw(const PvGiDrawable& drawable)
{
    if ((m_mode & kIgnoreTheRest) != 0)
        return;
    if (isInAttributes())
        return drawAttribute(drawable);
    if (m_cells == 0) {
        m_recordsEachCell = PvGsMInsertBlockNode::recordsEachCell(m_vectorizer);
        WorldDrawBlockRef::draw(drawable);
        if (isInAttributes())
            return;
        m_cells = 1;
        m_columns = 1;
        return;
    }
    // The node repeats the first cell, or each cell is recorded.
    ++m_cells;
    if (m_recordsEachCell)
        drawNested(drawable);
}

void WorldDrawMInsert::startAttributesSegment()
{
    storeGrid();
    m_cell = 0;
    WorldDrawBlockRef::startAttributesSegment();
}

/// The entity draws the attributes of each cell in turn. Without a clip only those of the first are kept, which the
/// node repeats; the rest of the drawing is ignored.
void WorldDrawMInsert::drawAttribute(const PvGiDrawable& attribute)
{
    if (!m_firstAttribute) {
        m_firstAttribute = &attribute;
        m_firstAttributeId = attribute.id();
    } else if (&attribute == m_firstAttribute || (m_firstAttributeId && attribute.id() == m_firstAttributeId)) {
        if (!m_recordsEachCell) {
            ignoreTheRest();
            return;
        }
        ++m_cell;
        m_nextAttribute = 1;
    }
    if (m_recordsEachCell)
        m_minsert.updateCellAttribute(m_context, attribute, m_cell, m_nextAttribute++);
    else
        WorldDrawBlockRef::drawAttribute(attribute);
}

void WorldDrawMInsert::storeGrid()
{
    if (m_columns <= 0)
        return;
    const int rows = static_cast<int>(m_cells / static_cast<std::size_t>(m_columns));
    const double columnSpacing = m_columns < 2 ? 0.0 : m_columnOffset / (m_columns - 1);
    const double rowSpacing = rows < 2 ? 0.0 : m_rowOffset / (rows - 1);
    m_minsert.setGrid(m_baseTransform, m_columns, rows, columnSpacing, rowSpacing);
    m_columns = 0;
}

void WorldDrawMInsert::finish()
{
    storeGrid();
    if (!m_recordsEachCell)
        m_minsert.extendOverGrid(m_vectorizer);
}

// The nested drawable

PvGiAttributes GsDrawableNested::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes attributes = drawable().setAttributes(traits);
    if (attributes.has(PvGiAttribute::Container)) {
        m_isBlock = true;
        m_draw.noteNestedBlock();
    }
    return attributes;
}

bool GsDrawableNested::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (!m_isBlock)
        return drawable().worldDraw(draw);
    m_node.checkBlockNode(drawable());
    m_node.updateSubitems(m_draw.updateContext(), drawable(), m_blockDraw);
    return true;
}

void GsDrawableNested::doViewportDraw(PvGiViewportDraw& draw) const
{
    if (m_isBlock)
        return;
    const PvGiIndirectEntityAccessor* const accessor = m_draw.vectorizer().view().indirectEntityAccessor();
    if (accessor && accessor->hasIndirectData(&drawable(), PvGiIndirectKind::Attribute)) {
        m_draw.noteAttribute();
        return;
    }
    drawable().viewportDraw(draw);
}
