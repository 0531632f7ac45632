#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ranges>
#include <set>

namespace {

using Points = std::vector<PvGePoint3d>;

/// The block has its base point at (10, 0), and a line from there to (11, 0).
class PvDbBlockReferenceTest : public testing::Test, public TestDrawing
{
protected:
    PvDbBlockReferenceTest()
    {
        block->setBasePoint({10, 0, 0});
        block->appendEntity(line);
    }

    template <class Reference = PvDbBlockReference>
    PvSmartPtr<Reference> insert(PvDbBlockTableRecordPtr into = nullptr)
    {
        const auto reference = pvCreate<Reference>();
        (into ? into : modelSpace())->appendEntity(reference);
        reference->setBlockTableRecord(block->objectId());
        return reference;
    }

    std::vector<RecordedPrimitive> draw(const PvGiDrawable& drawable) const
    {
        return recordDrawing(database.get(), drawable);
    }

    Points pointsOf(const PvGiDrawable& drawable) const
    {
        Points points;
        for (const RecordedPrimitive& primitive : draw(drawable))
            points.insert(points.end(), primitive.points.begin(), primitive.points.end());
        return points;
    }

    PvDbBlockTableRecordPtr block = addBlock(u"Door");
    PvSmartPtr<TestSegment> line = segmentAt(10);
};

TEST_F(PvDbBlockReferenceTest, DxfPlacementIsInThePlaneOfTheNormal)
{
    const struct {
        const char* groups;
        Points expected;
    } cases[] = {
        {"10|1|20|2", {{1, 2, 0}, {2, 2, 0}}},
        {"10|1|20|2|41|-3|50|90", {{1, 2, 0}, {1, -1, 0}}},
        {"10|1|20|2|30|3|210|0|220|0|230|-1", {{-1, 2, -3}, {-2, 2, -3}}},
        {"41|0", {{0, 0, 0}, {1, 0, 0}}},
    };
    for (const auto& placed : cases) {
        SCOPED_TRACE(placed.groups);
        const auto reference = insert();
        readDxf(*reference, std::string("100|AcDbEntity|100|AcDbBlockReference|2|DOOR|") + placed.groups);
        EXPECT_EQ(pointsOf(*reference), placed.expected);
    }
    EXPECT_EQ(host.warnings.size(), 1u) << "of the scale of zero";
}

/// A position that a file gives far out in a plane turned from the world's, which the world position holds only to the
/// digits that its distance leaves, is kept by a copy in memory, as a clone and an undo make: the copy draws about it,
/// where the reference draws, and writes it as the file gave it.
TEST_F(PvDbBlockReferenceTest, AFarPositionInATiltedPlaneIsKeptByACopy)
{
    const PvGePoint3d filed(1234567890123456.25, -987654321098765.5, 876543210987654.75);
    const auto reference = insert();
    readDxf(*reference, "100|AcDbEntity|100|AcDbBlockReference|2|DOOR|10|1234567890123456.25|20|-987654321098765.5|30|"
                        "876543210987654.75|50|30|210|1|220|-2|230|3");
    ASSERT_EQ(reference->positionInOcs(), filed);
    const auto copy = insert();
    copy->copyFrom(*reference);
    EXPECT_EQ(copy->positionInOcs(), filed);
}

TEST_F(PvDbBlockReferenceTest, LendsItsTraitsToByBlockAndLayerZero)
{
    line->setColorIndex(PvCmEntityColor::kAciByBlock);
    const auto reference = insert();
    reference->setColorIndex(5);
    reference->setLayer(addRecord(database->getLayerTableId(), u"Walls"));
    const auto attribute = segmentAt(0, PvDbEntityRole::Attribute);
    attribute->setColorIndex(PvCmEntityColor::kAciByBlock);
    reference->appendAttribute(attribute.get());

    const auto drawn = draw(*reference);
    ASSERT_EQ(drawn.size(), 2u);
    for (const RecordedPrimitive& primitive : drawn) {
        EXPECT_EQ(primitive.traits.color.colorIndex(), 5);
        EXPECT_EQ(PvDbObjectId(primitive.traits.layer), reference->layerId());
    }
}

TEST_F(PvDbBlockReferenceTest, TransformsAsItsPictureDoesOrNotAtAll)
{
    const auto reference = insert<PvDbMInsertBlock>();
    reference->setRotation(0.5);
    reference->setColumns(2);
    reference->setColumnSpacing(7);
    reference->appendAttribute(segmentAt(3, PvDbEntityRole::Attribute).get());

    Points expected = pointsOf(*reference);
    for (const PvGeMatrix3d& matrix : {PvGeMatrix3d::rotation(1, PvGeVector3d(1, 2, 3).normal(), {4, 5, 6}),
                                       PvGeMatrix3d::scaling(PvGeScale3d(-2, 2, 2))}) {
        for (PvGePoint3d& point : expected)
            point.transformBy(matrix);
        EXPECT_EQ(reference->transformBy(matrix), PvResult::Ok);
        EXPECT_EQ(pointsOf(*reference), expected);
    }
    EXPECT_EQ(reference->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(1, 5, 1))),
              PvResult::CannotTransformByNonOrthoMatrix);
    EXPECT_EQ(pointsOf(*reference), expected);
}

