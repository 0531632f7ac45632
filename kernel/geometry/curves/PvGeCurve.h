/// What curves in the plane and in space have in common, written once over the types of either.
#pragma once

#include "kernel/geometry/PvGeEntity.h"
#include "kernel/geometry/PvGeInterval.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <span>

class PvGeCurve2d;
class PvGeCurve3d;
class PvGeExtents2d;
class PvGeExtents3d;

struct PvGeSpace2d {
    static constexpr int kDimension = 2;
    using Point = PvGePoint2d;
    using Vector = PvGeVector2d;
    using Matrix = PvGeMatrix2d;
    using Extents = PvGeExtents2d;
    using Entity = PvGeEntity2d;
    using Curve = PvGeCurve2d;
};

struct PvGeSpace3d {
    static constexpr int kDimension = 3;
    using Point = PvGePoint3d;
    using Vector = PvGeVector3d;
    using Matrix = PvGeMatrix3d;
    using Extents = PvGeExtents3d;
    using Entity = PvGeEntity3d;
    using Curve = PvGeCurve3d;
};

/// A kind of curve supplies its interval and its points; the rest follows from those by sampling, unless the kind
/// knows better. Where nothing can follow, the operation reports NotImplementedYet until a kind overrides it.
template <class Space>
class PvGeCurve : public Space::Entity
{
public:
    using Point = typename Space::Point;
    using Vector = typename Space::Vector;

    /// The parts before and after a parameter. Either may be null.
    struct Pieces {
        std::unique_ptr<typename Space::Curve> first, second;
    };

    virtual PvGeInterval getInterval() const = 0;
    /// False when the curve cannot take that interval.
    virtual bool setInterval(const PvGeInterval& interval);
    /// Keeps the points and makes them run the other way.
    virtual void reverseParam();
    virtual Pieces getSplitCurves(double param) const;

    virtual Point evalPoint(double param) const = 0;
    /// Also fills `derivatives`, starting with the first.
    virtual Point evalPoint(double param, std::span<Vector> derivatives) const;
    Vector firstDerivativeAt(double param) const;

    /// Nothing where the curve runs on without end.
    virtual std::optional<Point> hasStartPoint() const;
    virtual std::optional<Point> hasEndPoint() const;
    virtual bool isClosed(const PvGeTolerance& tol = {}) const;
    /// The period, if there is one.
    virtual std::optional<double> isPeriodic() const;

    virtual double paramOf(const Point& point, const PvGeTolerance& tol = {}) const;
    virtual bool isOnParam(double param, const PvGeTolerance& tol = {}) const;
    /// The parameter of the point, if it lies on the curve.
    std::optional<double> paramIfOn(const Point& point, const PvGeTolerance& tol = {}) const;
    bool isOn(const Point& point, const PvGeTolerance& tol = {}) const override;
    /// By default the closest point of the chords between samples.
    virtual Point closestPointTo(const Point& point, const PvGeTolerance& tol = {}) const;
    double distanceTo(const Point& point, const PvGeTolerance& tol = {}) const;

    /// Of the whole curve, which must be bounded.
    double length(double tol = kPvEpsilon) const;
    /// By default the sum of the chords between the samples that the kind takes for a deviation of 0.
    virtual double length(double fromParam, double toParam, double tol = kPvEpsilon) const;
    /// The parameter that lies `length` along the curve from `datumParam`. By default it stops at the curve's ends,
    /// and reports InvalidInput for going back past the start.
    virtual double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const;
    /// Between the piece of the curve and its chord; nothing when that is not defined.
    virtual std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const = 0;

    /// Appends points from one parameter to the other, both included, whose chords stay within `deviation` of the
    /// curve, and their parameters too if asked. A parameter that is not finite is reported as InvalidInput.
    virtual void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                                    PvArray<double>* params = nullptr) const;
    /// The same into emptied arrays.
    void getSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                         PvArray<double>* params = nullptr) const;
    /// The same over an interval; an unbounded one gives no points.
    void getSamplePoints(const PvGeInterval& range, double deviation, PvArray<Point>& points,
                         PvArray<double>* params = nullptr) const;
    /// `count` points at equal parameter steps, less the last if the curve is closed; none if it is unbounded.
    void getSamplePoints(int count, PvArray<Point>& points, PvArray<double>* params = nullptr) const;

protected:
    bool isAtAnEnd(const Point& point, const PvGeTolerance& tol) const;
    /// False, after reporting InvalidInput, unless both are finite.
    static bool checkFinite(double fromParam, double toParam);
    /// A point of the curve and its parameter.
    struct Sample {
        double param = 0;
        Point point;
    };
    Sample sampleAt(double param) const { return {param, evalPoint(param)}; }
    static void appendSample(const Point& point, double param, PvArray<Point>& points, PvArray<double>* params)
    {
        points.push_back(point);
        if (params)
            params->push_back(param);
    }
    static void appendSample(const Sample& sample, PvArray<Point>& points, PvArray<double>* params)
    {
        appendSample(sample.point, sample.param, points, params);
    }
    /// Appends the samples that lie strictly between two, by halving until the chords fit. Each half starts from the
    /// points already found at its ends.
    void appendBisections(const Sample& from, const Sample& to, double deviation, int maxHalvings,
                          PvArray<Point>& points, PvArray<double>* params) const;

private:
    void reportMissing(std::u16string_view operation) const;
    static void clearSamples(PvArray<Point>& points, PvArray<double>* params);
};

extern template class PvGeCurve<PvGeSpace2d>;
extern template class PvGeCurve<PvGeSpace3d>;
