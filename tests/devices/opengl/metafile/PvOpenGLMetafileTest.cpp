#include "devices/opengl/PvGsOpenGLGeometry.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "devices/opengl/PvOpenGLTexels.h"
#include "devices/opengl/metafile/PvOpenGLMetafileReader.h"
#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "platform/PvOffscreenGLContext.h"
#include "tests/support/ExpectError.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>

namespace {

using Record = PvOpenGLRecord;

/// The bytes of a payload after each code, as this writer writes them.
std::size_t payloadOf(Record code, const std::uint8_t* payload)
{
    switch (code) {
    case Record::EnableCapability:
    case Record::DisableCapability:
    case Record::DisableArray:
    case Record::TextFaces:
    case Record::MaskFaces: return 1;
    case Record::LinePattern:
    case Record::FillPattern: return 2;
    case Record::LineStyle: return payload[0] == 1 ? 1 : 3;
    case Record::Material: return payload[0] == 0 ? 1 : 5;
    case Record::Color: return 4;
    case Record::EnableArray: return 5;
    case Record::DrawArrays:
    case Record::DrawElements: return 9;
    case Record::Point: return 12;
    case Record::Segment: return 24;
    case Record::FarPolyline: {
        std::uint32_t count = 0;
        std::memcpy(&count, payload, sizeof count);
        return sizeof count + count * 3 * sizeof(double);
    }
    case Record::Raster: return sizeof(PvOpenGLRasterHeader) + 5;
    case Record::EndRaster:
    case Record::EndOfPolylines:
    case Record::DrawWaitingLines: return 0;
    case Record::Lineweight: return payload[0] == 0 ? 3 : 9;
    }
    ADD_FAILURE() << "unknown record " << static_cast<int>(code);
    return 0;
}

struct Decoded {
    Record code;
    std::vector<std::uint8_t> payload;

    template <class Value>
    Value at(std::size_t offset) const
    {
        Value value;
        std::memcpy(&value, payload.data() + offset, sizeof value);
        return value;
    }
};

std::vector<Decoded> decode(const PvOpenGLFlatMetafileContainer& container)
{
    std::vector<Decoded> records;
    const std::span<const std::uint8_t> bytes = container.bytes();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto code = static_cast<Record>(bytes[i++]);
        const std::size_t length = payloadOf(code, bytes.data() + i);
        records.push_back({code, {bytes.begin() + i, bytes.begin() + i + length}});
        i += length;
    }
    return records;
}

std::vector<Record> codesOf(const std::vector<Decoded>& records)
{
    std::vector<Record> codes;
    for (const Decoded& record : records)
        codes.push_back(record.code);
    return codes;
}

/// The codes of the records of those kinds, in their order.
std::vector<Record> codesAmong(const std::vector<Decoded>& records, std::initializer_list<Record> kinds)
{
    std::vector<Record> codes;
    for (const Decoded& record : records) {
        if (std::ranges::find(kinds, record.code) != kinds.end())
            codes.push_back(record.code);
    }
    return codes;
}

std::vector<PvGePoint3d> pointsAlong(std::size_t count)
{
    std::vector<PvGePoint3d> points;
    for (std::size_t i = 0; i < count; ++i)
        points.emplace_back(static_cast<double>(i), static_cast<double>(i % 2), 0.0);
    return points;
}

class MetafileWriterTest : public testing::Test
{
protected:
    MetafileWriterTest() { writer.beginMetafile(stream); }

    std::vector<Decoded> finish()
    {
        writer.endMetafile();
        return decode(stream);
    }

    /// Records into `mesh` a mesh of rows by columns vertices a unit apart, drawn with the fill type and, where one is
    /// given, the render mode, cut to the guard.
    void recordGrid(PvOpenGLStreamList& mesh, std::int32_t rows, std::int32_t columns, PvGiFillType fill,
                    std::optional<PvGiRenderMode> mode = std::nullopt,
                    const std::optional<PvViewGuard>& guard = std::nullopt)
    {
        writer.beginMetafile(mesh);
        PvGiBaseVectorizer context;
        context.setFillType(fill);
        PvGsOpenGLGeometry geometry(writer);
        geometry.setDrawContext(&context);
        geometry.setGuard(guard);
        if (mode)
            geometry.setSimplifierRenderMode(*mode);
        std::vector<PvGePoint3d> grid;
        for (std::int32_t row = 0; row < rows; ++row)
            for (std::int32_t column = 0; column < columns; ++column)
                grid.emplace_back(column, row, 0.0);
        geometry.meshProc({.rows = rows, .columns = columns, .vertices = grid});
        writer.endMetafile();
    }

    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
};

TEST_F(MetafileWriterTest, AColourThatNothingWasDrawnInIsOverwritten)
{
    writer.setColor(0xFF0000FF);
    writer.setColor(0xFF00FF00);
    writer.addPoint({1, 2, 3});
    const std::vector<Decoded> records = finish();
    ASSERT_EQ(codesOf(records), (std::vector{Record::Color, Record::Point}));
    EXPECT_EQ(records[0].at<std::uint32_t>(0), 0xFF00FF00U);
    EXPECT_EQ(records[1].at<float>(8), 3.0F);
}

/// The geometry sends its pen once while the writer holds it: a pen that changes, or a stream begun anew, is sent
/// again, so that every stream and every change of pen records what its lines and faces are drawn in.
TEST_F(MetafileWriterTest, TheGeometrySendsItsPenAgainWhereTheWriterNoLongerHoldsIt)
{
    PvGsOpenGLGeometry geometry(writer);
    const std::array line{PvGePoint3d(0, 0, 0), PvGePoint3d(5, 1, 0)};
    const auto draw = [&](std::uint32_t rgba, std::uint8_t pattern) {
        geometry.setPen({.rgba = rgba, .linePattern = pattern});
        geometry.polylineProc(line);
        geometry.polylineProc(line);
    };
    draw(0xFF0000FF, 0);
    draw(0xFF0000FF, 0);
    draw(0xFF00FF00, 0);
    draw(0xFF00FF00, 3);
    const std::vector<Decoded> first = finish();
    EXPECT_EQ(std::ranges::count(codesOf(first), Record::Color), 2);
    EXPECT_EQ(std::ranges::count(codesOf(first), Record::LinePattern), 2) << "on, and off at the end";

    PvOpenGLStreamList next;
    writer.beginMetafile(next);
    draw(0xFF00FF00, 3);
    writer.endMetafile();
    const std::vector<Record> codes = codesOf(decode(next));
    EXPECT_EQ(std::ranges::count(codes, Record::Color), 1);
    EXPECT_EQ(std::ranges::count(codes, Record::LinePattern), 2);
}

