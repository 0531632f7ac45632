// When a dimension builds its block, and how it draws it: on close after a change, at the next build after its style
// went, and, for a dimensional constraint, at a size of the screen.
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <atomic>
#include <optional>
#include <thread>

#include <gmock/gmock.h>

namespace {

/// Keeps the blocks that a dimension hands over to be drawn, and where it places each, in a view of four pixels per
/// unit.
class BlockCatcher : public PvGiNullDraw, public PvGiViewport
{
public:
    static constexpr double kPixelsPerUnit = 4.0;

    const PvGiViewport& viewport() const override { return *this; }
    PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d&, bool) const override
    {
        return {kPixelsPerUnit, kPixelsPerUnit};
    }
    void draw(const PvGiDrawable& drawable) override
    {
        if (const auto* block = pvCast<PvDbBlockTableRecord>(&drawable)) {
            blocks.emplace_back(const_cast<PvDbBlockTableRecord*>(block));
            placements.push_back(m_transforms.back());
        }
    }
    void pushModelTransform(const PvGeMatrix3d& transform) override
    {
        m_transforms.push_back(m_transforms.back() * transform);
    }
    void popModelTransform() override { m_transforms.pop_back(); }

    std::vector<PvSmartPtr<PvDbBlockTableRecord>> blocks;
    std::vector<PvGeMatrix3d> placements;

private:
    std::vector<PvGeMatrix3d> m_transforms{PvGeMatrix3d()};
};

template <class Kind>
std::vector<PvSmartPtr<Kind>> entitiesOf(const PvDbBlockTableRecord& block)
{
    std::vector<PvSmartPtr<Kind>> found;
    for (const PvDbEntityPtr& entity : block.entities()) {
        if (auto kind = pvCast<Kind>(entity))
            found.push_back(kind);
    }
    return found;
}

const std::string kConstraint = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|"
                                "11|5|21|2|31|0|70|32|1|d1=<>|100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|";

/// Puts the drawing's first dimension on the layer of dimensional constraints.
void makeConstraint(RecomputeDrawing& drawing)
{
    const auto layers = drawing.database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const auto constraints = pvCreate<PvDbLayerTableRecord>();
    constraints->setName(u"*ADSK_CONSTRAINTS");
    // A layer whose name begins with "*" is hidden.
    ASSERT_EQ(drawing.dimension()->setLayer(layers->add(constraints.get()), true, true), PvResult::Ok);
}

} // namespace

// A dimensional constraint draws only in a viewport, from a copy in the constraints' own look: grey, text above the
// line in the plain font, 12 pixels high (3 units at 4 pixels a unit). The dimension itself stays as it was.
TEST(DimensionBlock, AConstraintDrawsAtASizeOfTheScreenInItsOwnLook)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kConstraint);
    makeConstraint(drawing);
    const auto dimension = drawing.dimension(0, PvDbOpenMode::Read);
    BlockCatcher catcher;
    EXPECT_FALSE(dimension->worldDraw(catcher));
    EXPECT_TRUE(catcher.blocks.empty());
    dimension->viewportDraw(catcher);
    ASSERT_EQ(catcher.blocks.size(), 1u);

    const auto texts = entitiesOf<PvDbMText>(*catcher.blocks[0]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(PvStringView(texts[0]->contents()).find(u"\\Fsimplex.shx;d1="), PvStringView::npos)
        << texts[0]->contents().toUtf8();
    EXPECT_DOUBLE_EQ(texts[0]->textHeight(), 12 / BlockCatcher::kPixelsPerUnit);
    const auto lines = entitiesOf<PvDbLine>(*catcher.blocks[0]);
    ASSERT_FALSE(lines.empty());
    // Overrides keep colours by their index: the nearest to (186,186,186) is 9, (192,192,192).
    EXPECT_EQ(lines[0]->color().colorIndex(), 9);

    EXPECT_EQ(dimension->dimensionText(), u"d1=<>");
    EXPECT_FALSE(dimension->xData(u"ACAD")) << "the look is the copy's";
    EXPECT_FALSE(dimension->dimBlockId());
}

