#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvDbMPolygon.h"
#include "tests/kernel/db/ClassSamples.h"

void addHatchSamples(ClassSamples& samples)
{
    samples
        .add<PvDbHatch>([](PvDbHatch& hatch, TestDatabase&) {
            constexpr PvGePoint2d kOutline[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
            constexpr double kBulges[] = {0, 0.5, 0, 0};
            hatch.appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kOutline,
                             kBulges);
            PvArray<PvDbHatchEdge> edges;
            edges.push_back(PvGeLineSeg2d(PvGePoint2d(2, 2), PvGePoint2d(6, 2)));
            edges.push_back(PvGeCircArc2d(PvGePoint2d(6, 3), 1, kPvHalfPi * 3, kPvTwoPi + kPvHalfPi));
            edges.push_back(PvGeEllipArc2d(PvGePoint2d(4, 4), PvGeVector2d::kXAxis * -1, PvGeVector2d::kYAxis * -1, 2,
                                           1, 0, kPvPi / 2));
            const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
            const PvGePoint2d controls[] = {{2, 3}, {2, 2.8}, {2, 2.4}, {2, 2}};
            edges.push_back(PvGeNurbCurve2d(3, PvGeKnotVector(knots), controls));
            hatch.appendLoop(PvHatchLoopType::kDerived, std::move(edges));
            const PvHatchPatternLine lines[] = {
                {.angle = 0.5, .basePoint = {1, 2}, .offset = {-0.2, 0.4}, .dashes = {{0.5, -0.25, 0}}},
                {.angle = 2, .basePoint = {0, 0}, .offset = {0.3, 0.1}, .dashes = {}},
            };
            hatch.setPattern(PvDbHatch::HatchPatternType::kCustomDefined, u"MINE", lines);
            hatch.setHatchStyle(PvHatchStyle::kOuter);
            hatch.setElevation(2);
            hatch.setAssociative(false);
        })
        .dxfKeepsEverything = false; // DXF gives an ellipse's angles where DWG gives its parameters
    samples.add<PvDbMPolygon>([](PvDbMPolygon& polygon, TestDatabase&) {
        constexpr PvGePoint2d kOutline[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        constexpr double kBulges[] = {0, 0.5, 0, 0};
        constexpr PvGePoint2d kHole[] = {{2, 2}, {4, 2}, {3, 4}};
        polygon.appendLoop(kOutline, kBulges, false, 1e-10);
        polygon.appendLoop(kHole, {}, true, 1e-10);
        const PvHatchPatternLine lines[] = {
            {.angle = 0.5, .basePoint = {1, 2}, .offset = {-0.2, 0.4}, .dashes = {{0.5, -0.25, 0}}},
        };
        polygon.hatch()->setPattern(PvDbHatch::HatchPatternType::kCustomDefined, u"MINE", lines);
        polygon.setElevation(2);
        polygon.setPatternColor(PvCmColor::fromIndex(3));
    });
}
