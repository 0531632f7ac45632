/// The wrappers of spline faces and of faces of any other kind. A spline face's grid follows its knots, its isolines
/// are its exact isoparametric curves, and its collapsed sides and seams come from its own properties. A face of
/// another kind keeps its own surface for evaluation and inversion and a NURBS approximation of it for everything
/// that needs knots or control points.
#pragma once

#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/render/wrSurface.h"

#include <vector>

class PvGeKnotVector;

class wrNurbSurface : public wrGeSurfaceImpl<PvGeNurbSurface>
{
public:
    explicit wrNurbSurface(std::unique_ptr<PvGeNurbSurface> surface);

    /// From the poles that the surface's properties record.
    bool isSingularSide(int sides) const override;
    double seamJumpU() const override { return m_seamJumpU; }
    double seamJumpV() const override { return m_seamJumpV; }
    /// None in a direction of two control points, where the surface runs straight, unless asked for.
    int numIsolinesU(const wrIsolineRequest& request) const override;
    int numIsolinesV(const wrIsolineRequest& request) const override;
    /// A point on a collapsed side as that side, crossed the way the face runs.
    void getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                  const wrIsolineRequest& request) override;
    /// The isoparametric curve, sampled to the drawing's deviation; nothing beyond the knots.
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;
    /// By the surface's own closest-point search, unless exact evaluation is asked for.
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    using wrSurface::paramOf;
    /// The smallest knot span left after merging spans below the average, cut into the settings' knot-span steps.
    void computeGridSteps(double& uStep, double& vStep) const override;

    /// The knots left by merging spans below the average, each span cut into the settings' knot-span steps, less
    /// those within 1e-4 of the box's ends; fewer steps, and then fewer knots, where there would be more than `most`.
    bool buildParamGrid(bool inU, double from, double to, int most, std::vector<double>& values) const override;

    /// The span of the distinct knots over their number, in u or v.
    double averageKnotSpan(bool inU) const;

private:
    void drawIsocurve(bool alongV, double at, double from, double to, PvGiCommonDraw& draw) const;

    double m_seamJumpU = kWrHuge;
    double m_seamJumpV = kWrHuge;
    mutable int m_singularFlags = -1;
    mutable double m_averageKnotSpanU = -1;
    mutable double m_averageKnotSpanV = -1;
};

/// A face of any other kind, over its surface and a NURBS approximation of it.
class wrUnkSurface final : public wrNurbSurface
{
public:
    wrUnkSurface(std::unique_ptr<PvGeSurface> faceSurface, std::unique_ptr<PvGeNurbSurface> approximation);

    const PvGeSurface& geSurface() const override { return *m_faceSurface; }
    /// On the face's own surface.
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    using wrSurface::paramOf;
    /// The common polylines on the face's own surface.
    void drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const override;
    void drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const override;

private:
    std::unique_ptr<PvGeSurface> m_faceSurface;
};

/// The distinct knots in ascending order, with spans shorter than `threshold` merged away; answers the smallest span
/// left, HUGE without one. Linear in the number of knots.
double wrMergeCloseKnots(const PvGeKnotVector& knots, std::vector<double>& values, double threshold);
