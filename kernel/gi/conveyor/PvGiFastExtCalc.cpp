#include "kernel/gi/conveyor/PvGiFastExtCalc.h"

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiMeshGrid.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"

namespace {

/// A mirrored text takes the same room on the other side of where it begins.
PvGeExtents3d mirroredBox(PvGiTextExtents box, const PvGiTextStyle& style)
{
    const auto flip = [&](int axis) {
        const double size = box.max[axis] - box.min[axis];
        box.min[axis] -= size;
        box.max[axis] -= size;
    };
    if (style.isBackward())
        flip(0);
    if (style.isUpsideDown())
        flip(1);
    return {box.min, box.max};
}

} // namespace

void PvGiFastExtCalc::resetExtents()
{
    m_root = {};
    m_levels.clear();
    m_extentsReported = false;
    m_hasDrawn = false;
}

void PvGiFastExtCalc::setMeasuresInvisible(bool first, bool later)
{
    m_measuresFirstInvisible = first;
    m_measuresLaterInvisible = later;
}

void PvGiFastExtCalc::draw(const PvGiDrawable& drawable)
{
    if (m_extentsReported)
        return;
    const PvRecursionGuard depth("measure");
    if (!depth)
        throw PvError(PvResult::EntityReferencesItself);

    const bool isInvisible = drawable.setAttributes(this).has(PvGiAttribute::Invisible);
    const bool measuresInvisible = m_hasDrawn ? m_measuresLaterInvisible : m_measuresFirstInvisible;
    m_hasDrawn = true;
    if (!isInvisible || measuresInvisible)
        drawable.worldDraw(*this);
    m_extentsReported = false;
}

void PvGiFastExtCalc::setExtents(const PvGeExtents3d& extents)
{
    add(extents);
    // As in PvGiExtCalc: an empty box declares nothing, and what the drawable draws next is measured.
    m_extentsReported |= extents.isValidExtents();
}

void PvGiFastExtCalc::pushModelTransform(const PvGeMatrix3d& transform)
{
    m_levels.push_back({.toWorld = m_levels.empty() ? transform : m_levels.back().toWorld * transform});
}

void PvGiFastExtCalc::popModelTransform()
{
    if (m_levels.empty())
        throw PvError(PvResult::InvalidIndex);
    Level& level = m_levels.back();
    level.box.transformBy(level.toWorld);
    if (level.box.isWithinCoordinateLimit())
        m_root.addExt(level.box);
    m_levels.pop_back();
}

PvGeMatrix3d PvGiFastExtCalc::getModelToWorldTransform() const
{
    return m_levels.empty() ? PvGeMatrix3d() : m_levels.back().toWorld;
}

PvGeMatrix3d PvGiFastExtCalc::getWorldToModelTransform() const
{
    if (m_levels.empty())
        return {};
    const Level& level = m_levels.back();
    if (!level.toModel)
        level.toModel = level.toWorld.inverse();
    return *level.toModel;
}

void PvGiFastExtCalc::add(const PvGeExtents3d& box)
{
    if (!m_extentsReported && box.isWithinCoordinateLimit())
        currentExtents().addExt(box);
}

void PvGiFastExtCalc::addWithThickness(PvGeExtents3d box, PvGeVector3d normal)
{
    if (thickness() != 0.0 && normal.normalizeGetLength() > 0)
        box.expandBy(normal * thickness());
    add(box);
}

template <class Arc>
void PvGiFastExtCalc::addArc(const Arc& arc, PvGiArcType type)
{
    PvGeExtents3d box = arc.getGeomExtents();
    if (type == PvGiArcType::Sector)
        box.addPoint(arc.center());
    addWithThickness(box, thickness() == 0.0 ? PvGeVector3d() : arc.normal());
}

void PvGiFastExtCalc::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker)
{
    PvGeExtents3d box;
    box.addPoints(points);
    addWithThickness(box, normal ? *normal : PvGeVector3d());
}

