#include "kernel/db/entities/mlines/PvDbMline.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-9;

void expectNear(const PvGeVector3d& actual, const PvGeVector3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    expectNear(actual.asVector(), expected.asVector());
}

/// What a multiline draws, with the colour index and fill of each piece.
class MlineRecord : public PvGiNullDraw
{
public:
    struct Piece {
        std::vector<PvGePoint3d> points;
        int color = 0;
    };
    struct Arc {
        PvGePoint3d center;
        double radius = 0;
        PvGeVector3d normal;
        PvGeVector3d start;
        double sweep = 0;
        PvGiArcType type = PvGiArcType::Simple;
        int color = 0;
        bool filled = false;
    };

    explicit MlineRecord(PvGiRegenType type = PvGiRegenType::StandardDisplay) : m_type(type) {}
    PvGiRegenType regenType() const override { return m_type; }

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        lines.push_back({{points.begin(), points.end()}, trueColor().colorIndex()});
    }
    void polygon(std::span<const PvGePoint3d> points) override
    {
        fills.push_back({{points.begin(), points.end()}, trueColor().colorIndex()});
    }
    /// A fill comes as a shell of one face whose edges are all hidden.
    void shell(const PvGiShell& shell) override
    {
        ASSERT_EQ(shell.faceList.size(), shell.vertices.size() + 1);
        ASSERT_NE(shell.edgeData, nullptr);
        for (const PvGiVisibility edge : shell.edgeData->visibility)
            EXPECT_EQ(edge, PvGiVisibility::Invisible);
        fills.push_back({{shell.vertices.begin(), shell.vertices.end()}, trueColor().colorIndex()});
    }
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweep, PvGiArcType type) override
    {
        arcs.push_back({center, radius, normal, startVector, sweep, type, trueColor().colorIndex(),
                        fillType() == PvGiFillType::Always});
    }

    std::vector<Piece> lines;
    std::vector<Piece> fills;
    std::vector<Arc> arcs;

private:
    PvGiRegenType m_type;
};

/// An initialized drawing with a style of its own, and multilines in that style.
class MlineDrawing : public testing::Test
{
protected:
    MlineDrawing() { drawing.database->initialize(); }

    /// Elements at the offsets, with the colour indexes; the angles in radians.
    PvDbObjectId addStyle(std::initializer_list<std::pair<double, int>> elements, PvFlags<PvDbMlineStyle::Flag> flags,
                          double startAngle = kPi / 2, double endAngle = kPi / 2) const
    {
        const auto style = pvCreate<PvDbMlineStyle>();
        const PvString name = pvFormat(u"Test%d", ++m_styles);
        style->setName(name);
        for (const auto& [offset, color] : elements)
            style->addElement(offset, PvCmColor::fromIndex(color), drawing.database->getLinetypeByLayerId());
        style->setFlags(flags);
        style->setStartAngle(startAngle);
        style->setEndAngle(endAngle);
        style->setFillColor(PvCmColor::fromIndex(kFillColor));
        return drawing.database->getMLStyleDictionaryId(true)
            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
            ->setAt(name, style);
    }

    PvDbMlinePtr mline(PvDbObjectId style, std::initializer_list<PvGePoint3d> points,
                       PvFlags<PvDbMline::Flag> flags = {}) const
    {
        const auto entity = pvCreate<PvDbMline>();
        entity->applyDatabaseDefaults(drawing.database.get());
        entity->setJustification(PvDbMline::Justification::Zero);
        entity->setStyle(style);
        entity->setFlags(flags);
        for (const PvGePoint3d& point : points)
            entity->appendVertex(point);
        drawing.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(entity);
        entity->updateGeometry();
        return entity;
    }

    static constexpr int kFillColor = 3;
    TestDatabase drawing;

private:
    mutable int m_styles = 0;
};

