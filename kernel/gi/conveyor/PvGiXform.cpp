#include "kernel/gi/conveyor/PvGiXform.h"

#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

/// Comparisons of unit axes with the identity's are as good as exact: a drawing may be so large that any difference
/// shows. An axis, and a move, are lengths: a drawing may be so small that all of it lies within any fixed length.
constexpr PvGeTolerance kExact(1e-25);
constexpr double kPerpendicular = 1e-14;

/// Tells apart the kinds from Conformal on, with the scale of a conformal matrix. The lengths of its axes agree to a
/// share of their own: a turn and a scale by a million round them apart by more than any fixed length, and a circle
/// placed so would be an ellipse, sampled otherwise than the same circle drawn a millionth of that size.
std::pair<PvGiXform::Kind, double> classifyAxes(PvGeVector3d x, PvGeVector3d y, PvGeVector3d z)
{
    using enum PvGiXform::Kind;
    const auto [shortest, longest] =
        std::minmax({x.normalizeGetLength(), y.normalizeGetLength(), z.normalizeGetLength()});
    const auto anyPair = [&](auto test) { return test(x, y) || test(y, z) || test(z, x); };

    if (!(shortest > kExact.equalVector * longest) ||
        anyPair([](auto a, auto b) { return a.crossProduct(b).isZeroLength(kExact); }))
        return {Degenerate, longest};
    if (anyPair([](auto a, auto b) { return pvIsNonZero(a.dotProduct(b), kPerpendicular); }))
        return {Skewed, longest};
    return {longest - shortest > kPvEpsilon * longest ? NonUniform : Conformal, longest};
}

/// False only where classifying could not find the identity: a matrix measured from an origin of its own, or whose
/// first axis does not start as the identity's does.
bool mayBeIdentity(const PvGeMatrix3d& m, bool hasOrigin)
{
    return !hasOrigin && pvEqual(m(0, 0), 1.0, kExact.equalVector);
}

bool isDiagonal(const PvGeMatrix3d& m)
{
    return m(0, 1) == 0 && m(0, 2) == 0 && m(1, 0) == 0 && m(1, 2) == 0 && m(2, 0) == 0 && m(2, 1) == 0;
}

bool isExactlyZero(const PvGeVector3d& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

/// Whether the two matrices differ at most in their translation, and neither projects: what such a matrix does to
/// space, but for where it moves the origin, is then that of the other.
bool onlyMovesApart(const PvGeMatrix3d& a, const PvGeMatrix3d& b)
{
    constexpr int kAxes = 3;
    for (int row = 0; row < kAxes; ++row) {
        for (int column = 0; column < kAxes; ++column) {
            if (a(row, column) != b(row, column))
                return false;
        }
    }
    const auto isAffine = [](const PvGeMatrix3d& m) {
        return m(3, 0) == 0 && m(3, 1) == 0 && m(3, 2) == 0 && m(3, 3) == 1;
    };
    return isAffine(a) && isAffine(b);
}

/// A polyline measured from a point of its own plane, given in the plane's coordinates: its arcs are then found about
/// that point, from the differences of close points, which keep the digits of their size however far out they lie.
class PolylineAboutPoint final : public PvGiPolyline
{
public:
    PolylineAboutPoint(const PvGiPolyline& polyline, const PvGePoint3d& origin)
        : m_polyline(polyline), m_origin(origin.x, origin.y), m_elevation(polyline.elevation() - origin.z)
    {}

    std::size_t vertexCount() const override { return m_polyline.vertexCount(); }
    PvGePoint2d pointAt(std::size_t vertex) const override
    {
        return PvGePoint2d::kOrigin + (m_polyline.pointAt(vertex) - m_origin);
    }
    double bulgeAt(std::size_t segment) const override { return m_polyline.bulgeAt(segment); }
    Widths widthsAt(std::size_t segment) const override { return m_polyline.widthsAt(segment); }
    bool isClosed() const override { return m_polyline.isClosed(); }
    PvGeVector3d normal() const override { return m_polyline.normal(); }
    double elevation() const override { return m_elevation; }
    double thickness() const override { return m_polyline.thickness(); }
    double constantWidth() const override { return m_polyline.constantWidth(); }
    bool hasWidth() const override { return m_polyline.hasWidth(); }
    bool hasContinuousLinetype() const override { return m_polyline.hasContinuousLinetype(); }
    const PvRxObject* underlyingObject() const override { return m_polyline.underlyingObject(); }
    bool fillsWideSegments() const override { return m_polyline.fillsWideSegments(); }

private:
    const PvGiPolyline& m_polyline;
    PvGePoint2d m_origin;
    double m_elevation;
};

PvGeEllipArc3d wholeCircle(PvGeCircArc3d arc)
{
    return PvGeEllipArc3d(arc.setAngles(0, kPvTwoPi));
}

/// Copies the attributes into `store`, with their normals transformed. Those without normals serve as they are.
template <class Attributes>
const Attributes* mapNormals(const Attributes* given, const PvGeMatrix3d& matrix, Attributes& store,
                             PvArray<PvGeVector3d>& normals)
{
    if (!given || given->normals.empty())
        return given;
    normals.clear();
    for (const PvGeVector3d& normal : given->normals)
        normals.push_back(matrix * normal);
    store = *given;
    store.normals = normals;
    return &store;
}

/// Each loop keeps its first corner and takes the others backwards.
void reverseLoops(std::span<const std::int32_t> faceList, PvArray<std::int32_t>& reversed)
{
    reversed.assign(faceList.begin(), faceList.end());
    for (PvGiFaceListReader loops(faceList); const auto loop = loops.nextLoop();) {
        const auto first = reversed.begin() + (loop->corners.data() - faceList.data());
        std::reverse(first + 1, first + std::ssize(loop->corners));
    }
}

/// Puts the entries of the edges in the order of the reversed loops.
template <class T>
std::span<const T> reverseEdges(std::span<const T> entries, std::span<const std::int32_t> faceList,
                                PvArray<T>& reversed)
{
    reversed.clear();
    if (entries.empty())
        return {};
    for (PvGiFaceListReader loops(faceList); const auto loop = loops.nextLoop();) {
        const std::size_t first = reversed.size();
        for (std::size_t edge = loop->corners.size(); edge-- > 0;)
            reversed.push_back(pvGiEntry(entries, first + edge));
    }
    return reversed;
}

} // namespace

