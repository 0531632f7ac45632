/// The wrappers of the analytic surfaces: planes, spheres, cylinders, cones, their elliptical forms and tori. They
/// know which sides of the parameter domain collapse, where the seams are, how many isolines each direction has and
/// that those are lines, circles and arcs, how a vertex loop at an apex or on an axis crosses the parameter plane,
/// and how fine a grid the triangulation settings ask for.
///
/// The parameters are the library surfaces': a sphere's u is the latitude and v the longitude; a cylinder's and a
/// cone's u runs along the axis and v round it; a torus's u goes round the tube and v round the axis.
#pragma once

#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/geometry/surfaces/PvGeSphere.h"
#include "kernel/geometry/surfaces/PvGeTorus.h"
#include "kernel/modeler/render/wrSurface.h"

#include <type_traits>

class wrPlane final : public wrGeSurfaceImpl<PvGePlane>
{
public:
    using wrGeSurfaceImpl::wrGeSurfaceImpl;
    bool isSingularSide(int) const override { return false; }
    double seamJumpU() const override { return kWrHuge; }
    double seamJumpV() const override { return kWrHuge; }
    /// One more than asked for where asked for, else none: a plane curves nowhere.
    int numIsolinesU(const wrIsolineRequest& request) const override;
    int numIsolinesV(const wrIsolineRequest& request) const override;
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;
    void computeGridSteps(double& uStep, double& vStep) const override;
};

class wrSphere final : public wrGeSurfaceImpl<PvGeSphere>
{
public:
    using wrGeSurfaceImpl::wrGeSurfaceImpl;
    /// Its poles: the sides u = ±π/2 that its range reaches.
    bool isSingularSide(int sides) const override;
    double seamJumpU() const override { return kWrHuge; }
    double seamJumpV() const override;
    int numIsolinesU(const wrIsolineRequest& request) const override;
    int numIsolinesV(const wrIsolineRequest& request) const override;
    /// Meridians as arcs, parallels as circles or arcs.
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;
    bool getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request) override;
    void computeGridSteps(double& uStep, double& vStep) const override;

private:
    mutable int m_singularFlags = -1;
};

/// Cylinders and cones, circular or elliptical: lines along the axis, sections round it.
template <class Surface>
class wrConicalSurface : public wrGeSurfaceImpl<Surface>
{
public:
    using wrGeSurfaceImpl<Surface>::wrGeSurfaceImpl;
    bool isSingularSide(int sides) const override;
    double seamJumpU() const override { return kWrHuge; }
    double seamJumpV() const override;
    int numIsolinesU(const wrIsolineRequest& request) const override;
    int numIsolinesV(const wrIsolineRequest& request) const override;
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    /// A circle round the whole turn, an arc of a part of it; the elliptical kinds a polyline.
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;
    bool getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request) override;
    /// The apex as a line across the whole v range, at the apex's u.
    void getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                  const wrIsolineRequest& request) override;
    void computeGridSteps(double& uStep, double& vStep) const override;

private:
    static constexpr bool kCircular = std::is_same_v<Surface, PvGeCylinder> || std::is_same_v<Surface, PvGeCone>;
    static constexpr bool kHasApex = std::is_same_v<Surface, PvGeCone> || std::is_same_v<Surface, PvGeEllipCone>;
    /// The radius that the grid's chords are measured on.
    double chordRadius() const;

    mutable int m_singularFlags = -1;
};

using wrCylinder = wrConicalSurface<PvGeCylinder>;
using wrEllipCylinder = wrConicalSurface<PvGeEllipCylinder>;
using wrCone = wrConicalSurface<PvGeCone>;
using wrEllipCone = wrConicalSurface<PvGeEllipCone>;

class wrTorus final : public wrGeSurfaceImpl<PvGeTorus>
{
public:
    using wrGeSurfaceImpl::wrGeSurfaceImpl;
    /// The sides of its u range where the tube meets the axis.
    bool isSingularSide(int sides) const override;
    double seamJumpU() const override;
    double seamJumpV() const override;
    int numIsolinesU(const wrIsolineRequest& request) const override;
    int numIsolinesV(const wrIsolineRequest& request) const override;
    /// Circles round the tube and round the axis, or arcs of them.
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;
    bool getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request) override;
    /// A point on the axis as a line across the whole v range.
    void getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                  const wrIsolineRequest& request) override;
    void computeGridSteps(double& uStep, double& vStep) const override;

private:
    mutable int m_singularFlags = -1;
};
