#include "kernel/db/proxies/PvGrDataSaver.h"

#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/db/proxies/PvGrDataRecords.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

namespace {

using Kind = RecordedPrimitive::Kind;

/// The opcodes of a stream's records, in order.
std::vector<std::int32_t> opcodesOf(std::span<const std::uint8_t> stream)
{
    std::vector<std::int32_t> opcodes;
    const auto word = [&](std::size_t at) {
        std::int32_t value;
        std::memcpy(&value, stream.data() + at, sizeof value);
        return value;
    };
    for (std::size_t at = 8; at + 8 <= stream.size(); at += static_cast<std::size_t>(word(at)))
        opcodes.push_back(word(at + 4));
    return opcodes;
}

constexpr std::int32_t kColor = 14;
constexpr std::int32_t kLayer = 16;
constexpr std::int32_t kTrueColor = 22;
constexpr std::int32_t kPolyline = 6;
constexpr std::int32_t kPolylineWithNormal = 32;
constexpr std::int32_t kPushTransform = 29;
constexpr std::int32_t kPopTransform = 31;
constexpr std::int32_t kText = 10;
constexpr std::int32_t kStyledText = 11;
constexpr std::int32_t kWideText = 36;
constexpr std::int32_t kWideStyledText = 38;

class PvGrDataSaverTest : public testing::Test, public TestDrawing
{
protected:
    PvGrDataSaverTest()
    {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(u"WALLS");
        walls = database->getLayerTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(layer.get());
    }

    /// A primitive of each kind that the stream holds, with traits and a transform among them.
    TestDrawable scene{[this](PvGiWorldDraw& draw) {
        PvGiWorldGeometry& geometry = draw.geometry();
        PvGiSubEntityTraits& traits = draw.subEntityTraits();
        traits.setColor(1);
        traits.setLayer(walls.stub());
        const PvGePoint3d path[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
        const PvGeVector3d up = PvGeVector3d::kZAxis;
        geometry.polyline(path, &up);
        traits.setSelectionMarker(7);
        traits.setTrueColor(PvCmEntityColor(10, 20, 30));
        const PvGePoint3d triangle[] = {{0, 0, 1}, {2, 0, 1}, {1, 2, 1}};
        geometry.polygon(triangle);
        geometry.circle({5, 5, 0}, 2.0, up);
        geometry.circularArc({1, 1, 0}, 1.5, up, PvGeVector3d::kXAxis, std::numbers::pi / 2, PvGiArcType::Sector);
        geometry.xline({0, 0, 0}, {1, 1, 0});
        geometry.ray({2, 0, 0}, {3, 0, 0});
        geometry.text({1, 2, 0}, up, PvGeVector3d::kXAxis, 2.5, 1.0, 0.0, u"PLAIN");
        PvGiTextStyle style;
        style.setTextSize(1.25);
        style.setFileName(u"txt.shx");
        geometry.text({3, 4, 0}, up, PvGeVector3d::kYAxis, u"STYLED", false, style);
        {
            const PvGiTransformScope moved(geometry, PvGeMatrix3d::translation({100, 0, 0}));
            const PvGePoint3d tick[] = {{0, 0, 0}, {0, 1, 0}};
            geometry.polyline(tick);
        }
        const PvGePoint3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const std::int32_t faces[] = {4, 0, 1, 2, 3};
        const PvGeVector3d normals[] = {up};
        const PvGiFaceAttributes faceData{.normals = normals};
        geometry.shell({corners, faces, nullptr, &faceData, nullptr});
    }};

    /// As a proxy draws it, from the stream.
    std::vector<RecordedPrimitive> played(PvBinaryData stream)
    {
        const auto proxy = pvCreate<PvDbProxyEntity>();
        proxy->setGraphicsBuffer(std::move(stream));
        proxy->setDatabase(database.get());
        return recordDrawing(database.get(), *proxy);
    }

    /// Whether the stream plays without a record that reads other than its size says.
    bool playsSound(std::span<const std::uint8_t> stream, std::vector<RecordedPrimitive>* drawn = nullptr)
    {
        PvGiContextForDbDatabase context(database.get());
        PvGiBaseVectorizer draw;
        RecordingGeometry recording(&draw);
        draw.setGiContext(&context);
        draw.output().setDestGeometry(recording);
        draw.beginViewVectorization();
        PvDbProxyGraphics graphics(stream, database.get());
        graphics.play(draw);
        if (drawn)
            *drawn = recording.primitives;
        return !graphics.isDamaged();
    }

    PvBinaryData recorded(PvGrDataSaver&& recorder) const
    {
        scene.worldDraw(recorder);
        return recorder.finish();
    }

    PvDbObjectId walls;
};

void expectSameDrawing(const std::vector<RecordedPrimitive>& actual, const std::vector<RecordedPrimitive>& expected)
{
    ASSERT_GE(expected.size(), 10U) << "the scene draws a primitive of each kind";
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        ASSERT_EQ(actual[i].points.size(), expected[i].points.size());
        for (std::size_t k = 0; k < actual[i].points.size(); ++k)
            EXPECT_TRUE(actual[i].points[k].isEqualTo(expected[i].points[k])) << k;
        EXPECT_NEAR(actual[i].radius, expected[i].radius, 1e-9);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].traits.color, expected[i].traits.color);
        EXPECT_EQ(actual[i].traits.layer, expected[i].traits.layer);
        EXPECT_EQ(actual[i].selectionMarker, expected[i].selectionMarker);
    }
}

} // namespace

