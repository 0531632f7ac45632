#include "kernel/db/entities/meshes/PvDbSolid.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/meshes/PvDbCornerIndex.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeFarFromOrigin.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiFillTypeScope.h"

#include <algorithm>
#include <cmath>
#include <optional>

PV_DEFINE_CLASS(PvDbSolid, .name = u"AcDbSolid", .dxfName = u"SOLID", .appName = kCoreAppName, .dwgType = 31,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbTrace, .name = u"AcDbTrace", .dxfName = u"TRACE", .appName = kCoreAppName, .dwgType = 32,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// Both classes file their groups under this marker.
constexpr PvStringView kSubclass = u"AcDbTrace";

/// The order in which the corners go round the outline.
constexpr std::size_t kOutlineOrder[] = {0, 1, 3, 2};

/// A direction that leans from the eye's by this share of its length or less is seen end on.
constexpr double kEdgeOnLean = 1e-6;

} // namespace

const PvGePoint3d& PvDbFilledQuad::getPointAt(std::size_t index) const
{
    return checked(m_corners)[pvDbCheckedCorner(index)];
}

void PvDbFilledQuad::setPointAt(std::size_t index, const PvGePoint3d& point)
{
    const std::size_t corner = pvDbCheckedCorner(index);
    checkWriteAccess();
    m_corners[corner] = point;
    m_filedCornersInPlane.reset();
}

void PvDbFilledQuad::setPointsInPlane(const std::array<PvGePoint2d, kCornerCount>& corners, double elevation)
{
    checkWriteAccess();
    takeCornersInPlane(corners, elevation);
}

void PvDbFilledQuad::takeCornersInPlane(const std::array<PvGePoint2d, kCornerCount>& corners, double elevation)
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    // The axes of a normal along Z are the world's, or those turned over, whose products are exact.
    const bool isExact = m_normal.x == 0 && m_normal.y == 0;
    bool isHeld = true;
    for (std::size_t i = 0; i < kCornerCount; ++i) {
        const PvGePoint3d inPlane(corners[i], elevation);
        m_corners[i] = toWorld * inPlane;
        if (!isExact) {
            const PvGeVector3d lost = pvGeAccurateOffset(toWorld, inPlane, m_corners[i]);
            isHeld = isHeld && lost.x == 0 && lost.y == 0 && lost.z == 0;
        }
    }
    if (isHeld)
        m_filedCornersInPlane.reset();
    else
        m_filedCornersInPlane = CornersInPlane{corners, elevation};
}

std::optional<PvDbFilledQuad::CornersInPlane> PvDbFilledQuad::filedCornersInPlane() const
{
    if (!m_filedCornersInPlane)
        return std::nullopt;
    // A normal set since leaves them behind.
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    for (std::size_t i = 0; i < kCornerCount; ++i) {
        if (toWorld * PvGePoint3d(m_filedCornersInPlane->corners[i], m_filedCornersInPlane->elevation) != m_corners[i])
            return std::nullopt;
    }
    return m_filedCornersInPlane;
}

PvDbFilledQuad::CornersInPlane PvDbFilledQuad::cornersInPlane() const
{
    if (const std::optional<CornersInPlane> filed = filedCornersInPlane())
        return *filed;
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(m_normal);
    CornersInPlane inPlane{{}, (toPlane * m_corners[0]).z};
    for (std::size_t i = 0; i < kCornerCount; ++i)
        inPlane.corners[i] = (toPlane * m_corners[i]).convert2d();
    return inPlane;
}

PvDbFilledQuad::DrawnCorners PvDbFilledQuad::drawnCorners() const
{
    const DrawnCorners world{m_corners, m_normal, std::nullopt};
    if (!m_filedCornersInPlane)
        return world;
    const auto& [corners, elevation] = *m_filedCornersInPlane;
    PvGeExtents2d box;
    box.addPoints(corners);
    const PvGePoint2d low = box.minPoint(), high = box.maxPoint();
    const double size = std::max(high.x - low.x, high.y - low.y);
    const double reach =
        std::max({std::abs(low.x), std::abs(low.y), std::abs(high.x), std::abs(high.y), std::abs(elevation)});
    if (!pvGeIsFarFromOrigin(reach, size) || !filedCornersInPlane())
        return world;
    DrawnCorners aboutFirst{{}, PvGeVector3d::kZAxis, PvGePoint3d(corners[0], elevation)};
    for (std::size_t i = 0; i < kCornerCount; ++i)
        aboutFirst.corners[i] = PvGePoint3d(corners[i].x - corners[0].x, corners[i].y - corners[0].y, 0);
    return aboutFirst;
}