TEST_F(PvDbBlockReferenceTest, AGridIsSpacedWithoutTheScaleAndIsBounded)
{
    const auto grid = insert<PvDbMInsertBlock>();
    readDxf(*grid, "2|Door|41|2|50|90|70|2|71|2|44|5|45|7", DwgVersion::R12);
    EXPECT_EQ(pointsOf(*grid),
              (Points{{0, 0, 0}, {0, 2, 0}, {0, 5, 0}, {0, 7, 0}, {-7, 0, 0}, {-7, 2, 0}, {-7, 5, 0}, {-7, 7, 0}}));
    EXPECT_EQ(grid->getGeomExtents(), PvGeExtents3d({-7, 0, 0}, {0, 7, 0}));

    // Nine hundred million cells are too many to draw without a view that thins them and cuts them to what it shows:
    // the world draw leaves them to the viewport draw, which is OutOfRange without a view. They are not too many to
    // measure: the last cell lies 29,999 spacings along each turned axis, and its segment reaches 2 further along the
    // columns.
    constexpr int kCount = 30000;
    grid->setColumns(kCount);
    grid->setRows(kCount);
    EXPECT_TRUE(draw(*grid).empty());
    PvGiNullDraw withoutView;
    EXPECT_FALSE(grid->worldDraw(withoutView));
    EXPECT_EQ(errorOf([&] { grid->viewportDraw(withoutView); }), PvResult::OutOfRange);
    EXPECT_EQ(grid->getGeomExtents(), PvGeExtents3d({-7.0 * (kCount - 1), 0, 0}, {0, 5.0 * (kCount - 1) + 2, 0}));
    grid->setColumnSpacing(0);
    grid->setRowSpacing(0);
    EXPECT_EQ(draw(*grid).size(), 1u);
}

/// A grid that its scales mirror runs its columns and rows along the turned axes all the same, each cell mirrored.
TEST_F(PvDbBlockReferenceTest, AMirroredGridRunsAlongItsTurnedAxes)
{
    const auto grid = insert<PvDbMInsertBlock>();
    readDxf(*grid, "2|Door|41|-2|42|-1|70|2|71|2|44|5|45|7", DwgVersion::R12);
    EXPECT_EQ(pointsOf(*grid),
              (Points{{0, 0, 0}, {-2, 0, 0}, {5, 0, 0}, {3, 0, 0}, {0, 7, 0}, {-2, 7, 0}, {5, 7, 0}, {3, 7, 0}}));
    EXPECT_EQ(grid->getGeomExtents(), PvGeExtents3d({-2, 0, 0}, {5, 7, 0}));
}