/// Each setter that changes what the writer holds changes its state's version, and one that sets it again does not.
TEST_F(MetafileWriterTest, TheVersionOfTheStateChangesWithWhatTheSettersChange)
{
    const std::function<void()> setters[] = {
        [&] { writer.setColor(0x800000FF); }, [&] { writer.setLineweightPixels(3); },
        [&] { writer.setLinePattern(2); },    [&] { writer.setFillPattern(4); },
        [&] { writer.setTransparency(90); },  [&] { writer.setHighlight(true); },
        [&] { writer.setLineStyle({0, 1}); }, [&] { writer.setMaterial(&stream); },
        [&] { writer.setTextFaces(true); },   [&] { writer.setMaskFaces(true); },
        [&] { writer.setFaceCulling(true); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        const std::uint64_t before = writer.stateVersion();
        setters[i]();
        const std::uint64_t changed = writer.stateVersion();
        EXPECT_NE(changed, before) << "setter " << i;
        setters[i]();
        EXPECT_EQ(writer.stateVersion(), changed) << "setter " << i << " again";
    }
    const std::uint64_t before = writer.stateVersion();
    finish();
    EXPECT_NE(writer.stateVersion(), before) << "at the end of the stream";
}

TEST_F(MetafileWriterTest, ATranslucentColourSwitchesBlendingOnAndTheEndOffAgain)
{
    writer.setColor(0x800000FF);
    writer.addPoint({0, 0, 0});
    EXPECT_EQ(codesOf(finish()),
              (std::vector{Record::EnableCapability, Record::Color, Record::Point, Record::DisableCapability}));
}

TEST_F(MetafileWriterTest, LongPolylinesAreStripsAndShortOnesJoinARunOfSegments)
{
    writer.setColor(0xFFFFFFFF);
    writer.addPolyline(pointsAlong(13));
    writer.addPolyline(pointsAlong(12));
    const std::vector<Decoded> records = finish();
    ASSERT_EQ(codesOf(records),
              (std::vector{Record::Color, Record::EnableArray, Record::DrawArrays, Record::DisableArray,
                           Record::EnableArray, Record::DrawArrays, Record::DisableArray}));
    EXPECT_EQ(records[2].payload[0], GL_LINE_STRIP);
    EXPECT_EQ(records[2].at<std::uint32_t>(5), 13U);
    EXPECT_EQ(records[5].payload[0], GL_LINES);
    EXPECT_EQ(records[5].at<std::uint32_t>(5), 22U);
    // Both draw from the stream's one array of vertices, the segments after the strip's 13.
    EXPECT_EQ(records[4].at<std::uint32_t>(1), records[1].at<std::uint32_t>(1));
    EXPECT_EQ(records[5].at<std::uint32_t>(1), 13U);
    EXPECT_EQ(stream.arrays()[records[4].at<std::uint32_t>(1)].size(), (13 + 22) * 3 * sizeof(float));
}

/// Where a drawable ends, the end of its polylines follows the lines drawn before it, once; without lines since the
/// stream began or the last end, nothing marks it.
TEST_F(MetafileWriterTest, TheEndOfADrawablesPolylinesFollowsItsLinesOnce)
{
    writer.endPolylines();
    writer.addPolyline(pointsAlong(2));
    writer.addPolyline(pointsAlong(3));
    writer.endPolylines();
    writer.endPolylines();
    writer.addPoint({5, 5, 5});
    writer.endPolylines();
    EXPECT_EQ(codesOf(finish()), (std::vector{Record::EnableArray, Record::DrawArrays, Record::DisableArray,
                                              Record::EndOfPolylines, Record::Point}));
}

/// A polyline that stays at one point, of two points or of the many of a curve shrunk to one, lights that point:
/// segments of no length would light none.
TEST_F(MetafileWriterTest, ALoneSegmentAndAPolylineAtOnePointAreRecordsOfTheirOwn)
{
    writer.addPolyline(pointsAlong(2));
    writer.setColor(0xFF000000);
    const std::array same{PvGePoint3d(1, 1, 1), PvGePoint3d(1, 1, 1)};
    writer.addPolyline(same);
    writer.setColor(0xFF00FF00);
    const std::array shrunk{PvGePoint3d(2, 2, 2), PvGePoint3d(2, 2, 2), PvGePoint3d(2, 2, 2), PvGePoint3d(2, 2, 2)};
    writer.addPolyline(shrunk);
    EXPECT_EQ(codesOf(finish()),
              (std::vector{Record::Segment, Record::Color, Record::Point, Record::Color, Record::Point}));
}

TEST_F(MetafileWriterTest, AChangedLineweightEndsTheRunAndTheEndReturnsToOnePixel)
{
    writer.setLineweightPixels(3);
    writer.setLineweightPixels(5);
    writer.addPolyline(pointsAlong(3));
    const std::vector<Decoded> records = finish();
    ASSERT_EQ(codesOf(records), (std::vector{Record::Lineweight, Record::EnableArray, Record::DrawArrays,
                                             Record::DisableArray, Record::Lineweight}));
    EXPECT_EQ(records[0].at<std::int16_t>(1), 5);
    EXPECT_EQ(records[4].at<std::int16_t>(1), 0);
}

TEST_F(MetafileWriterTest, AStreamOfStateAloneEndsEmpty)
{
    writer.setColor(0xFF0000FF);
    writer.setLineweightPixels(4);
    EXPECT_FALSE(writer.endMetafile());
    EXPECT_EQ(stream.size(), 0U);
}

/// A square of four vertices, from (8, 8) to (24, 24), as two triangles by index.
constexpr std::array kSquare{PvGePoint3d(8, 8, 0), PvGePoint3d(24, 8, 0), PvGePoint3d(24, 24, 0),
                             PvGePoint3d(8, 24, 0)};
constexpr std::array<std::uint32_t, 3> kLowerRight{0, 1, 2};
constexpr std::array<std::uint32_t, 3> kUpperLeft{0, 2, 3};

/// A shell's vertices are written once, whatever ends a draw of its triangles: here a colour. A triangle with an index
/// beyond them is left out.
TEST_F(MetafileWriterTest, AShellsTrianglesAreIndicesIntoVerticesWrittenOnce)
{
    ASSERT_TRUE(writer.beginShell({.points = kSquare}));
    writer.setColor(0xFF0000FF);
    writer.addShellTriangle(kLowerRight);
    writer.addShellTriangle({0, 3, 4});
    writer.setColor(0xFF00FF00);
    writer.addShellTriangle(kUpperLeft);
    writer.endShell();
    const std::vector<Decoded> records = finish();
    const std::vector drawing{Record::EnableArray, Record::DrawElements, Record::DisableArray};
    std::vector expected{Record::Color};
    expected.insert(expected.end(), drawing.begin(), drawing.end());
    expected.push_back(Record::Color);
    expected.insert(expected.end(), drawing.begin(), drawing.end());
    ASSERT_EQ(codesOf(records), expected);
    EXPECT_EQ(records[1].at<std::uint32_t>(1), records[5].at<std::uint32_t>(1)) << "one array of vertices";
    EXPECT_EQ(stream.arrays()[records[1].at<std::uint32_t>(1)].size(), 4 * 3 * sizeof(float));
    EXPECT_EQ(records[2].payload[0], GL_TRIANGLES);
    EXPECT_EQ(records[2].at<std::uint32_t>(1), 3U);
    EXPECT_EQ(stream.arrays()[records[2].at<std::uint32_t>(5)].size(), 3 * sizeof(std::uint32_t));
}

/// The glyphs of a text in one opaque colour, shells and lone triangles, wait to be drawn together: one draw of their
/// shells' vertices written once, each shell's triangles by index among them, one of the lone ones, and one of the
/// points of all but the last, whose own follow its line; each glyph's line is a record. A glyph of a translucent
/// colour, or faces that are not a text's, draws as it ends.
TEST_F(MetafileWriterTest, TheGlyphsOfATextWaitToBeDrawnTogether)
{
    const std::array triangle{PvGePoint3d(1, 1, 0), PvGePoint3d(2, 1, 0), PvGePoint3d(1, 2, 0)};
    const auto drawGlyphs = [&](PvOpenGLStreamList& glyphs, std::uint32_t rgba, bool isText, bool withLine) {
        writer.beginMetafile(glyphs);
        writer.setColor(rgba);
        writer.setTextFaces(isText);
        for (int glyph = 0; glyph < 3; ++glyph) {
            ASSERT_TRUE(writer.beginShell({.points = kSquare}));
            writer.addShellTriangle(kLowerRight);
            writer.addShellTriangle(kUpperLeft);
            writer.endShell();
            writer.addTriangle({.points = triangle});
            writer.addPoint({3, 3, 0});
            if (withLine)
                writer.addPolyline(pointsAlong(2));
        }
        writer.endMetafile();
    };
    const struct {
        const char* name;
        std::uint32_t rgba;
        bool isText, withLine;
        std::ptrdiff_t draws;
    } cases[] = {
        {"text", 0xFF0000FF, true, false, 3},
        {"text with lines", 0xFF0000FF, true, true, 7},
        {"translucent text", 0x800000FF, true, false, 3 * 3},
        {"faces that are not a text's", 0xFF0000FF, false, false, 3 * 3},
    };
    for (const auto& test : cases) {
        PvOpenGLStreamList glyphs;
        drawGlyphs(glyphs, test.rgba, test.isText, test.withLine);
        const std::vector<Decoded> records = decode(glyphs);
        const std::vector<Record> codes = codesOf(records);
        EXPECT_EQ(std::ranges::count(codes, Record::DrawElements) + std::ranges::count(codes, Record::DrawArrays) +
                      std::ranges::count(codes, Record::Point) + std::ranges::count(codes, Record::Segment),
                  test.draws)
            << test.name;
    }

    PvOpenGLStreamList text;
    drawGlyphs(text, 0xFF0000FF, true, false);
    const std::vector<Decoded> records = decode(text);
    const auto elements = std::ranges::find(records, Record::DrawElements, &Decoded::code);
    ASSERT_NE(elements, records.end());
    EXPECT_EQ(text.arrays()[std::prev(elements)->at<std::uint32_t>(1)].size(), 3 * 4 * 3 * sizeof(float));
    const PvBinaryData& indexBytes = text.arrays()[elements->at<std::uint32_t>(5)];
    std::vector<std::uint32_t> indices(indexBytes.size() / sizeof(std::uint32_t));
    std::memcpy(indices.data(), indexBytes.data(), indexBytes.size());
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));

    // Their lines follow the points of the glyphs before the last, and the lines that wait are drawn where the faces
    // or points of the glyph after them drew them: here the faces of the third, and nothing after its line.
    PvOpenGLStreamList withLines;
    writer.beginMetafile(withLines);
    writer.setColor(0xFF0000FF);
    writer.setTextFaces(true);
    for (const bool hasLine : {false, true, true}) {
        ASSERT_TRUE(writer.beginShell({.points = kSquare}));
        writer.addShellTriangle(kLowerRight);
        if (hasLine)
            writer.addPolyline(pointsAlong(2));
        else
            writer.addPoint({3, 3, 0});
        writer.endShell();
    }
    writer.endMetafile();
    const std::vector<Record> draws =
        codesAmong(decode(withLines), {Record::DrawElements, Record::DrawArrays, Record::Point, Record::Segment,
                                       Record::DrawWaitingLines});
    EXPECT_EQ(draws, (std::vector{Record::DrawElements, Record::Point, Record::Segment, Record::DrawWaitingLines,
                                  Record::Segment}));

    // Texts that end their polylines wait together too: the chains of their lines end where each text ends.
    PvOpenGLStreamList texts;
    writer.beginMetafile(texts);
    writer.setColor(0xFF0000FF);
    writer.setTextFaces(true);
    for (int text = 0; text < 2; ++text) {
        ASSERT_TRUE(writer.beginShell({.points = kSquare}));
        writer.addShellTriangle(kLowerRight);
        writer.addPolyline(pointsAlong(2));
        writer.endShell();
        writer.endPolylines();
    }
    writer.endMetafile();
    const std::vector<Record> textDraws = codesAmong(
        decode(texts), {Record::DrawElements, Record::Segment, Record::DrawWaitingLines, Record::EndOfPolylines});
    EXPECT_EQ(textDraws, (std::vector{Record::DrawElements, Record::Segment, Record::DrawWaitingLines, Record::Segment,
                                      Record::EndOfPolylines}));

    // So does a glyph of lone triangles after a shell, whose points all follow its line, wherever they came among
    // its triangles.
    PvOpenGLStreamList loneAfterShell;
    writer.beginMetafile(loneAfterShell);
    writer.setColor(0xFF0000FF);
    writer.setTextFaces(true);
    ASSERT_TRUE(writer.beginShell({.points = kSquare}));
    writer.addShellTriangle(kLowerRight);
    writer.addPoint({3, 3, 0});
    writer.endShell();
    for (int i = 0; i < 2; ++i) {
        writer.addTriangle({.points = triangle});
        writer.addPoint({4, 4, 0});
    }
    writer.addPolyline(pointsAlong(2));
    writer.endMetafile();
    const std::vector<Decoded> loneRecords = decode(loneAfterShell);
    std::vector<std::pair<Record, std::uint8_t>> loneDraws;
    for (const Decoded& record : loneRecords) {
        if (record.code == Record::DrawElements || record.code == Record::DrawArrays)
            loneDraws.emplace_back(record.code, record.payload[0]);
        else if (record.code == Record::Point || record.code == Record::Segment)
            loneDraws.emplace_back(record.code, 0);
    }
    EXPECT_EQ(loneDraws, (std::vector<std::pair<Record, std::uint8_t>>{{Record::DrawElements, GL_TRIANGLES},
                                                                       {Record::DrawArrays, GL_TRIANGLES},
                                                                       {Record::Point, 0},
                                                                       {Record::Segment, 0},
                                                                       {Record::DrawArrays, GL_POINTS}}));
}

