#include "kernel/gs/vectorizer/PvGsExtAccum.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiMeshGrid.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "kernel/gs/PvGsLineweights.h"
#include "kernel/gs/vectorizer/PvGsViewVectorizer.h"

#include <array>

namespace {

/// A face whose normal leans from the eye by this share of its length or less faces the eye square on.
constexpr double kSquareLean = 1e-6;

/// Of a closed arc only: an open one is a curve.
bool isClosed(PvGiArcType type)
{
    return type == PvGiArcType::Sector || type == PvGiArcType::Chord;
}

} // namespace

void PvGsExtAccum::restart(PvGiConveyorContext* lineweightSource)
{
    resetExtents();
    measureDepthAcross(std::nullopt);
    keepParts(0);
    measureWorldBox(std::nullopt);
    setWorldOrigin(PvGePoint3d::kOrigin);
    m_lineweightSource = lineweightSource;
    m_maxLineweightIndex = 0;
    m_eye.reset();
    m_isPerspective = false;
    m_planFills = nullptr;
    m_hasTurnedFace = false;
    m_hasSidesAlongEye = false;
}

void PvGsExtAccum::addMeasured(const PvGeExtents3d& box, PvLineWeight widest, PvGsNotedFaces faces)
{
    if (box.isValidExtents())
        addExtents(box);
    if (widest > maxLineweight())
        m_maxLineweightIndex = std::max(m_maxLineweightIndex, pvLineweightIndex(widest));
    m_hasTurnedFace = m_hasTurnedFace || faces.turned;
    m_hasSidesAlongEye = m_hasSidesAlongEye || faces.sidesAlongEye;
}

void PvGsExtAccum::addMeasured(const PvGeExtents3d& box, const PvGeExtents3d& world,
                               std::span<const PvGeExtents3d> parts, PvLineWeight widest)
{
    if (box.isValidExtents())
        addExtents(box, world, parts);
    addMeasured(PvGeExtents3d(), widest);
}

void PvGsExtAccum::noteFacesTurnedFrom(const PvGeVector3d& eye, bool isPerspective, const PvGsViewVectorizer* planFills)
{
    m_eye = eye;
    m_isPerspective = isPerspective;
    m_planFills = planFills;
}

bool PvGsExtAccum::leansFromEye(const PvGeVector3d& direction) const
{
    const double length = direction.length();
    return length > 0 && direction.crossProduct(*m_eye).length() > kSquareLean * length;
}

void PvGsExtAccum::noteSides(const PvGeVector3d* extrusion)
{
    // The sides stand square to the extrusion: seen along it in a parallel view, they are edge on to the eye, over the
    // outline of the plan they rise from. In perspective only those straight ahead are, unless it shows no depth.
    if (!isNotingFaces() || !extrusion || extrusion->isZeroLength(PvGeGlobals::zeroTolerance))
        return;
    if (leansFromEye(*extrusion))
        m_hasTurnedFace = true;
    else if (m_isPerspective)
        m_hasSidesAlongEye = true;
}

void PvGsExtAccum::noteFace(const PvGeVector3d& normal)
{
    if (isNotingFaces() && leansFromEye(normal))
        m_hasTurnedFace = true;
}

void PvGsExtAccum::noteFace(std::span<const PvGePoint3d> corners)
{
    if (isNotingFaces())
        noteFace(pvComputePolygonAreaVector(corners));
}

// A solid, a wide polyline or a hatch of a plan that leans from the eye is filled by the flat mode as those square to
// the eye are, and covers what was drawn before it there; the hidden-line mode would show it hollow, or not at all.
void PvGsExtAccum::noteOpenFace(const PvGeVector3d& normal)
{
    if (!m_planFills || !m_planFills->isFillAsked())
        noteFace(normal);
}

void PvGsExtAccum::noteOpenFace(std::span<const PvGePoint3d> corners)
{
    if (!m_planFills || !m_planFills->isFillAsked())
        noteFace(corners);
}

void PvGsExtAccum::trackLineweight()
{
    if (!m_lineweightSource)
        return;
    const PvLineWeight weight = m_lineweightSource->effectiveTraits().lineWeight;
    if (weight > maxLineweight())
        m_maxLineweightIndex = std::max(m_maxLineweightIndex, pvLineweightIndex(weight));
}