/// A view of a given fineness that keeps the transforms that a drawable pushes.
class TransformsOfAView : public PvGiNullDraw
{
public:
    explicit TransformsOfAView(double deviation) : m_deviation(deviation) {}
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return m_deviation; }
    void pushModelTransform(const PvGeMatrix3d& matrix) override { pushed.push_back(matrix); }

    std::vector<PvGeMatrix3d> pushed;

private:
    double m_deviation;
};

/// Columns so close together for a coarse view that the count of them in a pixel overflows are thinned to the two
/// ends, which lie where they do, not to one column at an infinite step that puts every copy nowhere.
TEST_F(PvDbBlockReferenceTest, AGridThinnedPastTheRangeOfNumbersKeepsItsEnds)
{
    const auto grid = insert<PvDbMInsertBlock>();
    readDxf(*grid, "2|Door|70|3|71|3|44|1e-300|45|1e11", DwgVersion::R12);
    TransformsOfAView view(1e10);
    grid->worldDraw(view);
    std::vector<PvGePoint3d> cells;
    for (const PvGeMatrix3d& matrix : view.pushed | std::views::drop(1))
        cells.push_back(PvGePoint3d() + matrix.translation());
    EXPECT_EQ(cells,
              (Points{{0, 0, 0}, {2e-300, 0, 0}, {0, 1e11, 0}, {2e-300, 1e11, 0}, {0, 2e11, 0}, {2e-300, 2e11, 0}}));
}

/// A grid whose cells lie closer together than a view can tell apart keeps, along each axis, its first and last cell
/// and as few between as lie no farther apart than half a pixel's diagonal, whatever the ratio of the spacings; a
/// single row keeps them an eighth of a pixel apart. Cells farther apart than that are all kept.
TEST_F(PvDbBlockReferenceTest, AGridFinerThanItsViewKeepsTheFewestCellsThatLieCloseEnough)
{
    // Half a pixel, in units of the drawing: a pixel is 1 unit.
    constexpr double kDeviation = 0.5;
    const double kGridSpacing = std::numbers::sqrt2 * kDeviation, kRowSpacing = kDeviation / 4;
    // The fewest cells from 0 to `length` with no more than `spacing` between two.
    const auto fewest = [](int count, double apart, double spacing) {
        const double length = (count - 1) * apart;
        return apart >= spacing ? count : static_cast<int>(std::ceil(length / spacing)) + 1;
    };
    const struct {
        const char* name;
        int columns, rows;
        double apart;
        int keptColumns, keptRows;
    } kCases[] = {
        {"0.4 of a pixel apart", 100, 100, 0.4, fewest(100, 0.4, kGridSpacing), fewest(100, 0.4, kGridSpacing)},
        {"0.6 of a pixel apart", 40, 30, 0.6, fewest(40, 0.6, kGridSpacing), fewest(30, 0.6, kGridSpacing)},
        {"0.1 of a pixel apart", 200, 3, 0.1, fewest(200, 0.1, kGridSpacing), fewest(3, 0.1, kGridSpacing)},
        {"a pixel apart", 20, 20, 1, 20, 20},
        {"a row 0.4 of a pixel apart", 300, 1, 0.4, 300, 1},
        {"a row 0.01 of a pixel apart", 1000, 1, 0.01, fewest(1000, 0.01, kRowSpacing), 1},
        {"a column 0.01 of a pixel apart", 1, 1000, 0.01, 1, fewest(1000, 0.01, kRowSpacing)},
    };
    for (const auto& [name, columns, rows, apart, keptColumns, keptRows] : kCases) {
        SCOPED_TRACE(name);
        const auto grid = insert<PvDbMInsertBlock>();
        grid->setColumns(static_cast<std::uint16_t>(columns));
        grid->setRows(static_cast<std::uint16_t>(rows));
        grid->setColumnSpacing(apart);
        grid->setRowSpacing(apart);
        TransformsOfAView view(kDeviation);
        grid->worldDraw(view);
        std::set<double> xs, ys;
        for (const PvGeMatrix3d& matrix : view.pushed | std::views::drop(columns * rows > 1 ? 1 : 0)) {
            xs.insert(matrix.translation().x);
            ys.insert(matrix.translation().y);
        }
        ASSERT_EQ(static_cast<int>(xs.size()), keptColumns);
        ASSERT_EQ(static_cast<int>(ys.size()), keptRows);
        EXPECT_EQ(view.pushed.size() - 1, xs.size() * ys.size());
        EXPECT_DOUBLE_EQ(*xs.rbegin() - *xs.begin(), (columns - 1) * apart);
        EXPECT_DOUBLE_EQ(*ys.rbegin() - *ys.begin(), (rows - 1) * apart);
    }
}

