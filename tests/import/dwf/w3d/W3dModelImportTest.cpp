#include "import/dwf/w3d/W3dModelImport.h"
#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/import/dwf/w3d/W3dSampleStreams.h"
#include "tests/import/dwf/w3d/W3dStreamWriter.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>

namespace {

using Point = W3dStreamWriter::Point;
constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kFaces = 0x1;
constexpr std::uint32_t kLines = 0x4;
constexpr std::uint32_t kText = 0x10;

class W3dModel : public testing::Test
{
protected:
    W3dParseReport read(const W3dStreamWriter& writer) { return models.importStream(writer.bytes()); }

    PvSmartPtr<PvDbBlockTableRecord> block(PvStringView name) const
    {
        const auto table = database->getBlockTableId().safeOpenObject<PvDbBlockTable>();
        const PvDbObjectId id = table->getAt(name);
        return id.isNull() ? nullptr : id.safeOpenObject<PvDbBlockTableRecord>();
    }
    PvSmartPtr<PvDbBlockTableRecord> modelSpace() const
    {
        return database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    }
    template <class T = PvDbEntity>
    static std::vector<PvSmartPtr<T>> entitiesOf(const PvSmartPtr<PvDbBlockTableRecord>& owner)
    {
        std::vector<PvSmartPtr<T>> found;
        for (const auto& entity : owner->entities<PvDbEntity>())
            if (const auto kind = pvCast<T>(entity.get()))
                found.emplace_back(kind);
        return found;
    }
    /// The names of the blocks that the block's references insert, in order.
    static std::vector<std::string> referencedNames(const PvSmartPtr<PvDbBlockTableRecord>& owner)
    {
        std::vector<std::string> names;
        for (const auto& reference : entitiesOf<PvDbBlockReference>(owner))
            names.push_back(reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>()->getName().toUtf8());
        return names;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = host.createDatabase(true, true);
    PvDwfSheetReader sheets{*database};
    W3dModelImport models{*database, sheets};
};

TEST_F(W3dModel, SegmentsBecomeBlocksReferencedFromTheirParents)
{
    W3dStreamWriter w;
    w.openSegment("body").openSegment("wheel").closeSegment().closeSegment();
    w.openSegment("").closeSegment();
    w.openSegment("a/b?c").closeSegment();
    w.openSegment("_Include Library_ parts").closeSegment();
    w.openSegment("_Style Library_ red").closeSegment();
    w.openSegment("user").referenceSegment("a/b?c").referenceSegment("_Include Library_ parts");
    w.referenceSegment("_Style Library_ red", 0x7B).referenceSegment("missing").closeSegment();
    const W3dParseReport report = read(w);
    ASSERT_TRUE(report.complete);

    const std::vector<std::string> top = referencedNames(modelSpace());
    ASSERT_EQ(top.size(), 4u); // the two libraries have no reference where they are opened
    EXPECT_EQ(top[0], "body");
    EXPECT_EQ(top[1].substr(0, 2), "*U"); // numbered by the block table
    EXPECT_GT(top[1].size(), 2u);
    EXPECT_EQ(top[2], "a_b_c");
    EXPECT_EQ(top[3], "user");
    EXPECT_EQ(referencedNames(block(u"body")), std::vector<std::string>{"wheel"});
    EXPECT_EQ(referencedNames(block(u"user")),
              (std::vector<std::string>{"a_b_c", "_Include Library_ parts", "_Style Library_ red"}));
}

TEST_F(W3dModel, ASegmentOpenedAgainIsANewBlockThatReferencesFind)
{
    W3dStreamWriter w;
    w.openSegment("part").line({0, 0, 0}, {1, 0, 0}).closeSegment();
    w.openSegment("part").line({0, 0, 0}, {2, 0, 0}).closeSegment();
    w.openSegment("user").referenceSegment("part").closeSegment();
    ASSERT_TRUE(read(w).complete);
    EXPECT_EQ(referencedNames(block(u"user")), std::vector<std::string>{"part_2"});
    EXPECT_EQ(entitiesOf<PvDbLine>(block(u"part")).size(), 1u);
}

TEST_F(W3dModel, ASegmentThatRefersToItselfOrItsParentIsNotInsertedThere)
{
    W3dStreamWriter w;
    w.openSegment("outer").openSegment("inner").referenceSegment("outer").referenceSegment("inner");
    w.line({0, 0, 0}, {1, 0, 0}).closeSegment().closeSegment();
    const W3dParseReport report = read(w);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.warnings.size(), 2u);
    EXPECT_TRUE(referencedNames(block(u"inner")).empty());
    EXPECT_EQ(entitiesOf<PvDbLine>(block(u"inner")).size(), 1u);
}

TEST_F(W3dModel, ASegmentClosedAgainMayBeReferredToFromBesideIt)
{
    W3dStreamWriter w;
    w.openSegment("outer").openSegment("done").line({0, 0, 0}, {1, 0, 0}).closeSegment();
    w.openSegment("inner").referenceSegment("done").referenceSegment("outer").closeSegment().closeSegment();
    const W3dParseReport report = read(w);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(referencedNames(block(u"inner")), std::vector<std::string>{"done"});
    // A later stream of the import opens none of them: each may be referred to.
    W3dStreamWriter later;
    later.openSegment("user").referenceSegment("outer").referenceSegment("inner").closeSegment();
    EXPECT_TRUE(read(later).warnings.empty());
    EXPECT_EQ(referencedNames(block(u"user")), (std::vector<std::string>{"outer", "inner"}));
}

TEST(W3dSegmentState, AChainOfParentsDeeperThanTheStackIsLetGoOf)
{
    auto state = std::make_shared<W3dSegmentState>();
    for (int depth = 0; depth < 1'000'000; ++depth) {
        auto child = std::make_shared<W3dSegmentState>();
        child->parent = std::move(state);
        state = std::move(child);
    }
    state.reset();
    SUCCEED();
}

TEST_F(W3dModel, GeometryOutsideAnySegmentGoesIntoModelSpace)
{
    W3dStreamWriter w;
    w.colourRgb(kLines, 0, 255, 0).line({0, 0, 0}, {1, 0, 0});
    w.openSegment("part").closeSegment().line({0, 0, 0}, {2, 0, 0});
    ASSERT_TRUE(read(w).complete);
    const auto lines = entitiesOf<PvDbLine>(modelSpace());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->endPoint(), PvGePoint3d(2, 0, 0));
    EXPECT_EQ(lines[0]->color().green(), 255);
}