/// Only a shell that lies wholly beyond one side of the view window, farther than its pen and a few pixels reach, is
/// left out; without a window every shell is recorded.
TEST_F(MetafileWriterTest, AShellWhollyBeyondOneSideOfTheViewWindowIsNotRecorded)
{
    // A unit is a pixel and the pen is one wide: what lies more than 1 + 4 pixels beyond a side is left out.
    const PvGeExtents2d window({0, 0}, {100, 100});
    const struct {
        const char* name;
        std::array<PvGePoint3d, 3> corners;
        std::optional<PvGeExtents2d> window;
        bool recorded;
    } cases[] = {
        {"inside", {{{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}}, window, true},
        {"beyond the right side", {{{106, 10, 0}, {116, 10, 0}, {106, 20, 0}}}, window, false},
        {"beyond the bottom", {{{10, -16, 0}, {20, -16, 0}, {10, -6, 0}}}, window, false},
        {"within the pen's reach of the right side", {{{104, 10, 0}, {116, 10, 0}, {104, 20, 0}}}, window, true},
        {"across the window", {{{-50, 50, 0}, {150, 50, 0}, {50, 150, 0}}}, window, true},
        {"beyond a corner but no one side", {{{120, 50, 0}, {50, 120, 0}, {120, 120, 0}}}, window, true},
        {"beyond the right side, without a window", {{{106, 10, 0}, {116, 10, 0}, {106, 20, 0}}}, std::nullopt, true},
    };
    for (const auto& test : cases) {
        PvOpenGLStreamList recorded;
        writer.beginMetafile(recorded);
        PvGiBaseVectorizer context;
        context.setFillType(PvGiFillType::Always);
        PvGsOpenGLGeometry geometry(writer);
        geometry.setDrawContext(&context);
        geometry.setPixelSize(1.0);
        geometry.setViewWindow(test.window);
        const std::int32_t faces[] = {3, 0, 1, 2};
        geometry.shellProc({.vertices = test.corners, .faceList = faces});
        writer.endMetafile();
        const std::vector<Record> codes = codesOf(decode(recorded));
        EXPECT_EQ(std::ranges::count(codes, Record::DrawArrays) + std::ranges::count(codes, Record::DrawElements),
                  test.recorded ? 1 : 0)
            << test.name;
    }
}

/// A vertex beyond what single precision places begins no shell: its triangles come one by one.
TEST_F(MetafileWriterTest, AShellWithAVertexOutOfReachIsNone)
{
    const std::array far{PvGePoint3d(0, 0, 0), PvGePoint3d(1e31, 0, 0), PvGePoint3d(0, 1, 0)};
    EXPECT_FALSE(writer.beginShell({.points = far}));
    EXPECT_FALSE(writer.isInShell());
    EXPECT_FALSE(writer.endMetafile());
}

/// A mesh of more vertices than kMostVerticesOfUnsharedFaces records its cells' triangles by index, its vertices
/// once; a mesh of no more records each triangle's corners.
TEST_F(MetafileWriterTest, MeshesOfManyVerticesShareThem)
{
    struct Case {
        std::int32_t rows, columns;
        bool shares;
    };
    static_assert(PvGsOpenGLGeometry::kMostVerticesOfUnsharedFaces == 40);
    for (const Case c : {Case{5, 8, false}, Case{7, 6, true}}) {
        PvOpenGLStreamList mesh;
        recordGrid(mesh, c.rows, c.columns, PvGiFillType::Always);

        const std::vector<Decoded> records = decode(mesh);
        const auto drawn = std::find_if(records.begin(), records.end(), [](const Decoded& record) {
            return record.code == Record::DrawArrays || record.code == Record::DrawElements;
        });
        ASSERT_NE(drawn, records.end()) << c.rows * c.columns;
        const std::uint32_t triangleCorners = 2 * 3 * std::uint32_t(c.rows - 1) * std::uint32_t(c.columns - 1);
        EXPECT_EQ(drawn->code, c.shares ? Record::DrawElements : Record::DrawArrays) << c.rows * c.columns;
        EXPECT_EQ(drawn->at<std::uint32_t>(c.shares ? 1 : 5), triangleCorners) << c.rows * c.columns;
        const std::size_t vertexFloats = 3 * (c.shares ? std::size_t(c.rows * c.columns) : triangleCorners);
        EXPECT_EQ(mesh.arrays()[std::prev(drawn)->at<std::uint32_t>(1)].size(), vertexFloats * sizeof(float));
    }
}

/// A mesh of shared vertices keeps by index each triangle whose corners lie within the guard, however its other
/// triangles reach beyond it, and only those: the others are cut to the guard.
TEST_F(MetafileWriterTest, AMeshOfSharedVerticesKeepsByIndexTheTrianglesWithinTheGuard)
{
    // 7 rows by 6 columns of vertices from (0, 0) to (5, 6): 6 by 5 cells, two triangles each.
    constexpr std::int32_t kRows = 7, kColumns = 6;
    const struct {
        const char* name;
        PvGuardBox box;
        std::uint32_t cellsWithin;
    } cases[] = {
        {"the guard just holds the mesh", PvGuardBox::around(5, 6, 0), 30},
        {"two columns of cells reach beyond the guard", PvGuardBox::around(3, 6, 0), 18},
        {"every cell reaches beyond the guard", PvGuardBox::around(0.5, 6, 0), 0},
    };
    for (const auto& test : cases) {
        PvOpenGLStreamList mesh;
        recordGrid(mesh, kRows, kColumns, PvGiFillType::Always, std::nullopt, PvViewGuard{.box = test.box});
        std::uint32_t indexedCorners = 0;
        for (const Decoded& record : decode(mesh)) {
            if (record.code == Record::DrawElements)
                indexedCorners += record.at<std::uint32_t>(1);
        }
        EXPECT_EQ(indexedCorners, 2 * 3 * test.cellsWithin) << test.name;
    }
}

/// The edges of a mesh of more vertices than kMostVerticesOfUnsharedFaces are index pairs into its vertices, which
/// its faces share with them where it has both: one array of vertices serves every draw. A mesh of no more records
/// each edge's points.
TEST_F(MetafileWriterTest, TheEdgesOfMeshesOfManyVerticesAreIndexPairsIntoThem)
{
    struct Case {
        std::int32_t rows, columns;
        bool fills;
        bool shares;
    };
    for (const Case c : {Case{5, 8, false, false}, Case{7, 6, false, true}, Case{7, 6, true, true}}) {
        const auto label = testing::Message() << c.rows * c.columns << " vertices, filled " << c.fills;
        PvOpenGLStreamList mesh;
        recordGrid(mesh, c.rows, c.columns, c.fills ? PvGiFillType::Always : PvGiFillType::Never,
                   PvGiRenderMode::HiddenLine);

        const std::vector<Decoded> records = decode(mesh);
        std::set<std::uint32_t> vertexArrays;
        std::uint32_t edgeCorners = 0;
        std::uint32_t triangleCorners = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].code == Record::EnableArray && records[i].payload[0] == 0)
                vertexArrays.insert(records[i].at<std::uint32_t>(1));
            if (records[i].code == Record::DrawElements)
                (records[i].payload[0] == GL_LINES ? edgeCorners : triangleCorners) += records[i].at<std::uint32_t>(1);
        }
        // Every edge of the grid once, as a pair of indices, where they are shared.
        const std::uint32_t edges = std::uint32_t(c.rows * (c.columns - 1) + c.columns * (c.rows - 1));
        EXPECT_EQ(edgeCorners, c.shares ? 2 * edges : 0U) << label;
        EXPECT_EQ(triangleCorners, c.shares && c.fills ? 6U * std::uint32_t((c.rows - 1) * (c.columns - 1)) : 0U)
            << label;
        if (c.shares) {
            ASSERT_EQ(vertexArrays.size(), 1U) << label;
            EXPECT_EQ(mesh.arrays()[*vertexArrays.begin()].size(), 3 * std::size_t(c.rows * c.columns) * sizeof(float))
                << label;
            EXPECT_EQ(std::ranges::count(codesOf(records), Record::Segment), 0) << label;
        }
    }
}

/// Through a shell's vertices, a polyline of more points than a run takes is an indexed strip of its own, a shorter
/// one pairs of indices that join the run; one with an index beyond the vertices is left out.
TEST_F(MetafileWriterTest, AShellsLongEdgePolylinesAreStripsAndShortOnesIndexPairs)
{
    const std::vector<PvGePoint3d> points = pointsAlong(20);
    ASSERT_TRUE(writer.beginShell({.points = points}));
    std::vector<std::uint32_t> all(points.size());
    std::iota(all.begin(), all.end(), 0U);
    writer.addShellEdges(std::span(all).first(3));
    writer.addShellEdges(std::array<std::uint32_t, 2>{4, 20});
    writer.addShellEdges(all);
    writer.endShell();
    const std::vector<Decoded> records = finish();
    std::vector<std::pair<std::uint8_t, std::uint32_t>> draws;
    for (const Decoded& record : records) {
        if (record.code == Record::DrawElements)
            draws.emplace_back(record.payload[0], record.at<std::uint32_t>(1));
    }
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> expected{{GL_LINES, 4}, {GL_LINE_STRIP, 20}};
    EXPECT_EQ(draws, expected);
}

/// A stream whose first geometry lies beyond the far guard is measured from that point, where floats step by 2, and an
/// image's planes give the same texture coordinates at the same points; one that begins within the guard, or is
/// recorded without one, is measured from zero. A stream recorded at a scale stores its points so scaled, where floats
/// hold what a view 1e-270 across shows, and its planes give the same coordinates at the points it stores.
TEST(MetafileWriter, AStreamThatBeginsBeyondTheFarGuardIsMeasuredFromWhereItBegins)
{
    constexpr double kFar = 3e7;
    constexpr double kTinyScale = 0x1p900;
    const PvViewGuard guard{.box = PvGuardBox::around(64, 64, 64)};
    const PvGePoint3d beyond(kFar + 0.25, kFar, 0);
    const PvGePoint3d within(10.25, 10, 0);
    struct Case {
        const char* name;
        const PvViewGuard* guard;
        PvGePoint3d first;
        PvGeVector3d origin;
        double scale = 1;
    };
    const Case cases[] = {{"beyond the guard", &guard, beyond, beyond.asVector()},
                          {"within the guard", &guard, within, {}},
                          {"without a guard", nullptr, beyond, {}},
                          {"at a scale, within the guard", &guard, within / kTinyScale, {}, kTinyScale},
                          {"at a scale, beyond the guard", &guard, beyond, beyond.asVector(), 0x1p-20}};
    // The planes of an image a unit of texture each 4 units across and 2 up, from (8, -4).
    const std::array<double, 4> sPlane{0.25, 0, 0, -2};
    const std::array<double, 4> tPlane{0, 0.5, 0, 2};
    const auto valueAt = [](std::span<const double> plane, const PvGePoint3d& p) {
        return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    };
    for (const Case& recorded : cases) {
        SCOPED_TRACE(recorded.name);
        PvOpenGLStreamList stream;
        PvOpenGLMetafileWriter writer;
        writer.setFarGuard(recorded.guard);
        writer.setScale(recorded.scale);
        writer.beginMetafile(stream);
        writer.anchorAt(recorded.first);
        PvOpenGLRasterHeader header{.width = 1, .height = 1};
        std::copy(sPlane.begin(), sPlane.end(), header.sPlane);
        std::copy(tPlane.begin(), tPlane.end(), header.tPlane);
        PvOpenGLTexels texel{.width = 1, .height = 1};
        texel.rgba = {0, 0, 0, 0xFF};
        writer.drawRaster(header, texel);
        // Wide enough that its floats 3e7 out, 2 apart there, still span a triangle: one on a line is left out.
        constexpr double kSide = 4;
        const std::array corners{recorded.first, recorded.first + PvGeVector3d(kSide, 0, 0) / recorded.scale,
                                 recorded.first + PvGeVector3d(0, kSide, 0) / recorded.scale};
        writer.addTriangle({.points = corners});
        writer.endRaster();
        writer.endMetafile();

        EXPECT_TRUE(stream.origin().isEqualTo(recorded.origin, PvGeGlobals::zeroTolerance));
        EXPECT_EQ(stream.scale(), recorded.scale);
        const std::vector<Decoded> records = decode(stream);
        ASSERT_EQ(records.front().code, Record::Raster);
        const auto played = records.front().at<PvOpenGLRasterHeader>(0);
        const PvGePoint3d measured = (recorded.first - recorded.origin) * recorded.scale;
        EXPECT_DOUBLE_EQ(valueAt(played.sPlane, measured), valueAt(sPlane, recorded.first));
        EXPECT_DOUBLE_EQ(valueAt(played.tPlane, measured), valueAt(tPlane, recorded.first));
        // The triangle's first vertex, as the stream's first array of vertices holds it.
        ASSERT_FALSE(stream.arrays().empty());
        std::array<float, 3> vertex{};
        std::memcpy(vertex.data(), stream.arrays()[1].data(), sizeof vertex);
        EXPECT_EQ(vertex[0], static_cast<float>(measured.x));
        EXPECT_EQ(vertex[1], static_cast<float>(measured.y));
    }
}