void PvGsExtAccum::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    PvGiExtAccum::polylineProc(points, normal, extrusion, baseMarker);
    trackLineweight();
    noteSides(extrusion);
}

void PvGsExtAccum::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                               const PvGeVector3d* extrusion)
{
    PvGiExtAccum::polygonProc(points, normal, extrusion);
    trackLineweight();
    noteSides(extrusion);
    if (normal)
        noteOpenFace(*normal);
    else
        noteOpenFace(points);
}

void PvGsExtAccum::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                             std::size_t segmentCount)
{
    PvGiExtAccum::plineProc(polyline, transform, firstSegment, segmentCount);
    trackLineweight();
    if (!isNotingFaces())
        return;
    const PvGiPlineShape shape(polyline, transform);
    noteSides(shape.extrusion());
    if (shape.normal())
        noteOpenFace(*shape.normal());
}

void PvGsExtAccum::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                              const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circleProc(center, radius, normal, extrusion);
    trackLineweight();
    noteSides(extrusion);
    noteFace(normal);
}

void PvGsExtAccum::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                              const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circleProc(first, second, third, extrusion);
    trackLineweight();
    noteSides(extrusion);
    noteFace(std::array{first, second, third});
}

void PvGsExtAccum::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                   const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                   const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
    trackLineweight();
    noteSides(extrusion);
    if (isClosed(type))
        noteFace(normal);
}

void PvGsExtAccum::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                   PvGiArcType type, const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circularArcProc(start, through, end, type, extrusion);
    trackLineweight();
    noteSides(extrusion);
    if (isClosed(type))
        noteFace(std::array{start, through, end});
}

void PvGsExtAccum::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                const PvGeVector3d* extrusion)
{
    PvGiExtAccum::ellipArcProc(arc, endPoints, type, extrusion);
    trackLineweight();
    noteSides(extrusion);
    if (isClosed(type) || arc.sweep() >= kPvTwoPi - kPvEpsilon)
        noteFace(arc.normal());
}

void PvGsExtAccum::nurbsProc(const PvGeNurbCurve3d& curve)
{
    PvGiExtAccum::nurbsProc(curve);
    trackLineweight();
}

void PvGsExtAccum::meshProc(const PvGiMesh& mesh)
{
    PvGiExtAccum::meshProc(mesh);
    trackLineweight();
    if (!isNotingFaces())
        return;
    const PvGiMeshGrid grid(mesh);
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        const std::array<std::int32_t, 4> corners = grid.corners(row, column);
        const auto at = [&](std::size_t corner) {
            return pvGiEntry(mesh.vertices, static_cast<std::size_t>(corners[corner]));
        };
        // The corners of a cell run 0, 1, 3, 2 round it.
        noteOpenFace(std::array{at(0), at(1), at(3), at(2)});
        return isNotingFaces();
    });
}

void PvGsExtAccum::shellProc(const PvGiShell& shell)
{
    PvGiExtAccum::shellProc(shell);
    trackLineweight();
    for (PvGiFaceListReader loops(shell.faceList); isNotingFaces();) {
        const auto loop = loops.nextLoop();
        if (!loop)
            break;
        if (loop->isHole)
            continue;
        m_loop.clear();
        for (const std::int32_t corner : loop->corners)
            m_loop.push_back(pvGiEntry(shell.vertices, static_cast<std::size_t>(corner)));
        noteOpenFace(m_loop);
    }
}

void PvGsExtAccum::textProc(const PvGiText& text)
{
    PvGiExtAccum::textProc(text);
    // TrueType characters are filled, not stroked.
    if (text.style && text.style->isShxFont())
        trackLineweight();
    noteSides(text.extrusion);
    noteFace(text.u.crossProduct(text.v));
}

void PvGsExtAccum::shapeProc(const PvGiShape& shape)
{
    PvGiExtAccum::shapeProc(shape);
    trackLineweight();
    noteSides(shape.extrusion);
    noteFace(shape.u.crossProduct(shape.v));
}
