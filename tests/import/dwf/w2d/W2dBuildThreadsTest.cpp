#include "kernel/db/filers/PvBagFiler.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/support/FreeProcessors.h"
#include "tests/support/NoNewThreads.h"
#include "tests/support/NoRoomForThreads.h"
#include "tests/support/RealDrawings.h"

#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

using Form = W2dStreamWriter::Form;

/// Every object of the drawing by handle, its class and its DXF groups, then the warnings of the host, a line each.
std::string drawingDump(PvDbDatabase& database, const RecordingHost& host)
{
    std::string dump;
    const std::uint64_t end = database.nextHandle().value();
    for (std::uint64_t handle = 1; handle < end; ++handle) {
        const PvDbObjectId id = database.getObjectId(PvDbHandle(handle));
        if (id.isNull())
            continue;
        dump += std::to_string(handle);
        if (const auto object = id.openObject<PvDbObject>()) {
            PvBagFiler filer(&database);
            object->dxfOut(filer);
            dump += ' ' + PvString(object->rxClass()->name()).toUtf8();
            for (const std::string& group : groupsIn(filer.head()))
                dump += ' ' + group;
        } else {
            dump += " unopened";
        }
        dump += '\n';
    }
    for (const std::string& warning : host.warnings)
        dump += "warning: " + warning + '\n';
    return dump;
}

/// A sheet of every kind of W2D object, each in every rendition of a few, in both forms, and long enough that its
/// entities reach the appender in many batches.
std::vector<std::uint8_t> everyKindSheet(Form form)
{
    W2dStreamWriter writer(form);
    constexpr int kRounds = 400;
    const W2dPoint fitted[] = {{0, 0}, {900, 100}, {800, 500}, {-100, 400}};
    for (int round = 0; round < kRounds; ++round) {
        const int x = round * 1000;
        if (round % 50 == 0)
            writer.layer(round / 50, "Layer " + std::to_string(round / 50));
        if (round % 70 == 0)
            writer.node(round / 70, round % 140 == 0 ? "" : "Part");
        if (round % 90 == 0)
            writer.raw(round % 180 == 0 ? "(URL (1 'http://a.example/' 'A'))" : "(URL)");
        writer.colourIndex(round % 5).lineWeight(round % 3 * 10).linePattern(round % 4);
        W2dFont font;
        font.height = round % 37 == 0 ? -500 : 200 + round % 3 * 100; // a height below 0 is refused
        font.rotation = static_cast<std::uint16_t>(round % 4 * 4096);
        font.underline = round % 6 == 0;
        font.oblique = static_cast<std::uint16_t>(round % 7 == 0 ? 1024 : 0);
        font.widthScale = static_cast<std::uint16_t>(round % 8 == 0 ? 800 : 1024);
        font.spacing = static_cast<std::uint16_t>(round % 9 == 0 ? 1200 : 1024);
        font.flags = (round % 10 == 0 ? kFontBoundsGiveGeometry : 0) | (round % 11 == 0 ? kFontOverlined : 0);
        font.name = round % 2 == 0 ? u"Arial" : u"Times New Roman";
        writer.font(font);
        writer.visible(round % 13 != 0);
        writer.polyline({{x, 0}, {x + 500, 700}, {x + 900, 100}});
        writer.polyline({{x, 50}});
        writer.text({x, 1000}, "Room " + std::to_string(round),
                    font.flags & kFontBoundsGiveGeometry ? fitted : nullptr);
        writer.polymarker({{x, 2000}, {x + 10, 2010}});
        writer.polytriangle({{x, 3000}, {x + 100, 3000}, {x, 3100}, {x + 100, 3100}});
        writer.circle({x, 4000}, 300 + round);
        writer.ellipse({.centre = {x, 5000}, .major = 400, .minor = 200, .start = 0, .end = 30000, .rotation = 1000});
        writer.gouraudPolyline({{x, 6000}, {x + 300, 6100}}, {0xFF0000FF, 0xFF00FF00});
        writer.gouraudTriangles({{x, 7000}, {x + 300, 7000}, {x, 7300}}, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
        writer.contours(
            {{{x, 8000}, {x + 400, 8000}, {x + 400, 8400}}, {{x + 100, 8100}, {x + 200, 8100}, {x + 200, 8200}}});
        writer.fill(true).polyline({{x, 9000}, {x + 400, 9000}, {x + 400, 9400}}).fill(false);
        writer.colourRgba(0xFF102030).polyline({{x, 10000}, {x + 1, 10001}});
    }
    return writer.bytes();
}

/// Grows the heap by `bytes` that it keeps free for what comes after, under a bound on the address space: a sheet
/// needs more memory than the bound leaves room for.
void keepHeapRoom(std::size_t bytes)
{
    constexpr std::size_t kBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, 2 * kBlock);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
    std::vector<void*> blocks(bytes / kBlock);
    for (void*& block : blocks)
        block = std::malloc(kBlock);
    for (void* block : blocks)
        std::free(block);
}

