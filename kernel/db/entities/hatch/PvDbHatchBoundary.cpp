// How a hatch makes a loop of the entities that bound it: each entity's curves, brought into the hatch's plane.

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/ole/PvDbOle2Frame.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <array>
#include <cmath>

namespace {

constexpr double kZeroBulge = 1e-10;
/// The boxes that keep a pattern off a text stand this far outside it, in text heights.
constexpr double kMTextMargin = 0.25;
constexpr double kTextMargin = 1.0 / 3.0;

/// The edges of one source entity, in the coordinates of the hatch's plane.
class EdgeCollector
{
public:
    explicit EdgeCollector(const PvGeMatrix3d& worldToPlane) : m_toPlane(worldToPlane) {}

    /// False when the entity gave nothing, itself or through the pieces that it explodes into.
    bool add(const PvDbEntity& entity)
    {
        if (const auto* line = pvCast<PvDbLine>(&entity))
            return addLine(line->startPoint(), line->endPoint());
        if (const auto* arc = pvCast<PvDbArc>(&entity))
            return addArc(*arc);
        if (const auto* circle = pvCast<PvDbCircle>(&entity))
            return addCircle(*circle);
        if (const auto* ellipse = pvCast<PvDbEllipse>(&entity))
            return addEllipse(*ellipse);
        if (const auto* spline = pvCast<PvDbSpline>(&entity))
            return addSpline(spline->geometry());
        if (const auto* text = pvCast<PvDbText>(&entity))
            return addTextBox(*text);
        if (const auto* text = pvCast<PvDbMText>(&entity))
            return addMTextBox(*text);
        if (const auto* polyline = pvCast<PvDbPolyline>(&entity))
            return addPolyline(*polyline);
        if (const auto* polyline = pvCast<PvDb2dPolyline>(&entity))
            return add2dPolyline(*polyline);
        if (const auto* viewport = pvCast<PvDbViewport>(&entity))
            return addViewport(*viewport);
        if (const auto* image = pvCast<PvDbRasterImage>(&entity))
            return addImage(*image);
        if (const auto* frame = pvCast<PvDbFcf>(&entity))
            return addFrame(*frame);
        if (const auto* face = pvCast<PvDbFace>(&entity))
            return addFace(*face);
        if (const auto* frame = pvCast<PvDbOle2Frame>(&entity))
            return addOleFrame(*frame);
        if (const auto* dimension = pvCast<PvDbDimension>(&entity))
            return addDimensionText(*dimension);
        if (const auto* reference = pvCast<PvDbBlockReference>(&entity))
            return addBlockReference(*reference);
        PvDbEntityPtrArray pieces;
        if (entity.explode(pieces) != PvResult::Ok || pieces.empty())
            return false;
        for (const PvDbEntityPtr& piece : pieces)
            add(*piece);
        return true;
    }

    PvArray<PvDbHatchEdge> take() { return std::exchange(m_edges, {}); }

private:
    PvGePoint2d onPlane(const PvGePoint3d& point) const
    {
        const PvGePoint3d flat = m_toPlane * point;
        return {flat.x, flat.y};
    }

    bool addLine(const PvGePoint3d& start, const PvGePoint3d& end)
    {
        m_edges.push_back(PvGeLineSeg2d(onPlane(start), onPlane(end)));
        return true;
    }

    /// Through three of its points, so that an arc seen from the back of the plane runs the other way.
    bool addArc(const PvDbArc& arc)
    {
        const double start = *arc.getStartParam();
        const double end = *arc.getEndParam();
        m_edges.push_back(PvGeCircArc2d(onPlane(*arc.getPointAtParam(start)),
                                        onPlane(*arc.getPointAtParam((start + end) / 2)),
                                        onPlane(*arc.getPointAtParam(end))));
        return true;
    }

    bool addCircle(const PvDbCircle& circle)
    {
        m_edges.push_back(PvGeCircArc2d(onPlane(circle.center()), circle.radius()));
        return true;
    }