TEST(FlatMetafileContainer, GrowsInStepsAndIsTrimmedByAFlush)
{
    PvOpenGLStreamList stream;
    PvFlatMetafileContainerWriter writer;
    writer.setContainer(&stream);
    const std::vector<std::uint8_t> bytes(300, 7);
    writer.write(bytes);
    EXPECT_EQ(stream.size(), 320U);
    EXPECT_EQ(writer.length(), 300U);
    writer.seek(5, false);
    writer.write(std::vector<std::uint8_t>(2, 1));
    EXPECT_EQ(writer.length(), 300U);
    writer.flush();
    EXPECT_EQ(stream.size(), 300U);
    EXPECT_EQ(stream.bytes()[295], 1);
    EXPECT_EQ(stream.bytes()[297], 7);

    writer.setContainer(&stream);
    EXPECT_EQ(writer.position(), 0U);
    writer.seek(10, false);
    EXPECT_EQ(writer.position(), 0U);
    writer.seek(400, true);
    EXPECT_EQ(writer.position(), 300U);
}

TEST(FlatMetafileContainer, AWriterTakesUpAFilledContainerAndSeeksWithinWhatItHolds)
{
    PvOpenGLStreamList stream;
    stream.grow(8);
    PvFlatMetafileContainerWriter writer;
    writer.setContainer(&stream);
    EXPECT_EQ(writer.length(), 8U);
    EXPECT_EQ(writer.position(), 0U);
    writer.write({});
    EXPECT_EQ(writer.length(), 8U);
    EXPECT_EQ(stream.size(), 8U);

    struct Case {
        std::uint32_t by;
        bool forward;
        std::uint32_t position;
    };
    for (const Case c : {Case{5, false, 0}, Case{10, true, 8}, Case{0, false, 3}, Case{2, false, 1},
                         Case{std::numeric_limits<std::uint32_t>::max(), true, 8}}) {
        writer.setContainer(&stream);
        writer.seek(3, true);
        writer.seek(c.by, c.forward);
        EXPECT_EQ(writer.position(), c.position) << c.by << " " << c.forward;
    }
}

TEST(FlatMetafileContainer, AWriterGrowsByTheStepsItIsGivenFromItsInitialSize)
{
    struct Case {
        std::uint32_t initialSize, growStep, written, size;
    };
    const Case cases[] = {{256, 64, 10, 256},
                          {256, 64, 320, 384},
                          {524288, 524288, 10, 524288},
                          {524288, 524288, 524289, 1048576},
                          {0, 0, 3, 4}};
    for (const Case& c : cases) {
        PvOpenGLStreamList stream;
        PvFlatMetafileContainerWriter writer;
        writer.setGrowth(c.initialSize, c.growStep);
        writer.setContainer(&stream);
        writer.write(std::vector<std::uint8_t>(c.written, 1));
        EXPECT_EQ(stream.size(), c.size) << c.initialSize << " " << c.written;
    }
}

TEST(FlatMetafileContainer, AReaderWalksTheBlockToItsSizeAndReadsNothingBeyond)
{
    PvFlatMetafileContainer block;
    const std::unique_ptr<PvFlatMetafileContainerWriter> writer = block.createWriter();
    ASSERT_TRUE(writer);
    writer->setContainer(&block);
    writer->write(std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6});
    writer->flush();

    const std::unique_ptr<PvFlatMetafileContainerReader> reader = block.createReader();
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->container());
    reader->setContainer(&block);
    EXPECT_EQ(reader->length(), 6U);
    std::array<std::uint8_t, 4> four{};
    reader->read(four);
    EXPECT_EQ(four, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(*reader->currentData(), 5);
    EXPECT_FALSE(reader->isEof());
    EXPECT_PV_ERROR(reader->read(four), PvResult::InvalidIndex);
    EXPECT_EQ(reader->position(), 4U) << "a read that fails stays";
    reader->seek(10, true);
    EXPECT_EQ(reader->position(), 6U);
    EXPECT_TRUE(reader->isEof());
    reader->seek(2, false);
    EXPECT_EQ(*reader->currentData(), 5);
    reader->setContainer(&block);
    EXPECT_EQ(reader->position(), 0U);
}

TEST(FlatMetafileContainer, CursorsAndTheContainersTheyMakeAreOfTheContainersKind)
{
    const PvFlatMetafileContainer plain;
    const PvOpenGLStreamList stream;
    const auto isOpenGL = [](const std::unique_ptr<PvFlatMetafileContainer>& made) {
        return dynamic_cast<const PvOpenGLFlatMetafileContainer*>(made.get()) != nullptr;
    };
    EXPECT_FALSE(isOpenGL(plain.createReader()->createContainer()));
    EXPECT_FALSE(isOpenGL(plain.createWriter()->createContainer()));
    EXPECT_TRUE(isOpenGL(stream.createReader()->createContainer()));
    EXPECT_TRUE(isOpenGL(stream.createWriter()->createContainer()));
    EXPECT_EQ(plain.createWriter()->createContainer()->size(), 0U);
}

TEST(FlatMetafileContainer, ClearedArraysKeepTheirPlacesAndAnExactResizeReleasesSpareRoom)
{
    PvOpenGLStreamList stream;
    for (std::uint8_t i = 1; i <= 3; ++i)
        stream.addArray(PvBinaryData(4, i));
    stream.clearArrays();
    ASSERT_EQ(stream.arrays().size(), 3U);
    for (const PvBinaryData& array : stream.arrays())
        EXPECT_TRUE(array.empty());

    stream.addObject(pvCreate<PvOpenGLStreamList>());
    stream.resize(stream.size());
    EXPECT_EQ(stream.arrays().capacity(), 3U);
    EXPECT_EQ(stream.objects().capacity(), 1U);
}

TEST(FlatMetafileContainer, ArraysAddedAfterAPlayedStreamTakeItsRoomTheLargestFirst)
{
    PvOpenGLStreamList played;
    played.addArray(PvBinaryData(8, 2));
    played.addArray(PvBinaryData(64, 1));
    played.addArray(PvBinaryData(8, 3));
    const std::uint8_t* const largestRoom = played.arrays()[1].data();
    PvOpenGLStreamList next;
    next.takeArrayRoomOf(played);
    EXPECT_TRUE(played.arrays().empty());
    EXPECT_EQ(played.arrayBytes(), 0U);

    const PvBinaryData bytes(48, 7);
    EXPECT_EQ(next.addArray(bytes), 0U);
    EXPECT_EQ(next.arrays()[0], bytes);
    EXPECT_EQ(next.arrays()[0].data(), largestRoom);
    EXPECT_EQ(next.arrayBytes(), bytes.size());
    // Beyond the room handed over, arrays are made as before.
    for (int i = 0; i < 3; ++i)
        next.addArray(bytes);
    EXPECT_EQ(next.arrays().size(), 4U);
    EXPECT_EQ(next.arrays()[3], bytes);

    // A stream that is kept gives back what its arrays do not fill.
    next.appendToArray(0, bytes);
    next.trimArrays();
    EXPECT_EQ(next.arrays()[0].capacity(), 2 * bytes.size());
}

TEST(FlatMetafileContainer, GrowsGeometricallyWhenItIsLarge)
{
    PvOpenGLStreamList stream;
    PvFlatMetafileContainerWriter writer;
    writer.setContainer(&stream);
    std::size_t growths = 0;
    std::uint32_t size = 0;
    for (int i = 0; i < 100'000; ++i) {
        writer.write(std::array<std::uint8_t, 10>{});
        growths += stream.size() != size ? 1 : 0;
        size = stream.size();
    }
    EXPECT_LT(growths, 40U);
}

/// Records what the player asks of its view.
struct RecordingCallback final : PvOpenGLMetafileReaderCallback {
    bool applyLineweight(std::int16_t pixels) override
    {
        lineweights.push_back(pixels);
        return pixels >= 2;
    }
    void drawWidePolyline(std::span<const PvGePoint3d> points) override
    {
        if (refusesWideLines)
            pvThrowError(PvResult::OutOfMemory);
        widePolylines.push_back(points.size());
    }
    void drawWidePoint(const PvGePoint3d&) override { ++widePoints; }
    void setLinePattern(std::uint8_t pattern) override { linePatterns.push_back(pattern); }
    void setFillPattern(std::uint8_t) override {}
    void setTransparency(std::uint8_t) override {}
    void setHighlight(bool) override {}
    void setLineStyle(const PvOpenGLLineStyle& style) override { lineStyles.push_back(style); }
    std::uint32_t faceColor(std::uint32_t current) const override { return background.value_or(current); }
    bool hidesWithFaces() const override { return background.has_value(); }
    bool isShaded() const override { return false; }
    void drawRaster(const PvOpenGLRasterHeader&, std::span<const std::uint8_t>) override {}
    void drawRaster(const PvOpenGLRasterHeader&, PvOpenGLRasterRef&) override {}
    void endRaster() override {}
    void applyMaterial(const PvRxObject* item) override { materials.push_back(item); }
    bool beginTexturedFaces() override { return false; }
    void endTexturedFaces() override {}
    bool beginMaskColor() override
    {
        maskSteps += 'c';
        return testsDepth;
    }
    void beginMaskDepth() override { maskSteps += 'd'; }
    void endMask() override { maskSteps += 'e'; }

