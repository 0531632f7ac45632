#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using Kind = RecordedPrimitive::Kind;

/// Writes the records of a metafile as an application would.
class Metafile
{
public:
    /// `padding` bytes follow the payload within the record, which its player does not expect.
    Metafile& record(std::int32_t opcode, const std::vector<std::uint8_t>& payload, std::size_t padding = 0)
    {
        put(static_cast<std::int32_t>(8 + payload.size() + padding));
        put(opcode);
        m_records.insert(m_records.end(), payload.begin(), payload.end());
        m_records.insert(m_records.end(), padding, 0xEE);
        ++m_count;
        return *this;
    }

    PvBinaryData bytes() const
    {
        PvBinaryData all;
        const auto header = [&all](std::int32_t value) {
            const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
            all.insert(all.end(), raw, raw + 4);
        };
        header(static_cast<std::int32_t>(8 + m_records.size()));
        header(m_count);
        all.insert(all.end(), m_records.begin(), m_records.end());
        return all;
    }

    template <class Value>
    void put(Value value)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        m_records.insert(m_records.end(), raw, raw + sizeof(Value));
    }

private:
    std::vector<std::uint8_t> m_records;
    std::int32_t m_count = 0;
};

/// The values of a payload, little-endian as the machine is.
struct Payload {
    std::vector<std::uint8_t> bytes;

    template <class Value>
    Payload& operator<<(Value value)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(Value));
        return *this;
    }
    Payload& operator<<(const PvGePoint3d& point) { return *this << point.x << point.y << point.z; }
};

std::vector<std::uint8_t> polylineOf(std::initializer_list<PvGePoint3d> points)
{
    Payload payload;
    payload << static_cast<std::int32_t>(points.size());
    for (const PvGePoint3d& point : points)
        payload << point;
    return payload.bytes;
}

constexpr std::int32_t kPolyline = 6;
constexpr std::int32_t kShell = 9;
constexpr std::int32_t kText = 10;
constexpr std::int32_t kTrueColor = 22;
constexpr std::int32_t kPushTransform = 29;
constexpr std::int32_t kPopTransform = 31;

class PvDbProxyGraphicsTest : public testing::Test, public TestDrawing
{
protected:
    std::vector<RecordedPrimitive> drawn(const Metafile& metafile)
    {
        const auto proxy = pvCreate<PvDbProxyEntity>();
        modelSpace()->appendEntity(proxy);
        proxy->setGraphicsBuffer(metafile.bytes());
        return recordDrawing(database.get(), *proxy);
    }
};

TEST_F(PvDbProxyGraphicsTest, PlaysTheRecordedCalls)
{
    Payload moved;
    const PvGeMatrix3d shift = PvGeMatrix3d::translation({10, 0, 0});
    for (const auto& row : shift.entry)
        for (const double value : row)
            moved << value;
    Metafile metafile;
    metafile.record(kPushTransform, moved.bytes)
        .record(kPolyline, polylineOf({{0, 0, 0}, {1, 2, 3}}))
        .record(kPopTransform, {})
        .record(kPolyline, polylineOf({{5, 5, 0}, {6, 6, 0}}));
    const auto primitives = drawn(metafile);
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].points, (std::vector<PvGePoint3d>{{10, 0, 0}, {11, 2, 3}}));
    EXPECT_EQ(primitives[1].points, (std::vector<PvGePoint3d>{{5, 5, 0}, {6, 6, 0}}));
}

