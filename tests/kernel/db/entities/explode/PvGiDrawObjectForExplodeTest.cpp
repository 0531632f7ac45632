#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"

#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Draw = std::function<void(PvGiWorldDraw&)>;

struct Sketch : PvDbEntity {
    explicit Sketch(Draw function) : draw(std::move(function)) {}

    bool doWorldDraw(PvGiWorldDraw& target) const override
    {
        draw(target);
        return true;
    }

    Draw draw;
};

constexpr PvGePoint3d kCorners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 5, 0}, {0, 4, 0}};

TEST(PvGiDrawObjectForExplode, PiecesCoverWhatWasDrawnWithItsTraitsAndTransform)
{
    const PvGeVector3d z = PvGeVector3d::kZAxis;
    const struct {
        std::string classes;
        Draw draw;
    } cases[] = {
        {"LINE ", [](auto& draw) { draw.geometry().polyline(std::span(kCorners, 2)); }},
        {"POLYLINE ", [](auto& draw) { draw.geometry().polygon(kCorners); }},
        {"ELLIPSE ",
         [&](auto& draw) {
             draw.geometry().circle({1, 1, 0}, 2, z);
         }},
        {"ELLIPSE LINE ",
         [&](auto& draw) {
             draw.geometry().circularArc({}, 2, z, {0, 1, 0}, -kPvHalfPi, PvGiArcType::Chord);
         }},
        {"SOLID SOLID SOLID ",
         [](auto& draw) {
             draw.subEntityTraits().setFillType(PvGiFillType::Always);
             draw.geometry().polygon(kCorners);
         }},
        {"3DFACE 3DFACE ",
         [](auto& draw) {
             draw.geometry().shell({kCorners, std::array{4, 0, 1, 2, 4, 3, 2, 3, 4}});
         }},
    };
    for (const auto& drawn : cases) {
        SCOPED_TRACE(drawn.classes);
        const Sketch sketch([&drawn](PvGiWorldDraw& draw) {
            const PvGiTransformScope stretched(draw.geometry(), PvGeMatrix3d::scaling(PvGeScale3d(3, 1, 1), {1, 0, 0}));
            draw.subEntityTraits().setColor(4);
            drawn.draw(draw);
        });
        PvDbEntityPtrArray pieces;
        ASSERT_EQ(sketch.explodeGeometry(pieces), PvResult::Ok);

        std::string classes;
        PvGeExtents3d box;
        for (const PvDbEntityPtr& piece : pieces) {
            classes += PvString(piece->rxClass()->dxfName()).toUtf8() + " ";
            box.addExt(piece->getGeomExtents().value());
            EXPECT_EQ(piece->colorIndex(), 4);
        }
        EXPECT_EQ(classes, drawn.classes);
        EXPECT_EQ(box, sketch.getGeomExtents());
    }
}

/// A fill that crosses itself too often to be cut gives no pieces beside those of the rest, and the host hears of it
/// once for the entity, however many such fills it draws.
TEST(PvGiDrawObjectForExplode, AFillTooTangledToCutIsLeftOutAndTheHostTold)
{
    std::vector<PvGePoint3d> star;
    for (const PvGePoint2d& corner : starRing(kTooTangledStarCorners))
        star.emplace_back(corner.x, corner.y, 0);
    TestDatabase drawing;
    const auto sketch = pvCreate<Sketch>([&](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setFillType(PvGiFillType::Always);
        draw.geometry().polygon(star);
        draw.geometry().polygon(star);
        draw.geometry().polygon(std::span(kCorners, 3));
    });
    drawing.database->addPvDbObject(sketch.get());
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(sketch->explodeGeometry(pieces), PvResult::Ok);
    EXPECT_EQ(pieces.size(), 1u) << "the triangle's solid";
    EXPECT_THAT(drawing.host.warnings,
                testing::ElementsAre(testing::HasSubstr("crosses itself too often to be filled")));
}

TEST(PvGiDrawObjectForExplode, AnEntityThatAFileCannotHoldIsReplacedByItsPieces)
{
    TestDrawing drawing;
    const auto replacementFor = [&drawing](int lineCount) {
        Sketch sketch([lineCount](PvGiWorldDraw& draw) {
            for (int i = 0; i < lineCount; ++i)
                draw.geometry().worldLine(kCorners[i], kCorners[i + 1]);
        });
        sketch.setDatabase(drawing.database.get());
        return pvDbDecomposeByExplode(sketch, DwgVersion::R12).object;
    };
    EXPECT_FALSE(replacementFor(0));
    EXPECT_EQ(PvString(replacementFor(1)->rxClass()->dxfName()), u"LINE");

    const auto reference = pvCast<PvDbBlockReference>(replacementFor(2));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->blockTableRecord().openObject<PvDbBlockTableRecord>()->baseName(), u"*X");
    EXPECT_EQ(reference->getGeomExtents(), PvGeExtents3d({0, 0, 0}, {4, 4, 0}));
}

} // namespace