    std::vector<const PvRxObject*> materials;
    std::vector<int> lineweights;
    std::vector<int> linePatterns;
    std::vector<PvOpenGLLineStyle> lineStyles;
    std::vector<std::size_t> widePolylines;
    int widePoints = 0;
    /// What beginMaskColor answers, and the steps of the masks drawn: c for colour, d for depth, e for the end.
    bool testsDepth = true;
    std::string maskSteps;
    /// Whether drawWidePolyline fails, as a view out of memory does.
    bool refusesWideLines = false;
    /// The colour in which faces hide what lies behind them, as in the hidden-line mode; none where they keep theirs.
    std::optional<std::uint32_t> background;
};

TEST(MetafileReader, SendsWideLinesToTheViewAndEndsAtOnePixel)
{
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.setLineweightPixels(4);
    writer.addPolyline(pointsAlong(13));
    writer.addPolyline(pointsAlong(3));
    writer.addPoint({0, 0, 0});
    writer.endMetafile();

    RecordingCallback callback;
    PvOpenGLMetafileReader reader(callback);
    reader.play(stream);
    EXPECT_EQ(callback.lineweights, (std::vector{0, 4, 0, 0}));
    // A short wide polyline is one line too, joined at its corners, not two segments with ends of their own.
    EXPECT_EQ(callback.widePolylines, (std::vector<std::size_t>{13, 3}));
    EXPECT_EQ(callback.widePoints, 1);
}

TEST(MetafileReader, AppliesPatternsAndLineStylesAndStartsAndEndsWithoutThem)
{
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.setLinePattern(7);
    writer.setLineStyle({0, 1});
    writer.addPolyline(pointsAlong(2));
    writer.endMetafile();

    RecordingCallback callback;
    PvOpenGLMetafileReader reader(callback);
    reader.play(stream);
    EXPECT_EQ(callback.linePatterns, (std::vector{0, 7, 0, 0}));
    ASSERT_EQ(callback.lineStyles.size(), 4U);
    EXPECT_EQ(callback.lineStyles[1], (PvOpenGLLineStyle{0, 1}));
    EXPECT_TRUE(callback.lineStyles[2].isDefault());
}

TEST(MetafileReader, RefusesAStreamThatEndsInsideARecord)
{
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.setLineweightPixels(4);
    writer.addPoint({0, 0, 0});
    writer.endMetafile();
    stream.resize(stream.size() - 3);

    RecordingCallback callback;
    PvOpenGLMetafileReader reader(callback);
    EXPECT_PV_ERROR(reader.play(stream), PvResult::InvalidInput);
}

/// Plays streams into an offscreen picture whose units are its pixels, white until drawn on.
class MetafileReaderPicture : public testing::Test
{
protected:
    static constexpr int kSide = 64;

    void SetUp() override
    {
        std::string reason;
        m_context = PvOffscreenGLContext::create(reason);
        ASSERT_TRUE(m_context) << reason;
        m_current.emplace(*m_context);
        m_framebuffer.bind(kSide, kSide);
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    /// Segments across the picture along that row of pixels, counted from the bottom.
    static void addRow(PvOpenGLMetafileWriter& writer, int row, int segments = 1)
    {
        const double y = row + 0.5;
        const std::array points{PvGePoint3d(1, y, 0), PvGePoint3d(kSide - 1, y, 0)};
        for (int i = 0; i < segments; ++i)
            writer.addPolyline(points);
    }

    bool isInked(int row) const
    {
        constexpr std::size_t kBytesPerPixel = 4;
        const PvBinaryData pixels = m_framebuffer.readBgra();
        const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row * kSide * kBytesPerPixel);
        return std::any_of(begin, begin + kSide * kBytesPerPixel, [](std::uint8_t value) { return value != 0xFF; });
    }

    RecordingCallback callback;
    PvOpenGLMetafileReader reader{callback};

    const PvOpenGLFramebuffer& framebuffer() const { return m_framebuffer; }

    /// Tests depths as the hidden-line mode does, faces pushed back behind the lines on them, over a white
    /// background; gives the map from the eye to the window, since the fixture's projection takes the eye's depth
    /// from 1 nearest to -1 farthest.
    PvGeMatrix3d hideLinesBehindFaces()
    {
        callback.background = 0xFFFFFFFF;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 2);
        PvGeMatrix3d eyeToWindow;
        eyeToWindow(2, 2) = -0.5;
        eyeToWindow(2, 3) = 0.5;
        return eyeToWindow;
    }

    /// The picture of the stream played at that placement, with what changes no pixel left out on the grid if given.
    PvBinaryData playedPicture(const PvOpenGLStreamList& stream, const PvGeMatrix3d& placement,
                               const std::optional<PvGeMatrix3d>& grid)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadTransposeMatrixd(&placement.entry[0][0]);
        PvOpenGLMetafileReader player(callback);
        player.setPixelGrid(grid);
        player.setPlacement(placement);
        player.play(stream);
        player.finish();
        return m_framebuffer.readBgra();
    }

private:
    std::unique_ptr<PvOffscreenGLContext> m_context;
    std::optional<PvOffscreenGLContext::CurrentScope> m_current;
    PvOpenGLFramebuffer m_framebuffer;
};

TEST_F(MetafileReaderPicture, AStreamRefusedAfterSomeOfItsLinesWereDrawnLeavesNoneOfTheRestWaiting)
{
    PvOpenGLStreamList before;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(before);
    addRow(writer, 10);
    writer.endMetafile();
    PvOpenGLStreamList refused;
    writer.beginMetafile(refused);
    addRow(writer, 20);
    // Blending goes on, which draws what waits; the row after it waits again, and the stream ends inside the
    // segment of the next row, before the record that puts blending off.
    writer.setColor(0x800000FF);
    addRow(writer, 30);
    writer.setColor(0x80FF0000);
    addRow(writer, 50);
    writer.endMetafile();
    constexpr std::size_t kBlendOffBytes = 2;
    refused.resize(refused.size() - kBlendOffBytes - 1);
    PvOpenGLStreamList after;
    writer.beginMetafile(after);
    addRow(writer, 40);
    writer.endMetafile();

    reader.play(before);
    EXPECT_PV_ERROR(reader.play(refused), PvResult::InvalidInput);
    reader.play(after);
    reader.finish();
    EXPECT_TRUE(isInked(10));
    EXPECT_FALSE(isInked(30));
    EXPECT_FALSE(isInked(50));
    EXPECT_TRUE(isInked(40));
}