TEST_F(PvDbProxyGraphicsTest, DamagedRecordsArePassedOverAndTheStackStaysBalanced)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Payload garbageShell;
    garbageShell << std::int32_t{3} << PvGePoint3d() << PvGePoint3d(1, 0, 0) << PvGePoint3d(0, 1, 0) << std::int32_t{4}
                 << std::int32_t{3} << std::int32_t{0} << std::int32_t{1} << std::int32_t{7};
    // The position, normal, direction, height, width factor and obliquing of a text: 12 doubles.
    constexpr std::size_t kTextValuesSize = 12 * 8;
    std::vector<std::uint8_t> countWithOnePoint = polylineOf({{0, 0, 0}, {1, 0, 0}});
    countWithOnePoint.resize(4 + 24);
    Payload bigShift;
    for (int i = 0; i < 16; ++i)
        bigShift << (i % 5 == 0 ? 1.0 : 0.0);
    const struct {
        const char* name;
        Metafile metafile;
        std::vector<PvGePoint3d> lastPoints;
    } cases[] = {
        {"an index beyond the vertices",
         Metafile().record(kShell, garbageShell.bytes).record(kPolyline, polylineOf({{1, 1, 1}, {2, 2, 2}})),
         {{1, 1, 1}, {2, 2, 2}}},
        {"a record larger than its values",
         Metafile()
             .record(kPolyline, polylineOf({{0, 0, 0}, {1, 0, 0}}), 12)
             .record(kPolyline, polylineOf({{3, 3, 3}})),
         {{3, 3, 3}}},
        {"a record that reads beyond its end",
         Metafile().record(kPolyline, polylineOf({{0, 0, 0}, {1, 0, 0}})).record(kPolyline, {2, 0, 0, 0}),
         {{0, 0, 0}, {1, 0, 0}}},
        // The next record's bytes are not taken for the rest of its text: playing stops before it is drawn.
        {"a text that runs into the next record",
         Metafile()
             .record(kPolyline, polylineOf({{0, 0, 0}}))
             .record(kText, std::vector<std::uint8_t>(kTextValuesSize + 7, 'A'))
             .record(kPolyline, polylineOf({{5, 5, 5}})),
         {{0, 0, 0}}},
        // A count is checked against its own record, which is passed over by its size.
        {"a count beyond its record",
         Metafile().record(kPolyline, countWithOnePoint).record(kPolyline, polylineOf({{3, 3, 3}})),
         {{3, 3, 3}}},
        {"a double that is no number", Metafile().record(kPolyline, polylineOf({{nan, 1, 2}})), {{0, 1, 2}}},
        {"transforms pushed and left",
         Metafile()
             .record(kPushTransform, bigShift.bytes)
             .record(kPushTransform, bigShift.bytes)
             .record(kPolyline, polylineOf({{4, 4, 4}}))
             .record(77, {1, 2, 3}),
         {{4, 4, 4}}},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const auto primitives = drawn(damaged.metafile);
        ASSERT_FALSE(primitives.empty());
        EXPECT_EQ(primitives.back().points, damaged.lastPoints);
    }

    // A stream cut inside a record ends the playing, and what came before stays drawn.
    PvBinaryData cut =
        Metafile().record(kPolyline, polylineOf({{1, 2, 3}})).record(kPolyline, polylineOf({{4, 5, 6}})).bytes();
    cut.resize(cut.size() - 10);
    const auto proxy = pvCreate<PvDbProxyEntity>();
    modelSpace()->appendEntity(proxy);
    proxy->setGraphicsBuffer(cut);
    EXPECT_EQ(recordDrawing(database.get(), *proxy).size(), 1u);
}

// A shell whose record ends before the flag words of its attribute blocks has none of them, as at the end of the
// stream: the next record's size is not taken for its flags.
TEST_F(PvDbProxyGraphicsTest, AShellWhoseRecordEndsBeforeItsFlagsHasNoAttributes)
{
    Payload shell;
    shell << std::int32_t{3} << PvGePoint3d() << PvGePoint3d(1, 0, 0) << PvGePoint3d(0, 1, 0) << std::int32_t{4}
          << std::int32_t{3} << std::int32_t{0} << std::int32_t{1} << std::int32_t{2};
    const auto primitives =
        drawn(Metafile().record(kShell, shell.bytes).record(kPolyline, polylineOf({{0, 0, 0}, {1, 1, 0}})));
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].kind, Kind::Shell);
    EXPECT_EQ(primitives[0].faceList, (std::vector<std::int32_t>{3, 0, 1, 2}));
    EXPECT_EQ(primitives[1].kind, Kind::Polyline);
}

// A shell's edges keep visibility 0 and 2 of the low bytes of their words; any other byte is a visible edge, as 1.
TEST_F(PvDbProxyGraphicsTest, AShellsEdgesAreHiddenVisibleOrOfVisibility2)
{
    constexpr std::int32_t kVisibilities = 0x40;
    Payload shell;
    shell << std::int32_t{3} << PvGePoint3d() << PvGePoint3d(1, 0, 0) << PvGePoint3d(0, 1, 0) << std::int32_t{4}
          << std::int32_t{3} << std::int32_t{0} << std::int32_t{1} << std::int32_t{2};
    shell << kVisibilities << std::int32_t{0x102} << std::int32_t{0} << std::int32_t{3};
    shell << std::int32_t{0} << std::int32_t{0};
    const auto primitives = drawn(Metafile().record(kShell, shell.bytes));
    ASSERT_EQ(primitives.size(), 1u);
    using enum PvGiVisibility;
    EXPECT_EQ(primitives[0].edgeVisibility, (std::vector<PvGiVisibility>{Silhouette, Invisible, Visible}));
}