TEST_F(MlineDrawing, DerivesDirectionsMitersAndParametersFromTheVertices)
{
    using enum PvDbMlineStyle::Flag;
    const PvDbObjectId plain = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    // The start angle turns the first miter from the first direction, about the normal.
    const PvDbObjectId slanted = addStyle({{0.5, 1}, {-0.5, 1}}, {}, kPi / 4, kPi / 2);

    const auto single = mline(plain, {{3, 4, 0}});
    expectNear(single->vertices()[0].direction, {0, 1, 0});
    expectNear(single->vertices()[0].miter, {0, -1, 0});
    expectNear(single->basePoint(), {0, 0, 0});

    const auto samePlace = mline(plain, {{2, 2, 0}, {2, 2, 0}});
    for (const PvDbMline::Vertex& vertex : samePlace->vertices())
        expectNear(vertex.direction, {1, 0, 0});

    const auto open = mline(slanted, {{0, 0, 0}, {10, 0, 0}});
    expectNear(open->vertices()[0].miter, {std::sqrt(0.5), std::sqrt(0.5), 0});
    expectNear(open->vertices()[1].miter, {0, 1, 0});
    expectNear(open->basePoint(), {0, 0, 0});
    // The miter of a 45-degree start meets the elements at sin(45°): the offsets grow by 1 / sin(45°).
    EXPECT_NEAR(open->vertices()[0].elementParams[0].segParams[0], 0.5 / std::sqrt(0.5), kTolerance);

    // A right-angled joint: the miter bisects it, to the left of the outgoing direction.
    const auto corner = mline(plain, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    expectNear(corner->vertices()[1].miter, {-std::sqrt(0.5), std::sqrt(0.5), 0});
}

TEST_F(MlineDrawing, JustificationMovesTheElementsOffTheVertices)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const struct {
        PvDbMline::Justification justification;
        double offset;
        double top;
        double bottom;
    } cases[] = {
        {PvDbMline::Justification::Top, 0.5, 0.0, -1.0},
        {PvDbMline::Justification::Zero, 0.0, 0.5, -0.5},
        {PvDbMline::Justification::Bottom, -0.5, 1.0, 0.0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.justification));
        const auto entity = mline(style, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
        entity->setJustification(test.justification);
        entity->updateGeometry();
        EXPECT_DOUBLE_EQ(entity->justificationOffset(), test.offset);
        // At the straight joint the miter is perpendicular: the parameters are the offsets themselves.
        const PvDbMline::Vertex& middle = entity->vertices()[1];
        EXPECT_EQ(middle.elementParams[0].segParams, (PvArray<double>{test.top, 0.0}));
        EXPECT_EQ(middle.elementParams[1].segParams, (PvArray<double>{test.bottom, 0.0}));
    }
}

TEST_F(MlineDrawing, SegmentsAlongTheNormalCloseAndDrawWithoutAnError)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, PvDbMlineStyle::Flag::ShowMiters);
    const auto entity = mline(style, {{0, 0, 0}, {0, 0, 5}, {0, 0, 10}});
    EXPECT_NO_THROW(entity->updateGeometry());
    MlineRecord record;
    EXPECT_TRUE(entity->worldDraw(record));
    EXPECT_EQ(record.lines.size(), 3u) << "two elements and one joint line";
}

TEST_F(MlineDrawing, MirroringNegatesTheScaleAndTheParametersAndAShearIsRefused)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}});
    const PvArray<PvDbMline::Vertex> before(entity->vertices().begin(), entity->vertices().end());
    const PvGeMatrix3d mirror = PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d::kOrigin, PvGeVector3d::kXAxis));

    ASSERT_EQ(entity->transformBy(mirror), PvResult::Ok);
    EXPECT_DOUBLE_EQ(entity->scale(), -1.0);
    EXPECT_DOUBLE_EQ(entity->vertices()[0].elementParams[0].segParams[0], -0.5);
    ASSERT_EQ(entity->transformBy(mirror), PvResult::Ok);
    EXPECT_DOUBLE_EQ(entity->scale(), 1.0);
    EXPECT_DOUBLE_EQ(entity->vertices()[0].elementParams[0].segParams[0], 0.5);

    PvGeMatrix3d shear;
    shear(0, 1) = 1.0;
    EXPECT_EQ(entity->transformBy(shear), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(entity->vertices()[1].position, before[1].position);
}

