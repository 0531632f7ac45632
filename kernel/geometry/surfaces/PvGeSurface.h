/// The base of all parametric surfaces.
#pragma once

#include "kernel/geometry/PvGeEntity.h"
#include "kernel/geometry/PvGeInterval.h"

#include <optional>
#include <vector>

class PvGePointOnSurface;

/// The ranges of a surface's two parameters.
struct PvGeSurfaceEnvelope {
    PvGeInterval u, v;
};

/// A surface at one pair of parameters.
struct PvGeSurfaceSample {
    PvGePoint3d point;
    PvGeVector3d normal;
    /// By order: u, v; then uu, uv, vv; and so on. Empty for the kinds that compute none.
    std::vector<PvGeVector3d> derivatives;
};

/// An operation that a kind does not override reports NotImplementedYet.
class PvGeSurface : public PvGeEntity3d
{
public:
    virtual PvGePoint3d evalPoint(const PvGePoint2d& param) const = 0;
    /// The point with its unit normal and its derivatives up to the given order.
    virtual PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder = 0) const = 0;
    virtual PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const = 0;
    virtual PvGeSurfaceEnvelope getEnvelope() const = 0;
    virtual bool isClosedInU(const PvGeTolerance& tol = {}) const = 0;
    virtual bool isClosedInV(const PvGeTolerance& tol = {}) const = 0;

    /// The parameters of the point, if it lies on the surface.
    virtual std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    virtual PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    virtual PvGePointOnSurface getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    virtual double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;

    /// By default the surface point that has the parameters of `point`.
    virtual PvGePoint3d project(const PvGePoint3d& point, const PvGeTolerance& = {}) const
    {
        return evalPoint(paramOf(point));
    }

    bool isNormalReversed() const { return m_normalReversed; }
    PvGeSurface& reverseNormal()
    {
        m_normalReversed = !m_normalReversed;
        return *this;
    }

protected:
    /// -1 while the normal is reversed, else 1.
    double normalSign() const { return m_normalReversed ? -1 : 1; }

private:
    bool m_normalReversed = false;
};