PvDbPlanarity PvDbFilledQuad::getPlane(PvGePlane& plane) const
{
    plane.set(getPointAt(0), m_normal);
    return PvDbPlanarity::Planar;
}

PvDbFilledQuad::Figure PvDbFilledQuad::figureOf(const std::array<PvGePoint3d, kCornerCount>& corners)
{
    Figure figure;
    for (const std::size_t corner : kOutlineOrder) {
        if (figure.count == 0 || !corners[corner].coincidesInItsDigits(figure.corners[figure.count - 1]))
            figure.corners[figure.count++] = corners[corner];
    }
    if (figure.count > 1 && figure.corners[figure.count - 1].coincidesInItsDigits(figure.corners[0]))
        --figure.count;
    return figure;
}

bool PvDbFilledQuad::isFilled(std::size_t cornerCount) const
{
    const PvDbDatabase* drawing = database();
    return cornerCount > 2 && (!drawing || drawing->header().getFILLMODE());
}

/// A thickness is told from none at the size of the figure, as at the size of a unit for a figure a unit or more
/// across or of no size: a figure a hundred-billionth across keeps one of its size.
bool PvDbFilledQuad::hasThickness() const
{
    PvGeExtents3d box;
    for (const PvGePoint3d& corner : m_corners)
        box.addPoint(corner);
    const double across = (box.maxPoint() - box.minPoint()).length();
    return pvIsNonZero(m_thickness, kPvEpsilon * (across > 0.0 ? std::min(1.0, across) : 1.0));
}

void PvDbFilledQuad::drawEnd(PvGiGeometry& geometry, Figure outline, const PvGeVector3d& normal, bool asArea,
                             double height) const
{
    const PvGeVector3d rise = normal * height;
    for (PvGePoint3d& corner : outline.points())
        corner += rise;
    if (asArea)
        return geometry.polygon(outline.points());
    outline.corners[outline.count++] = outline.corners[0];
    // The normal gives a linetype's shapes their plane; with a thickness in the traits it would raise the end.
    geometry.polyline(outline.points(), hasThickness() ? nullptr : &normal);
}

/// Filled while FILLMODE is on; a corner that repeats the one before it is left out of the outline. A thickness makes
/// it a prism, like a wide polyline's segment: the figure at both ends of the thickness, and the sides between them,
/// which depend on the view. Where the view hides lines or shades faces, the ends of a prism are faces whether or not
/// they are filled, as its sides are: unfilled, it hides what lies behind it as the closed box it is, and is drawn as
/// the view draws faces, not as a box open at its ends.
bool PvDbFilledQuad::doWorldDraw(PvGiWorldDraw& draw) const
{
    const DrawnCorners drawn = drawnCorners();
    std::optional<PvGiPlacementInPlaneScope> placed;
    if (drawn.placementInPlane)
        placed.emplace(draw.geometry(), m_normal, *drawn.placementInPlane);
    const Figure outline = figureOf(drawn.corners);
    const bool fills = isFilled(outline.count);
    std::optional<PvGiFillTypeScope> fill;
    if (fills)
        fill.emplace(draw.subEntityTraits(), PvGiFillType::Always);
    if (!hasThickness()) {
        drawEnd(draw.geometry(), outline, drawn.normal, fills, 0);
        return true;
    }
    const bool endsAreFaces = fills || (outline.count > 2 && pvGiDrawsFacesAsFaces(draw.regenType()));
    drawEnd(draw.geometry(), outline, drawn.normal, endsAreFaces, 0);
    drawEnd(draw.geometry(), outline, drawn.normal, endsAreFaces, m_thickness);
    return false;
}