/// What a drawing records, played back, draws as the drawing itself does, traits and markers with it, and reads each
/// record as its size says, in the records of each version.
TEST_F(PvGrDataSaverTest, WhatIsRecordedPlaysBackAsItWasDrawn)
{
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2004, DwgVersion::R2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const PvBinaryData stream = recorded(PvGrDataSaver(database.get(), version));
        std::int32_t header[2];
        std::memcpy(header, stream.data(), sizeof header);
        EXPECT_EQ(header[0], static_cast<std::int32_t>(stream.size()));
        EXPECT_EQ(header[1], static_cast<std::int32_t>(opcodesOf(stream).size()));
        expectSameDrawing(played(stream), recordDrawing(database.get(), scene));
        EXPECT_TRUE(playsSound(stream));
    }
}

/// Both transforming recorders put what is drawn where the matrix takes it, within a pushed transform too; the one
/// for R14 files writes no records of transforms.
TEST_F(PvGrDataSaverTest, TheTransformingRecordersPutTheDrawingWhereTheMatrixTakesIt)
{
    const PvGeMatrix3d matrix = PvGeMatrix3d::translation({10, -5, 2}) *
                                PvGeMatrix3d::rotation(std::numbers::pi / 3, PvGeVector3d::kZAxis) *
                                PvGeMatrix3d::scaling(2.0);
    const TestDrawable moved([&](PvGiWorldDraw& draw) {
        const PvGiTransformScope scope(draw.geometry(), matrix);
        scene.worldDraw(draw);
    });
    const std::vector<RecordedPrimitive> expected = recordDrawing(database.get(), moved);

    const PvBinaryData transformed = recorded(PvGrDataTransformer(database.get(), DwgVersion::R2010, matrix));
    expectSameDrawing(played(transformed), expected);
    EXPECT_EQ(std::ranges::count(opcodesOf(transformed), kPushTransform), 1);

    const PvBinaryData flat = recorded(PvGrDataSaverR14(database.get(), DwgVersion::R14, matrix));
    expectSameDrawing(played(flat), expected);
    EXPECT_EQ(std::ranges::count(opcodesOf(flat), kPushTransform), 0);
    EXPECT_EQ(std::ranges::count(opcodesOf(flat), kPopTransform), 0);
}

