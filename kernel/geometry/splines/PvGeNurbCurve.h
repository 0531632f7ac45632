/// What NURBS curves in the plane and in space have in common.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeFitData.h"

/// Holds a definition, fit data, or both. Fit data become a definition when one is first needed, so even reading is
/// not safe from two threads. Both are kept in space; a curve in the plane has z = 0 throughout.
///
/// The definition is always clamped. A curve without one is empty: its parameters are 0 and its points the origin.
/// A bad index of a knot, control point or weight throws InvalidIndex.
template <class Space>
class PvGeNurbCurve : public Space::Curve
{
public:
    using Point = typename Space::Point;
    using Vector = typename Space::Vector;
    using Pieces = typename Space::Curve::Pieces;

    /// Besides the usual count of knots this takes one knot per control point and, for a periodic curve, one more than
    /// that. Anything else reports GeneralModelingFailure and changes nothing. Drops the fit data.
    void set(int degree, const PvGeKnotVector& knots, std::span<const Point> controlPoints,
             std::span<const double> weights = {}, bool periodic = false);
    void set(PvGeNurbDefinition definition, bool periodic = false);
    /// As stored drawings have them: the definition holds, and the fit data are kept beside it.
    void setDefinitionAndFitData(PvGeNurbDefinition definition, PvGeFitData fitData, bool periodic = false);
    const PvGeNurbDefinition& getDefinitionData() const;
    /// Interpolates the fit data now that the first read would, so that reads that follow write nothing. False where
    /// the fit data give no valid curve: the curve is then empty, as that read leaves it, and its failure untold.
    bool interpolateAhead() const;

    bool isEmpty() const { return getDefinitionData().isEmpty(); }
    bool isRational() const { return getDefinitionData().isRational(); }
    int degree() const { return getDefinitionData().degree; }
    int order() const { return degree() + 1; }
    const PvGeKnotVector& knots() const { return getDefinitionData().knots; }
    int numKnots() const { return knots().length(); }
    int numControlPoints() const { return getDefinitionData().numControlPoints(); }
    int numWeights() const { return isRational() ? numControlPoints() : 0; }
    double knotAt(int index) const { return knots()[index]; }
    Point controlPointAt(int index) const { return fromSpace(getDefinitionData().controlPoints[index]); }
    double weightAt(int index) const { return getDefinitionData().weights[index]; }
    double startParam() const { return getInterval().lowerBound(); }
    double endParam() const { return getInterval().upperBound(); }
    Point startPoint() const { return evalPoint(startParam()); }
    Point endPoint() const { return evalPoint(endParam()); }

    bool hasFitData() const { return !m_fit.points.empty(); }
    /// Whether the definition is the one interpolated through the fit data, which then make the same curve again
    /// wherever they are moved: a move by differences of the points keeps the digits that a move of the far control
    /// points loses.
    bool isInterpolation() const { return hasFitData() && (m_awaitsInterpolation || m_isInterpolation); }
    int numFitPoints() const { return static_cast<int>(m_fit.points.size()); }
    const PvGeFitData& getFitData() const { return m_fit; }
    std::optional<Point> getFitPointAt(int index) const;

    /// Custom knots of the wrong count report InvalidInput.
    void setFitData(PvGeFitData fitData);
    void setFitData(std::span<const Point> points, const Vector& startTangent, const Vector& endTangent,
                    const PvGeTolerance& tol = {});
    /// These are false for a bad index or without fit data. They replace the definition by the interpolating one.
    bool setFitPointAt(int index, const Point& point);
    bool addFitPointAt(int index, const Point& point);
    bool deleteFitPointAt(int index);
    bool setFitTolerance(const PvGeTolerance& tol);
    bool setFitTangents(const std::optional<Vector>& start, const std::optional<Vector>& end);
    bool setFitKnotParameterization(FitKnotParameterization parameterization);
    /// Keeps the shape. False without fit data.
    bool dropFitData();
    /// Takes fit data from a definition of degree 3 or less. False for an empty curve.
    bool buildFitData(FitKnotParameterization parameterization);

    /// These keep the shape and the fit data. Input that admits no result reports InvalidInput.
    void insertKnot(double value);
    /// Unless it is a knot already.
    void addKnot(double value);
    void elevateDegree(int plusDegree);

