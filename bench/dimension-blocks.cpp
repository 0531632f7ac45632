/// What building the blocks of dimensions anew costs: dimensions of all nine kinds, without blocks, get theirs built,
/// against drawing the same dimensions from the blocks they then have. The build should grow as the number of
/// dimensions does, and cost no more than three draws. Measure with the release preset:
///
///     bench-dimension-blocks [COUNT]
///
/// The drawing of COUNT dimensions (10,000 unless given) and of a tenth of them is made in memory; that does not count.
/// Each is measured five times, and the fastest run counts.

#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage = "usage: bench-dimension-blocks [COUNT]\n";
constexpr int kDefaultCount = 10'000;
/// The build may cost this many draws of the built blocks.
constexpr double kMostDrawsPerBuild = 3.0;
/// A build of ten times the dimensions may cost this much more than ten times that of the smaller one.
constexpr double kMostGrowthBeyondLinear = 1.5;
/// Each size is measured this often, and the fastest counts: other work on the machine only slows a run down.
constexpr int kRuns = 5;

std::string point(int code, double x, double y)
{
    return std::to_string(code) + "\n" + std::to_string(x) + "\n" + std::to_string(code + 10) + "\n" +
           std::to_string(y) + "\n" + std::to_string(code + 20) + "\n0\n";
}

/// One dimension of each of the nine kinds, without a block, moved by (dx, dy).
std::string dimensionsAt(double dx, double dy)
{
    const auto head = [&](std::string_view entity, int flags, double x10, double y10, double x11, double y11,
                          std::string_view subclass) {
        return "0\n" + std::string(entity) + "\n8\n0\n100\nAcDbEntity\n100\nAcDbDimension\n" +
               point(10, dx + x10, dy + y10) + point(11, dx + x11, dy + y11) + "70\n" + std::to_string(flags) +
               "\n100\n" + std::string(subclass) + "\n";
    };
    return head("DIMENSION", 0, 10, 3, 5, 3, "AcDbAlignedDimension") + point(13, dx, dy) + point(14, dx + 10, dy) +
           "50\n0\n100\nAcDbRotatedDimension\n" + head("DIMENSION", 1, 8, 18, 3, 15, "AcDbAlignedDimension") +
           point(13, dx, dy + 10) + point(14, dx + 8, dy + 16) +
           head("DIMENSION", 2, 28, 6, 27, 3, "AcDb2LineAngularDimension") + point(13, dx + 20, dy) +
           point(14, dx + 30, dy) + point(15, dx + 20, dy) + point(16, dx + 27, dy + 3) +
           head("DIMENSION", 3, 35, 5, 40, 5, "AcDbDiametricDimension") + point(15, dx + 45, dy + 5) + "40\n0\n" +
           head("DIMENSION", 4, 50, 20, 52, 21.5, "AcDbRadialDimension") + point(15, dx + 54, dy + 23) + "40\n0\n" +
           head("DIMENSION", 5, 67, 7, 67, 7, "AcDb3PointAngularDimension") + point(13, dx + 70, dy) +
           point(14, dx + 60, dy + 10) + point(15, dx + 60, dy) +
           head("DIMENSION", 70, 0, 0, 5, 35, "AcDbOrdinateDimension") + point(13, dx + 5, dy + 30) +
           point(14, dx + 5, dy + 35) + head("ARC_DIMENSION", 8, 85, 5, 85, 5, "AcDbArcDimension") +
           point(13, dx + 85, dy) + point(14, dx + 80, dy + 5) + point(15, dx + 80, dy) +
           "40\n0\n41\n1.5707963\n70\n0\n71\n0\n" +
           head("LARGE_RADIAL_DIMENSION", 9, 100, 0, 108, 1, "AcDbRadialDimensionLarge") + point(13, dx + 105, dy - 5) +
           point(14, dx + 107, dy - 2) + point(15, dx + 110, dy);
}

constexpr int kKinds = 9;
constexpr double kSpacing = 150;

PvDbDatabasePtr drawingOf(PvDbHostAppServices& host, int count)
{
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < (count + kKinds - 1) / kKinds; ++i)
        text += dimensionsAt(kSpacing * (i % 100), kSpacing * (i / 100));
    text += "0\nENDSEC\n0\nEOF\n";
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes(PvBinaryData(text.begin(), text.end()));
    stream->rewind();
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*drawing, stream);
    return drawing;
}

std::vector<PvDbObjectId> dimensionsOf(const PvDbDatabase& drawing)
{
    std::vector<PvDbObjectId> found;
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step())
        found.push_back(it.objectId());
    return found;
}

struct Costs {
    std::size_t dimensions = 0;
    double build = 0;
    double draw = 0;
};

/// The first draw builds each block, which the second draws as it is.
Costs measureOnce(PvDbHostAppServices& host, int count)
{
    const PvDbDatabasePtr drawing = drawingOf(host, count);
    const std::vector<PvDbObjectId> dimensions = dimensionsOf(*drawing);
    Costs costs{.dimensions = dimensions.size()};
    PvGiBaseVectorizer vectorizer;
    const auto drawAll = [&] {
        for (const PvDbObjectId id : dimensions)
            vectorizer.draw(*id.safeOpenObject<PvDbDimension>());
    };
    costs.build = bench::timed(drawAll);
    costs.draw = bench::timed(drawAll);
    costs.build -= costs.draw;
    return costs;
}

Costs measure(PvDbHostAppServices& host, int count)
{
    return bench::fastestOf(
        kRuns, [&] { return measureOnce(host, count); }, &Costs::build, &Costs::draw);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<int> argument = bench::countArgument(argc, argv, kDefaultCount);
    if (!argument) {
        std::cerr << kUsage;
        return 2;
    }
    const int count = *argument;
    return bench::reportingFailures([&] {
        ApplicationHost host;
        const Costs small = measure(host, count / 10);
        const Costs large = measure(host, count);
        const double growth = (large.build / large.dimensions) / (small.build / small.dimensions);
        const double draws = large.build / large.draw;
        std::printf("%zu dimensions: build %.3f s, draw %.3f s; %zu: build %.3f s, draw %.3f s\n", small.dimensions,
                    small.build, small.draw, large.dimensions, large.build, large.draw);
        std::printf("build per dimension grows %.2f times from the smaller to the larger; it costs %.2f draws\n",
                    growth, draws);
        return growth <= kMostGrowthBeyondLinear && draws <= kMostDrawsPerBuild ? 0 : 1;
    });
}