    bool addEllipse(const PvDbEllipse& ellipse)
    {
        const PvGeVector3d major = m_toPlane * ellipse.majorAxis();
        const PvGeVector3d minor = m_toPlane * ellipse.minorAxis();
        const PvGeVector2d major2d(major.x, major.y);
        const PvGeVector2d minor2d(minor.x, minor.y);
        // A round ellipse is filed and drawn as the circular arc it is.
        if (std::abs(major2d.length() - minor2d.length()) <= PvGeTolerance().equalPoint) {
            const bool clockwise = major2d.x * minor2d.y - major2d.y * minor2d.x < 0;
            m_edges.push_back(PvGeCircArc2d(onPlane(ellipse.center()), major2d.length(), *ellipse.getStartParam(),
                                            *ellipse.getEndParam(), major2d.normal(), clockwise));
            return true;
        }
        m_edges.push_back(PvGeEllipArc2d(onPlane(ellipse.center()), major2d.normal(), minor2d.normal(),
                                         major2d.length(), minor2d.length(), *ellipse.getStartParam(),
                                         *ellipse.getEndParam()));
        return true;
    }

    bool addSpline(PvGeNurbCurve3d curve)
    {
        if (curve.isEmpty())
            return false;
        curve.transformBy(m_toPlane);
        const PvGeNurbDefinition& definition = curve.getDefinitionData();
        PvArray<PvGePoint2d> points;
        for (const PvGePoint3d& point : definition.controlPoints)
            points.push_back({point.x, point.y});
        m_edges.push_back(PvGeNurbCurve2d(definition.degree, definition.knots, points, definition.weights));
        return true;
    }

    /// Four sides: lower left, upper left, upper right, lower right, and back.
    bool addBox(const PvGePoint3d& lowerLeft, const PvGePoint3d& upperLeft, const PvGePoint3d& upperRight,
                const PvGePoint3d& lowerRight)
    {
        const PvGePoint3d corners[] = {lowerLeft, upperLeft, upperRight, lowerRight, lowerLeft};
        for (std::size_t i = 0; i + 1 < std::size(corners); ++i)
            addLine(corners[i], corners[i + 1]);
        return true;
    }

    /// The text's box, a third of its height outside it, taken in the text's own frame where it is turned or tilted.
    bool addTextBox(const PvDbText& text)
    {
        const std::array<PvGePoint3d, 4> bounds = text.getBoundingPoints();
        const bool ownFrame = text.normal() != PvGeVector3d::kZAxis || std::abs(text.rotation()) > kZeroBulge;
        const PvGeMatrix3d frame = ownFrame ? PvGeMatrix3d::translation(text.position() - PvGePoint3d::kOrigin) *
                                                  PvGeMatrix3d::planeToWorld(text.normal()) *
                                                  PvGeMatrix3d::rotation(text.rotation(), PvGeVector3d::kZAxis)
                                            : PvGeMatrix3d();
        const PvGeMatrix3d toFrame = frame.inverse();
        const PvGePoint3d a = toFrame * bounds[2];
        const PvGePoint3d b = toFrame * bounds[1];
        const double margin = text.height() * kTextMargin;
        return addBox(
            frame * PvGePoint3d(a.x - margin, a.y - margin, a.z), frame * PvGePoint3d(a.x - margin, b.y + margin, b.z),
            frame * PvGePoint3d(b.x + margin, b.y + margin, b.z), frame * PvGePoint3d(b.x + margin, a.y - margin, b.z));
    }

    /// The laid-out text, a quarter of its height outside it, placed by its attachment point.
    bool addMTextBox(const PvDbMText& text)
    {
        const int attachment = static_cast<int>(text.attachment()) - 1;
        const double width = text.actualWidth();
        const double height = text.actualHeight();
        double left = 0.0;
        double top = 0.0;
        if (attachment >= 0 && attachment < 9) {
            left = -width * 0.5 * (attachment % 3);
            top = height * 0.5 * (attachment / 3);
        }
        const double margin = text.textHeight() * kMTextMargin;
        const PvGeVector3d x = text.direction().normal();
        const PvGeVector3d y = text.normal().crossProduct(x).normal();
        const auto at = [&](double u, double v) { return text.location() + x * u + y * v; };
        const double right = left + width + margin;
        const double bottom = top - height - margin;
        left -= margin;
        top += margin;
        return addBox(at(left, bottom), at(left, top), at(right, top), at(right, bottom));
    }