TEST_F(PvDbProxyGraphicsTest, TrueColoursSetWhatTheirMethodSays)
{
    const struct {
        std::uint32_t word;
        PvCmEntityColor color;
    } cases[] = {
        {0xC3000005, PvCmEntityColor::fromIndex(5)},
        {0xC2102030, PvCmEntityColor::fromRgb(0x102030)},
        // An unknown method changes nothing: the colour of layer 0 stays.
        {0xC4000005, PvCmEntityColor::fromIndex(7)},
    };
    for (const auto& filed : cases) {
        SCOPED_TRACE(filed.word);
        Payload color;
        color << filed.word;
        const auto primitives =
            drawn(Metafile().record(kTrueColor, color.bytes).record(kPolyline, polylineOf({{0, 0, 0}})));
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0].traits.color, filed.color);
    }
}

TEST_F(PvDbProxyGraphicsTest, AnEmptyStreamDrawsNothing)
{
    EXPECT_TRUE(drawn(Metafile()).empty());
    const auto proxy = pvCreate<PvDbProxyEntity>();
    modelSpace()->appendEntity(proxy);
    EXPECT_TRUE(recordDrawing(database.get(), *proxy).empty());
}

// A proxy whose class allows nothing, not shown on the screen, still explodes into what its graphics draw; a file
// before R13 gets those pieces in its place, a later one the proxy.
TEST_F(PvDbProxyGraphicsTest, ExplodesIntoWhatItsGraphicsDrawAndIsSavedSoForFilesBeforeR13)
{
    host.setPROXYSHOW(0);
    const auto addProxy = [&] {
        const auto proxy = pvCreate<PvDbProxyEntity>();
        modelSpace()->appendEntity(proxy);
        proxy->setGraphicsBuffer(Metafile().record(kPolyline, polylineOf({{0, 0, 0}, {4, 3, 0}})).bytes());
        return proxy->objectId();
    };
    const PvDbObjectId id = addProxy();
    EXPECT_TRUE(recordDrawing(database.get(), *id.safeOpenObject<PvDbEntity>()).empty());

    PvDbEntityPtrArray pieces;
    ASSERT_EQ(id.safeOpenObject<PvDbEntity>()->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    const auto* line = pvCast<PvDbLine>(pieces[0].get());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startPoint().isEqualTo({0, 0, 0}));
    EXPECT_TRUE(line->endPoint().isEqualTo({4, 3, 0}));

    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R12});
    const auto saved = id.openObject<PvDbLine>();
    ASSERT_TRUE(saved) << "the one piece takes the proxy's place";
    EXPECT_TRUE(saved->endPoint().isEqualTo({4, 3, 0}));

    const PvDbObjectId later = addProxy();
    later.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R13});
    EXPECT_TRUE(later.openObject<PvDbProxyEntity>());
}

// A styled text's stored length counts characters: in a double-byte code page twice as many bytes are taken where
// the text has them, unless a paragraph break at that length shows that it counts bytes.
TEST_F(PvDbProxyGraphicsTest, AStyledTextTakesAsMuchOfItsBytesAsItsLengthAndCodePageSay)
{
    constexpr std::int32_t kStyledText = 11;
    const auto styledText = [](const std::string& bytes, std::int32_t length) {
        Payload payload;
        payload << PvGePoint3d() << PvGePoint3d(0, 0, 1) << PvGePoint3d(1, 0, 0);
        const auto narrow = [&payload](const std::string& text) {
            for (const char byte : text)
                payload << byte;
            for (std::size_t zero = text.size(); zero < (text.size() & ~std::size_t{3}) + 4; ++zero)
                payload << '\0';
        };
        narrow(bytes);
        payload << length << std::int32_t{0};
        payload << 2.5 << 1.0 << 0.0 << 0.0;
        for (int flag = 0; flag < 5; ++flag)
            payload << std::int32_t{0};
        narrow("");
        narrow("");
        return Metafile().record(kStyledText, payload.bytes);
    };
    const struct {
        PvCodePageIndex codePage;
        const char* bytes;
        std::int32_t length;
        const char16_t* shown;
    } cases[] = {
        {PvCodePageIndex::Ansi1252, "ABCDEF", 3, u"ABC"},  {PvCodePageIndex::Ansi1252, "ABCDEF", -1, u"ABCDEF"},
        {PvCodePageIndex::Ansi1252, "AB", 5, u"AB"},       {PvCodePageIndex::Ansi932, "ABCDEF", 3, u"ABCDEF"},
        {PvCodePageIndex::Ansi932, "ABC\\PD", 3, u"ABC"},  {PvCodePageIndex::Ansi932, "ABCDE", 3, u"ABC"},
        {PvCodePageIndex::Dos932, "ABCDEF", 3, u"ABCDEF"},
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.bytes);
        database->header().stored().DWGCODEPAGE = text.codePage;
        const auto primitives = drawn(styledText(text.bytes, text.length));
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0].kind, Kind::Text);
        EXPECT_EQ(primitives[0].text, text.shown);
    }
}