// A constraint's arrowheads are blank closed ones, whose block its draw asks the drawing for, and the copy that it
// draws puts its definition points on their layer: threads that draw beside each other find both there, as the draw
// would add them to the tables that they read.
TEST(DimensionBlock, AConstraintHasItsArrowheadsBlockBeforeThreadsReadTheDrawing)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kConstraint);
    makeConstraint(drawing);
    const auto hasArrowBlock = [&] {
        return !pvDbFindSymbol(drawing.database->getBlockTableId(), u"_ClosedBlank").isNull();
    };
    ASSERT_FALSE(hasArrowBlock());
    ASSERT_TRUE(drawing.database->getLayerDefpointsId().isNull());
    const PvDbSharedReadingScope reading(*drawing.database);
    EXPECT_TRUE(hasArrowBlock());
    EXPECT_FALSE(drawing.database->getLayerDefpointsId().isNull());
}

// A dimensional constraint a trillion units out, whose copy builds its block about the origin, draws that block where
// the copy places it: among its points.
TEST(DimensionBlock, AConstraintFarOutDrawsAmongItsPoints)
{
    constexpr double kFar = 1e12;
    RecomputeDrawing drawing;
    drawing.loadEntities("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|1000000000010|20|2|30|0|"
                         "11|1000000000005|21|2|31|0|70|32|100|AcDbAlignedDimension|13|1000000000000|23|0|33|0|"
                         "14|1000000000010|24|0|34|0|");
    makeConstraint(drawing);
    BlockCatcher catcher;
    drawing.dimension(0, PvDbOpenMode::Read)->viewportDraw(catcher);
    ASSERT_EQ(catcher.blocks.size(), 1u);
    for (const PvDbEntityPtr& entity : catcher.blocks[0]->entities()) {
        const auto copy = pvStrictCast<PvDbEntity>(entity->clone());
        ASSERT_EQ(copy->transformBy(catcher.placements[0]), PvResult::Ok);
        if (const std::optional<PvGeExtents3d> extents = copy->getGeomExtents()) {
            // Text three units high is wider than the ten units between the extension lines, and stands beyond them.
            EXPECT_GT(extents->minPoint().x, kFar - 5);
            EXPECT_LT(extents->maxPoint().x, kFar + 50);
        }
    }
}

// A new dimension closed for the first time follows its style, and a scale of 0, which would hide it, becomes 1.
TEST(DimensionBlock, ANewDimensionClosedFollowsItsStyleAndTakesAScaleOfOne)
{
    RecomputeDrawing drawing;
    drawing.database->initialize();
    const PvDbObjectId standard = drawing.database->getDimStyleStandardId();
    PvDbObjectId id;
    {
        const auto dimension = pvCreate<PvDbAlignedDimension>();
        dimension->setXLine2Point({10, 0, 0});
        dimension->setDimLinePoint({10, 2, 0});
        dimension->setDimensionStyle(standard);
        dimension->setDimscale(0.0);
        id = drawing.database->addPvDbObject(dimension.get());
    }
    const auto closed = id.safeOpenObject<PvDbDimension>();
    EXPECT_EQ(closed->getDimscale(), 1.0);
    EXPECT_THAT(standard.safeOpenObject<PvDbDimStyleTableRecord>()->getPersistentReactors(), testing::Contains(id));
}

// The next build of a dimension whose style was erased gives it the drawing's current style.
TEST(DimensionBlock, ADimensionWhoseStyleWasErasedTakesTheCurrentOneWhenItIsBuilt)
{
    RecomputeDrawing drawing;
    drawing.loadEntities("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|11|5|21|2|31|0|70|33|"
                         "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|");
    PvDbObjectId gone;
    {
        const auto styles =
            drawing.database->getDimStyleTableId().safeOpenObject<PvDbDimStyleTable>(PvDbOpenMode::Write);
        const auto style = pvCreate<PvDbDimStyleTableRecord>();
        style->setName(u"Gone");
        gone = styles->add(style.get());
    }
    drawing.dimension()->setDimensionStyle(gone);
    gone.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->erase();
    const auto dimension = drawing.dimension();
    ASSERT_TRUE(dimension->recomputeDimBlock(true));
    EXPECT_EQ(dimension->dimensionStyle(), drawing.database->header().getDIMSTYLE());
}