/// What the stage rewrites of a mesh or a shell.
struct PvGiXform::FaceStore {
    PvGiFaceAttributes faces;
    PvGiVertexAttributes vertices;
    PvGiEdgeAttributes edges;

    PvArray<PvGeVector3d> faceNormals;
    PvArray<PvGeVector3d> vertexNormals;
    PvArray<std::int32_t> faceList;
    PvArray<std::uint16_t> colors;
    PvArray<PvCmEntityColor> trueColors;
    PvArray<PvDbStub*> layers;
    PvArray<PvDbStub*> linetypes;
    PvArray<PvGiMarker> markers;
    PvArray<PvGiVisibility> visibility;

    void turnOver(PvGiShell& shell)
    {
        if (const PvGiEdgeAttributes* given = shell.edgeData) {
            edges = {reverseEdges(given->colors, shell.faceList, colors),
                     reverseEdges(given->trueColors, shell.faceList, trueColors),
                     reverseEdges(given->layers, shell.faceList, layers),
                     reverseEdges(given->linetypes, shell.faceList, linetypes),
                     reverseEdges(given->selectionMarkers, shell.faceList, markers),
                     reverseEdges(given->visibility, shell.faceList, visibility)};
            shell.edgeData = &edges;
        }
        reverseLoops(shell.faceList, faceList);
        shell.faceList = faceList;
    }

    PvGiGlyphCarrier glyph;
};

PvGiXform::PvGiXform() = default;
PvGiXform::~PvGiXform() = default;

PvGiConveyorGeometry& PvGiXform::inputGeometry()
{
    return isIdle() ? destGeometry() : *this;
}

void PvGiXform::setTransform(const PvGeMatrix3d& matrix)
{
    setTransform(matrix, PvGePoint3d::kOrigin);
}

void PvGiXform::setTransform(const PvGeMatrix3d& matrix, const PvGePoint3d& origin)
{
    const bool wasIdle = isIdle();
    // A text sets one matrix for each of its characters, each moved along from the one before.
    const bool movesAlong =
        m_knowsShape && !m_hasOrigin && isExactlyZero(origin.asVector()) && onlyMovesApart(m_matrix, matrix);
    m_matrix = matrix;
    m_origin = origin.asVector();
    m_hasOrigin = !isExactlyZero(m_origin);
    m_knowsShape = false;
    if (movesAlong)
        moveShape();
    else if (mayBeIdentity(matrix, m_hasOrigin))
        classify();
    m_isIdentity = m_knowsShape && m_shape.kind == Kind::Identity;
    if (isIdle() != wasIdle)
        relinkSources();
}

void PvGiXform::setFlattenZ(bool on)
{
    m_flattenZ = on;
    relinkSources();
}

void PvGiXform::classify() const
{
    Shape& shape = m_shape;
    shape.whole = m_hasOrigin ? m_matrix * PvGeMatrix3d::translation(-m_origin) : m_matrix;
    const auto [origin, x, y, z] = shape.whole.getCoordSystem();
    shape.isProjective = m_matrix.isPerspective(kExact) || m_matrix(3, 3) != 1;
    shape.isDiagonal = isDiagonal(m_matrix);
    shape.mirrors = m_matrix.det() < 0;

    if (!shape.isProjective && x.isEqualTo(PvGeVector3d::kXAxis, kExact) && y.isEqualTo(PvGeVector3d::kYAxis, kExact) &&
        z.isEqualTo(PvGeVector3d::kZAxis, kExact)) {
        const bool moves = origin.x != 0 || origin.y != 0 || origin.z != 0;
        shape.kind = !moves && !m_hasOrigin ? Kind::Identity : Kind::Translation;
        shape.scale = 1.0;
    } else {
        std::tie(shape.kind, shape.scale) = classifyAxes(x, y, z);
    }
    m_knowsShape = true;
}