// What the graphics of an entity read from a file show depends on the graphics and on the drawing's PROXYGRAPHICS;
// an entity that was not read from a file, a copy among them, has no kind of graphics.
TEST_F(PvDbProxyGraphicsTest, AnEntityReadFromAFileKnowsWhetherItsGraphicsShow)
{
    constexpr PvRxClass kOther({.name = u"OtherAppThing"}, PvDbEntity::classDescriptor());
    const PvBinaryData twelveBytes = Metafile().record(kPopTransform, {}, 4).bytes();
    ASSERT_EQ(twelveBytes.size(), 20u);
    const struct {
        PvBinaryData graphics;
        std::int16_t proxyGraphics;
        std::int32_t kind;
    } cases[] = {
        {twelveBytes, 0, 1},
        {twelveBytes, 1, 2},
        {Metafile().bytes(), 1, 0},
    };
    for (const auto& read : cases) {
        SCOPED_TRACE(read.kind);
        database->header().setPROXYGRAPHICS(read.proxyGraphics);
        const auto written = pvCreate<PvDbProxyEntity>();
        written->setOriginalClass(&kOther);
        modelSpace()->appendEntity(written);
        written->setGraphicsBuffer(read.graphics);
        EXPECT_EQ(written->grDataKind(), 0);

        const auto proxy = pvCreate<PvDbProxyEntity>();
        proxy->setOriginalClass(&kOther);
        modelSpace()->appendEntity(proxy);
        copyThroughDwg(*written, *proxy, DwgVersion::R2000);
        // As the reader of a file's record does.
        proxy->setGraphicsBuffer(read.graphics);
        EXPECT_EQ(proxy->grDataKind(), read.kind);

        PvDbDwgCopyFiler copying(database.get());
        proxy->dwgOut(copying);
        copying.seek(0);
        const auto copy = pvCreate<PvDbProxyEntity>();
        copy->dwgIn(copying);
        EXPECT_EQ(copy->grDataKind(), 0) << "a copy is not read from a file";
    }
}

} // namespace

namespace {

constexpr PvRxClass kMovable({.name = u"OtherAppThing", .proxyFlags = PvProxyFlag::kTransform},
                             PvDbEntity::classDescriptor());
constexpr PvRxClass kFixed({.name = u"OtherAppThing"}, PvDbEntity::classDescriptor());

TEST_F(PvDbProxyGraphicsTest, ATransformMovesTheGraphicsAndWaitsForTheRealClass)
{
    Metafile metafile;
    metafile.record(kPolyline, polylineOf({{0, 0, 0}, {1, 0, 0}}));
    const auto proxy = pvCreate<PvDbProxyEntity>();
    proxy->setOriginalClass(&kMovable);
    modelSpace()->appendEntity(proxy);
    proxy->setGraphicsBuffer(metafile.bytes());

    const PvGeMatrix3d shift = PvGeMatrix3d::translation({10, 0, 0});
    const PvGeMatrix3d turn = PvGeMatrix3d::rotation(M_PI / 2, PvGeVector3d::kZAxis);
    ASSERT_EQ(proxy->transformBy(shift), PvResult::Ok);
    ASSERT_EQ(proxy->transformBy(turn), PvResult::Ok);
    EXPECT_EQ(proxy->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(1, 2, 1))),
              PvResult::CannotTransformByNonUniformScalingMatrix);

    const auto primitives = recordDrawing(database.get(), *proxy);
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_TRUE(primitives[0].points[0].isEqualTo({0, 10, 0}));
    EXPECT_TRUE(primitives[0].points[1].isEqualTo({0, 11, 0})) << "moved, then turned";

    const auto dictionary = proxy->extensionDictionary().safeOpenObject<PvDbDictionary>();
    const auto kept = dictionary->getAt<PvDbProxyEntityData>(PvDbProxyEntityData::kEntryName, PvDbOpenMode::Read);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->transform().isEqualTo(turn * shift));

    PvDbDwgCopyFiler filer(database.get());
    proxy->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbProxyEntity>();
    copy->dwgIn(filer);
    EXPECT_EQ(recordDrawing(database.get(), *copy)[0].points, primitives[0].points);

    const auto fixed = pvCreate<PvDbProxyEntity>();
    fixed->setOriginalClass(&kFixed);
    modelSpace()->appendEntity(fixed);
    EXPECT_EQ(fixed->transformBy(shift), PvResult::NotAllowedForThisProxy);
    EXPECT_FALSE(fixed->extensionDictionary());
}

} // namespace