/// A parallel view of a unit a pixel, turned from the world's axes, that sees the whole plane.
class TurnedViewport : public PvGiViewport
{
public:
    explicit TurnedViewport(const PvGeMatrix3d& toEye) : m_toEye(toEye) {}
    PvGeMatrix3d getWorldToEyeTransform() const override { return m_toEye; }
    std::optional<PvGeMatrix3d> getWorldToDeviceTransform() const override { return m_toEye; }
    PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d&, bool) const override { return {1, 1}; }
    PvGeExtents2d viewportEyeCorners() const override { return {{-1e4, -1e4}, {1e4, 1e4}}; }

private:
    PvGeMatrix3d m_toEye;
};

/// A viewport draw through that viewport, of half a pixel's deviation, that keeps the cells that a grid draws.
class CellsOfAViewport : public PvGiNullDraw
{
public:
    explicit CellsOfAViewport(const PvGeMatrix3d& toEye) : m_viewport(toEye) {}
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return 0.5; }
    const PvGiViewport& viewport() const override { return m_viewport; }
    void pushModelTransform(const PvGeMatrix3d& matrix) override
    {
        if (++m_pushes > 1) {
            columns.insert(matrix.translation().x);
            rows.insert(matrix.translation().y);
            cells.push_back(PvGePoint3d::kOrigin + matrix.translation());
        }
    }

    std::set<double> columns, rows;
    Points cells;

private:
    TurnedViewport m_viewport;
    int m_pushes = 0;
};

/// Whether every square a pixel wide that lies inside the parallelogram of the grid, at least `margin` pixels from its
/// edges, holds one of the cells that `toEye` places, with the squares laid from a few points within a pixel.
bool everyPixelHoldsACell(const Points& cells, const PvGeMatrix3d& toEye, const PvGeVector3d& across,
                          const PvGeVector3d& up, double margin)
{
    const PvGeVector2d x = (toEye * across).convert2d(), y = (toEye * up).convert2d();
    const double determinant = x.x * y.y - x.y * y.x;
    const double sMargin = margin * y.length() / std::abs(determinant);
    const double tMargin = margin * x.length() / std::abs(determinant);
    // Whether the point lies inside the grid's parallelogram, `margin` from its edges.
    const auto isInside = [&](const PvGePoint2d& point) {
        const double s = (point.x * y.y - point.y * y.x) / determinant;
        const double t = (x.x * point.y - x.y * point.x) / determinant;
        return s >= sMargin && s <= 1 - sMargin && t >= tMargin && t <= 1 - tMargin;
    };
    PvGeExtents2d reach;
    for (const PvGeVector2d& corner : {PvGeVector2d(), x, y, x + y})
        reach.addPoint(PvGePoint2d() + corner);
    for (const PvGeVector2d& start :
         {PvGeVector2d(0, 0), PvGeVector2d(0.25, 0.6), PvGeVector2d(0.5, 0.2), PvGeVector2d(0.75, 0.9)}) {
        std::set<std::pair<long, long>> held;
        for (const PvGePoint3d& cell : cells) {
            const PvGePoint2d inEye = (toEye * cell).convert2d() - start;
            held.emplace(std::lround(std::floor(inEye.x)), std::lround(std::floor(inEye.y)));
        }
        for (long column = std::lround(std::floor(reach.minPoint().x)); column <= std::lround(reach.maxPoint().x);
             ++column) {
            for (long row = std::lround(std::floor(reach.minPoint().y)); row <= std::lround(reach.maxPoint().y);
                 ++row) {
                const PvGePoint2d corner = PvGePoint2d(static_cast<double>(column), static_cast<double>(row)) + start;
                const bool isSquareInside = isInside(corner) && isInside(corner + PvGeVector2d(1, 0)) &&
                                            isInside(corner + PvGeVector2d(0, 1)) &&
                                            isInside(corner + PvGeVector2d(1, 1));
                if (isSquareInside && !held.contains({column, row}))
                    return false;
            }
        }
    }
    return true;
}

