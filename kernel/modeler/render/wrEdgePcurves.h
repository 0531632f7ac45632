/// Whether the parameter-space curves of a face's edges can be trusted: each must run, through the face's surface,
/// from its edge's start to its end. The isolines of a face take their parameters from the curves only then.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <memory>
#include <optional>

class PvBrEdge;
class PvBrFace;
class PvBrLoopEdgeTraverser;
class PvGeCurve2d;
class PvGeCurve3d;
class PvGeSurface;

/// The parameter of an edge as the model files it, which its curves in parameters take, from its curve's: the same
/// but on a line, which runs here from 0 to 1.
struct wrFiledParams {
    double scale = 1.0;
    double offset = 0.0;

    static wrFiledParams of(const PvBrEdge& edge, const PvGeCurve3d& curve);
    double at(double t) const { return scale * t + offset; }
};

/// Places the points of an edge in the parameters of one of its faces through the coedge's curve in parameters.
class wrPcurvePlacement
{
public:
    /// Null unless the curve in parameters fits the edge's `curve` (wrMatchPcurveToEdge, which may reverse it).
    static std::optional<wrPcurvePlacement> of(const PvBrEdge& edge, std::unique_ptr<PvGeCurve3d> curve,
                                               std::unique_ptr<PvGeCurve2d> pcurve, const PvGeSurface& surface);
    /// The face's parameters at a point of the edge; null where the curve in parameters does not reach it.
    std::optional<PvGePoint2d> uvAt(const PvGePoint3d& point) const;

private:
    std::unique_ptr<PvGeCurve3d> m_curve;
    std::unique_ptr<PvGeCurve2d> m_pcurve;
    wrFiledParams m_filed;
    double m_period = 0.0;
};

/// Whether the curve in parameters, mapped through the surface, runs from the edge's start to its end within 0.5
/// model units at two of its points. A curve that runs the other way is reversed in place, once, and then accepted
/// when it fits; it stays reversed when it does not. False without the edge's curve.
bool wrMatchPcurveToEdge(const PvBrEdge& edge, const PvGeCurve3d* curve, PvGeCurve2d& pcurve,
                         const PvGeSurface& surface);

/// What `wrCheckEdgePcurve` found.
enum class wrPcurveCheck {
    Usable,
    /// The loop's coedge has no curve in parameters.
    Missing,
    /// It has one, which does not run along the edge.
    Mismatched,
};

/// The curve in parameters of the traverser's current coedge, when it matches its edge (`curve`, or the edge's own
/// when null); `pcurve` receives it, reversed as it fits.
wrPcurveCheck wrCheckEdgePcurve(const PvBrLoopEdgeTraverser& loopEdges, const PvBrEdge& edge, const PvGeCurve3d* curve,
                                const PvGeSurface& surface, std::unique_ptr<PvGeCurve2d>& pcurve);

/// Whether every edge of every loop of the face has a usable curve in parameters.
bool wrCheckFacePcurves(const PvBrFace& face, const PvGeSurface& surface);
