#include "kernel/geometry/splines/PvGeSplineLibrary.h"

#include "kernel/geometry/PvGeExtents3d.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <sisl.h>

namespace {

constexpr int kDimension = 3;
constexpr int kCopyArrays = 1;
constexpr double kUnusedResolution = 0;
enum Kind { kPolynomial = 1, kRational = 2, kRationalBezier = 4 };
enum CurveEnd { kStart = 0, kEnd = 1 };

struct Free {
    void operator()(SISLCurve* curve) const { freeCurve(curve); }
    void operator()(SISLSurf* surface) const { freeSurf(surface); }
};
using Curve = std::unique_ptr<SISLCurve, Free>;
using Surface = std::unique_ptr<SISLSurf, Free>;

/// What a search hands back: single points, and stretches given by guide points.
struct Findings {
    int pointCount = 0;
    double* params = nullptr;
    int stretchCount = 0;
    SISLIntcurve** stretches = nullptr;
    int status = 0;

    Findings() = default;
    Findings(const Findings&) = delete;
    Findings& operator=(const Findings&) = delete;
    ~Findings()
    {
        std::free(params);
        if (stretches)
            freeIntcrvlist(stretches, stretchCount);
    }

    /// The first guide point of the first stretch, if there is one.
    const double* stretchParam() const
    {
        return status >= 0 && stretchCount > 0 && stretches[0]->ipoint > 0 ? stretches[0]->epar1 : nullptr;
    }
    std::span<const double> pointParams(int paramsPerPoint) const
    {
        return {params, status < 0 ? 0 : std::size_t(pointCount) * paramsPerPoint};
    }
};

std::array<double, kDimension> coordinates(const PvGeVector3d& v)
{
    return {v.x, v.y, v.z};
}

void appendCoefficients(PvArray<double>& coefficients, const PvGeWeightedPoint& point, bool rational)
{
    coefficients.append(coordinates(point.scaled));
    if (rational)
        coefficients.push_back(point.weight);
}

template <class Record>
std::unique_ptr<Record, Free> owned(Record* record)
{
    if (!record)
        pvThrowError(PvResult::GeneralModelingFailure);
    return std::unique_ptr<Record, Free>(record);
}

Curve toLibrary(const PvGeNurbDefinition& curve)
{
    PvArray<double> knots(curve.knots.values());
    PvArray<double> coefficients;
    for (int i = 0; i < curve.numControlPoints(); ++i)
        appendCoefficients(coefficients, curve.weightedPoint(i), curve.isRational());
    return owned(newCurve(curve.numControlPoints(), curve.degree + 1, knots.data(), coefficients.data(),
                          curve.isRational() ? kRational : kPolynomial, kDimension, kCopyArrays));
}

/// In the library u runs fastest.
Surface toLibrary(const PvGeNurbNet& net)
{
    PvArray<double> uKnots(net.u.knots.values());
    PvArray<double> vKnots(net.v.knots.values());
    PvArray<double> coefficients;
    for (int j = 0; j < net.v.count; ++j)
        for (int i = 0; i < net.u.count; ++i)
            appendCoefficients(coefficients, net.weightedPoint(i, j), net.isRational());
    return owned(newSurf(net.u.count, net.v.count, net.u.degree + 1, net.v.degree + 1, uKnots.data(), vKnots.data(),
                         coefficients.data(), net.isRational() ? kRational : kPolynomial, kDimension, kCopyArrays));
}

std::optional<PvGeNurbDefinition> fromLibrary(Curve record, int status)
{
    if (!record || status < 0)
        return std::nullopt;
    PvGeNurbDefinition curve{.degree = record->ik - 1,
                             .knots = PvGeKnotVector({record->et, std::size_t(record->in + record->ik)})};
    for (int i = 0; i < record->in; ++i) {
        const double* point = record->ecoef + i * kDimension;
        curve.controlPoints.emplace_back(point[0], point[1], point[2]);
        if (record->ikind == kRational || record->ikind == kRationalBezier)
            curve.weights.push_back(record->rcoef[i * (kDimension + 1) + kDimension]);
    }
    return curve;
}

} // namespace

/// Replaces the library's own error routine, which prints; every failure also comes back as a status.
extern "C" void s6err(const char*, int, int) {}

namespace PvGeSplineLibrary {

std::optional<Foot<double>> localClosestPoint(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol)
{
    Foot<double> foot{};
    int status = 0;
    s1957(toLibrary(curve).get(), coordinates(point.asVector()).data(), kDimension, kUnusedResolution, tol, &foot.param,
          &foot.distance, &status);
    return status < 0 ? std::nullopt : std::optional(foot);
}

PvArray<double> closestPoints(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol)
{
    Findings found;
    s1953(toLibrary(curve).get(), coordinates(point.asVector()).data(), kDimension, kUnusedResolution, tol,
          &found.pointCount, &found.params, &found.stretchCount, &found.stretches, &found.status);
    PvArray<double> params;
    if (const double* param = found.stretchParam())
        params.push_back(*param);
    params.append(found.pointParams(1));
    return params;
}

PvArray<double> intersectPlane(const PvGeNurbDefinition& curve, const PvGePoint3d& origin, const PvGeVector3d& normal,
                               double tol)
{
    Findings found;
    s1850(toLibrary(curve).get(), coordinates(origin.asVector()).data(), coordinates(normal).data(), kDimension,
          kUnusedResolution, tol, &found.pointCount, &found.params, &found.stretchCount, &found.stretches,
          &found.status);
    if (found.status < 0)
        pvThrowError(PvResult::GeneralModelingFailure);
    return PvArray<double>(found.pointParams(1));
}

double length(const PvGeNurbDefinition& curve, double tol)
{
    double length = 0;
    int status = 0;
    s1240(toLibrary(curve).get(), tol, &length, &status);
    if (status < 0)
        pvThrowError(PvResult::GeneralModelingFailure);
    return length;
}

std::optional<PvGeNurbDefinition> withDegree(const PvGeNurbDefinition& curve, int degree)
{
    SISLCurve* raised = nullptr;
    int status = 0;
    s1750(toLibrary(curve).get(), degree + 1, &raised, &status);
    return fromLibrary(Curve(raised), status);
}

std::optional<PvGeNurbDefinition> joined(const PvGeNurbDefinition& first, const PvGeNurbDefinition& second)
{
    SISLCurve* both = nullptr;
    int status = 0;
    s1715(toLibrary(first).get(), toLibrary(second).get(), kEnd, kStart, &both, &status);
    return fromLibrary(Curve(both), status);
}

namespace {

/// Where the library sees a surface: one smaller than a unit is moved to the origin and enlarged to a unit across,
/// as the library's own resolutions are absolute ones fit for surfaces of unit size. A rational surface moved and
/// scaled is the surface of its control points moved and scaled, with the same parameters.
struct LibraryFrame {
    PvGeVector3d origin;
    double scale = 1;