    /// These drop the fit data.
    void setKnotAt(int index, double value);
    void setControlPointAt(int index, const Point& point);
    void setWeightAt(int index, double weight);
    /// Gives every control point this weight.
    void makeRational(double weight = 1);
    bool addControlPointAt(double newKnot, const Point& point, double weight = 1);
    bool deleteControlPointAt(int index);
    /// Both must be open, and the other must start where this one ends.
    void joinWith(const PvGeNurbCurve& other);
    /// Descending parameters reverse the curve; equal ones empty it.
    void hardTrimByParams(double newStart, double newEnd);
    /// Bridges the gap between the ends with a piece that continues their tangents.
    void makeClosed();
    /// Closes the curve by running its fit points, or else its control points, round in a ring.
    void convertToPeriodic();

    /// The one point that the curve comes down to, if it does.
    std::optional<Point> isDegenerate(const PvGeTolerance& tol = {}) const;

    PvGeInterval getInterval() const final;
    /// Only a closed curve takes an interval beyond its knots.
    bool setInterval(const PvGeInterval& interval) final;
    void reverseParam() final;
    Point evalPoint(double param) const final;
    Point evalPoint(double param, std::span<Vector> derivatives) const final;
    bool isClosed(const PvGeTolerance& tol = {}) const final;
    std::optional<double> isPeriodic() const final;
    double paramOf(const Point& point, const PvGeTolerance& tol = {}) const final;
    /// False at the very ends.
    bool isOnParam(double param, const PvGeTolerance& tol = {}) const final;
    using Space::Curve::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const final;
    /// A deviation of 0 stands for a thousandth of the curve's size; a negative one is taken by its size, unlimited.
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                            PvArray<double>* params = nullptr) const final;
    /// The deviation that sampling takes for the one asked, as appendSamplePoints does: to sample many pieces of a
    /// long curve alike, pass its negative, which spares each the measure of the whole curve.
    double samplingDeviation(double asked) const;
    /// The finest deviation that sampling can tell from the rounding of the curve's digits, below the share of its size
    /// that samplingDeviation keeps to: for pieces of a curve far larger than what they are sampled for.
    double finestSamplingDeviation() const;

protected:
    /// Of a point or vector in space, what this curve's own space holds.
    template <class Value>
    static auto fromSpace(const Value& value)
    {
        if constexpr (Space::kDimension == 2)
            return value.convert2d();
        else
            return value;
    }

    void transformInSpace(const PvGeMatrix3d& matrix);
    /// The line through the ends, if all control points lie on it.
    std::optional<std::pair<Point, Point>> chordIfLinear(const PvGeTolerance& tol) const;

    template <class Curve>
    Pieces splitInto(double param) const
    {
        const auto piece = [this](PvGeNurbDefinition part) -> std::unique_ptr<Curve> {
            if (part.isEmpty())
                return nullptr;
            auto curve = std::make_unique<Curve>();
            curve->set(std::move(part));
            curve->m_periodic = m_periodic && curve->isClosed();
            return curve;
        };
        auto [before, after] = splitDefinition(param);
        return {piece(std::move(before)), piece(std::move(after))};
    }

private:
    bool isFitIndex(int index) const { return index >= 0 && index < numFitPoints(); }
    /// The fit data, about to change: the definition is forgotten.
    PvGeFitData& editFitData();
    /// The definition, about to change: the fit data are forgotten.
    PvGeNurbDefinition& editDefinition();
    void setDefinition(PvGeNurbDefinition definition, bool periodic);
    void replaceDefinition(std::optional<PvGeNurbDefinition> definition);

    PvGeInterval knotRange() const;
    static double finestDeviationIn(const PvGeExtents3d& controlBox);
    bool isClosedWithin(const PvGeTolerance& tol) const;
    double normalizeParam(double param) const;
    std::pair<PvGeNurbDefinition, PvGeNurbDefinition> splitDefinition(double param) const;
    void closeFitData();
    void closeDefinition();
    /// The definition through the fit data, which then no longer await it; false, with none, where they give no valid
    /// curve.
    bool settleInterpolation() const;

    mutable PvGeNurbDefinition m_definition;
    mutable bool m_awaitsInterpolation = false;
    mutable bool m_isInterpolation = false;
    bool m_periodic = false;
    PvGeFitData m_fit;
    PvGeInterval m_interval; ///< Unbounded unless it restricts the curve.
};

extern template class PvGeNurbCurve<PvGeSpace2d>;
extern template class PvGeNurbCurve<PvGeSpace3d>;
