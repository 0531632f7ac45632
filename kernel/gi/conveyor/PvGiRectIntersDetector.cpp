#include "kernel/gi/conveyor/PvGiRectIntersDetector.h"

#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvGiRectIntersDetector);

namespace {

using SegmentClass = PvGiRectIntersDetector::SegmentClass;

constexpr int kBelow = 0;
constexpr int kWithin = 1;
constexpr int kAbove = 2;
constexpr int kCentre = 9 * kWithin + 3 * kWithin + kWithin;
/// Where an edge-on footprint is placed in z when only one limit is set: well inside it.
constexpr double kFootprintDepth = 1000.0;

constexpr std::array<int, 3> digitsOf(int code)
{
    return {code / 9, code / 3 % 3, code % 3};
}

constexpr SegmentClass classify(int first, int second)
{
    const std::array<int, 3> a = digitsOf(first);
    const std::array<int, 3> b = digitsOf(second);
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] == b[axis] && a[axis] != kWithin)
            return SegmentClass::Misses;
    }
    if (first == kCentre || second == kCentre)
        return SegmentClass::Meets;
    // Straight through along one axis, within the others.
    int across = 0;
    int within = 0;
    for (int axis = 0; axis < 3; ++axis) {
        across += a[axis] != b[axis] && a[axis] != kWithin && b[axis] != kWithin;
        within += a[axis] == kWithin && b[axis] == kWithin;
    }
    return across == 1 && within == 2 ? SegmentClass::Meets : SegmentClass::NeedsClipping;
}

constexpr PvGiRectIntersDetector::SegmentTable buildSegmentTable()
{
    PvGiRectIntersDetector::SegmentTable table{};
    for (int first = 0; first < 27; ++first) {
        for (int second = 0; second < 27; ++second)
            table[static_cast<std::size_t>(27 * first + second)] = classify(first, second);
    }
    return table;
}

constexpr PvGiRectIntersDetector::SegmentTable kSegmentTable = buildSegmentTable();

double cross(const PvGeVector2d& a, const PvGeVector2d& b)
{
    return a.x * b.y - a.y * b.x;
}

bool segmentsCross(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const auto side = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        const double value = cross(q - p, r - p);
        return pvIsZero(value) ? 0 : value > 0 ? 1 : -1;
    };
    const auto onSegment = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        return std::min(p.x, q.x) - kPvEpsilon <= r.x && r.x <= std::max(p.x, q.x) + kPvEpsilon &&
               std::min(p.y, q.y) - kPvEpsilon <= r.y && r.y <= std::max(p.y, q.y) + kPvEpsilon;
    };
    const int d1 = side(c, d, a);
    const int d2 = side(c, d, b);
    const int d3 = side(a, b, c);
    const int d4 = side(a, b, d);
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

enum class Overlap { None, Meets, SectionInside };

/// How the primitive's polygon P and the prism's section S lie to each other, both seen from above.
Overlap overlapOf(std::span<const PvGePoint2d> primitive, std::span<const PvGePoint2d> section)
{
    if (primitive.size() <= 2 || section.size() <= 2)
        return Overlap::None;
    PvGeExtents2d primitiveBox, sectionBox;
    primitiveBox.addPoints(primitive);
    sectionBox.addPoints(section);
    if (primitiveBox.isDisjoint(sectionBox, PvGeGlobals::tolerance))
        return Overlap::None;
    for (const PvGePoint2d& p : primitive) {
        if (pvgePointInPolygon(p, section) != PvGeContainment::Outside)
            return Overlap::Meets;
    }
    // The closing edges take part: a primitive's last edge may be the one that crosses.
    for (std::size_t i = 0; i < primitive.size(); ++i) {
        const PvGePoint2d& a = primitive[i];
        const PvGePoint2d& b = primitive[(i + 1) % primitive.size()];
        for (std::size_t j = 0; j < section.size(); ++j) {
            if (segmentsCross(a, b, section[j], section[(j + 1) % section.size()]))
                return Overlap::Meets;
        }
    }
    return pvgePointInPolygon(section.front(), primitive) != PvGeContainment::Outside ? Overlap::SectionInside
                                                                                      : Overlap::None;
}