    bool addViewport(const PvDbViewport& viewport)
    {
        const PvGePoint3d centre = viewport.centerPoint();
        const double halfWidth = viewport.width() / 2;
        const double halfHeight = viewport.height() / 2;
        const auto at = [&](double dx, double dy) { return PvGePoint3d(centre.x + dx, centre.y + dy, 0.0); };
        return addBox(at(-halfWidth, -halfHeight), at(-halfWidth, halfHeight), at(halfWidth, halfHeight),
                      at(halfWidth, -halfHeight));
    }

    bool addFace(const PvDbFace& face)
    {
        for (std::size_t i = 0; i < PvDbFace::kCornerCount; ++i)
            addLine(face.getVertexAt(i), face.getVertexAt((i + 1) % PvDbFace::kCornerCount));
        return true;
    }

    /// The parallelogram that the image spans, from its origin up its v side first.
    bool addImage(const PvDbRasterImage& image)
    {
        PvGePoint3d origin;
        PvGeVector3d u, v;
        image.getOrientation(origin, u, v);
        return addBox(origin, origin + v, origin + u + v, origin + u);
    }

    bool addOleFrame(const PvDbOle2Frame& frame)
    {
        const PvDbOle2Frame::Position corners = frame.position();
        return addBox(corners.lowerLeft, corners.upperLeft, corners.upperRight, corners.lowerRight);
    }

    /// The block's entities as the reference places them, but for its attribute definitions, and the boxes of the
    /// reference's own attributes.
    bool addBlockReference(const PvDbBlockReference& reference)
    {
        PvDbEntityPtrArray pieces;
        bool added = false;
        if (reference.explode(pieces) == PvResult::Ok) {
            for (const PvDbEntityPtr& piece : pieces) {
                if (!piece->isKindOf<PvDbAttributeDefinition>())
                    added = add(*piece) || added;
            }
        }
        for (PvDbObjectIterator attributes = reference.attributeIterator(); !attributes.done(); attributes.step()) {
            if (const auto attribute = pvCast<PvDbAttribute>(attributes.entity()))
                added = addTextBox(*attribute) || added;
        }
        return added;
    }

    /// The polygon through the frame's corners.
    bool addFrame(const PvDbFcf& frame)
    {
        const std::vector<PvGePoint3d> corners = frame.frameCorners();
        if (corners.size() < 2)
            return false;
        for (std::size_t i = 0; i < corners.size(); ++i)
            addLine(corners[i], corners[(i + 1) % corners.size()]);
        return true;
    }

    /// The boxes of the dimension's texts, which are the multiline texts of its block.
    bool addDimensionText(const PvDbDimension& dimension)
    {
        PvDbEntityPtrArray pieces;
        if (dimension.explode(pieces) != PvResult::Ok)
            return false;
        bool added = false;
        for (const PvDbEntityPtr& piece : pieces) {
            if (const auto text = pvCast<PvDbMText>(piece))
                added = addMTextBox(*text) || added;
        }
        return added;
    }

    /// Each segment from a vertex to the next, and back to the first when the polyline closes.
    bool addPolyline(const PvDbPolyline& polyline)
    {
        const std::size_t count = polyline.numVerts();
        if (count == 0)
            throw PvError(PvResult::DegenerateGeometry);
        PvDbPlanarVertices vertices;
        for (std::size_t i = 0; i < count; ++i)
            vertices.append(polyline.getPointAt(i), polyline.getBulgeAt(i), {});
        addPlanarSegments(vertices, polyline.normal(), polyline.elevation(), polyline.isClosed() || count == 1, false);
        return true;
    }