TEST_F(MlineDrawing, FillsAndCapsAnOpenMultilineOfOneColour)
{
    using enum PvDbMlineStyle::Flag;
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, {Fill, StartRoundCap, EndRoundCap});
    const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    MlineRecord record;
    entity->worldDraw(record);

    ASSERT_EQ(record.fills.size(), 4u) << "one quad per segment, then a half disc per end";
    EXPECT_EQ(record.fills[0].color, kFillColor);
    expectNear(record.fills[0].points[0], {0, 0.5, 0});
    expectNear(record.fills[0].points[3], {0, -0.5, 0});
    // A half disc per end, without edges, from one side of the fill round its end to the other, behind the first
    // vertex and beyond the last.
    const struct {
        PvGePoint3d centre;
        PvGeVector3d outwards;
    } ends[] = {{{0, 0, 0}, {-1, 0, 0}}, {{10, 10, 0}, {0, 1, 0}}};
    for (std::size_t end = 0; end < std::size(ends); ++end) {
        const std::vector<PvGePoint3d>& disc = record.fills[2 + end].points;
        ASSERT_GT(disc.size(), 4u);
        EXPECT_NEAR(disc.front().distanceTo(disc.back()), 1.0, 1e-9) << "its diameter across the fill's end";
        for (const PvGePoint3d& point : disc) {
            EXPECT_NEAR(point.distanceTo(ends[end].centre), 0.5, 1e-9);
            EXPECT_GE((point - ends[end].centre).dotProduct(ends[end].outwards), -1e-9);
        }
    }
    // Then one half arc per end.
    ASSERT_EQ(record.arcs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(record.arcs[i].filled);
        EXPECT_EQ(record.arcs[i].type, PvGiArcType::Simple);
        EXPECT_DOUBLE_EQ(record.arcs[i].sweep, kPi);
    }
    // The start cap runs behind the first vertex: from the top element's side round to the bottom one's.
    expectNear(record.arcs[0].start, {0, -1, 0});
    expectNear(record.arcs[0].normal, {0, 0, -1});
    ASSERT_EQ(record.lines.size(), 2u) << "each element one line through every vertex";
    EXPECT_EQ(record.lines[0].points.size(), 3u);
}

TEST_F(MlineDrawing, ElementsOfTwoColoursMeetInTheMiddleOfCapsAndJoints)
{
    using enum PvDbMlineStyle::Flag;
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 5}}, {StartRoundCap, ShowMiters, EndSquareCap});
    const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    MlineRecord record;
    entity->worldDraw(record);

    ASSERT_EQ(record.arcs.size(), 2u) << "two quarter arcs at the start, none at the end";
    EXPECT_EQ(record.arcs[0].color, 1);
    EXPECT_EQ(record.arcs[1].color, 5);
    expectNear(record.arcs[0].start, {-1, 0, 0});
    EXPECT_DOUBLE_EQ(record.arcs[0].sweep + record.arcs[1].sweep, kPi);
    // The interior joint and the end's line cap, each split at its middle, then the two element lines.
    ASSERT_EQ(record.lines.size(), 6u);
    expectNear(record.lines[0].points[1], {10, 0, 0});
    EXPECT_EQ(record.lines[0].color, 1);
    EXPECT_EQ(record.lines[1].color, 5);
    expectNear(record.lines[2].points[0], {20, 0.5, 0});
}