/// The shape of a matrix that differs from the one classified last only in its translation: its axes are those
/// classified, and only whether it moves the origin is asked again.
void PvGiXform::moveShape() const
{
    Shape& shape = m_shape;
    shape.whole = m_matrix;
    if (shape.kind <= Kind::Translation) {
        const PvGePoint3d origin = m_matrix.getCsOrigin();
        const bool moves = origin.x != 0 || origin.y != 0 || origin.z != 0;
        shape.kind = moves ? Kind::Translation : Kind::Identity;
    }
    m_knowsShape = true;
}

std::span<PvGePoint3d> PvGiXform::mapPoints(std::span<const PvGePoint3d> points)
{
    if (m_points.size() < points.size())
        m_points.resize(points.size());
    const auto mapEach = [&](auto map) { std::transform(points.begin(), points.end(), m_points.begin(), map); };

    const PvGeMatrix3d& m = m_matrix;
    const PvGePoint3d origin = m.getCsOrigin();
    if (m_hasOrigin)
        mapEach([&](const PvGePoint3d& p) { return mapPoint(p); });
    else if (shape().isProjective)
        mapEach([&](const PvGePoint3d& p) { return m * p; });
    else if (shape().kind <= Kind::Translation)
        mapEach([&](const PvGePoint3d& p) { return origin + p.asVector(); });
    else if (shape().isDiagonal)
        mapEach(
            [&](const PvGePoint3d& p) { return origin + PvGeVector3d(m(0, 0) * p.x, m(1, 1) * p.y, m(2, 2) * p.z); });
    else
        mapEach([&](const PvGePoint3d& p) { return origin + m * p.asVector(); });
    return {m_points.data(), points.size()};
}

std::span<const PvGePoint3d> PvGiXform::mapOutline(std::span<const PvGePoint3d> points)
{
    const std::span<PvGePoint3d> mapped = mapPoints(points);
    if (m_flattenZ && !shape().isProjective) {
        for (PvGePoint3d& point : mapped)
            point.z = 0;
    }
    return mapped;
}

const PvGeVector3d* PvGiXform::mapExtrusion(const PvGeVector3d* extrusion)
{
    if (!extrusion)
        return nullptr;
    m_extrusion = m_matrix * *extrusion;
    return isExactlyZero(m_extrusion) ? nullptr : &m_extrusion;
}

const PvGeVector3d* PvGiXform::mapNormal(const PvGeVector3d* normal)
{
    if (!normal || shape().kind <= Kind::Translation)
        return normal;
    m_normal = m_matrix * *normal;
    return m_normal.normalizeGetLength() > 0 ? &m_normal : nullptr;
}

void PvGiXform::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                             const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    destGeometry().polylineProc(mapOutline(points), mapNormal(normal), mapExtrusion(extrusion), baseMarker);
}

void PvGiXform::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                            const PvGeVector3d* extrusion)
{
    destGeometry().polygonProc(mapOutline(points), mapNormal(normal), mapExtrusion(extrusion));
}

/// Measured from the origin, a polyline goes on as one about the origin's point in its plane, under the turn of the
/// given transform alone: where its plane is the model's, that point is the origin itself, and its vertices and arcs
/// keep every digit that they have about it.
void PvGiXform::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                          std::size_t segmentCount)
{
    PvGeMatrix3d planeToInput = PvGeMatrix3d::planeToWorld(polyline.normal());
    if (transform)
        planeToInput.preMultBy(*transform);
    const std::optional<PvGeMatrix3d> inputToPlane = m_hasOrigin ? planeToInput.tryInverse() : std::nullopt;
    if (!inputToPlane) {
        const PvGeMatrix3d whole = transform ? shape().whole * *transform : shape().whole;
        return destGeometry().plineProc(polyline, &whole, firstSegment, segmentCount);
    }
    PvGeMatrix3d turn = transform ? *transform : PvGeMatrix3d();
    turn.setTranslation({});
    // The plane's point is rounded to the plane's coordinates, and where the plane is turned from the model's it lies
    // apart from the origin by that rounding along the plane's axes: a share of the distance, which is kept.
    const PvGePoint3d planeOrigin = *inputToPlane * (PvGePoint3d::kOrigin + m_origin);
    const PvGeVector3d apart = pvGeAccurateOffset(planeToInput, planeOrigin, PvGePoint3d::kOrigin + m_origin);
    const PvGeMatrix3d whole = isExactlyZero(apart) ? m_matrix * turn : m_matrix * turn.setTranslation(apart);
    const PolylineAboutPoint moved(polyline, planeOrigin);
    destGeometry().plineProc(moved, &whole, firstSegment, segmentCount);
}

void PvGiXform::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().xlineProc(mapPoint(base), m_matrix * direction);
}

void PvGiXform::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().rayProc(mapPoint(base), m_matrix * direction);
}