/// A shell drawn by index covers what its triangles cover, with the colours of its corners.
TEST_F(MetafileReaderPicture, AShellDrawnByIndexFillsItsTriangles)
{
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    const std::array<std::uint32_t, 4> blue{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    ASSERT_TRUE(writer.beginShell({.points = kSquare, .colors = blue}));
    writer.addShellTriangle(kLowerRight);
    writer.addShellTriangle(kUpperLeft);
    writer.endShell();
    writer.endMetafile();
    reader.play(stream);
    reader.finish();
    const auto pixelAt = [&](int x, int row) {
        const PvBinaryData pixels = framebuffer().readBgra();
        const std::size_t at = (std::size_t(row) * kSide + std::size_t(x)) * 4;
        return std::array{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    using Bgr = std::array<std::uint8_t, 3>;
    EXPECT_EQ(pixelAt(20, 12), (Bgr{0xFF, 0, 0})) << "the lower right triangle";
    EXPECT_EQ(pixelAt(12, 20), (Bgr{0xFF, 0, 0})) << "the upper left triangle";
    EXPECT_EQ(pixelAt(4, 4), (Bgr{0xFF, 0xFF, 0xFF})) << "outside";
    EXPECT_FALSE(isInked(30));
}

/// A triangle without area covers no pixel, and the triangles drawn with it cover theirs: a fill cut along a row of
/// pixel middles, as a hatch whose loop doubles back along its top edge is, lost the rest of its area in the renderer.
TEST_F(MetafileReaderPicture, ATriangleWithoutAreaLeavesTheTrianglesBesideItTheirPixels)
{
    constexpr double kLow = 8.5, kHigh = 24.5;
    constexpr std::array<std::array<PvGePoint3d, 3>, 3> kTriangles{{
        {PvGePoint3d(kHigh, kHigh, 0), PvGePoint3d(kLow, kLow, 0), PvGePoint3d(kHigh, kLow, 0)},
        {PvGePoint3d(kLow, kLow, 0), PvGePoint3d(kHigh, kHigh, 0), PvGePoint3d(kLow, kHigh, 0)},
        // Along the top edge and back, on the middles of the pixels of its row.
        {PvGePoint3d(kLow - 0.1, kHigh, 0), PvGePoint3d(kHigh, kHigh, 0), PvGePoint3d(kLow + 0.1, kHigh, 0)},
    }};
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.setColor(0xFFFF0000);
    for (const auto& triangle : kTriangles)
        writer.addTriangle({.points = triangle});
    writer.endMetafile();
    reader.play(stream);
    reader.finish();
    for (const int row : {10, 16, 22})
        EXPECT_TRUE(isInked(row)) << row;
    EXPECT_FALSE(isInked(26));
}

/// The faces of a mask are drawn in colour and then in depth where depth is tested, once where it is not; its lines,
/// and the faces of the stream after it, are drawn once.
TEST_F(MetafileReaderPicture, AMasksFacesAreDrawnInColourThenInDepth)
{
    for (const bool testsDepth : {true, false}) {
        SCOPED_TRACE(testsDepth ? "depth tested" : "flat");
        callback.testsDepth = testsDepth;
        callback.maskSteps.clear();
        PvOpenGLStreamList masked;
        PvOpenGLMetafileWriter writer;
        writer.beginMetafile(masked);
        writer.setMaskFaces(true);
        ASSERT_TRUE(writer.beginShell({.points = kSquare}));
        writer.addShellTriangle(kLowerRight);
        writer.endShell();
        addRow(writer, 30);
        writer.endMetafile();
        PvOpenGLStreamList plain;
        writer.beginMetafile(plain);
        ASSERT_TRUE(writer.beginShell({.points = kSquare}));
        writer.addShellTriangle(kUpperLeft);
        writer.endShell();
        writer.endMetafile();
        reader.play(masked);
        reader.play(plain);
        reader.finish();
        EXPECT_EQ(callback.maskSteps, testsDepth ? "cde" : "c");
    }
}

/// A diagonal through (32, 20.5) from a trillion pixels away, which floats would place some 100,000 pixels off, is
/// kept in double and cut to the guard of the view that plays it, where its stream is placed: 10 pixels up.
/// So is one of a stream recorded at a scale, in a space 1e-270 of the picture's: the stream's scale takes it to the
/// placement's units.
TEST_F(MetafileReaderPicture, AFarPolylineIsCutToTheGuardOfTheViewThatPlaysItWhereItIsPlaced)
{
    constexpr double kFar = 1e12;
    for (const double scale : {1.0, 0x1p900}) {
        SCOPED_TRACE(testing::Message() << "at a scale of " << scale);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::array far{PvGePoint3d(32 - kFar, 20.5 - kFar, 0) / scale,
                             PvGePoint3d(32 + kFar, 20.5 + kFar, 0) / scale};
        PvOpenGLStreamList stream;
        PvOpenGLMetafileWriter writer;
        writer.setScale(scale);
        writer.beginMetafile(stream);
        writer.addFarPolyline(far);
        writer.endMetafile();
        ASSERT_EQ(codesOf(decode(stream)), (std::vector{Record::FarPolyline}));

        const PvGeMatrix3d placement = PvGeMatrix3d::translation({0, 10, 0});
        glLoadTransposeMatrixd(&placement.entry[0][0]);
        reader.setFarGuard(PvViewGuard{.box = PvGuardBox::around(kSide, kSide, kSide)});
        reader.setPlacement(placement);
        reader.play(stream);
        reader.finish();
        const PvBinaryData pixels = framebuffer().readBgra();
        const auto isInkedAt = [&](int x, int row) {
            return pixels[(std::size_t(row) * kSide + std::size_t(x)) * 4] != 0xFF;
        };
        for (const int x : {5, 20, 32, 50}) {
            const int row = x - 32 + 30;
            EXPECT_TRUE(isInkedAt(x, row) || isInkedAt(x, row - 1) || isInkedAt(x, row + 1)) << "at x " << x;
        }
        EXPECT_FALSE(isInkedAt(32, 20)) << "where it lies unplaced";
    }
}

/// The far polyline of a wide pen, which the view fails to draw, leaves the view's matrix in force when the stream is
/// refused: the next stream draws where it is placed.
TEST_F(MetafileReaderPicture, AFarPolylineThatTheViewFailsToDrawLeavesThePlacementOfTheStream)
{
    constexpr double kFar = 1e12;
    const std::array far{PvGePoint3d(32 - kFar, 20.5 - kFar, 0), PvGePoint3d(32 + kFar, 20.5 + kFar, 0)};
    PvOpenGLStreamList refused;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(refused);
    writer.setLineweightPixels(4);
    writer.addFarPolyline(far);
    writer.endMetafile();
    PvOpenGLStreamList after;
    writer.beginMetafile(after);
    addRow(writer, 20);
    writer.endMetafile();

    const PvGeMatrix3d placement = PvGeMatrix3d::translation({0, 10, 0});
    glLoadTransposeMatrixd(&placement.entry[0][0]);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    reader.setFarGuard(PvViewGuard{.box = PvGuardBox::around(kSide, kSide, kSide)});
    reader.setPlacement(placement);
    callback.refusesWideLines = true;
    EXPECT_PV_ERROR(reader.play(refused), PvResult::OutOfMemory);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    reader.play(after);
    reader.finish();
    EXPECT_TRUE(isInked(30));
    EXPECT_FALSE(isInked(20));
}

TEST_F(MetafileReaderPicture, ThinLinesOfManyStreamsBeyondWhatIsDrawnAtOnceAreAllDrawn)
{
    // 50 streams of 1,000 segments wait longer than one draw takes.
    constexpr int kStreams = 50;
    constexpr int kSegmentsEach = 1000;
    std::vector<PvOpenGLStreamList> streams(kStreams);
    PvOpenGLMetafileWriter writer;
    for (int row = 0; row < kStreams; ++row) {
        writer.beginMetafile(streams[row]);
        addRow(writer, row, kSegmentsEach);
        writer.endMetafile();
    }
    for (const PvOpenGLStreamList& stream : streams)
        reader.play(stream);
    reader.finish();
    for (int row = 0; row < kStreams; ++row)
        EXPECT_TRUE(isInked(row)) << "row " << row;
}

/// The vertices that the draws of a stream share fill one array up to its bound and go on in another: of three
/// drawables whose lines each take two fifths of the bound, the first two share an array and the third begins the
/// next. The stream plays every drawable's lines from the array that holds them.
TEST_F(MetafileReaderPicture, TheVerticesThatDrawsShareGoOnInAnotherArrayPastTheirBound)
{
    constexpr std::size_t kBytesPerSegment = 2 * 3 * sizeof(float);
    const auto segmentsEach =
        static_cast<int>(PvOpenGLMetafileWriter::kLargestVertexPoolBytes * 2 / 5 / kBytesPerSegment);
    constexpr int kDrawables = 3;
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    for (int row = 0; row < kDrawables; ++row) {
        addRow(writer, row * 2, segmentsEach);
        writer.endPolylines();
    }
    writer.endMetafile();

    const std::size_t drawableBytes = std::size_t(segmentsEach) * kBytesPerSegment;
    std::vector<std::size_t> arrayBytes;
    for (const PvBinaryData& array : stream.arrays())
        arrayBytes.push_back(array.size());
    EXPECT_EQ(arrayBytes, (std::vector<std::size_t>{2 * drawableBytes, drawableBytes}));
    reader.play(stream);
    reader.finish();
    for (int row = 0; row < kDrawables; ++row)
        EXPECT_TRUE(isInked(row * 2)) << "row " << row * 2;
}

/// A run of triangles too many for the shared array, as a fill of millions of them, is drawn in pieces that each fit
/// it, whole triangles each: no array grows past the bound, and the run's first and last triangles both draw.
TEST_F(MetafileReaderPicture, ARunOfTrianglesPastTheBoundOfTheSharedArrayIsDrawnInPiecesThatFitIt)
{
    constexpr std::size_t kBytesPerTriangle = 3 * 3 * sizeof(float);
    const std::size_t triangles = PvOpenGLMetafileWriter::kLargestVertexPoolBytes * 5 / 2 / kBytesPerTriangle;
    const auto rowTriangle = [](int row) {
        const double y = row;
        return std::array{PvGePoint3d(1, y, 0), PvGePoint3d(kSide - 1, y, 0), PvGePoint3d(1, y + 1, 0)};
    };
    const auto first = rowTriangle(2), middle = rowTriangle(10), last = rowTriangle(20);
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.addTriangle({.points = first});
    for (std::size_t i = 2; i < triangles; ++i)
        writer.addTriangle({.points = middle});
    writer.addTriangle({.points = last});
    writer.endMetafile();

    std::size_t recorded = 0;
    for (const PvBinaryData& array : stream.arrays()) {
        EXPECT_LE(array.size(), PvOpenGLMetafileWriter::kLargestVertexPoolBytes);
        EXPECT_EQ(array.size() % kBytesPerTriangle, 0u);
        recorded += array.size();
    }
    EXPECT_EQ(recorded, triangles * kBytesPerTriangle);
    reader.play(stream);
    reader.finish();
    EXPECT_TRUE(isInked(2));
    EXPECT_TRUE(isInked(20));
}

/// The thin lines of many drawables, of several colours and each ending its polylines, wait for one draw together and
/// light the same pixels as when each drawable's lines are drawn on their own, the lit ends of their chains too.
TEST_F(MetafileReaderPicture, TheLinesOfManyDrawablesDrawnTogetherLightWhatEachDrawsAlone)
{
    constexpr int kDrawables = 40;
    static constexpr std::array<std::uint32_t, 3> kColors{0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    const auto drawableAt = [](PvOpenGLMetafileWriter& writer, int i) {
        writer.setColor(kColors[static_cast<std::size_t>(i) % kColors.size()]);
        const double y = 1.5 + i * 1.5;
        // A chain of short segments that ends inside a pixel, and a lone segment that starts where it ends.
        writer.addPolyline(std::array{PvGePoint3d(2, y, 0), PvGePoint3d(9.5, y + 0.25, 0), PvGePoint3d(17.25, y, 0)});
        writer.addPolyline(std::array{PvGePoint3d(17.25, y, 0), PvGePoint3d(40 + i % 7, y + 0.5, 0)});
        writer.endPolylines();
    };
    const auto picture = [&](bool isEachAlone) {
        glClear(GL_COLOR_BUFFER_BIT);
        reader.setPixelGrid(PvGeMatrix3d());
        PvOpenGLMetafileWriter writer;
        if (isEachAlone) {
            for (int i = 0; i < kDrawables; ++i) {
                PvOpenGLStreamList stream;
                writer.beginMetafile(stream);
                drawableAt(writer, i);
                writer.endMetafile();
                reader.play(stream);
                reader.finish();
            }
        } else {
            PvOpenGLStreamList stream;
            writer.beginMetafile(stream);
            for (int i = 0; i < kDrawables; ++i)
                drawableAt(writer, i);
            writer.endMetafile();
            reader.play(stream);
            reader.finish();
        }
        return framebuffer().readBgra();
    };
    const PvBinaryData alone = picture(true);
    const PvBinaryData together = picture(false);
    EXPECT_NE(std::count(alone.begin(), alone.end(), std::uint8_t{0xFF}), static_cast<std::ptrdiff_t>(alone.size()));
    EXPECT_TRUE(alone == together);
}

/// Glyphs of text that wait to be drawn together light the pixels that each lights drawn as it ends, the pixels that
/// the chains of their lines light too: faces of one colour cover what they cover in any order, and the lines of the
/// last glyph follow the points of those before it, as the faces drawn between them ended their chains.
TEST_F(MetafileReaderPicture, GlyphsDrawnTogetherLightWhatEachDrawnAsItEndsLights)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(4.0, kSide - 4.0);
    std::uniform_real_distribution<double> step(-0.6, 0.6);
    struct Glyph {
        std::vector<PvGePoint3d> vertices;
        std::vector<PvGePoint3d> points;
        std::vector<std::array<PvGePoint3d, 2>> lines;
        /// Whether the drawable ends with the glyph, and its polylines with it.
        bool endsDrawable = false;
    };
    std::vector<Glyph> glyphs(120);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Glyph& glyph = glyphs[i];
        const PvGePoint3d at(place(random), place(random), 0);
        for (int vertex = 0; vertex < 6; ++vertex)
            glyph.vertices.push_back(at + PvGeVector3d(step(random), step(random), 0));
        glyph.points = {at, glyph.vertices[2]};
        // Some glyphs have lines, which end where those of the glyph before them start.
        if (i % 3 == 1 || i % 7 == 2)
            glyph.lines = {{glyph.vertices[0], glyph.vertices[3]}, {glyph.vertices[3], glyph.vertices[4]}};
        if (i % 5 == 0 && i > 0 && !glyphs[i - 1].lines.empty())
            glyph.lines.push_back({glyphs[i - 1].lines.back()[1], glyph.vertices[5]});
        glyph.endsDrawable = i % 4 == 3;
    }
    const auto picture = [&](bool isText) {
        glClear(GL_COLOR_BUFFER_BIT);
        PvOpenGLStreamList stream;
        PvOpenGLMetafileWriter writer;
        writer.beginMetafile(stream);
        writer.setColor(0xFF0000FF);
        writer.setTextFaces(isText);
        for (const Glyph& glyph : glyphs) {
            EXPECT_TRUE(writer.beginShell({.points = glyph.vertices}));
            for (std::uint32_t corner = 0; corner + 2 < glyph.vertices.size(); ++corner)
                writer.addShellTriangle({corner, corner + 1, corner + 2});
            for (const PvGePoint3d& point : glyph.points)
                writer.addPoint(point);
            for (const auto& line : glyph.lines)
                writer.addPolyline(line);
            writer.endShell();
            if (glyph.endsDrawable)
                writer.endPolylines();
        }
        writer.endMetafile();
        reader.setPixelGrid(PvGeMatrix3d());
        reader.play(stream);
        reader.finish();
        return framebuffer().readBgra();
    };
    const PvBinaryData eachAsItEnds = picture(false);
    const PvBinaryData together = picture(true);
    EXPECT_NE(std::count(together.begin(), together.end(), std::uint8_t{0xFF}),
              static_cast<std::ptrdiff_t>(together.size()));
    EXPECT_TRUE(eachAsItEnds == together);
}

/// Triangles and points far smaller than a pixel, as glyphs of small text draw, light the same pixels with those that
/// change none left out as without them: in an opaque colour that blends as the flat mode blends, and in a translucent
/// one, whose points on one pixel darken it each time; placed as the pixels are and turned a little off them. The
/// points lie clear of the edges of pixels, where OpenGL alone lights the pixel that holds each as the grid does.
TEST_F(MetafileReaderPicture, TinyTrianglesAndPointsLightWhatTheyLightWhenNoneIsLeftOut)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(4.0, kSide - 4.0);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    const auto nearby = [&](const PvGePoint3d& point) { return point + PvGeVector3d(step(random), step(random), 0); };
    // Farther than OpenGL moves a point as it places it at 256ths of a pixel, and floats do.
    constexpr double kClearOfEdges = 1.0 / 64;
    const auto isClearOfEdges = [](const PvGePoint3d& onPicture) {
        const auto isClear = [](double at) { return std::abs(at - std::round(at)) > kClearOfEdges; };
        return isClear(onPicture.x) && isClear(onPicture.y);
    };
    const auto record = [&](PvOpenGLStreamList& stream, std::uint32_t color, const PvGeMatrix3d& placement) {
        PvOpenGLMetafileWriter writer;
        writer.beginMetafile(stream);
        writer.setColor(color);
        for (int i = 0; i < 2000; ++i) {
            const PvGePoint3d at(place(random), place(random), 0);
            const std::array corners{at, nearby(at), nearby(at)};
            writer.addTriangle({.points = corners});
            for (const PvGePoint3d& point : {at, nearby(at)}) {
                if (isClearOfEdges(placement * point))
                    writer.addPoint(point);
            }
        }
        // The same by index into shared vertices.
        std::vector<PvGePoint3d> shared;
        for (int i = 0; i < 300; ++i)
            shared.push_back(i % 3 == 0 ? PvGePoint3d(place(random), place(random), 0) : nearby(shared.back()));
        EXPECT_TRUE(writer.beginShell({.points = shared}));
        for (std::uint32_t i = 0; i + 2 < shared.size(); ++i)
            writer.addShellTriangle({i, i + 1, i + 2});
        writer.endShell();
        writer.endMetafile();
    };
    const PvGeMatrix3d turned = PvGeMatrix3d::translation({0.37, -0.21, 0}) *
                                PvGeMatrix3d::rotation(0.1, PvGeVector3d::kZAxis, {32, 32, 0}) *
                                PvGeMatrix3d::scaling(1.3, {32, 32, 0});
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const std::uint32_t color : {0xFF0000FFU, 0x60FF0000U}) {
        for (const bool isTurned : {false, true}) {
            const PvGeMatrix3d placement = isTurned ? turned : PvGeMatrix3d();
            PvOpenGLStreamList stream;
            record(stream, color, placement);
            const PvBinaryData culled = playedPicture(stream, placement, PvGeMatrix3d());
            const PvBinaryData whole = playedPicture(stream, placement, std::nullopt);
            EXPECT_NE(std::count(whole.begin(), whole.end(), std::uint8_t{0xFF}),
                      static_cast<std::ptrdiff_t>(whole.size()));
            EXPECT_TRUE(culled == whole) << std::hex << color << (isTurned ? " turned" : "");
        }
    }
    glDisable(GL_BLEND);
}