TEST_F(W3dModel, AColourAppliesToLaterGeometryOfItsKindsInTheSegmentAndItsNewSubsegments)
{
    W3dStreamWriter w;
    w.openSegment("part").text({0, 0, 0}, "before").colourRgb(kText, 255, 0, 0);
    w.text({0, 0, 0}, "after").line({0, 0, 0}, {1, 0, 0});
    w.openSegment("child").text({0, 0, 0}, "inherited").closeSegment().closeSegment();
    ASSERT_TRUE(read(w).complete);
    const PvCmColor red = PvCmColor::fromRGB(255, 0, 0);
    const auto texts = entitiesOf<PvDbText>(block(u"part"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0]->color(), red);
    EXPECT_EQ(texts[1]->color(), red);
    EXPECT_NE(entitiesOf<PvDbLine>(block(u"part"))[0]->color(), red);
    EXPECT_EQ(entitiesOf<PvDbText>(block(u"child"))[0]->color(), red);
}

TEST_F(W3dModel, VisibilityHidesTheKindsOfItsMaskThatItsValueLeavesOut)
{
    W3dStreamWriter w;
    w.openSegment("part").visibility(kLines | kText, kText);
    w.line({0, 0, 0}, {1, 0, 0}).text({0, 0, 0}, "shown").polypoint(0x47, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.closeSegment();
    ASSERT_TRUE(read(w).complete);
    const auto part = block(u"part");
    EXPECT_EQ(entitiesOf<PvDbLine>(part)[0]->visibility(), PvDbVisibility::Invisible);
    EXPECT_EQ(entitiesOf<PvDbText>(part)[0]->visibility(), PvDbVisibility::Visible);
    EXPECT_EQ(entitiesOf<PvDbSolid>(part)[0]->visibility(), PvDbVisibility::Visible); // faces are not in the mask
}

TEST_F(W3dModel, EachEntityIsTransformedOnceByItsSegmentsWholeMatrix)
{
    W3dStreamWriter w;
    w.openSegment("part").line({0, 0, 0}, {1, 0, 0}).translation(10, 0, 0).line({0, 0, 0}, {1, 0, 0});
    w.translation(0, 5, 0);
    w.openSegment("child").line({0, 0, 0}, {1, 0, 0}).translation(0, 0, 1).closeSegment();
    w.line({0, 0, 0}, {1, 0, 0}).closeSegment();
    ASSERT_TRUE(read(w).complete);
    // Both records hold for the whole segment: every line of it ends where both put it, once.
    for (const auto& line : entitiesOf<PvDbLine>(block(u"part"))) {
        EXPECT_EQ(line->startPoint(), PvGePoint3d(10, 5, 0));
        EXPECT_EQ(line->endPoint(), PvGePoint3d(11, 5, 0));
    }
    // The child's record moves the child's line only; the parent's lines stay.
    const auto child = entitiesOf<PvDbLine>(block(u"child"));
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(child[0]->startPoint(), PvGePoint3d(10, 5, 1));
}

/// A segment of lines with a matrix record after each ends with every line moved by the whole matrix once, in the time
/// of its records: where each record moved every line before it, 4,000 of each took eight seconds.
TEST_F(W3dModel, ASegmentOfManyEntitiesAndMatricesMovesEachEntityOnceInTheTimeOfItsRecords)
{
    constexpr int kLines = 4000;
    W3dStreamWriter w;
    w.openSegment("run");
    for (int k = 0; k < kLines; ++k)
        w.line({0, 0, 0}, {1, 0, 0}).translation(1, 0, 0);
    w.closeSegment();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(read(w).complete);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const auto lines = entitiesOf<PvDbLine>(block(u"run"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (const auto& line : lines) { // the sum of the translations
        EXPECT_EQ(line->startPoint(), PvGePoint3d(kLines, 0, 0));
        EXPECT_EQ(line->endPoint(), PvGePoint3d(kLines + 1, 0, 0));
    }
}

TEST_F(W3dModel, AReferenceThatCannotTakeItsSegmentsMatrixIsExplodedIntoTheSegment)
{
    W3dStreamWriter w;
    w.openSegment("_Include Library_ a").line({0, 0, 0}, {1, 1, 0}).closeSegment();
    // A shear, x' = x + y / 2, which no block reference can hold.
    w.openSegment("user").matrix({1, 0, 0, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0}).referenceSegment("_Include Library_ a");
    w.closeSegment();
    ASSERT_TRUE(read(w).complete);
    const auto user = block(u"user");
    EXPECT_TRUE(entitiesOf<PvDbBlockReference>(user).empty());
    const auto lines = entitiesOf<PvDbLine>(user);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->endPoint(), PvGePoint3d(1.5, 1, 0));
}

TEST_F(W3dModel, EachGeometryRecordMakesItsEntities)
{
    W3dStreamWriter w;
    w.openSegment("part");
    w.line({0, 0, 0}, {1, 2, 3});
    w.polypoint(0x47, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});                       // polyline and solid
    w.polypoint(0x47, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}); // polyline only
    w.polypoint(0x4C, {{0, 0, 0}, {5, 0, 0}});
    w.circle(0x43, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0});
    w.circle(0x63, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    w.circle(0x5C, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}); // a chord through three points adds nothing
    w.circle(0x77, {3, 3, 3}, {3, 3, 3}, {3, 3, 3});  // three equal points: a line of no length
    w.ellipse({0, 0, 0}, {2, 0, 0}, {0, 3, 0});       // its minor axis is the longer
    w.nurbsCurve(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {}, {0, 0, 0, 1, 1, 1});
    w.closeSegment();
    const W3dParseReport report = read(w);
    ASSERT_TRUE(report.complete);
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    const auto part = block(u"part");

    const auto lines = entitiesOf<PvDbLine>(part);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->endPoint(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(lines[1]->startPoint(), lines[1]->endPoint());
    EXPECT_EQ(entitiesOf<PvDb3dPolyline>(part).size(), 3u);
    const auto solids = entitiesOf<PvDbSolid>(part);
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_EQ(solids[0]->getPointAt(2), PvGePoint3d(1, 1, 0));
    EXPECT_EQ(solids[0]->getPointAt(3), PvGePoint3d(0, 0, 0)); // untouched

    const auto circles = entitiesOf<PvDbCircle>(part);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0]->radius(), 2, 1e-6);
    const auto arcs = entitiesOf<PvDbArc>(part);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->radius(), 1, 1e-6);
    EXPECT_NEAR(arcs[0]->startAngle(), 0, 1e-6);
    EXPECT_NEAR(arcs[0]->endAngle(), kPi, 1e-6);

    const auto ellipses = entitiesOf<PvDbEllipse>(part);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0]->get().radiusRatio, 1.0);
    const auto hatches = entitiesOf<PvDbHatch>(part);
    ASSERT_EQ(hatches.size(), 1u);
    EXPECT_EQ(hatches[0]->numLoops(), 1u);

    const auto splines = entitiesOf<PvDbSpline>(part);
    ASSERT_EQ(splines.size(), 1u);
    EXPECT_EQ(splines[0]->getNurbsData().degree, 2);
    EXPECT_EQ(splines[0]->getNurbsData().controlPoints.size(), 3u);
}