TEST_F(MlineDrawing, CapsAndJointsFollowTheElementCountAndTheEnds)
{
    using enum PvDbMlineStyle::Flag;
    const struct {
        const char* what;
        std::initializer_list<std::pair<double, int>> elements;
        PvFlags<PvDbMlineStyle::Flag> flags;
        PvFlags<PvDbMline::Flag> own;
        std::size_t arcs;
        std::size_t lines;
    } cases[] = {
        {"inner arcs need four elements", {{1, 1}, {0, 1}, {-1, 1}}, {StartInnerArcs, EndInnerArcs}, {}, 0, 3},
        {"four elements with inner arcs", {{1, 1}, {0.5, 1}, {-0.5, 1}, {-1, 1}}, {StartInnerArcs}, {}, 1, 4},
        {"outer and inner arcs", {{1, 1}, {0.5, 1}, {-0.5, 1}, {-1, 1}}, {StartRoundCap, StartInnerArcs}, {}, 2, 4},
        {"a closed one has no caps",
         {{0.5, 1}, {-0.5, 1}},
         {StartRoundCap, EndSquareCap},
         PvDbMline::Flag::Closed,
         0,
         2},
        {"a closed one shows its miters at every vertex",
         {{0.5, 1}, {-0.5, 1}},
         ShowMiters,
         PvDbMline::Flag::Closed,
         0,
         5},
        {"suppressed ends",
         {{0.5, 1}, {-0.5, 1}},
         {StartRoundCap, EndRoundCap, StartSquareCap},
         {PvDbMline::Flag::SuppressStartCaps, PvDbMline::Flag::SuppressEndCaps},
         0,
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto entity = mline(addStyle(test.elements, test.flags), {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, test.own);
        MlineRecord record;
        entity->worldDraw(record);
        EXPECT_EQ(record.arcs.size(), test.arcs);
        EXPECT_EQ(record.lines.size(), test.lines);
    }
}

TEST_F(MlineDrawing, BreaksPauseAnElementAndAStartParameterMovesItsFillCorner)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, PvDbMlineStyle::Flag::Fill);
    const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}});
    PvArray<PvDbMline::Vertex> vertices(entity->vertices().begin(), entity->vertices().end());
    // The top element starts 0.5 along the first segment, pauses from 3 to 6, and runs on to the end.
    vertices[0].elementParams[0].segParams = {0.5, 0.5, 3, 6};
    entity->setVertices(vertices);
    MlineRecord record;
    entity->worldDraw(record);

    ASSERT_EQ(record.fills.size(), 1u);
    expectNear(record.fills[0].points[0], {0.5, 0.5, 0});
    ASSERT_EQ(record.lines.size(), 3u);
    expectNear(record.lines[0].points.front(), {0.5, 0.5, 0});
    expectNear(record.lines[0].points.back(), {3, 0.5, 0});
    expectNear(record.lines[1].points.front(), {6, 0.5, 0});
    expectNear(record.lines[1].points.back(), {10, 0.5, 0});
}

TEST_F(MlineDrawing, AVertexWithFewerEntriesThanTheStyleDrawsWhatItHas)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {0, 1}, {-0.5, 1}}, PvDbMlineStyle::Flag::Fill);
    const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    PvArray<PvDbMline::Vertex> vertices(entity->vertices().begin(), entity->vertices().end());
    vertices[1].elementParams.resize(1);
    vertices[2].elementParams.clear();
    entity->setVertices(vertices);
    MlineRecord record;
    EXPECT_TRUE(entity->worldDraw(record));
    ASSERT_FALSE(record.lines.empty());
    EXPECT_EQ(record.lines[0].points.size(), 2u) << "the top element has entries at the first two vertices";
}