/// A thin point lights the pixel that holds it, one on the edge between two pixels the one to the right or the one
/// below, as the other devices light it: on pixels' corners, edges and middles and a 256th of a pixel off them, drawn
/// alone and many in one draw, in a stream placed as the pixels are, turned, mirrored, flattened, and seen in a
/// perspective.
TEST_F(MetafileReaderPicture, ThinPointsLightThePixelThatHoldsThemHoweverPlaced)
{
    constexpr double kSubpixel = 1.0 / 256;
    // From a pixel's lower left corner, in pixels across and up.
    constexpr std::array<double, 2> kOffsets[] = {{0.5, 0.5},
                                                  {0, 0.5},
                                                  {0.5, 0},
                                                  {0, 0},
                                                  {kSubpixel, 0.5},
                                                  {0.5, kSubpixel},
                                                  {-kSubpixel, -kSubpixel},
                                                  {1 - kSubpixel, 1 - kSubpixel}};
    constexpr double kMiddle = kSide / 2.0;
    // In perspective, a frustum whose near side spans half the picture: at this depth of the eye, a unit across is a
    // pixel, and the eye's x and y are those of the picture.
    constexpr double kDepthOfPicture = -2;
    struct Placing {
        const char* name;
        PvGeMatrix3d streamToEye;
        /// Where the stream holds the points that the eye shows at the depth of the picture.
        PvGeMatrix3d eyeToStream;
        bool isPerspective = false;
    };
    const PvGeMatrix3d turned = PvGeMatrix3d::rotation(kPvHalfPi, PvGeVector3d::kZAxis, {kMiddle, kMiddle, 0});
    const PvGeMatrix3d mirrored = PvGeMatrix3d::mirroring(PvGePlane({kMiddle, 0, 0}, PvGeVector3d::kXAxis));
    const PvGeMatrix3d inPerspective = PvGeMatrix3d::translation({0, 0, kDepthOfPicture});
    const Placing placings[] = {
        {"as the pixels", PvGeMatrix3d(), PvGeMatrix3d()},
        {"turned a right angle", turned, turned.inverse()},
        {"mirrored", mirrored, mirrored},
        {"flattened", PvGeMatrix3d::scaling(PvGeScale3d(1, 1, 0)), PvGeMatrix3d()},
        {"in perspective", inPerspective, inPerspective.inverse(), true},
    };
    for (const Placing& placing : placings) {
        SCOPED_TRACE(placing.name);
        PvGeMatrix3d grid;
        if (placing.isPerspective) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glFrustum(0, kMiddle, 0, kMiddle, 1, 10);
            glMatrixMode(GL_MODELVIEW);
            // Pixels times the divisor, the eye's distance in front.
            grid = PvGeMatrix3d::scaling(-kDepthOfPicture);
            grid(2, 2) = 1;
            grid(3, 2) = -1;
            grid(3, 3) = 0;
        }
        std::vector<PvGePoint3d> points;
        std::set<std::pair<int, int>> lit;
        for (std::size_t i = 0; i < std::size(kOffsets); ++i) {
            const double x = 8 + 6 * double(i) + kOffsets[i][0];
            const double y = 20 + kOffsets[i][1];
            // Floor across, and down from a tie up: the pixel's column and row from the bottom.
            lit.emplace(int(std::floor(x)), int(std::ceil(y)) - 1);
            const double depth = placing.isPerspective ? kDepthOfPicture : 0;
            points.push_back(placing.eyeToStream * PvGePoint3d(x, y, depth));
        }
        for (const bool isEachAlone : {true, false}) {
            SCOPED_TRACE(isEachAlone ? "each alone" : "in one draw");
            PvOpenGLStreamList stream;
            PvOpenGLMetafileWriter writer;
            writer.beginMetafile(stream);
            writer.setColor(0xFF0000FFU);
            for (const PvGePoint3d& point : points) {
                writer.addPoint(point);
                if (isEachAlone)
                    writer.endPolylines();
            }
            writer.endMetafile();
            const PvBinaryData picture = playedPicture(stream, placing.streamToEye, grid);
            std::set<std::pair<int, int>> shown;
            for (int row = 0; row < kSide; ++row)
                for (int column = 0; column < kSide; ++column)
                    if (picture[(std::size_t(row) * kSide + column) * 4] != 0xFF)
                        shown.emplace(column, row);
            EXPECT_EQ(shown, lit);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
    }
}

/// Records `cells` cells and plays them: each in a recording of its own, played as soon as it is made, or all in one.
template <class DrawCell>
void playCells(PvOpenGLMetafileReader& player, int cells, bool isEachAlone, const DrawCell& drawCell)
{
    PvOpenGLMetafileWriter writer;
    PvOpenGLStreamList together;
    writer.beginMetafile(together);
    for (int cell = 0; cell < cells; ++cell) {
        if (!isEachAlone) {
            drawCell(writer, cell);
            continue;
        }
        PvOpenGLStreamList alone;
        writer.beginMetafile(alone);
        drawCell(writer, cell);
        writer.endMetafile();
        player.play(alone);
        player.finish();
    }
    writer.endMetafile();
    player.play(together);
    player.finish();
}

