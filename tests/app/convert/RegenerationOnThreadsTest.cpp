#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

constexpr PixelSize kSize{600, 450};

/// Counts the groups of regeneration threads that start.
class RegenerationThreadsSeen final : public ThreadsCounterReactor
{
public:
    RegenerationThreadsSeen() { pvThreadsCounter().addReactor(this); }
    ~RegenerationThreadsSeen() override { pvThreadsCounter().removeReactor(this); }
    RegenerationThreadsSeen(const RegenerationThreadsSeen&) = delete;
    RegenerationThreadsSeen& operator=(const RegenerationThreadsSeen&) = delete;

    void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override
    {
        if (attributes == PvThreadsCounter::kRegeneration)
            largestGroup = std::max(largestGroup, threads.size());
    }
    void decrease(std::span<const PvThreadId>, PvThreadAttributes) override {}

    std::size_t largestGroup = 0;
};

struct Rendered {
    std::vector<std::uint8_t> bytes;
    std::size_t threadsSeen = 0;
};

/// The model of the drawing, through the node cache or not, its bytes as they left the device.
Rendered render(const std::filesystem::path& file, int threads, bool sharesBlocks, bool throughCache = true)
{
    ApplicationHost host;
    host.setThreadCount(threads);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = kSize;
    options.drawsThroughCache = throughCache;
    options.sharesBlocks = sharesBlocks;
    options.threads = threads;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const RegenerationThreadsSeen seen;
    const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
    Rendered rendered;
    rendered.threadsSeen = seen.largestGroup;
    rendered.bytes.resize(picture->scanLineBytes() * picture->heightInPixels());
    picture->copyScanLines(rendered.bytes, 0, picture->heightInPixels());
    return rendered;
}

/// The children of a model space record on four threads, each with a vectorizer of its own, and the picture is the
/// one that one thread draws, to the byte: texts, hatches, dimensions and blocks, shared or not.
TEST(RegenerationOnThreads, DrawsTheSamePictureAsOneThread)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path folder = realDrawingsFolder();
    const std::filesystem::path files[] = {
        folder / "dxf/annotated/floorplan.dxf",
        folder / "dxf/annotated/hatches.dxf",
        folder / "dxf/annotated/dimensions.dxf",
        folder / "twins/showcase-AC1024.dwg",
    };
    for (const std::filesystem::path& file : files) {
        for (const bool sharesBlocks : {false, true}) {
            SCOPED_TRACE(file.filename().string() + (sharesBlocks ? " with shared blocks" : ""));
            const Rendered alone = render(file, 1, sharesBlocks);
            EXPECT_EQ(alone.threadsSeen, 0U);
            const Rendered spread = render(file, 4, sharesBlocks);
            EXPECT_GE(spread.threadsSeen, 2U);
            EXPECT_TRUE(alone.bytes == spread.bytes);
        }
    }
}

/// Drawn without the cache, a model space of many entities has each thread draw a run of them into a recording of
/// its own, and the recordings play in turn: the picture is the one thread's, to the byte. One of few entities is
/// drawn on one thread.
TEST(RegenerationOnThreads, DrawsTheSamePictureWithoutTheCache)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path folder = realDrawingsFolder();
    const struct {
        const char* file;
        bool isSpread;
    } cases[] = {{"dxf/annotated/floorplan.dxf", true}, {"twins/showcase-AC1024.dwg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Rendered alone = render(folder / c.file, 1, false, false);
        EXPECT_EQ(alone.threadsSeen, 0U);
        const Rendered spread = render(folder / c.file, 4, false, false);
        if (c.isSpread)
            EXPECT_GE(spread.threadsSeen, 2U);
        else
            EXPECT_EQ(spread.threadsSeen, 0U);
        EXPECT_TRUE(alone.bytes == spread.bytes);
    }
}

} // namespace
