#include "kernel/db/entities/polylines/PvDbFrameSpline.h"

#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

PvArray<PvGePoint3d> pvDbSampleFrameSpline(std::span<const PvGePoint3d> frame, int degree, bool closed,
                                           int pointsPerSpan)
{
    PvArray<PvGePoint3d> controlPoints(frame);
    const auto frameCount = static_cast<int>(frame.size());
    if (frameCount <= degree || degree < 1)
        return controlPoints;

    PvGeKnotVector knots;
    if (closed) {
        // A periodic curve: the first points again at the end, and knots evenly spaced throughout.
        for (int i = 0; i < degree; ++i)
            controlPoints.push_back(frame[static_cast<std::size_t>(i)]);
        for (int i = 0; i <= static_cast<int>(controlPoints.size()) + degree; ++i)
            knots.append(i);
    } else {
        knots.append(0, degree + 1);
        for (int i = 1; i < frameCount - degree; ++i)
            knots.append(i);
        knots.append(frameCount - degree, degree + 1);
    }
    const PvGeNurbCurve3d curve(degree, knots, controlPoints);
    const int spans = closed ? frameCount : frameCount - degree;
    const int count = std::max(1, pointsPerSpan) * spans;
    PvArray<PvGePoint3d> points;
    points.reserve(static_cast<std::size_t>(count) + 1);
    const double start = curve.startParam();
    const double step = (curve.endParam() - start) / count;
    for (int i = 0; i <= count; ++i)
        points.push_back(curve.evalPoint(start + step * i));
    return points;
}