/// The sides, which the thickness in the traits raises from the outline. Seen along the thickness in a parallel view
/// they stand edge on over the outline of the ends, where they could only widen it: the view then shows the figure as
/// it shows it without a thickness.
void PvDbFilledQuad::doViewportDraw(PvGiViewportDraw& draw) const
{
    const PvGiViewport& viewport = draw.viewport();
    const PvGeVector3d along = viewport.getModelToEyeTransform() * m_normal;
    if (!viewport.isPerspective() && std::hypot(along.x, along.y) <= kEdgeOnLean * along.length())
        return;
    const DrawnCorners drawn = drawnCorners();
    std::optional<PvGiPlacementInPlaneScope> placed;
    if (drawn.placementInPlane)
        placed.emplace(draw.geometry(), m_normal, *drawn.placementInPlane);
    Figure outline = figureOf(drawn.corners);
    const bool fills = isFilled(outline.count);
    outline.corners[outline.count++] = outline.corners[0];
    std::optional<PvGiFillTypeScope> fill;
    if (fills)
        fill.emplace(draw.subEntityTraits(), PvGiFillType::Always);
    draw.geometry().polyline(outline.points(), &drawn.normal);
}

PvGiDrawSupportFlags PvDbFilledQuad::doDrawSupportFlags() const
{
    return hasThickness()
               ? PvGiDrawSupportFlags(PvGiDrawSupport::SharedWorldGraphics)
               : PvGiDrawSupportFlags{PvGiDrawSupport::SharedWorldGraphics, PvGiDrawSupport::SharedViewportGraphics};
}

std::optional<PvGeExtents3d> PvDbFilledQuad::doGetGeomExtents() const
{
    PvGeExtents3d extents(m_corners[0], m_corners[0]);
    for (const PvGePoint3d& corner : m_corners) {
        extents.addPoint(corner);
        extents.addPoint(corner + m_normal * m_thickness);
    }
    return extents;
}

PvResult PvDbFilledQuad::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    for (PvGePoint3d& corner : m_corners)
        corner = matrix * corner;
    m_filedCornersInPlane.reset();
    transformNormalAndThickness(matrix);
    return PvResult::Ok;
}

void PvDbFilledQuad::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_thickness = filer.readThickness();
    const double elevation = filer.readDouble();
    std::array<PvGePoint2d, kCornerCount> corners;
    for (PvGePoint2d& corner : corners)
        corner = filer.readPoint2d();
    const PvGeVector3d normal = filer.readExtrusion();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    takeCornersInPlane(corners, elevation);
}

void PvDbFilledQuad::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const CornersInPlane inPlane = cornersInPlane();
    filer.writeThickness(m_thickness);
    filer.writeDouble(inPlane.elevation);
    for (const PvGePoint2d& corner : inPlane.corners)
        filer.writePoint2d(corner);
    filer.writeExtrusion(m_normal);
}

void PvDbFilledQuad::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    std::array<PvGePoint3d, kCornerCount> corners{};
    bool hasFourth = false;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10:
        case 11:
        case 12:
        case 13:
            corners[static_cast<std::size_t>(code - 10)] = filer.readPoint3d();
            hasFourth = hasFourth || code == 13;
            break;
        case 39: m_thickness = filer.readDouble(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    if (!hasFourth)
        corners[3] = corners[2];
    m_normal = pvDbValidateNormal(normal, filer);
    // The elevation is that of the first corner.
    std::array<PvGePoint2d, kCornerCount> inPlane;
    for (std::size_t i = 0; i < kCornerCount; ++i)
        inPlane[i] = corners[i].convert2d();
    takeCornersInPlane(inPlane, corners[0].z);
}

void PvDbFilledQuad::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeQuadGroups(filer);
}

void PvDbFilledQuad::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeQuadGroups(filer);
}

void PvDbFilledQuad::writeQuadGroups(PvDbDxfFiler& filer) const
{
    const CornersInPlane inPlane = cornersInPlane();
    for (std::size_t i = 0; i < kCornerCount; ++i)
        filer.writePoint3d(static_cast<int>(10 + i), PvGePoint3d(inPlane.corners[i], inPlane.elevation));
    filer.writeDoubleOpt(39, m_thickness);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