    /// As a lightweight polyline, without its spline's control vertices and without segments of no length.
    bool add2dPolyline(const PvDb2dPolyline& polyline)
    {
        PvDbPlanarVertices vertices;
        polyline.path(vertices);
        if (vertices.points.empty())
            throw PvError(PvResult::DegenerateGeometry);
        addPlanarSegments(vertices, polyline.normal(), polyline.elevation(), polyline.isClosed(), true);
        return true;
    }

    void addPlanarSegments(const PvDbPlanarVertices& vertices, const PvGeVector3d& normal, double elevation,
                           bool closed, bool skipsRepeats)
    {
        const PvGeMatrix3d fromPolyline =
            PvGeMatrix3d::planeToWorld(normal) * PvGeMatrix3d::translation({0, 0, elevation});
        const bool flips = (m_toPlane * normal).z < 0;
        const std::size_t count = vertices.points.size();
        const auto vertex = [&](std::size_t index) {
            const PvGePoint2d& point = vertices.points[index];
            return onPlane(fromPolyline * PvGePoint3d(point.x, point.y, 0));
        };
        const std::size_t segments = closed ? count : count - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            if (skipsRepeats && vertices.points[i].coincidesInItsDigits(vertices.points[(i + 1) % count]))
                continue;
            const PvGePoint2d start = vertex(i);
            const PvGePoint2d end = vertex((i + 1) % count);
            const double bulge = i < vertices.bulges.size() ? vertices.bulges[i] : 0.0;
            const std::optional<PvGeCircArc2d> arc = std::abs(bulge) > kZeroBulge
                                                         ? PvGeCircArc2d::fromBulge(start, end, flips ? -bulge : bulge)
                                                         : std::nullopt;
            if (arc)
                m_edges.push_back(*arc);
            else
                m_edges.push_back(PvGeLineSeg2d(start, end));
        }
    }

    PvGeMatrix3d m_toPlane;
    PvArray<PvDbHatchEdge> m_edges;
};

bool isTextLike(const PvDbEntity& entity)
{
    return entity.isKindOf<PvDbText>() || entity.isKindOf<PvDbMText>() || entity.isKindOf<PvDbFcf>();
}

} // namespace

void PvDbHatch::appendLoop(PvFlags<PvHatchLoopType> type, std::span<const PvDbObjectId> sources)
{
    checkWriteAccessForShape();
    if (type.has(PvHatchLoopType::kPolyline))
        throw PvError(PvResult::InvalidInput);
    EdgeCollector collector(PvGeMatrix3d::translation({0, 0, -m_elevation}) * PvGeMatrix3d::worldToPlane(m_normal));
    bool startsWithText = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto entity = sources[i].safeOpenObject<PvDbEntity>();
        collector.add(*entity);
        startsWithText = startsWithText || (i == 0 && isTextLike(*entity));
    }
    PvDbHatchLoop loop;
    loop.edges = collector.take();
    if (loop.edges.empty())
        throw PvError(PvResult::InvalidInput);
    if (m_solidFill)
        loop.makeClosedChain();
    loop.type = type;
    if (startsWithText)
        loop.type |= PvHatchLoopType::kTextbox;
    if (m_associative) {
        loop.sourceIds.assign(sources.begin(), sources.end());
        followSources(loop.sourceIds);
    }
    m_loops.push_back(std::move(loop));
}

/// The sources hear of their changes to the hatch through it being one of their reactors.
void PvDbHatch::followSources(std::span<const PvDbObjectId> sources) const
{
    if (objectId().isNull() || isNewObject())
        return;
    addAsReactorOf(sources, objectId());
}

void PvDbHatch::followSourcesAs(PvDbObjectId id) const
{
    if (id.isNull())
        return;
    for (const PvDbHatchLoop& loop : m_loops)
        addAsReactorOf(loop.sourceIds, id);
}

void PvDbHatch::addAsReactorOf(std::span<const PvDbObjectId> sources, PvDbObjectId id)
{
    for (const PvDbObjectId source : sources) {
        const auto object = source.openObject<PvDbObject>();
        if (object && !object->hasPersistentReactor(id)) {
            if (const auto writable = source.openObject<PvDbObject>(PvDbOpenMode::Write))
                writable->addPersistentReactor(id);
        }
    }
}