void PvGiFastExtCalc::polygon(std::span<const PvGePoint3d> points)
{
    polyline(points);
}

void PvGiFastExtCalc::worldLine(const PvGePoint3d& start, const PvGePoint3d& end)
{
    if (!m_extentsReported)
        m_root.addPoints(std::array{start, end});
}

void PvGiFastExtCalc::pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount)
{
    const PvGiPlineShape shape(polyline, nullptr);
    const std::size_t end = shape.rangeEnd(firstSegment, segmentCount);
    PvGeExtents3d box;
    if (firstSegment == 0 && polyline.vertexCount() > 0)
        box.addPoint(shape.startOf(0));
    for (std::size_t segment = firstSegment; segment < end; ++segment) {
        if (polyline.segmentType(segment) == PvGiPolyline::SegmentType::Arc)
            box.addExt(polyline.arc3dAt(segment).getGeomExtents());
        else
            box.addPoint(shape.endOf(segment));
    }
    if (shape.extrusion())
        box.expandBy(*shape.extrusion());
    add(box);
}

void PvGiFastExtCalc::circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal)
{
    const PvGeVector3d unitNormal = normal.normal();
    addWithThickness(PvGeCircArc3d::circleExtents(center, unitNormal, radius), unitNormal);
}

void PvGiFastExtCalc::circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    if (std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(first, second, third))
        addArc(arc->setAngles(0, kPvTwoPi), PvGiArcType::Simple);
    else
        polyline(std::array{first, second, third});
}

void PvGiFastExtCalc::circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                  const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type)
{
    addArc(pvGiSweptArc(center, radius, normal, startVector, sweepAngle), type);
}

void PvGiFastExtCalc::circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                  PvGiArcType type)
{
    if (const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end))
        addArc(*arc, type);
    else
        polyline(std::array{start, through, end});
}

void PvGiFastExtCalc::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d>, PvGiArcType type)
{
    addArc(arc, type);
}

void PvGiFastExtCalc::nurbs(const PvGeNurbCurve3d& curve)
{
    if (m_extentsReported || curve.isEmpty())
        return;
    curve.getSamplePoints(curve.startParam(), curve.endParam(), 0, m_samples);
    polyline(m_samples);
}

void PvGiFastExtCalc::mesh(const PvGiMesh& mesh)
{
    polyline(mesh.vertices.first(PvGiMeshGrid(mesh).vertexCount()));
}

void PvGiFastExtCalc::shell(const PvGiShell& shell)
{
    PvGeExtents3d box;
    for (PvGiFaceListReader loops(shell.faceList); const auto loop = loops.nextLoop();) {
        for (const std::int32_t corner : loop->corners)
            box.addPoint(pvGiEntry(shell.vertices, corner));
    }
    add(box);
}

void PvGiFastExtCalc::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                           PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    if (m_extentsReported)
        return;
    const PvGiTextFlags flags = PvGiTextFlags().set(PvGiTextFlag::Raw, raw);
    PvGeExtents3d box = mirroredBox(context().textExtentsBox(style, characters, flags), style);
    if (box == PvGeExtents3d(PvGePoint3d::kOrigin, PvGePoint3d::kOrigin))
        return;
    // Thickness widens the box along the text's normal once it is placed: widening the box in its own coordinates
    // by the normal would put the extrusion along some other axis whenever the normal is not Z.
    box.transformBy(PvGeMatrix3d::coordSystem(position, direction, normal.crossProduct(direction), normal));
    addWithThickness(box, normal);
}

void PvGiFastExtCalc::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                           double height, double widthFactor, double obliquingAngle, PvStringView characters)
{
    PvGiTextStyle style = context().getDefaultTextStyle();
    style.setTextSize(height);
    style.setXScale(widthFactor);
    style.setObliquingAngle(obliquingAngle);
    text(position, normal, direction, characters, true, style);
}
