/// The filled figures of three or four corners in a plane: solids and traces, which differ only in name.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"

#include <array>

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
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    void writeQuadGroups(PvDbDxfFiler& filer) const;

    std::array<PvGePoint3d, kCornerCount> m_corners;
};

class PvDbSolid : public PvDbFilledQuad
{
    PV_DECLARE_CLASS(PvDbSolid, PvDbEntity);
};

class PvDbTrace : public PvDbFilledQuad
{
    PV_DECLARE_CLASS(PvDbTrace, PvDbEntity);
};
