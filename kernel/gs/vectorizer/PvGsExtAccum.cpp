#include "kernel/gs/vectorizer/PvGsExtAccum.h"

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gs/PvGsLineweights.h"

void PvGsExtAccum::restart(PvGiConveyorContext* lineweightSource)
{
    resetExtents();
    m_lineweightSource = lineweightSource;
    m_maxLineweightIndex = 0;
}

void PvGsExtAccum::addMeasured(const PvGeExtents3d& box, PvLineWeight widest)
{
    if (box.isValidExtents())
        addExtents(box);
    if (widest > maxLineweight())
        m_maxLineweightIndex = std::max(m_maxLineweightIndex, pvLineweightIndex(widest));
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
}

void PvGsExtAccum::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                               const PvGeVector3d* extrusion)
{
    PvGiExtAccum::polygonProc(points, normal, extrusion);
    trackLineweight();
}

void PvGsExtAccum::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                             std::size_t segmentCount)
{
    PvGiExtAccum::plineProc(polyline, transform, firstSegment, segmentCount);
    trackLineweight();
}

void PvGsExtAccum::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                              const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circleProc(center, radius, normal, extrusion);
    trackLineweight();
}

void PvGsExtAccum::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                              const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circleProc(first, second, third, extrusion);
    trackLineweight();
}

void PvGsExtAccum::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                   const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                   const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
    trackLineweight();
}

void PvGsExtAccum::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                   PvGiArcType type, const PvGeVector3d* extrusion)
{
    PvGiExtAccum::circularArcProc(start, through, end, type, extrusion);
    trackLineweight();
}

void PvGsExtAccum::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                const PvGeVector3d* extrusion)
{
    PvGiExtAccum::ellipArcProc(arc, endPoints, type, extrusion);
    trackLineweight();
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
}

void PvGsExtAccum::shellProc(const PvGiShell& shell)
{
    PvGiExtAccum::shellProc(shell);
    trackLineweight();
}

void PvGsExtAccum::textProc(const PvGiText& text)
{
    PvGiExtAccum::textProc(text);
    // TrueType characters are filled, not stroked.
    if (text.style && text.style->isShxFont())
        trackLineweight();
}

void PvGsExtAccum::shapeProc(const PvGiShape& shape)
{
    PvGiExtAccum::shapeProc(shape);
    trackLineweight();
}
