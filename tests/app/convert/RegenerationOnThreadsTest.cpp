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

/// The model of the drawing through the node cache, its bytes as they left the device.
Rendered renderThroughCache(const std::filesystem::path& file, int threads, bool sharesBlocks)
{
    ApplicationHost host;
    host.setThreadCount(threads);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = kSize;
    options.drawsThroughCache = true;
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
            const Rendered alone = renderThroughCache(file, 1, sharesBlocks);
            EXPECT_EQ(alone.threadsSeen, 0U);
            const Rendered spread = renderThroughCache(file, 4, sharesBlocks);
            EXPECT_GE(spread.threadsSeen, 2U);
            EXPECT_TRUE(alone.bytes == spread.bytes);
        }
    }
}

/// Drawn without the cache, a picture does not regenerate on threads, whatever the host offers.
TEST(RegenerationOnThreads, LeaveADrawingWithoutTheCacheToOneThread)
{
    REQUIRE_REAL_DRAWINGS();
    ApplicationHost host;
    host.setThreadCount(4);
    const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / "dxf/annotated/floorplan.dxf");
    ConversionOptions options;
    options.size = kSize;
    options.threads = 4;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const RegenerationThreadsSeen seen;
    ASSERT_TRUE(renderCurrentLayout(*drawing, options));
    EXPECT_EQ(seen.largestGroup, 0U);
}

} // namespace