TEST_F(W3dModel, AnArcStartsAtItsFirstPointWhereverThatLies)
{
    // Through (0, 1), (-1, 0) and (0, -1): a half turn from a quarter turn.
    W3dStreamWriter w;
    w.circle(0x63, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0});
    ASSERT_TRUE(read(w).complete);
    const auto arcs = entitiesOf<PvDbArc>(modelSpace());
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->startAngle(), kPi / 2, 1e-6);
    EXPECT_NEAR(arcs[0]->endAngle(), 3 * kPi / 2, 1e-6);
}

TEST_F(W3dModel, AnEllipticalArcRunsBetweenItsLimitsAsFractionsOfATurn)
{
    W3dStreamWriter w;
    w.ellipticalArc({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, 0.25f);
    ASSERT_TRUE(read(w).complete);
    const auto ellipses = entitiesOf<PvDbEllipse>(modelSpace());
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_NEAR(ellipses[0]->get().radiusRatio, 0.5, 1e-9);
    EXPECT_NEAR(ellipses[0]->get().endAngle, kPi / 2, 1e-6);
    EXPECT_TRUE(entitiesOf<PvDbHatch>(modelSpace()).empty());
}

TEST_F(W3dModel, TextsKeepTheirEncodingAndTakeTheSegmentsTextSize)
{
    W3dStreamWriter::Font font;
    font.mask = 0x1 | 0x2;
    font.name = "Arial";
    font.size = 2.5f;
    W3dStreamWriter w;
    w.openSegment("notes").text({1, 2, 3}, "plain").textFont(font);
    w.textWithEncoding({0, 0, 0}, 5, std::string("\xA9\x03\x42\x00", 4)); // U+03A9, "B"
    w.closeSegment();
    ASSERT_TRUE(read(w).complete);
    const auto texts = entitiesOf<PvDbText>(block(u"notes"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->textString(), PvString(u"plain"));
    EXPECT_EQ(texts[0]->position(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(texts[1]->textString(), PvString(u"\u03A9B"));
    EXPECT_DOUBLE_EQ(texts[1]->height(), 2.5);
}

TEST_F(W3dModel, FontValuesBeyondTheW2dFontsRangesTakeTheNearestValueItHolds)
{
    // W2D width scales count 1024 to 1 in 16 bits.
    const std::pair<float, double> cases[] = {
        {2.0f, 2.0},
        {1e30f, 65535.0 / 1024},
        {-4.0f, 1.0 / 1024},
        {std::numeric_limits<float>::quiet_NaN(), 1.0}, // the W2D font's own
    };
    int made = 0;
    for (const auto& [widthScale, xScale] : cases) {
        W3dStreamWriter::Font font;
        font.mask = 0x1 | 0x10 | 0x40 | 0x100;
        font.name = "Font " + std::to_string(++made); // a style of its own: styles are told apart by their font

        font.rotation = widthScale * 1e6f; // an angle of any size
        font.extraSpace = widthScale;
        font.widthScale = widthScale;
        W3dStreamWriter w;
        w.textFont(font);
        ASSERT_TRUE(read(w).complete) << widthScale;
        const auto style = database->header().getTEXTSTYLE().safeOpenObject<PvDbTextStyleTableRecord>();
        EXPECT_DOUBLE_EQ(style->xScale(), xScale) << widthScale;
    }
}

TEST_F(W3dModel, ARecordThatCannotBeMadeIsSkippedWithAWarning)
{
    W3dStreamWriter w;
    w.ellipse({0, 0, 0}, {1, 0, 0}, {2, 0, 0});               // parallel axes
    w.shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {3, 0, 1, 3}); // an index past the points
    w.shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {4, 0, 1, 2}); // a count past the list
    w.nurbsCurve(3, {{0, 0, 0}, {1, 0, 0}}, {}, {});          // too few points for its degree
    w.line({0, 0, 0}, {1, 0, 0});
    const W3dParseReport report = read(w);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.warnings.size(), 4u);
    const auto entities = entitiesOf(modelSpace());
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_TRUE(pvCast<PvDbLine>(entities[0].get()));

    // Many are told as a count after the first ones.
    W3dStreamWriter many;
    for (int i = 0; i < 1000; ++i)
        many.ellipse({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    const W3dParseReport manyReport = read(many);
    ASSERT_EQ(manyReport.warnings.size(), 21u);
    EXPECT_EQ(manyReport.warnings.back(), "980 more records are left out");
}

/// The face records of a mesh, each as its vertex numbers up to the first 0.
std::vector<std::vector<int>> faceRecords(const PvDbPolyFaceMesh& mesh)
{
    std::vector<std::vector<int>> records;
    for (const auto& face : mesh.faces()) {
        std::vector<int> corners;
        for (std::size_t i = 0; i < PvDbFaceRecord::kCornerCount && face->getVertexAt(i) != 0; ++i)
            corners.push_back(face->getVertexAt(i));
        records.push_back(corners);
    }
    return records;
}

TEST_F(W3dModel, ShellFacesOfUpToFourCornersAreFaceRecordsAndOthersAreTriangulated)
{
    const std::vector<Point> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {2, 3, 0}};
    struct Case {
        const char* what;
        std::vector<std::int32_t> faces;
        /// From the count of corners: n - 2 triangles for a simple face, n + 2h - 2 around h holes of its own.
        std::size_t records;
    };
    const Case cases[] = {
        {"a quad", {4, 0, 1, 2, 3}, 1},
        {"a triangle and a quad", {3, 0, 1, 2, 4, 0, 1, 2, 3}, 2},
        {"a face of 6 corners", {6, 0, 4, 1, 2, 6, 3}, 4},
        {"a quad around a triangular hole", {4, 0, 1, 2, 3, -3, 4, 5, 6}, 4 + 3 + 2 * 1 - 2},
        {"a quad with an empty hole", {4, 0, 1, 2, 3, 0}, 2},
    };
    for (const Case& c : cases) {
        W3dStreamWriter w;
        w.shell(square, c.faces);
        const W3dParseReport report = read(w);
        EXPECT_TRUE(report.complete) << c.what;
        const auto meshes = entitiesOf<PvDbPolyFaceMesh>(modelSpace());
        ASSERT_FALSE(meshes.empty()) << c.what;
        EXPECT_EQ(meshes.back()->numVertices(), square.size()) << c.what;
        EXPECT_EQ(meshes.back()->numFaces(), c.records) << c.what;
    }
    EXPECT_EQ(faceRecords(*entitiesOf<PvDbPolyFaceMesh>(modelSpace())[0]),
              (std::vector<std::vector<int>>{{1, 2, 3, 4}}));
}

/// A face of a shell that crosses itself too often to be cut, a star's, is left out and counted in the report; the
/// shell's other faces stay.
TEST_F(W3dModel, ShellFacesTooTangledToCutAreLeftOutAndCounted)
{
    std::vector<Point> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    std::vector<std::int32_t> faces = {4, 0, 1, 2, 3};
    for (int star = 0; star < 2; ++star) {
        faces.push_back(static_cast<std::int32_t>(kTooTangledStarCorners));
        for (const PvGePoint2d& corner : starRing(kTooTangledStarCorners)) {
            faces.push_back(static_cast<std::int32_t>(points.size()));
            points.push_back({static_cast<float>(corner.x), static_cast<float>(corner.y), static_cast<float>(star)});
        }
    }
    W3dStreamWriter w;
    w.shell(points, faces);
    const W3dParseReport report = read(w);
    EXPECT_TRUE(report.complete);
    EXPECT_THAT(report.warnings, testing::ElementsAre("2 faces of its shells cross themselves too often to be filled, "
                                                      "and are left out"));
    const auto meshes = entitiesOf<PvDbPolyFaceMesh>(modelSpace());
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(faceRecords(*meshes[0]), (std::vector<std::vector<int>>{{1, 2, 3, 4}}));
}

TEST_F(W3dModel, AShellOfMoreVerticesThanAFaceRecordCanNumberIsSplit)
{
    // A strip of 20,000 quads over two rows of 20,001 points each.
    constexpr int kQuads = 20000;
    std::vector<Point> points;
    std::vector<std::int32_t> faces;
    for (int i = 0; i <= kQuads; ++i) {
        points.push_back({static_cast<float>(i), 0, 0});
        points.push_back({static_cast<float>(i), 1, 0});
    }
    for (int i = 0; i < kQuads; ++i)
        faces.insert(faces.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    W3dStreamWriter w;
    w.shell(points, faces);
    ASSERT_TRUE(read(w).complete);
    const auto meshes = entitiesOf<PvDbPolyFaceMesh>(modelSpace());
    ASSERT_EQ(meshes.size(), 2u);
    std::size_t records = 0;
    for (const auto& mesh : meshes) {
        const std::size_t vertices = mesh->numVertices();
        EXPECT_LE(vertices, 32767u);
        records += mesh->numFaces();
        bool numbered = true;
        for (const std::vector<int>& corners : faceRecords(*mesh))
            for (const int number : corners)
                numbered = numbered && number >= 1 && static_cast<std::size_t>(number) <= vertices;
        EXPECT_TRUE(numbered);
    }
    EXPECT_EQ(records, static_cast<std::size_t>(kQuads));
}

TEST_F(W3dModel, CamerasSetANamedViewAndTheActiveViewport)
{
    W3dStreamWriter w;
    w.camera(0x3E, 1, {0, -10, 5}, {1, 2, 3}, {0, 0, 1}, 8, 6, "Front");
    w.camera(0x7D, 0, {10, 10, 10}, {0, 0, 0}, {0, 0, 1}, 20, 15, "");
    ASSERT_TRUE(read(w).complete);
    const auto views = database->getViewTableId().safeOpenObject<PvDbSymbolTable>();
    const auto front = views->getAt<PvDbViewTableRecord>(u"Front", PvDbOpenMode::Read);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->target(), PvGePoint3d(1, 2, 3));
    EXPECT_TRUE(front->viewDirection().isParallelTo(PvGeVector3d(-1, -12, 2)));
    EXPECT_TRUE(front->isPerspectiveEnabled());
    const auto viewports = database->getViewportTableId().safeOpenObject<PvDbSymbolTable>();
    const auto active = viewports->getAt<PvDbViewportTableRecord>(u"*Active", PvDbOpenMode::Read);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->target(), PvGePoint3d(0, 0, 0));
    EXPECT_TRUE(active->viewDirection().isParallelTo(PvGeVector3d(1, 1, 1)));
}

TEST_F(W3dModel, ADamagedStreamKeepsWhatCameBeforeTheDamageInBoundedTime)
{
    W3dStreamWriter w;
    w.openSegment("part").colourRgb(kFaces | kLines, 1, 2, 3).translation(1, 1, 1);
    w.line({0, 0, 0}, {1, 0, 0}).polypoint(0x47, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    w.circle(0x63, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}).ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
    w.nurbsCurve(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {1, 1, 1}, {0, 0, 0, 1, 1, 1});
    w.text({0, 0, 0}, "label").shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}}, {5, 0, 1, 4, 2, 3});
    w.openSegment("child").referenceSegment("part").closeSegment().closeSegment();
    const std::vector<std::uint8_t> whole = w.bytes();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const W3dParseReport report = models.importStream(std::span(whole).first(size));
        EXPECT_FALSE(report.complete) << size;
    }
    EXPECT_TRUE(models.importStream(whole).complete);
}

/// The fuzz target's seeds, which `fuzz/seeds.sh` has this test write into the folder that PLOTVANE_W3D_SEEDS names.
TEST_F(W3dModel, TheSampleStreamsReadToTheirEnd)
{
    const char* folder = std::getenv("PLOTVANE_W3D_SEEDS");
    for (const W3dSampleStream& sample : w3dSampleStreams()) {
        EXPECT_TRUE(models.importStream(sample.bytes).complete) << sample.name;
        if (folder)
            std::ofstream(std::string(folder) + "/" + sample.name + ".w3d", std::ios::binary)
                .write(reinterpret_cast<const char*>(sample.bytes.data()),
                       static_cast<std::streamsize>(sample.bytes.size()));
    }
}

} // namespace
