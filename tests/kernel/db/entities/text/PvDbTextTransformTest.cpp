#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct TextTransform : testing::Test, TestDatabase {
    TextTransform() { database->initialize(); }

    PvSmartPtr<PvDbText> text() const
    {
        auto made = pvCreate<PvDbText>();
        database->addPvDbObject(made.get());
        made->setTextString(u"Note");
        made->setHeight(2);
        made->setPosition({1, 2, 0});
        return made;
    }
};

} // namespace

TEST_F(TextTransform, MovesTurnsAndScalesWithTheMatrixAndRefusesAStretch)
{
    const struct {
        const char* name;
        PvGeMatrix3d matrix;
        PvGePoint2d position;
        double rotation;
        double height;
    } cases[] = {
        {"moved", PvGeMatrix3d::translation({10, 0, 0}), {11, 2}, 0, 2},
        {"turned", PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kZAxis), {-2, 1}, kPvPi / 2, 2},
        {"scaled", PvGeMatrix3d::scaling(3), {3, 6}, 0, 6},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto note = text();
        ASSERT_EQ(note->transformBy(test.matrix), PvResult::Ok);
        EXPECT_NEAR(note->positionInPlane().x, test.position.x, 1e-9);
        EXPECT_NEAR(note->positionInPlane().y, test.position.y, 1e-9);
        EXPECT_NEAR(note->rotation(), test.rotation, 1e-9);
        EXPECT_NEAR(note->height(), test.height, 1e-9);
        EXPECT_NEAR(note->widthFactor(), 1, 1e-9);
        EXPECT_NEAR(note->oblique(), 0, 1e-9);
    }
    EXPECT_EQ(text()->transformBy(PvGeMatrix3d::scaling(PvGeScale3d{2, 1, 1})),
              PvResult::CannotTransformByNonUniformScalingMatrix);
}

TEST_F(TextTransform, AMirroredTextStaysReadableUnlessTheDrawingMirrorsText)
{
    const PvGeMatrix3d mirror = PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d::kOrigin, PvGeVector3d::kXAxis));
    database->header().setMIRRTEXT(false);
    const auto readable = text();
    ASSERT_EQ(readable->transformBy(mirror), PvResult::Ok);
    EXPECT_FALSE(readable->isMirroredInX());
    EXPECT_NEAR(readable->rotation(), 0, 1e-9) << "turned back to read left to right";
    EXPECT_LT(readable->positionInPlane().x, -1) << "and moved back by its width, to end where it began";
    EXPECT_NEAR(readable->oblique(), 0, 1e-9);

    database->header().setMIRRTEXT(true);
    const auto mirrored = text();
    ASSERT_EQ(mirrored->transformBy(mirror), PvResult::Ok);
    EXPECT_TRUE(mirrored->isMirroredInX());
    EXPECT_NEAR(mirrored->positionInPlane().x, -1, 1e-9);
}

TEST_F(TextTransform, EachScalesPlacementMovesWithTheText)
{
    pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
    const auto note = text();
    const auto data = pvCreate<PvDbTextObjectContextData>();
    data->setContext(pvDbAnnotationScales(*database).getContext(u"1:2").get());
    data->setPosition({5, 5});
    note->ensureContextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
    ASSERT_EQ(note->transformBy(PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kZAxis)), PvResult::Ok);
    EXPECT_NEAR(data->position().x, -5, 1e-9);
    EXPECT_NEAR(data->position().y, 5, 1e-9);
    EXPECT_NEAR(data->rotation(), kPvPi / 2, 1e-9);
}

TEST_F(TextTransform, AMultilineAttributeTakesItsTextAlong)
{
    const auto mtext = pvCreate<PvDbMText>();
    mtext->setDatabase(database.get());
    mtext->setLocation({1, 2, 0});
    const auto attribute = pvCreate<PvDbAttribute>();
    database->addPvDbObject(attribute.get());
    attribute->setMultilineText(mtext);
    ASSERT_EQ(attribute->transformBy(PvGeMatrix3d::translation({0, 10, 0})), PvResult::Ok);
    EXPECT_EQ(mtext->location(), PvGePoint3d(1, 12, 0));
}

/// A copy of a multiline text keeps its letters' shape, scaled by one factor: under a stretch it would be of another
/// extent than the text drawn so, and its caller explodes it instead.
TEST_F(TextTransform, AMultilineTextGivesACopyForAScaleAndAsksToBeExplodedForAStretch)
{
    const auto note = pvCreate<PvDbMText>();
    database->addPvDbObject(note.get());
    note->setContents(u"Note");
    note->setTextHeight(2);
    note->setWidth(10);

    PvDbEntityPtr copy;
    ASSERT_EQ(note->getTransformedCopy(PvGeMatrix3d::scaling(3), copy), PvResult::Ok);
    const auto* scaled = pvCast<PvDbMText>(copy.get());
    ASSERT_NE(scaled, nullptr);
    EXPECT_NEAR(scaled->textHeight(), 6, 1e-9);
    EXPECT_NEAR(scaled->width(), 30, 1e-9);

    for (const PvGeScale3d stretch : {PvGeScale3d{3, 1, 1}, PvGeScale3d{1, 3, 1}, PvGeScale3d{1, 1, 3}}) {
        EXPECT_EQ(note->getTransformedCopy(PvGeMatrix3d::scaling(stretch), copy), PvResult::ExplodeBeforeTransform);
        EXPECT_EQ(copy, nullptr);
    }
}

// The corners of a text's box hold what it draws, in every alignment, turned or not, and read backwards or upside
// down: such a text lies back from its position, or below it.
TEST_F(TextTransform, TheBoxOfABackwardOrUpsideDownTextHoldsWhatItDraws)
{
    using Mode = PvDbText::HorizontalMode;
    for (const bool backward : {false, true}) {
        for (const bool upsideDown : {false, true}) {
            for (const Mode mode : {Mode::Left, Mode::Center, Mode::Right, Mode::Middle, Mode::Aligned, Mode::Fit}) {
                for (const double rotation : {0.0, 1.0}) {
                    SCOPED_TRACE(testing::Message() << "backward " << backward << ", upside down " << upsideDown
                                                    << ", mode " << int(mode) << ", rotation " << rotation);
                    const auto note = text();
                    note->setTextString(u"NOTE gy");
                    note->setRotation(rotation);
                    note->setMirroredInX(backward);
                    note->setMirroredInY(upsideDown);
                    note->setHorizontalMode(mode);
                    note->setAlignmentPoint({9, 4, 0});
                    note->adjustAlignment();
                    PvGeExtents3d box;
                    for (const PvGePoint3d& corner : note->getBoundingPoints())
                        box.addPoint(corner);
                    const std::optional<PvGeExtents3d> drawn = note->getGeomExtents();
                    ASSERT_TRUE(drawn);
                    EXPECT_TRUE(box.minPoint().isEqualTo(drawn->minPoint(), PvGeTolerance(1e-9)))
                        << box.minPoint().x << " " << box.minPoint().y;
                    EXPECT_TRUE(box.maxPoint().isEqualTo(drawn->maxPoint(), PvGeTolerance(1e-9)))
                        << box.maxPoint().x << " " << box.maxPoint().y;
                }
            }
        }
    }
}
