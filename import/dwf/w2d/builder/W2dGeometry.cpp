// The drawables of a sheet: polylines, polygons, markers, triangle strips, ellipses, contours and Gouraud shading.

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/reader/W2dBounds.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/geometry/curves/PvGeEllipArc2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr PvFlags<PvHatchLoopType> kExternalPolylineLoop{PvHatchLoopType::kExternal, PvHatchLoopType::kPolyline};
constexpr PvFlags<PvHatchLoopType> kPolylineLoop{PvHatchLoopType::kPolyline};
constexpr PvFlags<PvHatchLoopType> kEdgeLoop{};
/// W2D angles count 65536 units to the turn.
constexpr double kAngleUnitsPerTurn = 65536.0;
constexpr double kTolerance = 1e-10;
/// The smallest ratio of an ellipse's radii that the drawing can hold; flatter ones are drawn as their major axis.
constexpr double kSmallestRadiusRatio = 1e-6;

/// The W2D rotation in radians, rounded twice to single precision as the format's readers compute it.
double ellipseRotation(std::uint16_t rotation)
{
    const float turned = static_cast<float>(rotation * 6.283185308);
    return static_cast<float>(turned * (1.0 / kAngleUnitsPerTurn));
}

/// Removes every point that equals, within the tolerance, the point kept before it.
void removeRepeatedPoints(PvArray<PvGePoint2d>& points)
{
    if (points.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!points[i].isEqualTo(points[kept], PvGeTolerance(kTolerance)))
            points[++kept] = points[i];
    }
    points.resize(kept + 1);
}

PvGePoint2d flat(const PvGePoint3d& point)
{
    return {point.x, point.y};
}

/// A logical point moved, kept within the logical space.
W2dPoint offsetBy(W2dPoint point, std::int64_t dx, std::int64_t dy)
{
    const auto clamped = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    return {clamped(point.x + dx), clamped(point.y + dy)};
}

struct Rgb {
    std::uint8_t red, green, blue;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

Rgb rgbOf(W2dRgba rgba)
{
    return {static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 8),
            static_cast<std::uint8_t>(rgba)};
}

PvCmColor colourOf(W2dRgba rgba)
{
    const Rgb rgb = rgbOf(rgba);
    return PvCmColor::fromRGB(rgb.red, rgb.green, rgb.blue);
}

/// Makes the hatch a gradient of two colours, the first where it starts.
void makeGradient(PvDbHatch& hatch, PvStringView name, double angle, W2dRgba first, W2dRgba second)
{
    hatch.setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
    hatch.setGradientName(name);
    const PvCmColor colours[] = {colourOf(first), colourOf(second)};
    const double values[] = {0.0, 1.0};
    hatch.setGradientColors(colours, values);
    hatch.setGradientAngle(angle);
}

/// The colour halfway between two, alpha included.
W2dRgba halfway(W2dRgba a, W2dRgba b)
{
    W2dRgba mixed = 0;
    for (int shift = 0; shift < 32; shift += 8)
        mixed |= (((a >> shift & 0xFFu) + (b >> shift & 0xFFu)) / 2) << shift;
    return mixed;
}

} // namespace

PvArray<PvGePoint2d> W2dSheetBuilder::mappedLoop(std::span<const W2dPoint> points) const
{
    PvArray<PvGePoint2d> mapped;
    mapped.reserve(points.size());
    for (const W2dPoint& point : points)
        mapped.push_back(flat(m_state.toDrawingPoint(point)));
    removeRepeatedPoints(mapped);
    return mapped;
}

void W2dSheetBuilder::addPolyline(const W2dPoints& points)
{
    if (points.empty())
        return;
    W2dPolylineParts polyline;
    // Allocated once, as the polyline's own.
    polyline.points.reserve(std::max<std::size_t>(points.size(), 2));
    m_state.appendDrawingPoints(points, polyline.points);
    if (points.size() == 1) // a dot: two vertices at one place
        polyline.points.push_back(polyline.points.front());
    applyRenditionPropertiesAndHandOver(std::move(polyline));
}

void W2dSheetBuilder::polylineAction(const W2dPolyline& object)
{
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    addPolyline(object.points);
}

void W2dSheetBuilder::polygonAction(const W2dPolygon& object)
{
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    if (object.points.size() <= 2 || !rendition().fill)
        return addPolyline(object.points);
    const PvArray<PvGePoint2d> loop = mappedLoop(object.points);
    if (loop.size() > 2)
        addHatch()->appendLoop(kExternalPolylineLoop, loop);
}

void W2dSheetBuilder::polymarkerAction(const W2dPolymarker& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    for (const W2dPoint& point : object.points) {
        const auto marker = pvCreate<PvDbPoint>();
        marker->setPosition(m_state.toDrawingPoint(point));
        applyRenditionProperties(*marker);
    }
}

