#include "kernel/db/io/dwg/containers/PvDwgSectionWriter.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"
#include "tests/support/RealDrawings.h"

#include <random>
#include <thread>

namespace {

using Sections = std::map<PvString, PvBinaryData>;

constexpr const char* kSmallR18 = "dwg/circle-AC1027.dwg";
constexpr const char* kSmallR21 = "dwg/point-AC1021.dwg";

Sections readAllSections(const PagedDrawing& drawing)
{
    const auto container = drawing.open();
    Sections sections;
    for (const PvString& name : container->sectionNames())
        if (const PvDwgSection* section = container->findSection(name))
            sections[name] = section->bytes();
    return sections;
}

bool startsWith(const PvBinaryData& bytes, const PvBinaryData& start)
{
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

} // namespace

TEST(PvDwgContainer, UnpacksEverySectionOfEveryRealDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData headerSentinel{0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9, 0x5F, 0x7C, 0x68, 0xB8};
    const PvBinaryData classesSentinel{0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5, 0xC0, 0xDC, 0xF4, 0x5F};
    const auto drawings = allPagedDrawings();
    ASSERT_GE(drawings.size(), 40u);
    for (const PagedDrawing& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        Sections sections;
        EXPECT_NO_THROW(sections = readAllSections(drawing));
        EXPECT_TRUE(startsWith(sections[PvDwgSectionName::kHeader], headerSentinel));
        EXPECT_TRUE(startsWith(sections[PvDwgSectionName::kClasses], classesSentinel));
        EXPECT_FALSE(sections[PvDwgSectionName::kObjects].empty());

        // The object map is a chain of blocks, each led by its size, that ends with an empty one.
        const PvBinaryData& map = sections[PvDwgSectionName::kHandles];
        std::size_t position = 0;
        for (std::size_t size = 0; size != 2 && position < map.size(); position += size + 2)
            size = map[position] << 8 | map[position + 1];
        EXPECT_EQ(position, map.size());
    }
}

TEST(PvDwgContainer, DamageEndsInAnErrorOrChangesNothing)
{
    REQUIRE_REAL_DRAWINGS();
    std::mt19937 random(1);
    for (const PagedDrawing& intact : allPagedDrawings()) {
        SCOPED_TRACE(intact.name);
        const Sections expected = readAllSections(intact);
        const int rounds = intact.name == kSmallR18 || intact.name == kSmallR21 ? 90 : 2;
        for (int round = 0; round < rounds; ++round) {
            PagedDrawing damaged = intact;
            const std::size_t position = random() % (round % 3 == 2 ? 0x800 : intact.bytes.size());
            if (round % 2 == 0)
                damaged.bytes.resize(position);
            else
                for (std::size_t i = position; i < std::min(position + round, intact.bytes.size()); ++i)
                    damaged.bytes[i] ^= random() % 255 + 1;
            failureOf([&] { EXPECT_TRUE(readAllSections(damaged) == expected) << position; });
        }
    }
}

TEST(PvDwgContainer, TellsWhatIsWrongWithAHeader)
{
    REQUIRE_REAL_DRAWINGS();
    const std::tuple<const char*, std::size_t, std::size_t, std::optional<PvResult>> cases[] = {
        {kSmallR18, 0x80, 1, PvResult::DwgFileNeedsRecovery},
        {kSmallR18, 0x80 + 0x68, 1, PvResult::CrcDoesNotMatch},
        {kSmallR21, 0x80, 3 * 8, std::nullopt},
        {kSmallR21, 0x80, 3 * 9, PvResult::CrcDoesNotMatch},
    };
    for (const auto& [name, start, count, failure] : cases) {
        PagedDrawing drawing(name);
        for (std::size_t i = start; i < start + count; ++i)
            drawing.bytes[i] ^= 0x5A;
        EXPECT_EQ(failureOf([&] { drawing.open(); }), failure) << name << " at " << start;
    }
}

TEST(PvDwgContainer, ParityRepairsScatteredDamageInEveryPageOfA2007File)
{
    REQUIRE_REAL_DRAWINGS();
    PagedDrawing drawing(kSmallR21);
    const Sections expected = readAllSections(drawing);
    // Each round touches every page, and its stride spreads the damage over the blocks of the interleaved ones.
    for (std::size_t start = 0x480; start < 0x480 + 251; start += 25) {
        PagedDrawing damaged = drawing;
        for (std::size_t i = start; i < damaged.bytes.size(); i += 251)
            damaged.bytes[i] ^= 0xFF;
        EXPECT_TRUE(readAllSections(damaged) == expected) << start;
    }
}

TEST(PvDwgContainer, StreamsCrossPagesAndStopAtTheEnd)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1018.dwg", "twins/example-AC1021.dwg"}) {
        const auto container = PagedDrawing(name).open();
        EXPECT_EQ(container->prefix().codePage, PvCodePageIndex::Ansi1252);
        EXPECT_EQ(failureOf([&] { container->section(u"AcDb:Nothing"); }), PvResult::DwgFileNeedsRecovery);