/// A grid that a view draws, for the world or for its viewport, keeps as few of its cells as leave each square a pixel
/// wide within it holding one: up to a pixel apart where its rows and columns run along the pixels', upright, mirrored
/// or turned by a quarter, half a pixel's diagonal apart turned by 45 degrees, and as far apart as keeps the cell that
/// they span within a pixel along x and along y where they are turned otherwise, or sheared where that keeps fewer.
TEST_F(PvDbBlockReferenceTest, AGridKeepsAsFewCellsAsLeaveEachPixelOne)
{
    constexpr int kCount = 300;
    constexpr double kApart = 0.4;
    // The fewest cells from 0 to the row's length with no more than `spacing` between two.
    const auto fewest = [](double spacing) { return static_cast<int>(std::ceil((kCount - 1) * kApart / spacing)) + 1; };
    const auto turnedBy = [](double degrees) {
        const double turn = degrees * kPvPi / 180;
        return PvGeMatrix3d::rotation(turn, PvGeVector3d::kZAxis);
    };
    // A turned square's cell reaches cos + sin of its side along each axis.
    const auto withinAPixelTurnedBy = [](double degrees) {
        const double turn = degrees * kPvPi / 180;
        return 1 / (std::cos(turn) + std::sin(turn));
    };
    // Sheared, as a reference in a block scaled unevenly and turned shows it: the grid's axes meet at 60 degrees in the
    // eye, across a pixel's rows, where a cell that reaches no more than a pixel along x is smaller than one whose
    // sides are half a pixel's diagonal, which leaves no pixel without a copy too.
    const PvGeMatrix3d sheared =
        turnedBy(-30) * PvGeMatrix3d::coordSystem(PvGePoint3d(), PvGeVector3d::kXAxis,
                                                  PvGeVector3d(0.5, std::sqrt(3) / 2, 0), PvGeVector3d::kZAxis);
    // Its steps up run straight up the picture and its steps across slant, as a grid on a wall seen from above its
    // front shows: the steps across alone, a pixel's width apart along x, bound how far apart the copies may lie.
    const double kSlant = 18 * kPvPi / 180;
    const PvGeMatrix3d slanted = PvGeMatrix3d::coordSystem(
        PvGePoint3d(), PvGeVector3d(std::cos(kSlant), std::sin(kSlant), 0), PvGeVector3d::kYAxis, PvGeVector3d::kZAxis);
    const struct {
        const char* name;
        PvGeMatrix3d toEye;
        int keptColumns, keptRows;
    } kCases[] = {
        {"upright", PvGeMatrix3d(), fewest(1), fewest(1)},
        {"mirrored", PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d(), PvGeVector3d::kXAxis)), fewest(1), fewest(1)},
        {"turned by a quarter", turnedBy(90), fewest(1), fewest(1)},
        {"turned by 45 degrees", turnedBy(45), fewest(withinAPixelTurnedBy(45)), fewest(withinAPixelTurnedBy(45))},
        {"turned by 30 degrees", turnedBy(30), fewest(withinAPixelTurnedBy(30)), fewest(withinAPixelTurnedBy(30))},
        {"mirrored and turned by 30 degrees",
         turnedBy(30) * PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d(), PvGeVector3d::kXAxis)),
         fewest(withinAPixelTurnedBy(30)), fewest(withinAPixelTurnedBy(30))},
        {"turned by a millionth of a degree", turnedBy(1e-6), fewest(withinAPixelTurnedBy(1e-6)),
         fewest(withinAPixelTurnedBy(1e-6))},
        {"sheared", sheared, fewest(std::numbers::sqrt2 / 2), fewest(std::numbers::sqrt2 / 2)},
        {"slanted across, straight up", slanted, fewest(1 / std::cos(kSlant)), fewest(1 - std::tan(kSlant))},
    };
    const auto grid = insert<PvDbMInsertBlock>();
    grid->setColumns(kCount);
    grid->setRows(kCount);
    grid->setColumnSpacing(kApart);
    grid->setRowSpacing(kApart);
    const PvGeVector3d across(kApart * (kCount - 1), 0, 0), up(0, kApart * (kCount - 1), 0);
    for (const bool forTheWorld : {true, false}) {
        for (const auto& [name, toEye, keptColumns, keptRows] : kCases) {
            SCOPED_TRACE(testing::Message() << name << (forTheWorld ? ", for the world" : ", for the viewport"));
            CellsOfAViewport view(toEye);
            if (forTheWorld)
                EXPECT_TRUE(grid->worldDraw(view));
            else
                grid->viewportDraw(view);
            EXPECT_EQ(static_cast<int>(view.columns.size()), keptColumns);
            EXPECT_EQ(static_cast<int>(view.rows.size()), keptRows);
            EXPECT_TRUE(everyPixelHoldsACell(view.cells, toEye, across, up, 1.5));
        }
    }
}