void W2dSheetBuilder::polytriangleAction(const W2dPolytriangle& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    // The outline of a strip: the even points going up, then the odd ones coming back.
    const std::size_t count = object.points.size();
    W2dPoints outline;
    outline.reserve(count);
    for (std::size_t i = 0; i < count; i += 2)
        outline.push_back(object.points[i]);
    if (count >= 2) {
        for (std::size_t i = count % 2 == 0 ? count - 1 : count - 2;; i -= 2) {
            outline.push_back(object.points[i]);
            if (i < 2)
                break;
        }
    }
    const PvArray<PvGePoint2d> loop = mappedLoop(outline);
    if (loop.size() > 2)
        addHatch()->appendLoop(kExternalPolylineLoop, loop);
}

void W2dSheetBuilder::outlineEllipseAction(const W2dOutlineEllipse& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object));
    addOutlineEllipse(object);
}

void W2dSheetBuilder::addOutlineEllipse(const W2dEllipse& ellipse)
{
    const W2dPoint c = ellipse.centre;
    if (ellipse.major == 0)
        return addPolyline({c, c});
    const bool flatEllipse =
        ellipse.minor == 0 || std::abs(static_cast<double>(ellipse.minor) / ellipse.major) < kSmallestRadiusRatio;
    if (flatEllipse && std::abs(std::int64_t{ellipse.minor}) <= std::abs(std::int64_t{ellipse.major})) {
        // A line through the centre along the major axis, in logical units.
        const float angle = static_cast<float>(ellipse.rotation * 6.283185308 / kAngleUnitsPerTurn);
        // Kept within what a logical offset and its negation can hold, for a major axis of 2^31 units.
        const auto offset = [](double value) {
            constexpr double kLongestOffset = std::numeric_limits<std::int32_t>::max();
            return static_cast<std::int32_t>(std::clamp(value, -kLongestOffset, kLongestOffset));
        };
        const std::int32_t dx = offset(std::cos(angle) * ellipse.major);
        const std::int32_t dy = offset(std::sin(angle) * ellipse.major);
        return addPolyline({offsetBy(c, -dx, -dy), offsetBy(c, dx, dy)});
    }

    const PvGePoint3d centre = m_state.toDrawingPoint(c);
    double rotation = ellipseRotation(ellipse.rotation);
    double major = m_state.toDrawingLength(ellipse.major);
    double minor = m_state.toDrawingLength(ellipse.minor);
    const bool full = ellipse.start % 65536u == ellipse.end % 65536u;
    double start = full ? 0.0 : ellipse.start * 2 * std::numbers::pi / kAngleUnitsPerTurn;
    double end = full ? 2 * std::numbers::pi : ellipse.end * 2 * std::numbers::pi / kAngleUnitsPerTurn;
    if (std::abs(minor) > std::abs(major)) {
        std::swap(major, minor);
        rotation += std::numbers::pi / 2;
        if (!full) {
            start -= std::numbers::pi / 2;
            end -= std::numbers::pi / 2;
        }
    }
    if (std::abs(major) <= kTolerance)
        return addPolyline({c, c}); // smaller than the drawing can tell

    if (ellipse.major != ellipse.minor) {
        const double ratio = std::abs(minor / major);
        if (ratio < kSmallestRadiusRatio)
            return addPolyline({c, c});
        const auto entity = pvCreate<PvDbEllipse>();
        applyRenditionProperties(*entity);
        entity->set(centre, PvGeVector3d::kZAxis,
                    PvGeVector3d(std::cos(rotation) * major, std::sin(rotation) * major, 0), ratio);
        entity->setStartAngle(start);
        entity->setEndAngle(end);
    } else if (full) {
        const auto circle = pvCreate<PvDbCircle>();
        applyRenditionProperties(*circle);
        circle->setCenter(centre);
        circle->setRadius(std::abs(major));
    } else {
        const auto arc = pvCreate<PvDbArc>();
        applyRenditionProperties(*arc);
        arc->setCenter(centre);
        arc->setRadius(std::abs(major));
        arc->setAngles(start + rotation, end + rotation);
    }
}

void W2dSheetBuilder::filledEllipseAction(const W2dFilledEllipse& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object));
    const double rotation = ellipseRotation(object.rotation);
    const double major = std::abs(m_state.toDrawingLength(object.major));
    const double minor = std::abs(m_state.toDrawingLength(object.minor));
    if (major <= kTolerance || minor <= kTolerance)
        return addOutlineEllipse(object); // nothing to fill: the outline shows where it is
    const PvGeVector2d majorDirection(std::cos(rotation), std::sin(rotation));
    const PvGeVector2d minorDirection(std::cos(rotation + std::numbers::pi / 2),
                                      std::sin(rotation + std::numbers::pi / 2));
    PvArray<PvDbHatchEdge> edges;
    edges.push_back(
        PvGeEllipArc2d(flat(m_state.toDrawingPoint(object.centre)), majorDirection, minorDirection, major, minor));
    addHatch()->appendLoop(kEdgeLoop, std::move(edges));
}

void W2dSheetBuilder::contourSetAction(const W2dContourSet& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    addContourHatch(object);
}

