/// The surface of one face as the tessellator asks it: parameter ranges, seams, sides that collapse to a point, the
/// steps of the sampling grid and of isolines, what an isoline looks like, and how a vertex loop runs through the
/// parameter plane. One wrapper per face, made by `wrCreateSurface` (wrSurfaceFactory.h); the kinds are in
/// wrAnalyticSurfaces.h and wrNurbSurface.h.
///
/// Parameter points whose u is -HUGE stand for a failed inversion; callers skip them.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/runtime/PvArray.h"

#include <cmath>
#include <memory>
#include <vector>

class PvGeCurve2d;
class PvGiCommonDraw;
struct wrMeshSettings;

/// Stands for the absence of a limit; its negation for a failed inversion or for no grid.
inline constexpr double kWrHuge = HUGE_VAL;

/// Origin and spacing of a family of parameter lines: u = uStart + k·uStep, v = vStart + k·vStep.
struct wrParamSteps {
    double uStart = 0;
    double vStart = 0;
    double uStep = 0;
    double vStep = 0;
};

/// How many isolines a draw asks for.
struct wrIsolineRequest {
    int uCount = 0;
    int vCount = 0;
    /// The caller gave the counts; otherwise both are the drawing's number of isolines.
    bool explicitCounts = false;
    /// Spline surfaces invert through the exact surface, not their own closest-point search.
    bool exactEvaluation = false;
};

/// The sides of the parameter rectangle, as the bits of a mask.
enum wrSide : int { kWrSideUMax = 1, kWrSideVMax = 2, kWrSideUMin = 4, kWrSideVMin = 8 };

/// The common behaviour of every kind; each kind overrides what differs.
class wrSurface
{
public:
    virtual ~wrSurface() = default;
    wrSurface(const wrSurface&) = delete;
    wrSurface& operator=(const wrSurface&) = delete;

    /// The surface that the wrapper answers for.
    virtual const PvGeSurface& geSurface() const = 0;

    /// Whether any side of the mask (wrSide bits) collapses to a point.
    virtual bool isSingularSide(int sides) const = 0;
    /// How far apart in u (v) two consecutive boundary points must be to lie on opposite copies of the seam.
    virtual double seamJumpU() const = 0;
    virtual double seamJumpV() const = 0;
    virtual int numIsolinesU(const wrIsolineRequest& request) const = 0;
    virtual int numIsolinesV(const wrIsolineRequest& request) const = 0;
    bool noIsolinesU(const wrIsolineRequest& request) const { return numIsolinesU(request) == 0; }
    bool noIsolinesV(const wrIsolineRequest& request) const { return numIsolinesV(request) == 0; }

    /// The parameter points of a loop that is one vertex at `point`: nothing but for the kinds that have such loops.
    virtual void getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                          const wrIsolineRequest& request);
    /// The line of constant v from uFrom to uTo, and of constant u; by default a polyline of 16 points.
    virtual void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const;
    virtual void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const;

    /// With the boundary tolerance: 1e-4 at unit size and above, in proportion below, so that the boundary of a face
    /// a millionth across inverts as closely as that of a unit one.
    PvGePoint2d paramOf(const PvGePoint3d& point) const;
    virtual PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const;
    /// The parameters of a boundary point: on the pcurve where there is one, wrapped into the range of a closed
    /// surface, else the inversion of the 3D point, never wrapped.
    PvGePoint2d boundaryParamOf(const PvGeCurve2d* pcurve, double param, const PvGePoint3d& point) const;

    /// The isoline families over the uv box (or, without one, whether there are any): true only then.
    virtual bool getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request);
    /// Fits whole grid cells into the box, at most kWrMaxGridLines a direction. Without a box, true and nothing.
    bool fitGridSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request);
    /// The grid step, computed once; `shrink` takes a little less of a non-zero one. 0 is one cell across.
    double gridStepU(bool shrink, const wrIsolineRequest& request);
    double gridStepV(bool shrink, const wrIsolineRequest& request);

    /// The shading path's grid steps from the triangulation settings; 0 sets no limit.
    virtual void computeGridSteps(double& uStep, double& vStep) const = 0;
    /// The values strictly inside (from, to) at which a grid of its own cuts u (or v), in ascending order, for at most
    /// `most` + 1 cells: `most` of them, or one more where its lines do not meet the ends. False for a surface whose
    /// grid takes equal steps.
    virtual bool buildParamGrid(bool inU, double from, double to, int most, std::vector<double>& values) const
    {
        (void)inU, (void)from, (void)to, (void)most, (void)values;
        return false;
    }

    /// The shading path's triangulation settings, for the grid steps.
    const wrMeshSettings* meshSettings = nullptr;
    bool faceAgreesWithSurface = true;
    bool isolinePath = false;
    /// The isoline path's flag of exact evaluation (the shading path's is in its settings).
    bool isolineExactEvaluation = false;

    /// Grid lines per direction beyond which the grid is coarsened to fit.
    static constexpr int kMaxGridLines = 1024;

protected:
    wrSurface() = default;

    /// Whether the settings the wrapper works under ask spline surfaces for exact evaluation.
    bool exactEvaluation() const;
    /// Scales the boundary tolerance to a surface of the size (a diagonal of its box).
    void scaleBoundaryTolerance(double size);
    /// The common polyline of an isoline: the points of `pointAt` from 0 to 1.
    template <class PointAt>
    static void drawSampledIsoline(const PointAt& pointAt, PvGiCommonDraw& draw);

private:
    void computeCachedSteps(const wrIsolineRequest& request);
    /// The isoline path's grid steps: most of the period where closed, the span over the count where asked.
    void isolineGridSteps(const wrIsolineRequest& request, double& uStep, double& vStep) const;

    double m_cachedStepU = -1;
    double m_cachedStepV = -1;
    /// The inversion tolerance of boundary points on a surface of unit size or more, in model units.
    static constexpr double kBoundaryTolerance = 1e-4;
    PvGeTolerance m_boundaryTolerance{kBoundaryTolerance};
};

/// A wrapper that owns a library surface of class Surface.
template <class Surface>
class wrGeSurfaceImpl : public wrSurface
{
public:
    explicit wrGeSurfaceImpl(std::unique_ptr<Surface> surface) : m_surface(std::move(surface)) {}
    const PvGeSurface& geSurface() const override { return *m_surface; }
    const Surface& surface() const { return *m_surface; }

private:
    std::unique_ptr<Surface> m_surface;
};

/// The parameter domain of one face's surface, as loop preparation and the seam closer read it.
struct wrPeriodicity {
    bool uClosed = false;
    bool vClosed = false;
    double vJump = kWrHuge;
    double uJump = kWrHuge;
    double uMin = 0, uMax = 0;
    double vMin = 0, vMax = 0;
    /// -1 for an interval unbounded on either side.
    double uPeriod = -1;
    double vPeriod = -1;
    bool singularUMin = false;
    bool singularUMax = false;
    bool singularVMin = false;
    bool singularVMax = false;
    bool anySingular = false;
    bool planeOrNurbs = false;

    void fill(const wrSurface& surface);
};