TEST_F(MlineDrawing, ANewElementCountIsDrawnWithoutChangingTheEntity)
{
    const PvDbObjectId styleId = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const PvDbObjectId id = mline(styleId, {{0, 0, 0}, {10, 0, 0}})->objectId();
    styleId.safeOpenObject<PvDbMlineStyle>(PvDbOpenMode::Write)->addElement(0, PvCmColor::fromIndex(2), {});

    const auto entity = id.safeOpenObject<PvDbMline>();
    MlineRecord record;
    EXPECT_TRUE(entity->worldDraw(record)) << "opened for read";
    EXPECT_EQ(record.lines.size(), 3u);
    EXPECT_EQ(entity->numElements(), 2u);
}

TEST_F(MlineDrawing, ExplodesIntoLinesOfTwoPointsWithoutFill)
{
    using enum PvDbMlineStyle::Flag;
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, {Fill, ShowMiters, StartSquareCap, EndRoundCap});
    const struct {
        PvFlags<PvDbMline::Flag> flags;
        std::size_t lines;
        std::size_t arcs;
    } cases[] = {
        // Two elements of two segments each, and the joints at the start and in the middle.
        {{}, 6, 1},
        {PvDbMline::Flag::ExplodeWithoutCapsAndJoints, 4, 0},
    };
    for (const auto& test : cases) {
        const auto entity = mline(style, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, test.flags);
        MlineRecord record(PvGiRegenType::Explode);
        entity->worldDraw(record);
        EXPECT_TRUE(record.fills.empty());
        EXPECT_EQ(record.lines.size(), test.lines);
        EXPECT_EQ(record.arcs.size(), test.arcs);
        for (const auto& line : record.lines)
            EXPECT_EQ(line.points.size(), 2u);
    }
}

TEST_F(MlineDrawing, WithoutItsStyleItDrawsNothingAndSucceeds)
{
    const PvDbObjectId styleId = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const auto entity = mline(styleId, {{0, 0, 0}, {10, 0, 0}});
    styleId.safeOpenObject<PvDbObject>(PvDbOpenMode::Write)->erase();
    MlineRecord record;
    EXPECT_TRUE(entity->worldDraw(record));
    EXPECT_TRUE(record.lines.empty());
}

TEST_F(MlineDrawing, DwgKeepsTheFlagsAsStoredButWhetherItHasVertices)
{
    const PvDbObjectId style = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const auto empty = mline(style, {});
    empty->setFlags({PvDbMline::Flag::HasVertices, PvDbMline::Flag::ExplodeWithoutCapsAndJoints});
    PvDbDwgCopyFiler filer(drawing.database.get());
    empty->dwgOut(filer);
    filer.seek(0);
    const auto copy = mline(style, {});
    copy->dwgIn(filer);
    EXPECT_EQ(copy->flags(), PvFlags<PvDbMline::Flag>{}) << "the high bit is not written, nor 1 without vertices";
}

TEST_F(MlineDrawing, AuditRepairsTheJustificationAndTheElementCount)
{
    const PvDbObjectId styleId = addStyle({{0.5, 1}, {-0.5, 1}}, {});
    const auto entity = mline(styleId, {{0, 0, 0}, {10, 0, 0}});
    entity->setJustification(static_cast<PvDbMline::Justification>(5));
    styleId.safeOpenObject<PvDbMlineStyle>(PvDbOpenMode::Write)->addElement(0, PvCmColor::fromIndex(2), {});

    PvDbAuditInfo info;
    info.setFixErrors(true);
    entity->audit(info);
    EXPECT_EQ(info.numErrors(), 2);
    EXPECT_EQ(info.numFixes(), 2);
    EXPECT_EQ(entity->justification(), PvDbMline::Justification::Top);
    EXPECT_EQ(entity->numElements(), 3u);
    EXPECT_EQ(entity->vertices()[0].elementParams.size(), 3u) << "computed again for the style";
}