/// Whether the process can start a thread.
bool startsAThread()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

/// The first line in which two dumps differ, or nothing.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    for (std::string one, other; std::getline(left, one) || std::getline(right, other);) {
        if (!std::getline(right, other) && !one.empty())
            return "only on one road: " + one;
        if (one != other)
            return one + "\n against\n" + other;
    }
    return {};
}

class W2dBuildThreads : public W2dSheet
{
protected:
    /// What reading the sheet builds in a new drawing, then in a process that can start no more threads and so builds
    /// without the threads of the build pass. The drawings of a process come out alike where they are built alike,
    /// handles included. Without a sanitizer the process has no room for another thread; a sanitizer needs room beyond
    /// such a bound, and there the process is refused new threads alone.
    void expectTheSameDrawingWithAndWithoutThreads(const std::vector<std::uint8_t>& sheet, PvStringView layout)
    {
        if (!NoRoomForThreads::kPossible && !NoNewThreads::kPossible)
            GTEST_SKIP() << "no way here to keep a process from starting threads";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const FreeProcessors freeProcessors;
        const auto readBothWays = [&] {
            readSheet(sheet, layout);
            const std::string withThreads = drawingDump(*database, host);
            reader.reset();
            database = host.createDatabase(true, true);
            host.warnings.clear();
            if constexpr (NoRoomForThreads::kPossible) {
                constexpr std::size_t kSheetMemory = 256 << 20;
                keepHeapRoom(kSheetMemory);
                const NoRoomForThreads bound;
                readSheet(sheet, layout);
            } else {
                if (!NoNewThreads::forbid() || startsAThread()) {
                    std::cerr << "the process still starts threads\n";
                    std::exit(2);
                }
                readSheet(sheet, layout);
            }
            const std::string difference = firstDifference(withThreads, drawingDump(*database, host));
            std::cerr << difference << '\n';
            std::exit(difference.empty() && withThreads.size() > 1000 ? 0 : 1);
        };
        EXPECT_EXIT(readBothWays(), testing::ExitedWithCode(0), "");
    }
};

class W2dBuildThreadsByForm : public W2dBuildThreads, public testing::WithParamInterface<Form>
{};

INSTANTIATE_TEST_SUITE_P(Forms, W2dBuildThreadsByForm, testing::Values(Form::Binary, Form::Ascii),
                         [](const auto& info) { return info.param == Form::Binary ? "Binary" : "Ascii"; });

TEST_P(W2dBuildThreadsByForm, ASheetOfEveryKindOfObjectBuildsTheSameDrawingWithAndWithoutThreads)
{
    expectTheSameDrawingWithAndWithoutThreads(everyKindSheet(GetParam()), u"Layout1");
}

TEST_F(W2dBuildThreads, TheRealSheetBuildsTheSameDrawingWithAndWithoutThreads)
{
    REQUIRE_REAL_DRAWINGS();
    const std::vector<std::uint8_t> package = fileBytes((realDrawingsFolder() / "dwf/underlay.dwf").string());
    expectTheSameDrawingWithAndWithoutThreads(zipEntry(package, ".w2d"), u"Model");
}

} // namespace