TEST_F(PvDbBlockReferenceTest, ExtentsAreTightAndSurviveABlockThatInsertsItself)
{
    EXPECT_FALSE(addBlock(u"Empty")->getGeomExtents());
    line->points[1] = {11, 1, 0};
    const auto turned = insert();
    turned->setRotation(kPvPi / 4);
    const PvGeExtents3d upright({0, 0, 0}, {0, std::sqrt(2.0), 0});
    EXPECT_EQ(turned->getGeomExtents(), upright);

    insert(block)->setPosition({100, 0, 0});
    EXPECT_EQ(block->getGeomExtents(), PvGeExtents3d({0, 0, 0}, {1, 1, 0}));
    EXPECT_EQ(turned->getGeomExtents(), upright);
}

TEST_F(PvDbBlockReferenceTest, BlocksThatNestEachOtherManyTimesOverAreMeasuredOnce)
{
    // Each block of the chain holds two references to the one below, the second moved on and mirrored: measured along
    // every way down, the top would take 2^48 measures of the door.
    constexpr int kDepth = 48;
    PvDbBlockTableRecordPtr below = block;
    for (int level = 1; level <= kDepth; ++level) {
        const auto above = addBlock(pvFormat(u"Level %d", level));
        insert(above)->setBlockTableRecord(below->objectId());
        const auto mirrored = insert(above);
        mirrored->setBlockTableRecord(below->objectId());
        mirrored->setPosition({static_cast<double>(2 * level), 0, 0});
        mirrored->setScaleFactors({-1, 1, 1});
        below = above;
    }
    // Level n reaches from 0 to 2n: its mirrored copy of level n - 1, which reaches to 2n - 2, ends at 2n.
    constexpr double kReach = 2.0 * kDepth;
    EXPECT_EQ(below->getGeomExtents(), PvGeExtents3d({0, 0, 0}, {kReach, 0, 0}));
    const auto top = insert();
    top->setBlockTableRecord(below->objectId());
    top->setPosition({0, 5, 0});
    EXPECT_EQ(top->getGeomExtents(), PvGeExtents3d({0, 5, 0}, {kReach, 5, 0}));

    // A block measured again after a change measures the change.
    line->points[1] = {11, 2, 0};
    EXPECT_EQ(below->getGeomExtents(), PvGeExtents3d({0, 0, 0}, {kReach, 2, 0}));
}