/// The multiline of a DXF file, loaded with its style.
struct MlineDxf : DxfLoad {
    PvDbMlinePtr load(const std::string& groups, PvDbAuditInfo* info = nullptr)
    {
        const std::string file =
            newerFile("0|SECTION|2|ENTITIES|0|MLINE|8|0|100|AcDbEntity|100|AcDbMline|" + groups + "|0|ENDSEC|");
        if (DxfLoad::load(file, info) != PvResult::Ok)
            return nullptr;
        for (const auto& entity : database->getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities()) {
            if (const auto mline = pvCast<PvDbMline>(entity))
                return mline;
        }
        return nullptr;
    }
};

/// Two vertices along X, each with the parameters of elements at 0.5 and -0.5, and no element count.
constexpr const char* kTwoVertexGroups = "11|0|21|0|31|0|12|1|22|0|32|0|13|0|23|1|33|0|"
                                         "74|2|41|0.5|41|0|75|0|74|2|41|-0.5|41|0|75|0|"
                                         "11|10|21|0|31|0|12|1|22|0|32|0|13|0|23|1|33|0|"
                                         "74|2|41|0.5|41|0|75|0|74|2|41|-0.5|41|0|75|0";
const std::string kTwoVertices = "73|2|" + std::string(kTwoVertexGroups);

/// The values of the errors reported.
class AuditRecord : public PvDbAuditInfo
{
public:
    void printError(PvStringView, PvStringView value, PvStringView, PvStringView) override
    {
        values.push_back(PvString(value));
    }

    std::vector<PvString> values;
};

TEST(PvDbMlineDxf, AMultilineWithoutAStyleTakesTheStandardOneAfterTheFile)
{
    MlineDxf dxf;
    AuditRecord info;
    const auto mline = dxf.load(kTwoVertices, &info);
    ASSERT_TRUE(mline);
    const auto style = mline->styleId().openObject<PvDbMlineStyle>();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->name(), PvDbMlineStyle::kStandardName);
    EXPECT_EQ(mline->numElements(), 2u);
    EXPECT_EQ(std::ranges::count_if(
                  info.values, [](const PvString& value) { return PvStringView(value).starts_with(u"MLineStyle Id"); }),
              1);
}

TEST(PvDbMlineDxf, ACountTakesOnlyTheValuesOfItsOwnCode)
{
    const struct {
        const char* what;
        std::string groups;
        PvArray<double> seg;
        PvArray<double> fill;
    } cases[] = {
        {"a count beyond its values", "73|1|11|0|21|0|31|0|74|1000|41|0.5|41|0|75|1|42|7", {0.5, 0}, {7}},
        {"a count short of its values: the rest are skipped", "73|1|11|0|21|0|31|0|74|1|41|0.5|41|9|75|0", {0.5}, {}},
        {"values of another code end the list", "73|1|11|0|21|0|31|0|74|2|42|0.5|41|1", {}, {}},
        {"a negative count", "73|1|11|0|21|0|31|0|74|-5|41|0.5", {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        MlineDxf dxf;
        const auto mline = dxf.load(test.groups);
        ASSERT_TRUE(mline);
        ASSERT_EQ(mline->vertices().size(), 1u);
        const auto& params = mline->vertices()[0].elementParams;
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].segParams, test.seg);
        EXPECT_EQ(params[0].fillParams, test.fill);
    }
}

TEST(PvDbMlineDxf, AHugeVertexCountReservesNothing)
{
    MlineDxf dxf;
    const auto mline = dxf.load("72|2000000000|" + kTwoVertices);
    ASSERT_TRUE(mline);
    EXPECT_EQ(mline->vertices().size(), 2u);
}

/// A road by which a multiline's fields reach it without a style; the drawing holds the standard style by the end.
struct StylelessRoad {
    const char* what;
    std::function<PvDbMlinePtr(DxfLoad&)> read;
    /// The DXF roads count the style's elements; DWG fields keep the count that their vertices are filed with.
    std::size_t elements;
};

const std::string kStylelessGroups = "100|AcDbMline|" + std::string(kTwoVertexGroups);