PvSmartPtr<PvDbHatch> W2dSheetBuilder::addContourHatch(const W2dContourSet& object)
{
    const PvSmartPtr<PvDbHatch> hatch = addHatch();
    std::size_t first = 0;
    for (const std::int32_t count : object.counts) {
        // The reader has checked the counts against the points; a set built elsewhere is checked here.
        if (count < 0 || static_cast<std::size_t>(count) > object.points.size() - first) {
            warn(u"A W2D contour was left out: its point count exceeds its points.");
            break;
        }
        const auto points = std::span(object.points).subspan(first, static_cast<std::size_t>(count));
        first += static_cast<std::size_t>(count);
        const PvArray<PvGePoint2d> loop = mappedLoop(points);
        if (loop.size() > 2)
            hatch->appendLoop(kExternalPolylineLoop, loop);
    }
    return hatch;
}

void W2dSheetBuilder::gradientContourSet(const W2dContourSet& contours, const W2dGradient& gradient)
{
    settle();
    if (m_extentsPass || !m_options.processGradients) {
        W2dRendition solid = rendition();
        solid.colour = {true, -1, halfway(gradient.first, gradient.second)};
        solid.fill = true;
        solid.version = 0; // the builder's own, which no reader numbers
        return withRendition(solid, [&] { contourSetAction(contours); });
    }
    const PvGePoint2d from = flat(m_state.toDrawingPoint(gradient.from));
    const PvGePoint2d to = flat(m_state.toDrawingPoint(gradient.to));
    const PvSmartPtr<PvDbHatch> hatch = addContourHatch(contours);
    if (hatch->numLoops() == 0)
        return;
    if (gradient.kind == W2dGradient::Kind::Radial)
        makeGradient(*hatch, u"SPHERICAL", 0, gradient.first, gradient.second);
    else
        makeGradient(*hatch, u"LINEAR", std::atan2(to.y - from.y, to.x - from.x), gradient.first, gradient.second);
}

void W2dSheetBuilder::gouraudPolylineAction(const W2dGouraudPolyline& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    if (m_options.processGradients || object.points.empty())
        return;
    const auto polyline = pvCreate<PvDb2dPolyline>();
    applyRenditionProperties(*polyline);
    for (std::size_t i = 0; i < object.points.size(); ++i) {
        const auto vertex = pvCreate<PvDb2dVertex>();
        vertex->setPosition(m_state.toDrawingPoint(object.points[i]));
        vertex->setColor(colourOf(object.colours[i]));
        polyline->appendVertex(vertex.get());
    }
}

void W2dSheetBuilder::gouraudPolytriangleAction(const W2dGouraudPolytriangle& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object.points));
    if (!m_options.processGradients || object.points.size() != 3)
        return;

    struct Corner {
        PvGePoint2d point;
        W2dRgba colour;
    };
    std::array<Corner, 3> corners;
    // Mapped as every other drawable is: a triangle in logical units would stand apart from a fitted sheet.
    for (std::size_t i = 0; i < 3; ++i)
        corners[i] = {flat(m_state.toDrawingPoint(object.points[i])), object.colours[i]};
    std::ranges::stable_sort(corners, {}, [](const Corner& c) { return rgbOf(c.colour); });
    const auto& [p0, c0] = corners[0];
    const auto& [p1, c1] = corners[1];
    const auto& [p2, c2] = corners[2];

    const auto hatch = pvCreate<PvDbHatch>();
    hatch->applyDatabaseDefaults(&m_database);
    const PvGePoint2d loop[] = {p0, p1, p2};
    hatch->appendLoop(kPolylineLoop, loop);

    const bool singleColour = c0 == c2;
    if (singleColour) {
        hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
    } else {
        double angle = 0;
        if (c0 == c1) {
            angle = std::atan2(p1.y - p0.y, p1.x - p0.x) + std::numbers::pi / 2;
        } else if (c2 == c1) {
            angle = std::atan2(p2.y - p1.y, p2.x - p1.x) + std::numbers::pi / 2;
        } else {
            // The direction along which the colour changes evenly, from the first channel that tells c2 from c1.
            const Rgb r0 = rgbOf(c0), r1 = rgbOf(c1), r2 = rgbOf(c2);
            const std::uint8_t Rgb::*channels[] = {&Rgb::red, &Rgb::green, &Rgb::blue};
            const auto* channel = std::ranges::find_if(channels, [&](auto member) { return r2.*member != r1.*member; });
            if (channel == std::end(channels))
                return;
            const double k = static_cast<double>(r2.**channel - r0.**channel) / (r2.**channel - r1.**channel);
            angle = std::atan2((p2.x - p0.x) - k * (p2.x - p1.x), k * (p2.y - p1.y) - (p2.y - p0.y));
        }
        const PvGeVector2d direction(std::cos(angle), std::sin(angle));
        const bool reversed = direction.dotProduct(p0.asVector()) < direction.dotProduct(p2.asVector());
        makeGradient(*hatch, u"LINEAR", angle, reversed ? c0 : c2, reversed ? c2 : c0);
    }
    applyRenditionPropertiesOver(*hatch);
    if (singleColour)
        hatch->setColor(colourOf(c0));
}