/// A grid of cells, each a face and its edges that end the cell's polylines, as a block inserted many times draws them:
/// where most faces cover no pixel's middle and are left out, the edges of the cells between two faces that are drawn
/// reach OpenGL in one draw, and light what they light where each cell's edges are drawn on their own.
TEST_F(MetafileReaderPicture, TheEdgesOfCellsWhoseFacesAreLeftOutWaitForOneDraw)
{
    constexpr int kCells = 200;
    constexpr int kCellsInARow = 20;
    // Every tenth cell's face covers pixels, and edges of the cells drawn before it.
    constexpr int kCellsToALargeFace = 10;
    constexpr int kLargeFaces = kCells / kCellsToALargeFace;
    const auto drawCell = [](PvOpenGLMetafileWriter& writer, int cell) {
        const double x = 4 + (cell % kCellsInARow) * 3, y = 4 + (cell / kCellsInARow) * 6;
        // A small face lies within its pixel's lower left quarter, clear of its middle.
        const bool isLarge = cell % kCellsToALargeFace == 0;
        const double size = isLarge ? 4.0 : 0.3;
        const std::array face{PvGePoint3d(x + 0.05, y + 0.05, 0), PvGePoint3d(x + 0.05 + size, y + 0.05, 0),
                              PvGePoint3d(x + 0.05, y + 0.05 + size, 0)};
        writer.setColor(isLarge ? 0xFF00FF00 : 0xFFFF0000);
        writer.addTriangle({.points = face});
        writer.setColor(0xFF0000FF);
        writer.addPolyline(std::array{face[0], face[1], face[2], face[0]});
        writer.addPolyline(std::array{face[1], PvGePoint3d(x + 2.5, y + 3.2, 0)});
        writer.endPolylines();
    };
    // The picture, and the draws of lines that it took.
    const auto picture = [&](bool isEachAlone) {
        glClear(GL_COLOR_BUFFER_BIT);
        PvOpenGLMetafileReader player(callback);
        player.setPixelGrid(PvGeMatrix3d());
        playCells(player, kCells, isEachAlone, drawCell);
        return std::pair(framebuffer().readBgra(), player.lineRunDraws());
    };
    const auto [alone, drawsAlone] = picture(true);
    const auto [together, drawsTogether] = picture(false);
    EXPECT_NE(std::count(alone.begin(), alone.end(), std::uint8_t{0xFF}), static_cast<std::ptrdiff_t>(alone.size()));
    EXPECT_TRUE(alone == together);
    EXPECT_EQ(drawsAlone, std::size_t{kCells});
    // The edges before each large face but the first, which nothing precedes, and those after the last.
    EXPECT_EQ(drawsTogether, std::size_t{kLargeFaces});
}

/// Points on one pixel at one depth of the stream lie at different depths of the eye where a placement tilts the
/// stream's plane towards the eye, as a reference turned out of the view's plane places its kept block: the nearer
/// one, drawn after the other, keeps a face behind it from showing, culled or not.
TEST_F(MetafileReaderPicture, PointsOnOnePixelOfATiltedPlacementKeepTheNearestDepth)
{
    constexpr int kPixel = 10;
    // The eye's depth grows by half of the stream's x, less 5: 0.1 and 0.35 for the points, 0.25 for the face.
    PvGeMatrix3d tilted;
    tilted(2, 0) = 0.5;
    tilted(2, 3) = -5;
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    writer.setColor(0xFF0000FFU);
    writer.addPoint({kPixel + 0.2, kPixel + 0.5, 0});
    writer.addPoint({kPixel + 0.7, kPixel + 0.5, 0});
    writer.setColor(0xFFFF0000U);
    const std::array face{PvGePoint3d(kPixel - 5, kPixel - 5, 0), PvGePoint3d(kPixel + 15, kPixel - 5, 0),
                          PvGePoint3d(kPixel - 5, kPixel + 15, 0)};
    writer.addTriangle({.points = face});
    writer.endMetafile();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const PvBinaryData culled = playedPicture(stream, tilted, PvGeMatrix3d());
    const PvBinaryData whole = playedPicture(stream, tilted, std::nullopt);
    glDisable(GL_DEPTH_TEST);
    constexpr std::size_t kBytesPerPixel = 4;
    const std::size_t pixel = (std::size_t{kPixel} * kSide + kPixel) * kBytesPerPixel;
    // Red, the points' colour, as BGRA.
    EXPECT_EQ(whole[pixel + 2], 0xFF);
    EXPECT_EQ(whole[pixel], 0x00);
    EXPECT_TRUE(culled == whole);
}

/// Faces of a few pixels, each filled in the background to hide what lies behind it and followed by its edges, among
/// lines behind and in front of them, as a mesh near by draws in the hidden-line mode: the faces reach OpenGL in one
/// draw and the lines in another, lighting what each face and each line drawn where it came lit. So where OpenGL
/// blends, as the hidden-line mode blends translucent lines; where the lines are translucent, the faces after one wait
/// no more until it is drawn, and each pixel blends over what it blended over as drawn.
TEST_F(MetafileReaderPicture, FacesThatHideLinesWaitForOneDrawAndLightWhatEachDrawnWhereItCameLights)
{
    constexpr int kCells = 300;
    constexpr int kCellsToALine = 10;
    constexpr std::uint32_t kOpaqueGreen = 0xFF00FF00;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(4.0, kSide - 8.0);
    std::uniform_real_distribution<double> side(1.5, 4.0);
    std::uniform_real_distribution<double> depth(-0.5, 0.5);
    std::uint32_t lineColor = kOpaqueGreen;
    const auto drawCell = [&](PvOpenGLMetafileWriter& writer, int cell) {
        if (cell % kCellsToALine == 0) {
            // Behind every face, or in front of every one, across the picture.
            const double z = cell % (2 * kCellsToALine) == 0 ? -0.9 : 0.9;
            writer.setColor(lineColor);
            writer.addPolyline(std::array{PvGePoint3d(place(random), -2, z), PvGePoint3d(place(random), kSide + 2, z)});
            writer.endPolylines();
        }
        const PvGePoint3d at(place(random), place(random), depth(random));
        const std::array face{at, at + PvGeVector3d(side(random), 0, 0.02), at + PvGeVector3d(0, side(random), -0.02)};
        const std::uint32_t color = cell % 2 == 0 ? 0xFF0000FF : 0xFFFF0000;
        writer.setColor(color);
        writer.addTriangle({.points = face});
        writer.setColor(color & (lineColor | 0x00FFFFFF));
        writer.addPolyline(std::array{face[0], face[1], face[2], face[0]});
        writer.endPolylines();
    };
    const PvGeMatrix3d eyeToWindow = hideLinesBehindFaces();
    // The picture, with the draws of lines and of faces that it took; without the window's depth, no face waits.
    const auto picture = [&](bool isEachAlone, bool isWindowGiven = true) {
        random.seed(5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        PvOpenGLMetafileReader player(callback);
        if (isWindowGiven)
            player.setWindow(eyeToWindow);
        else
            player.setPixelGrid(eyeToWindow);
        playCells(player, kCells, isEachAlone, drawCell);
        return std::tuple(framebuffer().readBgra(), player.lineRunDraws(), player.waitingFaceDraws());
    };
    const struct {
        const char* name;
        bool blends;
        std::uint32_t lineColor;
    } kCases[] = {
        {"without blending", false, kOpaqueGreen},
        {"blending", true, kOpaqueGreen},
        {"blending translucent lines", true, 0x8000FF00},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        lineColor = c.lineColor;
        if (c.blends) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        const auto [drawn, lineDrawsDrawn, faceDrawsDrawn] = picture(false, false);
        const auto [alone, lineDrawsAlone, faceDrawsAlone] = picture(true);
        const auto [together, lineDraws, faceDraws] = picture(false);
        glDisable(GL_BLEND);
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), std::uint8_t{0xFF}),
                  static_cast<std::ptrdiff_t>(drawn.size()));
        EXPECT_EQ(faceDrawsDrawn, 0U);
        EXPECT_TRUE(alone == drawn);
        EXPECT_TRUE(together == drawn);
        if (c.lineColor == kOpaqueGreen) {
            EXPECT_EQ(faceDrawsAlone, std::size_t{kCells});
            EXPECT_EQ(lineDraws, 1U);
            EXPECT_EQ(faceDraws, 1U);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
}

/// Faces smaller than a pixel, tilted towards the eye or square to it, each filled in the background to hide what lies
/// behind it and followed by its edges, among lines before and behind them, as a mesh far off draws in the hidden-line
/// mode, with faces offset behind their edges: where the window's depth is given, the faces that their edges cover are
/// left out, and the lines around them reach OpenGL in a few draws, lighting what every face drawn where it came lit.
TEST_F(MetafileReaderPicture, FacesThatHideLinesAndThatTheirEdgesCoverLightWhatEachDrawnWhereItCameLights)
{
    constexpr int kCells = 3000;
    constexpr int kCellsToALine = 50;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(4.0, kSide - 4.0);
    std::uniform_real_distribution<double> step(-0.4, 0.4);
    std::uniform_real_distribution<double> depth(-0.9, 0.9);
    std::uniform_real_distribution<double> tilt(-0.3, 0.3);
    PvOpenGLStreamList stream;
    PvOpenGLMetafileWriter writer;
    writer.beginMetafile(stream);
    for (int cell = 0; cell < kCells; ++cell) {
        if (cell % kCellsToALine == 0) {
            writer.setColor(0xFF00FF00);
            writer.addPolyline(std::array{PvGePoint3d(place(random), 2, depth(random)),
                                          PvGePoint3d(place(random), kSide - 2, depth(random))});
            writer.endPolylines();
        }
        const PvGePoint3d at(place(random), place(random), depth(random));
        // Every third face square to the eye, every fourth of two triangles.
        const double slope = cell % 3 == 0 ? 0.0 : tilt(random);
        const auto corner = [&] {
            const double x = step(random), y = step(random);
            return at + PvGeVector3d(x, y, slope * (x + 2 * y));
        };
        const std::array face{corner(), corner(), corner()};
        writer.setColor(cell % 2 == 0 ? 0xFF0000FF : 0xFFFF0000);
        writer.addTriangle({.points = face});
        std::vector<PvGePoint3d> edges(face.begin(), face.end());
        if (cell % 4 == 0) {
            const std::array beside{face[0], face[2], corner()};
            writer.addTriangle({.points = beside});
            edges.push_back(beside[2]);
        }
        edges.push_back(face[0]);
        writer.addPolyline(edges);
        writer.endPolylines();
    }
    writer.endMetafile();

    const PvGeMatrix3d eyeToWindow = hideLinesBehindFaces();
    // The picture, the draws of lines that it took and the faces left out.
    const auto picture = [&](bool isWindowGiven) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        PvOpenGLMetafileReader player(callback);
        if (isWindowGiven)
            player.setWindow(eyeToWindow);
        else
            player.setPixelGrid(eyeToWindow);
        player.play(stream);
        player.finish();
        return std::tuple(framebuffer().readBgra(), player.lineRunDraws(), player.coveredFaces());
    };
    const auto [whole, drawsWhole, coveredWhole] = picture(false);
    const auto [covered, drawsCovered, coveredFaces] = picture(true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
    EXPECT_NE(std::count(whole.begin(), whole.end(), std::uint8_t{0xFF}), static_cast<std::ptrdiff_t>(whole.size()));
    EXPECT_TRUE(covered == whole);
    EXPECT_EQ(coveredWhole, 0U);
    // Drawn whole, each face drawn takes a draw of the lines before it; those square to the eye are not covered.
    EXPECT_GT(coveredFaces * 2, drawsWhole);
    EXPECT_LT(drawsCovered * 2, drawsWhole);
}

} // namespace