PvDbMlinePtr firstMlineOf(const PvDbDatabase& database)
{
    for (const auto& entity : database.getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities()) {
        if (const auto mline = pvCast<PvDbMline>(entity))
            return mline;
    }
    return nullptr;
}

PvDbMlinePtr newMlineIn(PvDbDatabase& database)
{
    auto mline = pvCreate<PvDbMline>();
    mline->setDatabase(&database);
    return mline;
}

/// A proxy entity that keeps the multiline's groups in DXF form, in the data format of R2000.
const std::string kMlineProxy =
    "100|AcDbEntity|8|0|100|AcDbProxyEntity|90|498|1|AcDbMline|95|23|70|1|" + kStylelessGroups;

const StylelessRoad kStylelessRoads[] = {
    {"a DXF file",
     [](DxfLoad& dxf) {
         dxf.load(newerFile("0|SECTION|2|ENTITIES|0|MLINE|8|0|100|AcDbEntity|" + kStylelessGroups + "|0|ENDSEC|"));
         return firstMlineOf(*dxf.database);
     },
     2},
    {"a proxy of a DXF file, restored as the load completes",
     [](DxfLoad& dxf) {
         const std::string file =
             dxfText(newerFile("0|SECTION|2|ENTITIES|0|ACAD_PROXY_ENTITY|" + kMlineProxy + "|0|ENDSEC|"));
         const auto stream = pvCreate<PvMemoryStream>();
         stream->putBytes({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
         stream->rewind();
         pvDbReadFile(*dxf.database, stream);
         return firstMlineOf(*dxf.database);
     },
     2},
    {"a proxy restored in a drawing",
     [](DxfLoad& dxf) {
         dxf.database->initialize();
         const auto proxy = pvCreate<PvDbProxyEntity>();
         dxf.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(proxy);
         readDxf(*proxy, kMlineProxy, DwgVersion::R2000);
         PvDbObjectPtr restored;
         pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored);
         return PvDbMlinePtr(pvCast<PvDbMline>(restored.get()));
     },
     2},
    {"a DXF record read into a new multiline",
     [](DxfLoad& dxf) {
         dxf.database->initialize();
         auto mline = newMlineIn(*dxf.database);
         readDxf(*mline, "100|AcDbEntity|8|0|" + kStylelessGroups);
         return mline;
     },
     2},
    {"the DWG fields of a copy",
     [](DxfLoad& dxf) {
         dxf.database->initialize();
         const auto source = newMlineIn(*dxf.database);
         source->appendVertex({0, 0, 0});
         source->appendVertex({10, 0, 0});
         auto copy = newMlineIn(*dxf.database);
         copyThroughDwg(*source, *copy, DwgVersion::R2013);
         return copy;
     },
     0},
};

void expectStandardStyleDrawn(const StylelessRoad& road)
{
    DxfLoad dxf;
    const PvDbMlinePtr mline = road.read(dxf);
    ASSERT_TRUE(mline);
    const auto style = mline->styleId().openObject<PvDbMlineStyle>();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->name(), PvDbMlineStyle::kStandardName);
    EXPECT_EQ(mline->numElements(), road.elements);

    MlineRecord record;
    EXPECT_TRUE(mline->worldDraw(record));
    ASSERT_EQ(record.lines.size(), 2u) << "the standard style's two elements";
    for (const MlineRecord::Piece& line : record.lines) {
        const double y = line.points.front().y;
        EXPECT_NEAR(std::abs(y), 0.5, kTolerance);
        expectNear(line.points.front(), {0, y, 0});
        expectNear(line.points.back(), {10, y, 0});
    }
}

TEST(PvDbMlineRoads, AMultilineWithoutAStyleTakesTheStandardOneAndDrawsItsElementsOnEveryRoad)
{
    for (const StylelessRoad& road : kStylelessRoads) {
        SCOPED_TRACE(road.what);
        expectStandardStyleDrawn(road);
    }
}

} // namespace