/// A clip that draws loops of its own in place of the points it clips by, as an inverted clip draws its boundary
/// and not its keyhole, plays back drawing those loops, through every recorder, in a reference turned and moved.
TEST_F(PvGrDataSaverTest, AClipDrawsItsOwnOutlineWhenPlayedBack)
{
    const TestDrawable clipped([](PvGiWorldDraw& draw) {
        PvGiWorldGeometry& geometry = draw.geometry();
        PvGiClipBoundary boundary;
        boundary.normal = PvGeVector3d::kZAxis;
        boundary.points = {{0, 0}, {20, 20}};
        boundary.outline = {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
        boundary.drawBoundary = true;
        geometry.pushClipBoundary(boundary);
        const PvGePoint3d across[] = {{-5, 10, 0}, {25, 10, 0}};
        geometry.polyline(across);
        geometry.popClipBoundary();
    });
    const PvGeMatrix3d matrix =
        PvGeMatrix3d::translation({10, -5, 0}) * PvGeMatrix3d::rotation(std::numbers::pi / 3, PvGeVector3d::kZAxis);
    const TestDrawable moved([&](PvGiWorldDraw& draw) {
        const PvGiTransformScope scope(draw.geometry(), matrix);
        clipped.worldDraw(draw);
    });
    const auto recordedBy = [&](PvGrDataSaver&& recorder) {
        clipped.worldDraw(recorder);
        return played(recorder.finish());
    };
    const std::vector<RecordedPrimitive> expected = recordDrawing(database.get(), clipped);
    ASSERT_EQ(expected.size(), 2U) << "the outline, then the line within the clip";
    ASSERT_EQ(expected.front().points.size(), 5U);
    EXPECT_TRUE(expected.front().points.front().isEqualTo({5, 5, 0}));
    const auto expectSame = [](const std::vector<RecordedPrimitive>& actual,
                               const std::vector<RecordedPrimitive>& wanted) {
        ASSERT_EQ(actual.size(), wanted.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].points.size(), wanted[i].points.size()) << i;
            for (std::size_t k = 0; k < actual[i].points.size(); ++k)
                EXPECT_TRUE(actual[i].points[k].isEqualTo(wanted[i].points[k], PvGeTolerance(1e-9))) << i << " " << k;
        }
    };
    expectSame(recordedBy(PvGrDataSaver(database.get(), DwgVersion::R2010)), expected);
    const std::vector<RecordedPrimitive> expectedMoved = recordDrawing(database.get(), moved);
    expectSame(recordedBy(PvGrDataTransformer(database.get(), DwgVersion::R2010, matrix)), expectedMoved);
    expectSame(recordedBy(PvGrDataSaverR14(database.get(), DwgVersion::R14, matrix)), expectedMoved);
}

/// Polylines keep their normal from R2000 on, texts are wide from R2007 on.
TEST_F(PvGrDataSaverTest, TheVersionDecidesTheRecordsOfPolylinesAndTexts)
{
    const struct {
        DwgVersion version;
        std::int32_t polyline;
        std::int32_t text;
        std::int32_t styledText;
    } kCases[] = {
        {DwgVersion::R14, kPolyline, kText, kStyledText},
        {DwgVersion::R2000, kPolylineWithNormal, kText, kStyledText},
        {DwgVersion::R2007, kPolylineWithNormal, kWideText, kWideStyledText},
    };
    for (const auto& [version, polyline, text, styledText] : kCases) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::vector<std::int32_t> opcodes = opcodesOf(recorded(PvGrDataSaver(database.get(), version)));
        for (const std::int32_t expected : {polyline, text, styledText})
            EXPECT_EQ(std::ranges::count(opcodes, expected), expected == kPolyline ? 2 : 1) << expected;
        expectSameDrawing(played(recorded(PvGrDataSaver(database.get(), version))),
                          recordDrawing(database.get(), scene));
    }
}

