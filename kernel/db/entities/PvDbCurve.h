/// The base of the entities that are one path, with a parameter along it.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

/// Points and vectors are in world coordinates. An operation answers nothing for a parameter, distance or point that
/// is not on the curve, for an end that the curve lacks, and where a class does not offer it.
class PvDbCurve : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbCurve, PvDbEntity);

    virtual bool isClosed() const { return false; }
    virtual bool isPeriodic() const { return false; }
    virtual std::optional<double> getStartParam() const { return 0.0; }
    virtual std::optional<double> getEndParam() const = 0;
    virtual std::optional<PvGePoint3d> getPointAtParam(double param) const = 0;
    virtual std::optional<double> getParamAtPoint(const PvGePoint3d& point) const = 0;
    /// Distances are measured along the curve from its start.
    virtual std::optional<double> getDistAtParam(double param) const = 0;
    virtual std::optional<double> getParamAtDist(double distance) const = 0;
    virtual std::optional<PvGeVector3d> getFirstDeriv(double param) const = 0;
    virtual std::optional<PvGeVector3d> getSecondDeriv(double /*param*/) const { return std::nullopt; }
    virtual std::optional<PvGePoint3d> getClosestPointTo(const PvGePoint3d&) const { return std::nullopt; }
    /// Of the curve closed by a straight line.
    virtual std::optional<double> getArea() const { return std::nullopt; }

    // These follow from the operations above.
    virtual std::optional<PvGePoint3d> getStartPoint() const;
    virtual std::optional<PvGePoint3d> getEndPoint() const;
    std::optional<double> getDistAtPoint(const PvGePoint3d& point) const;
    std::optional<PvGePoint3d> getPointAtDist(double distance) const;

protected:
    PvDbCurve() = default;

    /// What counts as on the curve is relative to its size and to its distance from the origin.
    static constexpr double kRelativeTolerance = 1e-9;
    static double toleranceFor(double size) { return kRelativeTolerance * std::max(1.0, std::abs(size)); }
    /// Whether `value` lies from `low` to `high`, within the tolerance of their size.
    static bool isWithin(double value, double low, double high)
    {
        const double tol = toleranceFor(std::max(std::abs(low), std::abs(high)));
        return value >= low - tol && value <= high + tol;
    }
    /// Whether a point that far away lies on a curve of that size.
    static bool isNear(double distance, double size) { return distance <= toleranceFor(size); }
};