/// A perspective keeps no ellipse, so the arc goes on as a polyline.
void PvGiXform::projectArc(const PvGeEllipArc3d& arc, bool isRing, const PvGeVector3d* extrusion)
{
    arc.getSamplePoints(arc.startAng(), arc.endAng(), 0, m_samples);
    if (isRing)
        m_samples.back() = m_samples.front();
    const PvGeVector3d normal = arc.normal();
    polylineProc(m_samples, &normal, extrusion, kPvGiNoMarker);
}

void PvGiXform::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                           const PvGeVector3d* extrusion)
{
    if (keepsCircles()) {
        const PvGeVector3d* const mapped = mapNormal(&normal);
        return destGeometry().circleProc(mapPoint(center), radius * shape().scale, mapped ? *mapped : normal,
                                         mapExtrusion(extrusion));
    }
    if (radius == 0)
        return polylineProc({&center, 1}, nullptr, extrusion, kPvGiNoMarker);

    PvGeEllipArc3d ellipse(PvGeCircArc3d(center, normal, radius));
    if (shape().isProjective)
        return projectArc(ellipse, true, extrusion);
    ellipse.setCenter(fromOrigin(ellipse.center()));
    const PvGePoint3d seam = ellipse.transformBy(m_matrix).startPoint();
    destGeometry().ellipArcProc(ellipse, std::array{seam, seam}, PvGiArcType::Chord, mapExtrusion(extrusion));
}

void PvGiXform::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                           const PvGeVector3d* extrusion)
{
    if (keepsCircles())
        return destGeometry().circleProc(mapPoint(first), mapPoint(second), mapPoint(third), mapExtrusion(extrusion));

    const std::optional<PvGeCircArc3d> circle = PvGeCircArc3d::throughPoints(first, second, third);
    if (!circle) {
        const std::array points{first, second, third};
        const std::size_t count = first == second && first == third ? 1 : points.size();
        return polylineProc({points.data(), count}, nullptr, extrusion, kPvGiNoMarker);
    }
    if (shape().isProjective)
        projectArc(wholeCircle(*circle), true, extrusion);
    else
        ellipArcProc(wholeCircle(*circle), {}, PvGiArcType::Chord, extrusion);
}

void PvGiXform::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                const PvGeVector3d* extrusion)
{
    if (!keepsCircles()) {
        const PvGeCircArc3d arc = pvGiSweptArc(center, radius, normal, startVector, sweepAngle);
        return ellipArcProc(PvGeEllipArc3d(arc), {}, type, extrusion);
    }

    // A mirrored arc turns the other way, so it is counter-clockwise about the opposite normal.
    const PvGeVector3d* const mapped = mapNormal(&normal);
    const PvGeVector3d axis = mapped ? *mapped : normal;
    destGeometry().circularArcProc(mapPoint(center), radius * shape().scale, shape().mirrors ? -axis : axis,
                                   m_matrix * startVector, sweepAngle, type, mapExtrusion(extrusion));
}

void PvGiXform::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                PvGiArcType type, const PvGeVector3d* extrusion)
{
    if (keepsCircles())
        destGeometry().circularArcProc(mapPoint(start), mapPoint(through), mapPoint(end), type,
                                       mapExtrusion(extrusion));
    else if (const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end))
        ellipArcProc(PvGeEllipArc3d(*arc), std::array{start, end}, type, extrusion);
    else if (type == PvGiArcType::Simple)
        polylineProc(std::array{start, through, end}, nullptr, extrusion, kPvGiNoMarker);
    else
        polygonProc(std::array{start, through, end}, nullptr, extrusion);
}

void PvGiXform::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                             const PvGeVector3d* extrusion)
{
    if (shape().isProjective)
        return projectArc(arc, false, extrusion);
    PvGeEllipArc3d mapped = arc;
    if (shape().kind <= Kind::Translation)
        mapped.setCenter(mapPoint(arc.center()));
    else {
        mapped.setCenter(fromOrigin(arc.center()));
        mapped.transformBy(m_matrix);
    }
    destGeometry().ellipArcProc(mapped, mapPoints(endPoints), type, mapExtrusion(extrusion));
}

void PvGiXform::nurbsProc(const PvGeNurbCurve3d& curve)
{
    // Asking first makes the original interpolate its fit points, which a copy would do anew each time.
    if (curve.isEmpty())
        return;
    if (!m_nurbs)
        m_nurbs = std::make_unique<PvGeNurbCurve3d>();
    *m_nurbs = curve;
    m_nurbs->dropFitData();
    if (m_hasOrigin)
        m_nurbs->transformBy(PvGeMatrix3d::translation(-m_origin));
    destGeometry().nurbsProc(m_nurbs->transformBy(m_matrix));
}

PvGiXform::FaceStore& PvGiXform::faceStore()
{
    if (!m_faceStore)
        m_faceStore = std::make_unique<FaceStore>();
    return *m_faceStore;
}

template <class Faces>
Faces PvGiXform::mapVerticesAndNormals(Faces faces)
{
    faces.vertices = mapPoints(faces.vertices);
    if (shape().kind > Kind::Translation && (faces.faceData || faces.vertexData)) {
        FaceStore& store = faceStore();
        faces.faceData = mapNormals(faces.faceData, m_matrix, store.faces, store.faceNormals);
        faces.vertexData = mapNormals(faces.vertexData, m_matrix, store.vertices, store.vertexNormals);
    }
    return faces;
}