/// A trait is written when a drawing sets it to a new value, not again while it stays, and not at all when the
/// drawing leaves it: the player's traits then stay those of the entity.
TEST_F(PvGrDataSaverTest, WritesEachTraitAsTheDrawingChangesIt)
{
    const TestDrawable drawing([this](PvGiWorldDraw& draw) {
        const PvGePoint3d line[] = {{0, 0, 0}, {1, 0, 0}};
        draw.geometry().polyline(line);
        draw.subEntityTraits().setColor(3);
        draw.subEntityTraits().setLayer(walls.stub());
        draw.geometry().polyline(line);
        draw.subEntityTraits().setColor(3);
        draw.geometry().polyline(line);
    });
    PvGrDataSaver recorder(database.get(), DwgVersion::R2010);
    drawing.worldDraw(recorder);
    EXPECT_EQ(opcodesOf(recorder.finish()),
              (std::vector<std::int32_t>{kPolyline, kColor, kTrueColor, kLayer, kPolyline, kPolyline}));
}

/// The sides between a solid's facets are recorded as edges of visibility 2, and play back as such.
TEST_F(PvGrDataSaverTest, TheSidesBetweenASolidsFacetsPlayBackAsEdgesOfVisibility2)
{
    using enum PvGiVisibility;
    const TestDrawable drawing([](PvGiWorldDraw& draw) {
        const PvGePoint3d corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const std::int32_t faces[] = {3, 0, 1, 2};
        const PvGiVisibility visibility[] = {Visible, FacetSide, Silhouette};
        const PvGiEdgeAttributes edges{.visibility = visibility};
        draw.geometry().shell({corners, faces, &edges});
    });
    PvGrDataSaver recorder(database.get(), DwgVersion::R2010);
    drawing.worldDraw(recorder);
    const std::vector<RecordedPrimitive> shells = played(recorder.finish());
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].edgeVisibility, (std::vector<PvGiVisibility>{Visible, Silhouette, Silhouette}));
}

/// A lightweight polyline keeps its own record from R2004 on, moved where the matrix takes it; before, it is its
/// lines and arcs.
TEST_F(PvGrDataSaverTest, ALightweightPolylineHasItsRecordFromR2004)
{
    constexpr std::int32_t kArcThroughPoints = 5;
    constexpr std::int32_t kLightweightPolyline = 33;
    const auto polyline = pvCreate<PvDbPolyline>();
    polyline->setDatabase(database.get());
    polyline->addVertexAt(0, {0, 0});
    polyline->addVertexAt(1, {4, 0}, 1.0);
    polyline->addVertexAt(2, {4, 4});
    const PvGeMatrix3d matrix = PvGeMatrix3d::translation({3, 1, 0});
    const TestDrawable moved([&](PvGiWorldDraw& draw) {
        const PvGiTransformScope scope(draw.geometry(), matrix);
        draw.geometry().draw(*polyline);
    });

    PvGrDataTransformer recent(database.get(), DwgVersion::R2010, matrix);
    polyline->worldDraw(recent);
    const PvBinaryData whole = recent.finish();
    EXPECT_EQ(std::ranges::count(opcodesOf(whole), kLightweightPolyline), 1);
    const std::vector<RecordedPrimitive> expected = recordDrawing(database.get(), moved);
    const std::vector<RecordedPrimitive> actual = played(whole);
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_FALSE(actual.empty());
    ASSERT_EQ(actual[0].points.size(), expected[0].points.size());
    for (std::size_t k = 0; k < actual[0].points.size(); ++k)
        EXPECT_TRUE(actual[0].points[k].isEqualTo(expected[0].points[k])) << k;

    PvGrDataSaver old(database.get(), DwgVersion::R14);
    polyline->worldDraw(old);
    const std::vector<std::int32_t> opcodes = opcodesOf(old.finish());
    EXPECT_EQ(std::ranges::count(opcodes, kLightweightPolyline), 0);
    EXPECT_EQ(std::ranges::count(opcodes, kArcThroughPoints), 1);
    EXPECT_EQ(std::ranges::count(opcodes, kPolyline), 1) << "the line before the arc";
}