    explicit LibraryFrame(const PvGeNurbNet& net)
    {
        PvGeExtents3d box;
        box.addPoints(net.controlPoints);
        const double size = box.diagonal().length();
        if (std::isfinite(size) && size > 0 && size < 1) {
            origin = (box.minPoint().asVector() + box.maxPoint().asVector()) / 2;
            scale = size;
        }
    }

    std::array<double, kDimension> coordinatesOf(const PvGePoint3d& point) const
    {
        return coordinates((point.asVector() - origin) / scale);
    }

    PvGeNurbNet placed(PvGeNurbNet net) const
    {
        for (PvGePoint3d& point : net.controlPoints)
            point = PvGePoint3d::kOrigin + (point.asVector() - origin) / scale;
        return net;
    }
};

} // namespace

/// Made once, and changed by no search: the library takes its objects as mutable, but its searches by iteration only
/// evaluate them, and the one by subdivision works on a copy.
struct SurfaceRecord::Record {
    Surface surface;
    std::array<double, 2> lower, upper;
    LibraryFrame frame;
};

SurfaceRecord::SurfaceRecord(const PvGeNurbNet& net)
{
    const LibraryFrame frame(net);
    m_record = std::make_shared<const Record>(Record{toLibrary(frame.placed(net)),
                                                     {net.u.startParam(), net.v.startParam()},
                                                     {net.u.endParam(), net.v.endParam()},
                                                     frame});
}

std::optional<Foot<PvGePoint2d>> SurfaceRecord::localClosestPoint(const PvGePoint3d& point, double tol) const
{
    const LibraryFrame& frame = m_record->frame;
    double param[2] = {};
    double distance = 0;
    int status = 0;
    s1958(m_record->surface.get(), frame.coordinatesOf(point).data(), kDimension, kUnusedResolution, tol / frame.scale,
          param, &distance, &status);
    if (status < 0)
        return std::nullopt;
    return Foot<PvGePoint2d>{{param[0], param[1]}, distance * frame.scale};
}

std::optional<Foot<PvGePoint2d>> SurfaceRecord::closestPointFrom(const PvGePoint3d& point,
                                                                 std::span<const PvGePoint2d> starts, double tol) const
{
    SISLSurf* const surface = m_record->surface.get();
    const LibraryFrame& frame = m_record->frame;
    std::array<double, kDimension> target = frame.coordinatesOf(point);
    const double scaledTol = tol / frame.scale;
    std::array<double, 2> lower = m_record->lower, upper = m_record->upper;
    std::optional<Foot<PvGePoint2d>> nearest;
    for (const PvGePoint2d& start : starts) {
        double guess[2] = {start.x, start.y};
        double param[2] = {};
        int status = 0;
        s1775(surface, target.data(), kDimension, scaledTol, lower.data(), upper.data(), guess, param, &status);
        if (status < 0)
            continue;
        // The search gives no distance: the point at its foot does.
        int leftU = 0, leftV = 0;
        double position[kDimension] = {}, normal[kDimension] = {};
        s1421(surface, 0, param, &leftU, &leftV, position, normal, &status);
        if (status < 0)
            continue;
        const double distance =
            PvGeVector3d(position[0] - target[0], position[1] - target[1], position[2] - target[2]).length() *
            frame.scale;
        if (!nearest || distance < nearest->distance)
            nearest = Foot<PvGePoint2d>{{param[0], param[1]}, distance};
        if (nearest->distance <= tol)
            break;
    }
    return nearest;
}

PvArray<PvGePoint2d> SurfaceRecord::closestPoints(const PvGePoint3d& point, double tol) const
{
    // The search by subdivision may keep boxes and directions in the surface it is given: a copy of its own keeps
    // the shared record as it is. It costs little beside the search.
    const Surface own = owned(copySurface(m_record->surface.get()));
    Findings found;
    s1954(own.get(), m_record->frame.coordinatesOf(point).data(), kDimension, kUnusedResolution,
          tol / m_record->frame.scale, &found.pointCount, &found.params, &found.stretchCount, &found.stretches,
          &found.status);
    PvArray<PvGePoint2d> params;
    if (const double* param = found.stretchParam())
        params.emplace_back(param[0], param[1]);
    const std::span<const double> pairs = found.pointParams(2);
    for (std::size_t i = 0; i < pairs.size(); i += 2)
        params.emplace_back(pairs[i], pairs[i + 1]);
    return params;
}

} // namespace PvGeSplineLibrary