PvGiShell PvGiXform::mapShell(const PvGiShell& shell)
{
    PvGiShell mapped = mapVerticesAndNormals(shell);
    if (shape().mirrors)
        faceStore().turnOver(mapped);
    return mapped;
}

void PvGiXform::meshProc(const PvGiMesh& mesh)
{
    destGeometry().meshProc(mapVerticesAndNormals(mesh));
}

void PvGiXform::shellProc(const PvGiShell& shell)
{
    destGeometry().shellProc(mapShell(shell));
}

/// Each coordinate of a point that a matrix without rotation or shear maps depends on that coordinate alone, and grows
/// or shrinks with it: the points that reach farthest reach farthest mapped, and are all that a measure needs.
bool PvGiXform::keepsAxes() const
{
    return !shape().isProjective && (shape().kind <= Kind::Translation || shape().isDiagonal);
}

void PvGiXform::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    if (triangles.extremes.size() == kPvGiGlyphExtremes && measuresOnly())
        return measureGlyph(outline, triangles.extremes);
    // A mirror turns the faces over, and the font's triangles with them: a glyph is cut as the font cut it, in its own
    // axes, however it is turned or mirrored, where cutting it anew would follow the axes that it lies in.
    const PvGiShell mapped = mapShell(outline);
    destGeometry().glyphProc(
        mapped, faceStore().glyph.carry(triangles, {.turnsOver = shape().mirrors, .keepsAxes = keepsAxes()}));
}

void PvGiXform::measureGlyph(const PvGiShell& outline, std::span<const std::int32_t> extremes)
{
    static constexpr std::int32_t kLoop[] = {static_cast<std::int32_t>(kPvGiGlyphExtremes), 0, 1, 2, 3};
    static constexpr std::int32_t kAll[] = {0, 1, 2, 3};
    std::array<PvGePoint3d, kPvGiGlyphExtremes> reaching;
    for (std::size_t i = 0; i < reaching.size(); ++i)
        reaching[i] = pvGiEntry(outline.vertices, extremes[i]);
    destGeometry().glyphProc({.vertices = mapPoints(reaching), .faceList = kLoop}, {.extremes = kAll});
}

void PvGiXform::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    destGeometry().ttfPolyDrawProc(mapShell(outline), vertexKinds);
}

template <class Glyphs>
Glyphs PvGiXform::mapGlyphs(Glyphs glyphs)
{
    glyphs.position = mapPoint(glyphs.position);
    glyphs.u = m_matrix * glyphs.u;
    glyphs.v = m_matrix * glyphs.v;
    glyphs.extrusion = mapExtrusion(glyphs.extrusion);
    return glyphs;
}

void PvGiXform::textProc(const PvGiText& text)
{
    destGeometry().textProc(mapGlyphs(text));
}

void PvGiXform::shapeProc(const PvGiShape& shape)
{
    destGeometry().shapeProc(mapGlyphs(shape));
}

template <class Picture>
Picture PvGiXform::mapPicture(Picture picture) const
{
    picture.origin = mapPoint(picture.origin);
    picture.u = m_matrix * picture.u;
    picture.v = m_matrix * picture.v;
    return picture;
}

namespace {

/// A projection bends the parallelogram of an image, which a placement cannot: the image is drawn in tiles, each
/// placed by where three of its corners project, so finely that the fourth corner of each lies within this share of
/// the image's projected size of where it projects (a pixel of an image a thousand pixels across), but in no more
/// than kMostTilesPerSide a side.
constexpr double kMostStray = 1e-3;
constexpr std::uint32_t kMostTilesPerSide = 64;
/// What a tile reaches under the next, which draws over it, at least, as a device rounds the edges of each tile: a
/// pixel and this share of its side, where the tile takes whole pixels, and this share where it lies within one pixel,
/// whose colour stretches at no cost.
constexpr double kLeastOverlap = 0.125;
constexpr double kLeastOverlapWithinAPixel = 0.25;
/// Pixels are cut into tiles where tiles of whole pixels would stray by more than this share of a pixel.
constexpr double kMostStrayOfWholePixels = 0.25;
/// Pixel coordinates have the centre of the top left pixel at their origin.
constexpr double kHalfPixel = 0.5;

using Projection = std::function<PvGePoint3d(const PvGePoint3d&)>;

/// How far the projection of the far corner of the parallelogram from `corner` along `u` and `v` lies from where the
/// projections of the other three place it.
double strayOfFarCorner(const Projection& project, const PvGePoint3d& corner, const PvGeVector3d& u,
                        const PvGeVector3d& v)
{
    const PvGePoint3d origin = project(corner);
    return project(corner + u + v).distanceTo(project(corner + u) + (project(corner + v) - origin));
}

/// How a side of an image of `pixels` is cut into no more than the tiles wanted: into runs of whole pixels, or, where
/// it cuts pixels and twice as many tiles as pixels are wanted, each pixel into as many tiles, which show its one
/// colour: an image of few pixels seen close in perspective is bent as finely as one of many.
struct SideCut {
    std::uint32_t tiles = 1;
    /// The tiles that one pixel is cut into; 1 where each tile takes whole pixels.
    std::uint32_t perPixel = 1;