/// The zero bytes that follow a lightweight polyline's fields are its record's own: played, the record is sound, and so
/// is one that leaves them out.
TEST_F(PvGrDataSaverTest, ALightweightPolylineRecordIsSoundWithOrWithoutTheZerosAfterItsFields)
{
    constexpr std::int32_t kLightweightPolyline = 33;
    const auto polyline = pvCreate<PvDbPolyline>();
    polyline->setDatabase(database.get());
    polyline->addVertexAt(0, {0, 0});
    polyline->addVertexAt(1, {4, 0});
    PvGrDataSaver recorder(database.get(), DwgVersion::R2010);
    polyline->worldDraw(recorder);
    PvBinaryData padded = recorder.finish();
    ASSERT_EQ(opcodesOf(padded), std::vector<std::int32_t>{kLightweightPolyline});

    // The stream's header and its one record, each of size and opcode, then the record's count of field bytes.
    constexpr std::size_t kRecordAt = 8;
    constexpr std::size_t kFieldsAt = kRecordAt + 12;
    PvBinaryData unpadded = padded;
    unpadded.resize(unpadded.size() - PvGrDataRecords::kPolylinePadding);
    const auto size = static_cast<std::int32_t>(unpadded.size() - kRecordAt);
    std::memcpy(unpadded.data() + kRecordAt, &size, sizeof size);
    std::int32_t fieldBytes = 0;
    std::memcpy(&fieldBytes, padded.data() + kRecordAt + 8, sizeof fieldBytes);
    ASSERT_EQ(unpadded.size(), kFieldsAt + static_cast<std::size_t>(fieldBytes));

    for (const PvBinaryData* stream : {&padded, &unpadded}) {
        SCOPED_TRACE(stream == &padded ? "with the zeros" : "without them");
        std::vector<RecordedPrimitive> drawn;
        EXPECT_TRUE(playsSound(*stream, &drawn));
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].points, (std::vector<PvGePoint3d>{{0, 0, 0}, {4, 0, 0}}));
    }
}

/// A named plot style is recorded by its place among the drawing's plot style names, and plays back as that style.
TEST_F(PvGrDataSaverTest, ANamedPlotStylePlaysBackAsItWasRecorded)
{
    PvDbObjectId named;
    {
        const auto names =
            database->getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        names->setAt(u"AAA", pvCreate<PvDbPlaceHolder>());
        // Not the first name, whose place 0 a recorder also writes for a style that it cannot find.
        named = names->setAt(u"BBB", pvCreate<PvDbPlaceHolder>());
    }
    const TestDrawable styled([&](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setPlotStyleName(PvGiPlotStyleNameType::ById, named.stub());
        const PvGePoint3d path[] = {{0, 0, 0}, {4, 0, 0}};
        draw.geometry().polyline(path);
    });
    PvGrDataSaver recorder(database.get(), DwgVersion::R2010);
    styled.worldDraw(recorder);
    std::vector<RecordedPrimitive> drawn;
    EXPECT_TRUE(playsSound(recorder.finish(), &drawn));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].traits.plotStyleNameType, PvGiPlotStyleNameType::ById);
    EXPECT_EQ(drawn[0].traits.plotStyleNameId, named.stub());
}

/// Before R2007 a styled text names the typeface of its style where the font file goes, unless the style's font is a
/// shape file.
TEST_F(PvGrDataSaverTest, ANarrowStyledTextNamesTheTypefaceOfAStyleWhoseFontIsNoShapeFile)
{
    const auto fontNamed = [&](bool isShxFont) {
        PvGiTextStyle style;
        style.setDescriptor({.fileName = u"romans.shx", .typeface = u"Arial"});
        style.setShxFont(isShxFont);
        const TestDrawable drawing([&](PvGiWorldDraw& draw) {
            draw.geometry().text({0, 0, 0}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"T", false, style);
        });
        PvGrDataSaver recorder(database.get(), DwgVersion::R2004);
        drawing.worldDraw(recorder);
        const PvBinaryData stream = recorder.finish();
        const std::string bytes(stream.begin(), stream.end());
        for (const char* name : {"romans.shx", "Arial"}) {
            if (bytes.find(name) != std::string::npos)
                return std::string(name);
        }
        return std::string();
    };
    EXPECT_EQ(fontNamed(false), "Arial");
    EXPECT_EQ(fontNamed(true), "romans.shx");
}
