/// The filled figures of three or four corners in a plane: solids and traces, which differ only in name.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"

#include <array>
#include <optional>
#include <span>

class PvGiGeometry;

/// The outline runs through the corners 0, 1, 3, 2. A triangle has its last corner twice.
class PvDbFilledQuad : public PvDbPlanarEntity<PvDbEntity>
{
public:
    static constexpr std::size_t kCornerCount = 4;

    /// In world coordinates. An index above 3 throws InvalidIndex.
    const PvGePoint3d& getPointAt(std::size_t index) const;
    void setPointAt(std::size_t index, const PvGePoint3d& point);
    /// As files have them: in the coordinate system of the normal, which must be set first.
    void setPointsInPlane(const std::array<PvGePoint2d, kCornerCount>& corners, double elevation);

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    PvDbFilledQuad() = default;

    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    PvGiDrawSupportFlags doDrawSupportFlags() const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    /// The corners round the outline, those that repeat the one before them left out, with room to close it.
    struct Figure {
        std::array<PvGePoint3d, kCornerCount + 1> corners;
        std::size_t count = 0;

        std::span<PvGePoint3d> points() { return std::span(corners).first(count); }
    };
    struct CornersInPlane {
        std::array<PvGePoint2d, kCornerCount> corners;
        double elevation = 0.0;
    };
    /// The filed corners, while they stand.
    std::optional<CornersInPlane> filedCornersInPlane() const;
    /// In the plane's coordinates, as files have them: the filed corners while they stand, so that they are written
    /// back as they were, else the world corners turned into the plane.
    CornersInPlane cornersInPlane() const;
    /// The corners that it is drawn with, and the normal of their plane: the world corners; or, far out in a plane
    /// turned from the world's, the corners that the file gave in the plane, about the first, which they are drawn
    /// placed at, since the world corners hold only the digits that their distance leaves, 1.2e15 out an eighth of a
    /// unit.
    struct DrawnCorners {
        std::array<PvGePoint3d, kCornerCount> corners;
        PvGeVector3d normal;
        std::optional<PvGePoint3d> placementInPlane;
    };
    DrawnCorners drawnCorners() const;
    static Figure figureOf(const std::array<PvGePoint3d, kCornerCount>& corners);
    void takeCornersInPlane(const std::array<PvGePoint2d, kCornerCount>& corners, double elevation);
    /// Whether a figure of that many corners is drawn filled: while FILLMODE is on, where it has an inside.
    bool isFilled(std::size_t cornerCount) const;
    /// Whether it is a prism, whose sides depend on the view.
    bool hasThickness() const;
    /// The figure raised that high along the normal: its area, filled or as the traits fill it, or its outline.
    void drawEnd(PvGiGeometry& geometry, Figure outline, const PvGeVector3d& normal, bool asArea, double height) const;
    void writeQuadGroups(PvDbDxfFiler& filer) const;

    std::array<PvGePoint3d, kCornerCount> m_corners;
    /// The corners as a file gave them in the plane's coordinates, and the plane's elevation, where the world corners
    /// cannot hold them exactly; empty once a corner is set or the figure transformed. They stand only while the
    /// plane's turn still takes them to the world corners.
    std::optional<CornersInPlane> m_filedCornersInPlane;
};

class PvDbSolid : public PvDbFilledQuad
{
    PV_DECLARE_CLASS(PvDbSolid, PvDbEntity);
};

class PvDbTrace : public PvDbFilledQuad
{
    PV_DECLARE_CLASS(PvDbTrace, PvDbEntity);
};