    SideCut(std::uint32_t pixels, std::uint32_t wanted, bool cutsPixels) : m_pixels(std::max(pixels, 1U))
    {
        wanted = std::max(wanted, 1U);
        perPixel = cutsPixels ? std::max(wanted / m_pixels, 1U) : 1;
        tiles = perPixel == 1 ? std::min(wanted, m_pixels) : m_pixels * perPixel;
    }

    /// The first pixel of a tile and how many it crops.
    std::pair<std::uint32_t, std::uint32_t> cropOf(std::uint32_t tile) const
    {
        if (perPixel > 1)
            return {tile / perPixel, 1};
        const auto first = static_cast<std::uint32_t>(std::uint64_t{m_pixels} * tile / tiles);
        const auto end = static_cast<std::uint32_t>(std::uint64_t{m_pixels} * (tile + 1) / tiles);
        return {first, end - first};
    }
    /// Where a tile starts, and how long it is, in pixels.
    std::pair<double, double> spanOf(std::uint32_t tile) const
    {
        if (perPixel == 1) {
            const auto [first, count] = cropOf(tile);
            return {double(first), double(count)};
        }
        return {double(tile) / perPixel, 1.0 / perPixel};
    }
    /// The length of the longest tile, in pixels.
    double longest() const { return perPixel > 1 ? 1.0 / perPixel : double((m_pixels + tiles - 1) / tiles); }

private:
    std::uint32_t m_pixels;
};

struct Tiling {
    std::uint32_t perSide = 1;
    /// Whether tiles cut pixels (SideCut).
    bool cutsPixels = false;
    /// The most that the far corner of a tile strays, in projected units.
    double stray = 0;
};

/// The tiles a side that keep the far corner of each within `allowed` of where it projects. A corner strays most in
/// a tile at a corner of the image, where the image lies nearest to or furthest from the eye. Tiles of whole pixels
/// reach under the next by whole pixels (overlapOf), which hides a stray of a share of a pixel: pixels are cut only
/// where tiles of whole pixels stray further.
Tiling tilingOf(const PvGiPlacedImage& image, const Projection& project, double allowed, double pixel)
{
    const std::uint32_t width = image.image->widthInPixels();
    const std::uint32_t height = image.image->heightInPixels();
    const PvGeVector3d across = image.u * width;
    const PvGeVector3d up = image.v * height;
    const auto worstStray = [&](std::uint32_t tiles, bool cutsPixels) {
        // The longest tiles.
        const PvGeVector3d u = image.u * SideCut(width, tiles, cutsPixels).longest();
        const PvGeVector3d v = image.v * SideCut(height, tiles, cutsPixels).longest();
        double worst = 0;
        for (const PvGePoint3d& corner :
             {image.origin, image.origin + across - u, image.origin + up - v, image.origin + across + up - u - v})
            worst = std::max(worst, strayOfFarCorner(project, corner, u, v));
        return worst;
    };
    const auto tile = [&](bool cutsPixels) {
        Tiling tiling{.perSide = 1, .cutsPixels = cutsPixels, .stray = worstStray(1, cutsPixels)};
        while (tiling.stray > allowed && tiling.perSide < kMostTilesPerSide) {
            // The stray falls with the square of the tiles a side.
            const double wanted = std::ceil(tiling.perSide * std::sqrt(std::min(tiling.stray / allowed, 1e6)));
            tiling.perSide =
                static_cast<std::uint32_t>(std::min(std::max(wanted, tiling.perSide + 1.0), double(kMostTilesPerSide)));
            tiling.stray = worstStray(tiling.perSide, cutsPixels);
        }
        return tiling;
    };
    const Tiling whole = tile(false);
    return whole.stray > kMostStrayOfWholePixels * pixel ? tile(true) : whole;
}

/// How far a tile reaches under the tiles drawn after it along one side: by more pixels of the image, which show what
/// those tiles show there, or, for a tile within one pixel, by stretching its one colour across the next tile of that
/// pixel. The last tile of whole pixels reaches back, under the one before it.
struct Overlap {
    std::uint32_t pixels = 0;
    double stretch = 1.0;
    std::uint32_t pixelsBack = 0;
};

/// The projected lengths of the tiles after a tile along one side: 0 where there is none.
struct Ahead {
    double next = 0;
    double afterNext = 0;
};

/// Whether the last tile of the side is drawn before the one before it, and reaches back under it: where tiles take
/// whole pixels, the pixels that the one before would take past its side may reach past the image's far side.
bool reachesBack(const SideCut& cut)
{
    return cut.perPixel == 1 && cut.tiles >= 2;
}

/// The tile that is drawn `step`th along the side.
std::uint32_t tileDrawnAt(const SideCut& cut, std::uint32_t step)
{
    if (!reachesBack(cut) || step + 2 < cut.tiles)
        return step;
    return step + 2 == cut.tiles ? cut.tiles - 1 : cut.tiles - 2;
}

/// The overlap of a tile whose side projects to `side`: twice the stray of its far corner, which would leave it short
/// of the next tile, and at least what kLeastOverlap says. Where a device rounds the edges of the tiles drawn over it
/// short of those drawn before them, the overlap shows, so it shows what they show there: the image's own pixels. They
/// reach under the next tile and half the one after it, which draw over them; those of the last tile reach back under
/// the one before it, which then takes none past its side. Only within one pixel, or where a pixel reaches further,
/// does a tile stretch its own colour instead, no further than the next tile, nor, where the next is the last, than
/// half of that, as the parallelogram of the tile placed by its own corners strays from the next and would overhang the
/// image's far side.
Overlap overlapOf(const SideCut& cut, std::uint32_t tile, double side, const Ahead& ahead, double stray)
{
    if (!(side > 0))
        return {};
    const bool isLast = tile + 1 >= cut.tiles;
    const bool isNextLast = tile + 2 == cut.tiles;
    if (reachesBack(cut) && (isLast || isNextLast)) {
        if (!isLast)
            return {};
        const double pixel = side / cut.cropOf(tile).second;
        const double wanted = std::max({2 * stray, pixel, kLeastOverlap * side});
        return {.pixelsBack = static_cast<std::uint32_t>(
                    std::min(std::ceil(wanted / pixel), double(cut.cropOf(tile - 1).second)))};
    }
    if (isLast)
        return {};
    const double stretchReach = isNextLast ? ahead.next / 2 : ahead.next;
    const auto stretched = [&](double wanted) { return Overlap{.stretch = 1 + std::min(wanted, stretchReach) / side}; };
    const double pixelsReach = ahead.next + ahead.afterNext / 2;
    if (cut.perPixel > 1) {
        // The next tile of the same pixel shows its colour; past the pixel, the next pixel is taken.
        const bool isLastOfItsPixel = tile % cut.perPixel + 1 == cut.perPixel;
        if (isLastOfItsPixel && side <= pixelsReach)
            return {.pixels = 1};
        return stretched(std::max(2 * stray, kLeastOverlapWithinAPixel * side));
    }
    const double pixel = side / cut.cropOf(tile).second;
    const double wanted = std::max({2 * stray, pixel, kLeastOverlap * side});
    const auto pixels = static_cast<std::uint32_t>(
        std::min(std::ceil(std::min(wanted, pixelsReach) / pixel), double(cut.cropOf(tile + 1).second)));
    if (pixels * pixel > pixelsReach)
        return stretched(wanted);
    return {.pixels = pixels};
}

/// How long the tiles after `tile` project, along `step` (a pixel's side) from the tile's `corner`.
Ahead aheadOf(const SideCut& cut, std::uint32_t tile, const PvGePoint3d& corner, const PvGeVector3d& step,
              const Projection& project)
{
    Ahead ahead;
    double from = cut.spanOf(tile).second;
    PvGePoint3d start = project(corner + step * from);
    for (double* length : {&ahead.next, &ahead.afterNext}) {
        if (++tile >= cut.tiles)
            break;
        from += cut.spanOf(tile).second;
        const PvGePoint3d end = project(corner + step * from);
        *length = end.distanceTo(start);
        start = end;
    }
    return ahead;
}

/// The tiles of `image` as `project` takes its points, each reaching under those drawn after it along its row and its
/// column. A clip boundary, in pixels from the top left, moves with each tile, within whose sides the devices cut it.
void drawProjectedTiles(const PvGiPlacedImage& image, const Projection& project, PvGiConveyorGeometry& destination)
{
    const std::uint32_t width = image.image->widthInPixels();
    const std::uint32_t height = image.image->heightInPixels();
    if (width == 0 || height == 0)
        return;
    const PvGePoint3d imageOrigin = project(image.origin);
    const double size = std::max((project(image.origin + image.u * width) - imageOrigin).length(),
                                 (project(image.origin + image.v * height) - imageOrigin).length());
    const Tiling tiling = tilingOf(image, project, kMostStray * size, size / std::max(width, height));
    const SideCut columns(width, tiling.perSide, tiling.cutsPixels);
    const SideCut rows(height, tiling.perSide, tiling.cutsPixels);
    // The crops only read the image.
    auto* const whole = const_cast<PvGiRasterImage*>(image.image);
    PvArray<PvGePoint2d> boundary;
    for (std::uint32_t rowStep = 0; rowStep < rows.tiles; ++rowStep) {
        const std::uint32_t row = tileDrawnAt(rows, rowStep);
        // Scan lines count from the bottom, as the image's v runs.
        const auto [bottom, cropHeight] = rows.cropOf(row);
        const auto [fromBottom, tileHeight] = rows.spanOf(row);
        for (std::uint32_t columnStep = 0; columnStep < columns.tiles; ++columnStep) {
            const std::uint32_t column = tileDrawnAt(columns, columnStep);
            const auto [left, cropWidth] = columns.cropOf(column);
            const auto [fromLeft, tileWidth] = columns.spanOf(column);
            const PvGePoint3d corner = image.origin + image.u * fromLeft + image.v * fromBottom;
            const PvGePoint3d origin = project(corner);
            const PvGeVector3d across = project(corner + image.u * tileWidth) - origin;
            const PvGeVector3d up = project(corner + image.v * tileHeight) - origin;
            // The tile's own far corner, which strays most far off and least near the eye.
            const double stray =
                project(corner + image.u * tileWidth + image.v * tileHeight).distanceTo(origin + across + up);
            const Overlap alongRow =
                overlapOf(columns, column, across.length(), aheadOf(columns, column, corner, image.u, project), stray);
            const Overlap alongColumn =
                overlapOf(rows, row, up.length(), aheadOf(rows, row, corner, image.v, project), stray);
            const std::uint32_t takenWidth = alongRow.pixelsBack + cropWidth + alongRow.pixels;
            const std::uint32_t takenHeight = alongColumn.pixelsBack + cropHeight + alongColumn.pixels;
            const PvSmartPtr<PvGiRasterImage> tile =
                columns.tiles == 1 && rows.tiles == 1
                    ? PvSmartPtr<PvGiRasterImage>(whole)
                    : whole->cropped(left - alongRow.pixelsBack, bottom - alongColumn.pixelsBack, takenWidth,
                                     takenHeight);
            // The crop's own pixels span the tile's side, and those it takes past them reach under the next tile, or
            // back under the one before.
            const PvGeVector3d pixelAcross = across * (alongRow.stretch / cropWidth);
            const PvGeVector3d pixelUp = up * (alongColumn.stretch / cropHeight);
            // The boundary stays where it lies in the image: its points are measured from the crop's top left in its
            // pixels, which a stretch makes fewer.
            const double acrossScale = cropWidth / tileWidth / alongRow.stretch;
            const double upScale = cropHeight / tileHeight / alongColumn.stretch;
            boundary.clear();
            for (const PvGePoint2d& point : image.boundary) {
                const double right = point.x + kHalfPixel - fromLeft;
                const double above = height - fromBottom - point.y - kHalfPixel;
                boundary.push_back({alongRow.pixelsBack + right * acrossScale - kHalfPixel,
                                    takenHeight - alongColumn.pixelsBack - above * upScale - kHalfPixel});
            }
            PvGiPlacedImage placed = image;
            placed.origin = origin - pixelAcross * alongRow.pixelsBack - pixelUp * alongColumn.pixelsBack;
            placed.u = pixelAcross;
            placed.v = pixelUp;
            placed.image = tile.get();
            placed.boundary = boundary;
            destination.rasterImageProc(placed);
        }
    }
}

} // namespace