TEST_F(PvDbBlockReferenceTest, ExplodesNestedReferencesThatWouldBeSkewed)
{
    const auto outer = addBlock(u"Outer");
    insert(outer)->setRotation(0.5);
    const auto reference = insert();
    reference->setBlockTableRecord(outer->objectId());
    reference->setScaleFactors({2, 1, 1});

    PvDbEntityPtrArray pieces;
    ASSERT_EQ(reference->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0]->isKindOf<TestSegment>());
    EXPECT_EQ(pointsOf(*pieces[0]), (Points{{0, 0, 0}, {2 * std::cos(0.5), std::sin(0.5), 0}}));

    insert(block)->setRotation(0.25);
    EXPECT_EQ(reference->explode(pieces), PvResult::EntityReferencesItself);
    outer->setExplodable(false);
    EXPECT_EQ(reference->explode(pieces), PvResult::CanNotExplodeEntity);
    EXPECT_EQ(pieces.size(), 1u);
}

TEST_F(PvDbBlockReferenceTest, BlocksKnowWhatInsertsThem)
{
    const auto outer = addBlock(u"Outer");
    const PvDbObjectId inner = insert(outer)->objectId();
    const auto top = insert();
    top->setBlockTableRecord(outer->objectId());
    EXPECT_EQ(block->collectBlockReferenceIds(), PvDbObjectIdArray{inner});
    block->clearBlockReferences();
    EXPECT_EQ(block->collectBlockReferenceIds(false, true), (PvDbObjectIdArray{inner, top->objectId()}));
}

TEST_F(PvDbBlockReferenceTest, DwgRecordsKeepEveryFormOfScaleAndTheAttributes)
{
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013}) {
        for (const PvGeScale3d scale : {PvGeScale3d(1), PvGeScale3d(2), PvGeScale3d(1, 2, 1), PvGeScale3d(-1, 2, 3)}) {
            const auto original = insert();
            original->setScaleFactors(scale);
            original->setNormal({1, 0, 0});
            original->setPosition({1, 2, 3});
            original->appendAttribute(segmentAt(0, PvDbEntityRole::Attribute).get());
            const auto copy = insert();
            copyThroughDwg(*original, *copy, version);
            EXPECT_EQ(copy->blockTransform(), original->blockTransform());
            EXPECT_EQ(copy->attributeIterator().objectId(), original->attributeIterator().objectId());
        }
    }
}

TEST_F(PvDbBlockReferenceTest, DxfMayNameABlockThatComesLaterOrNever)
{
    database->file().isLoading = true;
    pvDbStartDxfLoadResolvers(*database);
    const auto early = insert();
    const auto lost = insert();
    readDxf(*early, "2|Later", DwgVersion::R12);
    readDxf(*lost, "2|Never", DwgVersion::R12);
    const PvDbObjectId later = addBlock(u"Later")->objectId();

    pvDbRunDxfLoadResolvers(*database);
    EXPECT_EQ(early->blockTableRecord(), later);
    EXPECT_EQ(pvDbGetSymbolName(lost->blockTableRecord()), u"Never");
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].ends_with(": BlockTableRecord Never is missing - Created"));
}

TEST_F(PvDbBlockReferenceTest, AReferenceNotInTheDrawingYetHasItsMissingBlockMadeAtOnce)
{
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setDatabase(database.get());
    readDxf(*reference, "2|Never", DwgVersion::R12);
    EXPECT_EQ(pvDbGetSymbolName(reference->blockTableRecord()), u"Never");
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].ends_with(": BlockTableRecord Never is missing - Created"));
}

} // namespace
