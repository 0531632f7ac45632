/// What the node cache spares a preview of one large drawing: the first draw records every entity, a pan plays what
/// was recorded, and zoomed in, only what is in view is recorded and played. Counts what was recorded and played at
/// each step, and how many drawables were looked at to learn whether they were in view, and times it. Measure with the
/// release preset:
///
///     bench-node-cache [--size 1200x1200] DRAWING.dxf[.gz]
///
/// A packed drawing is unpacked into a temporary folder first; that does not count.

#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr std::string_view kUsage = "usage: bench-node-cache [--size 1200x1200] DRAWING.dxf[.gz]\n";
constexpr PixelSize kDefaultSize{1200, 1200};
/// Each pan moves the picture by this many pixels, right and down.
constexpr double kPanRight = 150;
constexpr double kPanDown = 80;
constexpr int kPans = 4;
/// Each step zooms in by this factor from the one before.
constexpr double kZoomStep = 4.0;
constexpr int kZoomSteps = 3;

/// One draw of the preview, and what it cost.
struct Step {
    double seconds = 0;
    std::size_t recorded = 0;
    std::size_t played = 0;
    std::size_t examined = 0;
};

class Preview
{
public:
    Preview(PvDbDatabase& drawing, const ConversionOptions& options) : m_picture(drawing, options)
    {
        m_picture.fit(options.size);
    }

    LayoutPicture& picture() { return m_picture; }

    Step draw()
    {
        const PvGsBaseModel& cache = *m_picture.cache();
        const std::size_t recorded = cache.recordingCount();
        const std::size_t played = cache.playCount();
        const std::size_t examined = cache.examinedCount();
        const double spent = bench::timed([&] { m_picture.take(); });
        return {spent, cache.recordingCount() - recorded, cache.playCount() - played, cache.examinedCount() - examined};
    }

    /// The average of several pans, one way and back.
    Step pans()
    {
        Step total;
        for (int pan = 0; pan < kPans; ++pan) {
            const double way = pan % 2 == 0 ? 1.0 : -1.0;
            m_picture.pan(way * kPanRight, way * kPanDown);
            const Step step = draw();
            total.seconds += step.seconds / kPans;
            total.recorded += step.recorded;
            total.played += step.played / kPans;
            total.examined += step.examined / kPans;
        }
        return total;
    }

private:
    LayoutPicture m_picture;
};

void print(const char* what, const Step& step, double firstSeconds)
{
    std::printf("%-24s %8.4f s  %6.1fx faster  %7zu recorded  %7zu played  %7zu examined\n", what, step.seconds,
                firstSeconds / step.seconds, step.recorded, step.played, step.examined);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<bench::Arguments> arguments = bench::parseArguments(argc, argv, kDefaultSize);
    if (!arguments)
        return std::cerr << kUsage, 2;
    const PixelSize size = arguments->size;
    return bench::reportingFailures([&] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-node-cache";
        std::filesystem::create_directories(folder);
        const std::filesystem::path source = bench::unpacked(arguments->drawing, folder);

        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, source);
        ConversionOptions options;
        options.size = size;
        options.drawsThroughCache = true;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);

        ConversionOptions uncachedOptions = options;
        uncachedOptions.drawsThroughCache = false;
        LayoutPicture uncached(*drawing, uncachedOptions);
        uncached.fit(size);
        const double uncachedSeconds = bench::timed([&] { uncached.take(); });

        Preview preview(*drawing, options);
        const Step first = preview.draw();
        std::printf("drawing                  %s, %dx%d\n", source.filename().c_str(), size.width, size.height);
        std::printf("%-24s %8.4f s\n", "without the cache", uncachedSeconds);
        print("first draw", first, first.seconds);
        print("again, unchanged", preview.draw(), first.seconds);
        print("pan", preview.pans(), first.seconds);
        double zoom = 1.0;
        for (int step = 0; step < kZoomSteps; ++step) {
            zoom *= kZoomStep;
            preview.picture().zoom(kZoomStep);
            char what[64];
            std::snprintf(what, sizeof what, "zoomed in %gx", zoom);
            print(what, preview.draw(), first.seconds);
            std::snprintf(what, sizeof what, "  pan at %gx", zoom);
            print(what, preview.pans(), first.seconds);
        }
        return 0;
    });
}