void PvGiXform::rasterImageProc(const PvGiPlacedImage& image)
{
    if (shape().isProjective && image.image)
        drawProjectedTiles(
            image, [this](const PvGePoint3d& point) { return mapPoint(point); }, destGeometry());
    else
        destGeometry().rasterImageProc(mapPicture(image));
}

void PvGiXform::metafileProc(const PvGiPlacedMetafile& metafile)
{
    destGeometry().metafileProc(mapPicture(metafile));
}

void PvGiXform::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    PvGeExtents3d mapped = extents;
    if (transform) {
        const bool measuresFromOrigin = m_hasOrigin && mapped.isValidExtents();
        if (measuresFromOrigin)
            mapped = PvGeExtents3d(fromOrigin(mapped.minPoint()), fromOrigin(mapped.maxPoint()));
        mapped.transformBy(measuresFromOrigin ? m_matrix : shape().whole);
    }
    destGeometry().setExtentsProc(mapped, transform);
}

/// The result is a box whenever each of its sides lies along some axis.
PvGeBoundBlock3d PvGiXform::mapBlock(const PvGeBoundBlock3d& block) const
{
    PvGeBoundBlock3d mapped = block;
    if (m_hasOrigin)
        mapped.transformBy(PvGeMatrix3d::translation(-m_origin));
    mapped.transformBy(m_hasOrigin ? m_matrix : shape().whole);
    if (!mapped.isBox()) {
        const auto [side1, side2, side3] = mapped.sides();
        mapped.setToBoxIfAxisAligned(side1, side2, side3);
    }
    return mapped;
}

bool PvGiXform::ttfCharProc(char32_t character, const PvGePoint3d& position, const PvGeBoundBlock3d* block)
{
    const PvGeBoundBlock3d mapped = block ? mapBlock(*block) : PvGeBoundBlock3d();
    return destGeometry().ttfCharProc(character, mapPoint(position), block ? &mapped : nullptr);
}

void PvGiXform::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    if (shape().kind != Kind::Identity)
        flags.set(PvGiBoundaryFlag::Transformed);
    if (shape().kind > Kind::Conformal) {
        flags.set(PvGiBoundaryFlag::NonUniformlyTransformed);
        if (shape().kind == Kind::Degenerate || shape().isProjective)
            flags.set(PvGiBoundaryFlag::Flattened);
    }
    destGeometry().boundaryInfoProc(mapBlock(block), flags);
}