/// Newell's normal; none for a polygon without area.
std::optional<PvGeVector3d> normalOf(std::span<const PvGePoint3d> points)
{
    PvGeVector3d sum;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PvGePoint3d& p = points[i];
        const PvGePoint3d& q = points[(i + 1) % points.size()];
        sum += PvGeVector3d((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
    }
    if (sum.isZeroLength(PvGeGlobals::tolerance))
        return std::nullopt;
    return sum.normal();
}

/// Keeps the part of the polygon where `f` is not negative; `f` is linear.
template <class F>
PvArray<PvGePoint2d> clipByHalfPlane(std::span<const PvGePoint2d> polygon, F f)
{
    PvArray<PvGePoint2d> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PvGePoint2d& p = polygon[i];
        const PvGePoint2d& q = polygon[(i + 1) % polygon.size()];
        const double fp = f(p);
        const double fq = f(q);
        if (fp >= 0.0)
            kept.push_back(p);
        if ((fp < 0.0) != (fq < 0.0))
            kept.push_back(p + (q - p) * (fp / (fp - fq)));
    }
    return kept;
}

} // namespace

const PvGiRectIntersDetector::SegmentTable& PvGiRectIntersDetector::segmentTable()
{
    return kSegmentTable;
}

PvGiRectIntersDetector::PvGiRectIntersDetector()
{
    m_intersector.addSourceNode(m_feed);
}

PvGiRectIntersDetector::~PvGiRectIntersDetector()
{
    m_intersector.removeSourceNode(m_feed);
}

bool PvGiRectIntersDetector::isActive() const
{
    return !m_min.isEqualTo(m_max) || m_lower || m_upper;
}

void PvGiRectIntersDetector::setRectangle(std::span<const PvGePoint2d> corners, std::optional<double> lower,
                                          std::optional<double> upper)
{
    if (corners.size() < 2)
        throw PvError(PvResult::InvalidIndex);
    const bool wasActive = isActive();
    m_min = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y)};
    m_max = {std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    m_lower = lower;
    m_upper = upper;
    m_intersector.setBoundary(corners.first(2), lower, upper);
    m_intersector.setDestGeometry(destGeometry());
    if (isActive() != wasActive)
        relinkSources();
}

void PvGiRectIntersDetector::onDestinationChanged()
{
    relinkSources();
    m_intersector.setDestGeometry(destGeometry());
}

void PvGiRectIntersDetector::setDrawContext(PvGiConveyorContext* context)
{
    PvGiGeometrySimplifier::setDrawContext(context);
    m_intersector.setDrawContext(context);
}

void PvGiRectIntersDetector::setDeviation(const PvGiDeviation& source)
{
    PvGiGeometrySimplifier::setDeviation(source);
    m_intersector.setDeviation(source);
}

void PvGiRectIntersDetector::setDeviation(const PvGiDeviationTable& table)
{
    PvGiGeometrySimplifier::setDeviation(table);
    m_intersector.setDeviation(table);
}

int PvGiRectIntersDetector::regionCode(const PvGePoint3d& p) const
{
    const auto digit = [](double value, double low, double high) {
        return value < low ? kBelow : value > high ? kAbove : kWithin;
    };
    const int x = digit(p.x, m_min.x, m_max.x);
    const int y = digit(p.y, m_min.y, m_max.y);
    const int z = m_lower && p.z < *m_lower ? kBelow : m_upper && p.z > *m_upper ? kAbove : kWithin;
    return 9 * x + 3 * y + z;
}

bool PvGiRectIntersDetector::isDecided() const
{
    const PvGiPathNode* drawable = drawContext() ? drawContext()->currentPath() : nullptr;
    return drawable && (drawable->selectMarks() & PvGiSelectMark::kDecided);
}

void PvGiRectIntersDetector::signalHit()
{
    destGeometry().polylineProc({}, nullptr, nullptr, kPvGiNoMarker);
}

bool PvGiRectIntersDetector::testPolyline(std::span<const PvGePoint3d> points, bool closed)
{
    if (points.empty())
        return false;
    if (points.size() == 1) {
        if (regionCode(points.front()) != kCentre)
            return false;
        signalHit();
        return true;
    }
    const std::size_t segments = closed ? points.size() : points.size() - 1;
    const auto classOf = [&](std::size_t k) {
        const int first = regionCode(points[k]);
        const int second = regionCode(points[(k + 1) % points.size()]);
        return kSegmentTable[static_cast<std::size_t>(27 * first + second)];
    };
    for (std::size_t k = 0; k < segments; ++k) {
        if (classOf(k) == SegmentClass::Meets) {
            signalHit();
            return true;
        }
    }
    for (std::size_t k = 0; k < segments; ++k) {
        if (classOf(k) != SegmentClass::NeedsClipping)
            continue;
        const std::array piece{points[k], points[(k + 1) % points.size()]};
        m_feed.destGeometry().polylineProc(piece, nullptr, nullptr, kPvGiNoMarker);
        if (isDecided())
            return true;
    }
    return false;
}