// An annotative dimension builds the block of each of its scales without making that scale the drawing's current one:
// threads that draw the drawing meanwhile, as beside a build that a draw asks of the main thread, read the current
// scale, and see it stand.
TEST(DimensionBlock, TheBuildOfEachScalesBlockLeavesTheDrawingsCurrentScale)
{
    RecomputeDrawing drawing;
    drawing.loadEntities("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|11|5|21|2|31|0|70|33|"
                         "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|");
    PvDbDatabase& database = *drawing.database;
    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    PvDbAnnotationScaleCollection& scales = pvDbAnnotationScales(database);
    const auto dimension = drawing.dimension();
    for (const PvStringView name : {u"1:1", u"1:2"}) {
        const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
        data->setContext(scales.getContext(name).get());
        data->setIsDefaultContextData(name == u"1:1");
        data->setTextLocation({5, 2});
        data->setDefPoint({10, 2, 0});
        dimension->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
    }
    pvDbNewRegApp(database, u"AcadAnnotative");
    dimension->setXData(PvResBufChain()
                            .append(1001, u"AcadAnnotative")
                            .append(1000, u"AnnotativeData")
                            .append(1002, u"{")
                            .append(1070, 1)
                            .append(1070, 1)
                            .append(1002, u"}")
                            .head());
    ASSERT_TRUE(dimension->isAnnotative());
    ASSERT_EQ(scales.setCurrentContext(scales.getContext(u"1:4").get()), PvResult::Ok);
    const PvDbObjectContext* const current = scales.currentContext(nullptr).get();

    std::atomic<bool> isBuilding{true};
    std::atomic<int> othersSeen{0};
    std::thread reader([&] {
        while (isBuilding.load()) {
            if (scales.currentContext(nullptr).get() != current)
                othersSeen.fetch_add(1);
        }
    });
    for (int build = 0; build < 200; ++build)
        EXPECT_TRUE(dimension->recomputeDimBlock(true));
    isBuilding.store(false);
    reader.join();
    EXPECT_EQ(othersSeen.load(), 0);
    EXPECT_EQ(scales.currentContext(nullptr).get(), current);
}

// Old DXF files have no dimension without its block: saving one for them builds it, and newer files need none.
TEST(DimensionBlock, ASaveForAnOldDxfFileBuildsAMissingBlock)
{
    const struct {
        PvDbFileType format;
        DwgVersion version;
        bool builds;
    } cases[] = {{PvDbFileType::Dxf, DwgVersion::R12, true},
                 {PvDbFileType::Dxf, DwgVersion::R13, false},
                 {PvDbFileType::Dwg, DwgVersion::R12, false}};
    for (const auto& [format, version, builds] : cases) {
        RecomputeDrawing drawing;
        drawing.loadEntities("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|11|5|21|2|31|0|"
                             "70|33|100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|");
        const auto dimension = drawing.dimension();
        ASSERT_FALSE(dimension->dimBlockId());
        dimension->decomposeForSave({.format = format, .version = version});
        EXPECT_EQ(dimension->dimBlockId().isValid(), builds) << static_cast<int>(version);
    }
}

namespace {

/// A copy filer that writes the one scale of a dimension's record, that of its block, as another program may have.
class BlockScaleFiler : public PvDbDwgCopyFiler
{
public:
    BlockScaleFiler(PvDbDatabase* database, const PvGeScale3d& scale) : PvDbDwgCopyFiler(database), m_scale(scale) {}