        const PvDwgSection& section = container->section(PvDwgSectionName::kObjects);
        ASSERT_GE(section.pages().size(), 3u);
        const PvBinaryData bytes = section.bytes();
        const auto stream = section.openStream();
        for (const std::size_t start : {section.pages()[1].start - 1, std::uint64_t{0}, section.length() - 1}) {
            stream->seek(start);
            PvBinaryData tooMany(bytes.size() - start + 1);
            EXPECT_EQ(failureOf([&] { stream->getBytes(tooMany); }), PvResult::UnexpectedEndOfFile);
            EXPECT_TRUE(std::ranges::equal(stream->readBytes(stream->remaining()), std::span(bytes).subspan(start)));
            EXPECT_EQ(stream->tell(), bytes.size());
        }
        EXPECT_EQ(failureOf([&] { stream->seek(1, PvSeekFrom::End); }), PvResult::UnexpectedEndOfFile);
    }
}

TEST(PvDwgSection, ReadsZerosWhereThereIsNoPageAndRefusesImpossibleMaps)
{
    REQUIRE_REAL_DRAWINGS();
    const auto container = PagedDrawing(kSmallR18).open();
    const PvDwgSection& header = container->section(PvDwgSectionName::kHeader);
    PvDwgPage page = header.pages()[0];
    page.start = 2 * page.size;

    const PvDwgSection moved(*container, header.format(), 4 * page.size, {page});
    PvBinaryData expected(page.start);
    expected.append(header.bytes());
    expected.resize(moved.length());
    EXPECT_TRUE(moved.bytes() == expected);
    EXPECT_TRUE(moved.openStream()->readBytes(moved.length()) == expected);

    const std::pair<std::uint64_t, PvArray<PvDwgPage>> impossible[] = {
        {std::uint64_t{1} << 32, {}},
        {100, {{.size = 0}}},
        {100, {{.size = UINT64_MAX}}},
        {100, {{.start = 0, .size = 50}, {.start = 49, .size = 50}}},
    };
    for (const auto& map : impossible)
        EXPECT_EQ(failureOf([&] { PvDwgSection(*container, {}, map.first, map.second); }),
                  PvResult::DwgFileNeedsRecovery);
}

TEST(PvDwgSectionWriter, WritesPagesThatTheReaderAccepts)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {kSmallR18, kSmallR21}) {
        const auto container = PagedDrawing(name).open();
        PvBinaryData bytes = container->section(PvDwgSectionName::kClasses).bytes();
        bytes.resize(bytes.size() + 1000);
        for (const bool isCompressed : {false, true}) {
            PvDwgSectionWriter writer(
                *container,
                {.name = u"Copy", .pageSize = 500, .isCompressed = isCompressed, .isInterleaved = isCompressed});
            writer.putBytes(bytes);
            writer.finish();
            EXPECT_TRUE(container->section(u"Copy").bytes() == bytes) << name;
        }
    }
}

/// A page is unpacked when its first byte is wanted: a cursor that reads the last byte of a page moves on to the next,
/// which stays packed until a byte of it is read.
TEST(PvDwgSection, UnpacksAPageWhenItsFirstByteIsRead)
{
    REQUIRE_REAL_DRAWINGS();
    const auto container = PagedDrawing("twins/example-AC1018.dwg").open();
    const PvDwgSection& section = container->section(PvDwgSectionName::kObjects);
    ASSERT_GE(section.pages().size(), 3u);
    const auto stream = section.openStream();
    stream->seek(section.pages()[1].start - 1);
    stream->getByte();
    EXPECT_TRUE(section.isPageKept(0));
    EXPECT_FALSE(section.isPageKept(1));
    EXPECT_EQ(stream->tell(), section.pages()[1].start);
    stream->getByte();
    EXPECT_TRUE(section.isPageKept(1));
    EXPECT_FALSE(section.isPageKept(2));
    // A cursor reads; the section is written through its writer.
    EXPECT_EQ(failureOf([&] { stream->putBytes(std::array<std::uint8_t, 1>{}); }), PvResult::UnsupportedMethod);
}

/// Threads that read one section, each through a cursor of its own and from its own end, get the same bytes.
TEST(PvDwgSection, GivesEachThreadsCursorTheSameBytes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1018.dwg", "twins/example-AC1021.dwg"}) {
        SCOPED_TRACE(name);
        const PagedDrawing drawing(name);
        const PvBinaryData expected = drawing.open()->section(PvDwgSectionName::kObjects).bytes();
        const auto container = drawing.open();
        const PvDwgSection& section = container->section(PvDwgSectionName::kObjects);
        constexpr int kThreads = 6;
        std::vector<PvBinaryData> read(kThreads, PvBinaryData(section.length()));
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&section, &bytes = read[t], backwards = t % 2 == 1] {
                    const auto stream = section.openStream();
                    constexpr std::uint64_t kStep = 4096;
                    for (std::uint64_t i = 0; i < bytes.size(); i += kStep) {
                        const std::uint64_t start = backwards ? (bytes.size() - 1) / kStep * kStep - i : i;
                        const std::uint64_t count = std::min(kStep, bytes.size() - start);
                        stream->seek(start);
                        stream->getBytes(std::span(bytes).subspan(start, count));
                    }
                });
            }
        }
        for (const PvBinaryData& bytes : read)
            EXPECT_TRUE(bytes == expected);
        for (std::size_t page = 0; page < section.pages().size(); ++page)
            EXPECT_TRUE(section.isPageKept(page)) << page;
    }
}