PvArray<PvGePoint2d> PvGiRectIntersDetector::sectionOf(const PvGePoint3d& point, const PvGeVector3d& normal) const
{
    PvArray<PvGePoint2d> section{m_min, {m_max.x, m_min.y}, m_max, {m_min.x, m_max.y}};
    const auto depthAt = [&](const PvGePoint2d& p) {
        return point.z - (normal.x * (p.x - point.x) + normal.y * (p.y - point.y)) / normal.z;
    };
    if (m_lower)
        section = clipByHalfPlane(section, [&](const PvGePoint2d& p) { return depthAt(p) - *m_lower; });
    if (m_upper)
        section = clipByHalfPlane(section, [&](const PvGePoint2d& p) { return *m_upper - depthAt(p); });
    return section;
}

bool PvGiRectIntersDetector::testEdgeOn(std::span<const PvGePoint3d> points)
{
    // The footprint: the stretch of the line that the polygon stands on, which its edges cover between the limits.
    // It is measured on the ground, as the limits may leave only the polygon's upright edges, and the closing edge
    // counts as any other: between the limits it may be all that reaches across the prism.
    std::array<PvGePoint3d, 2> footprint;
    std::size_t count = 0;
    const auto feed = [&](PvGePoint3d p) {
        p.z = 0.0;
        if (count < 2) {
            footprint[count++] = p;
            return;
        }
        const PvGeVector3d along = footprint[1] - footprint[0];
        const double squared = along.lengthSqrd();
        if (squared == 0.0) {
            footprint[1] = p;
            return;
        }
        const double t = (p - footprint[0]).dotProduct(along) / squared;
        if (t < 0.0)
            footprint[0] = p;
        else if (t > 1.0)
            footprint[1] = p;
    };
    const auto atDepth = [](const PvGePoint3d& low, const PvGePoint3d& high, double z) {
        return low + (high - low) * ((z - low.z) / (high.z - low.z));
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        PvGePoint3d low = points[i];
        PvGePoint3d high = points[(i + 1) % points.size()];
        if (low.z > high.z)
            std::swap(low, high);
        if ((m_lower && high.z < *m_lower) || (m_upper && low.z > *m_upper))
            continue;
        if (m_lower && low.z < *m_lower)
            low = atDepth(low, high, *m_lower);
        if (m_upper && high.z > *m_upper)
            high = atDepth(low, high, *m_upper);
        feed(low);
        feed(high);
    }
    if (count == 0)
        return false;
    const double z = m_lower && m_upper ? (*m_lower + *m_upper) / 2.0
                     : m_lower          ? *m_lower + kFootprintDepth
                     : m_upper          ? *m_upper - kFootprintDepth
                                        : 0.0;
    for (PvGePoint3d& p : footprint)
        p.z = z;
    return testPolyline(std::span(footprint).first(count), true);
}

bool PvGiRectIntersDetector::testPolygon(std::span<const PvGePoint3d> points)
{
    if (testPolyline(points, true))
        return true;
    const std::optional<PvGeVector3d> normal = normalOf(points);
    if (!normal)
        return false;
    if (pvIsZero(normal->z, PvGeGlobals::tolerance.equalVector))
        return testEdgeOn(points);

    const PvArray<PvGePoint2d> section = sectionOf(points.front(), *normal);
    if (section.empty())
        return false;
    m_flat.clear();
    for (const PvGePoint3d& p : points)
        m_flat.push_back(p.convert2d());
    if (overlapOf(m_flat, section) == Overlap::None)
        return false;
    signalHit();
    return true;
}

// The primitives.

void PvGiRectIntersDetector::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                          const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    if (isDecided())
        return;
    const bool flat = !extrusion || (extrusion->isParallelTo(PvGeVector3d::kZAxis) && !m_lower && !m_upper);
    if (flat)
        testPolyline(points, false);
    else
        PvGiGeometrySimplifier::polylineProc(points, normal, extrusion, baseMarker);
}

