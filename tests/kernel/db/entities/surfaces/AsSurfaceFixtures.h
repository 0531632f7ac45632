/// Auto-surface bodies with a NURBS patch and trim curves, for the filing and drawing tests.
#pragma once

#include "kernel/db/entities/surfaces/PvAsSurfBody.h"
#include "tests/kernel/db/entities/TestEntities.h"

/// A bilinear patch over the unit square with its far corner raised to (1, 1, 1), rational with weights 1 and 2.
inline PvGeNurbSurface saddlePatch()
{
    PvGeNurbNet net;
    net.u = {.degree = 1, .count = 2, .knots = {0, 0, 1, 1}};
    net.v = {.degree = 1, .count = 2, .knots = {0, 0, 1, 1}};
    net.controlPoints = PvArray<PvGePoint3d>({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}});
    net.weights = PvArray<double>({1, 2, 2, 1});
    return PvGeNurbSurface(std::move(net));
}

/// `loops` loops of `curves` straight trim curves each, from (0, 0) to (1, 1).
inline PvArray<PvAsSurfBody::TrimLoop> diagonalLoops(int loops, int curves)
{
    const PvGePoint2d ends[] = {{0, 0}, {1, 1}};
    PvArray<PvAsSurfBody::TrimLoop> result(static_cast<std::size_t>(loops));
    for (PvAsSurfBody::TrimLoop& loop : result) {
        for (int i = 0; i < curves; ++i)
            loop.push_back({.tag = static_cast<std::int16_t>(i), .curve = PvGeNurbCurve2d(1, {0, 0, 1, 1}, ends)});
    }
    return result;
}

/// The DXF groups of an auto-surface body up to its own, with an empty model.
inline constexpr const char* kAsSurfaceDxfHead = "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1|100|AcAsSurfBody|";

/// A body that has been read, as only such a body files the data that a read takes back; a new one files an older
/// form. Its kind is undefined.
inline void makeRead(PvAsSurfBody& body)
{
    readDxf(body, std::string(kAsSurfaceDxfHead) + "72|0|73|0");
}