    void writeScale3d(const PvGeScale3d&) override { PvDbDwgCopyFiler::writeScale3d(m_scale); }

private:
    PvGeScale3d m_scale;
};

/// Where the text of a dimension's block of the scale 1:2 shows in the world: its place, and its axes as long as its
/// height.
struct ShownText {
    PvGePoint3d place;
    PvGeVector3d along, up;
};

/// The text that the block of the scale 1:2 of an annotative dimension shows, built where the dimension places its
/// blocks at that scale. The drawing mirrors no text.
std::optional<ShownText> textOfScaleBlock(const PvGeScale3d& blockScale)
{
    RecomputeDrawing drawing;
    drawing.loadEntities("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|11|5|21|2|31|0|70|33|"
                         "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|");
    PvDbDatabase& database = *drawing.database;
    database.header().setMIRRTEXT(false);
    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    PvDbAnnotationScaleCollection& scales = pvDbAnnotationScales(database);
    auto dimension = drawing.dimension();
    // The file gives the dimension's own block, and none of the scale.
    EXPECT_TRUE(dimension->recomputeDimBlock(true));
    // As a load reads the dimension, which builds none of its blocks as it closes.
    database.file().isLoading = true;
    BlockScaleFiler filer(&database, blockScale);
    dimension->writeDwgFields(filer);
    filer.seek(0);
    dimension->readDwgFields(filer);
    PvSmartPtr<PvDbAlignedDimensionObjectContextData> halved;
    for (const PvStringView name : {u"1:1", u"1:2"}) {
        const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
        data->setContext(scales.getContext(name).get());
        data->setIsDefaultContextData(name == u"1:1");
        data->setTextLocation({5, 2});
        data->setDefPoint({10, 2, 0});
        dimension->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
        halved = data;
    }
    pvDbNewRegApp(database, u"AcadAnnotative");
    dimension->setXData(PvResBufChain()
                            .append(1001, u"AcadAnnotative")
                            .append(1000, u"AnnotativeData")
                            .append(1002, u"{")
                            .append(1070, 1)
                            .append(1070, 1)
                            .append(1002, u"}")
                            .head());
    const PvGeMatrix3d placement = dimension->dimBlockTransform();
    EXPECT_TRUE((placement * PvGeVector3d::kXAxis).isEqualTo(PvGeVector3d(blockScale.sx, 0, 0)));
    dimension = nullptr;
    database.file().isLoading = false;
    drawing.dimension(0, PvDbOpenMode::Read)->buildBlockBeforeDrawing();
    const auto block = halved->blockId().openObject<PvDbBlockTableRecord>();
    if (!block)
        return std::nullopt;
    const std::vector<PvSmartPtr<PvDbMText>> texts = entitiesOf<PvDbMText>(*block);
    if (texts.size() != 1)
        return std::nullopt;
    const PvDbMText& text = *texts[0];
    const PvGeVector3d along = text.direction() * text.textHeight();
    return ShownText{placement * text.location(), placement * along, placement * text.normal().crossProduct(along)};
}

} // namespace

// The block of another annotation scale is built where the dimension places its own, and shows its text where a
// block placed plainly would: a dimension whose block a file scales across its plane and not along its normal showed
// it at twice its height, and one that it mirrors showed it mirrored, as the build turned it back to read.
TEST(DimensionBlock, TheBlockOfAScaleShowsItsTextAsPlacedPlainlyWhereverTheDimensionPlacesItsBlocks)
{
    const std::optional<ShownText> plain = textOfScaleBlock(PvGeScale3d());
    ASSERT_TRUE(plain);
    ASSERT_GT(plain->up.length(), 0.0);
    for (const PvGeScale3d& scale : {PvGeScale3d(2, 2, 1), PvGeScale3d(0.5, 0.5, 1), PvGeScale3d(-1, 1, 1),
                                     PvGeScale3d(1, -1, 1), PvGeScale3d(-2, -2, -2), PvGeScale3d(1, 1, -1)}) {
        SCOPED_TRACE(testing::Message() << scale.sx << ", " << scale.sy << ", " << scale.sz);
        const std::optional<ShownText> shown = textOfScaleBlock(scale);
        ASSERT_TRUE(shown) << "the block of the scale was built";
        EXPECT_TRUE(shown->place.isEqualTo(plain->place));
        EXPECT_TRUE(shown->along.isEqualTo(plain->along));
        EXPECT_TRUE(shown->up.isEqualTo(plain->up));
    }
}