void PvGiRectIntersDetector::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                         const PvGeVector3d* extrusion)
{
    if (isDecided())
        return;
    const bool flat = !extrusion || (extrusion->isParallelTo(PvGeVector3d::kZAxis) && !m_lower && !m_upper);
    if (flat)
        testPolygon(points);
    else
        PvGiGeometrySimplifier::polygonProc(points, normal, extrusion);
}

void PvGiRectIntersDetector::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    if (!isDecided())
        m_feed.destGeometry().xlineProc(base, direction);
}

void PvGiRectIntersDetector::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    if (!isDecided())
        m_feed.destGeometry().rayProc(base, direction);
}

void PvGiRectIntersDetector::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    if (!isDecided())
        m_feed.destGeometry().ttfPolyDrawProc(outline, vertexKinds);
}

void PvGiRectIntersDetector::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    destGeometry().setExtentsProc(extents, transform);
}

void PvGiRectIntersDetector::rasterImageProc(const PvGiPlacedImage& image)
{
    if (isDecided() || !image.image)
        return;
    PvArray<PvGePoint2d> pixels;
    if (image.boundary.size() > 2) {
        pixels.assign(image.boundary.begin(), image.boundary.end());
    } else {
        const PvGePoint2d low = image.boundary.size() == 2 ? image.boundary[0] : PvGePoint2d(-0.5, -0.5);
        const PvGePoint2d high = image.boundary.size() == 2 ? image.boundary[1]
                                                            : PvGePoint2d(image.image->widthInPixels() - 0.5,
                                                                          image.image->heightInPixels() - 0.5);
        pixels = {low, {low.x, high.y}, high, {high.x, low.y}};
    }
    PvArray<PvGePoint3d> corners;
    for (const PvGePoint2d& p : pixels)
        corners.push_back(image.origin + image.u * p.x + image.v * p.y);
    testPolygon(corners);
}

void PvGiRectIntersDetector::metafileProc(const PvGiPlacedMetafile& metafile)
{
    if (isDecided())
        return;
    const std::array corners{metafile.origin, metafile.origin + metafile.u, metafile.origin + metafile.u + metafile.v,
                             metafile.origin + metafile.v};
    testPolygon(corners);
}

// What the simplifier makes of the rest.

void PvGiRectIntersDetector::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (!isDecided())
        testPolyline(points, false);
}

void PvGiRectIntersDetector::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    if (isDecided())
        return;
    const auto at = [&](std::size_t corner) { return pvGiEntry(vertexList(), corners[corner]); };
    testPolygon(std::array{at(0), at(1), at(2)});
}

void PvGiRectIntersDetector::outputShellFace(Indices face, const PvGeVector3d* normal)
{
    if (isDecided())
        return;
    PvArray<PvArray<PvGePoint3d>> loops;
    PvGiFaceListReader reader(face);
    while (const std::optional<PvGiLoop> loop = reader.nextLoop()) {
        PvArray<PvGePoint3d>& points = loops.emplace_back();
        for (const std::int32_t corner : loop->corners)
            points.push_back(pvGiEntry(vertexList(), corner));
    }
    if (loops.empty())
        return;
    const PvArray<PvGePoint3d>& outer = loops.front();
    if (testPolyline(outer, true))
        return;
    const std::optional<PvGeVector3d> faceNormal = normal ? std::optional(normal->normal()) : normalOf(outer);
    if (!faceNormal || faceNormal->isZeroLength())
        return;
    if (pvIsZero(faceNormal->z, PvGeGlobals::tolerance.equalVector)) {
        PvArray<std::int32_t> faceList{static_cast<std::int32_t>(outer.size())};
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(outer.size()); ++i)
            faceList.push_back(i);
        m_feed.destGeometry().shellProc({.vertices = outer, .faceList = faceList});
        return;
    }

    const PvArray<PvGePoint2d> section = sectionOf(outer.front(), *faceNormal);
    const auto flat = [](const PvArray<PvGePoint3d>& points) {
        PvArray<PvGePoint2d> flattened;
        for (const PvGePoint3d& p : points)
            flattened.push_back(p.convert2d());
        return flattened;
    };
    const Overlap overlap = section.empty() ? Overlap::None : overlapOf(flat(outer), section);
    if (overlap == Overlap::None)
        return;
    if (overlap == Overlap::SectionInside) {
        for (std::size_t hole = 1; hole < loops.size(); ++hole) {
            if (overlapOf(flat(loops[hole]), section) == Overlap::SectionInside)
                return;
        }
    }
    signalHit();
}
