#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// A drawing whose scale list is the default one, and so whose collections are full.
struct ScaledDatabase : TestDatabase {
    ScaledDatabase() { listId = database->getScaleListDictionaryId(true); }

    PvDbAnnotationScaleCollection& scales() const { return pvDbAnnotationScales(*database); }
    PvDbAnnotationScalePtr scale(PvStringView name) const
    {
        return pvCast<PvDbAnnotationScale>(scales().getContext(name));
    }
    std::vector<PvString> names(const PvDbObjectContextCollection& collection) const
    {
        std::vector<PvString> result;
        for (auto it = collection.newIterator(); !it->done(); it->next())
            result.push_back(it->getContext()->name());
        return result;
    }

    PvDbObjectId listId;
};

PvDbAnnotationScalePtr newScale(PvStringView name, double paper, double drawing)
{
    auto scale = pvCreate<PvDbAnnotationScale>();
    scale->setName(name);
    scale->setPaperUnits(paper);
    scale->setDrawingUnits(drawing);
    return scale;
}

} // namespace

TEST(AnnotationScale, ANewOneIsAUnitScaleWithoutAScaleObjectAndRefusesUnitsOfZeroOrLess)
{
    TestDatabase drawing;
    const auto scale = pvCreate<PvDbAnnotationScale>();
    double factor = 0;
    EXPECT_EQ(scale->scaleFactor(factor), PvResult::Ok);
    EXPECT_EQ(factor, 1);
    EXPECT_TRUE(scale->isTemporaryScale());
    EXPECT_TRUE(scale->uniqueIdentifier().isNull());

    for (const double refused : {0.0, -1.0}) {
        EXPECT_EQ(scale->setPaperUnits(refused), PvResult::InvalidInput);
        EXPECT_EQ(scale->setDrawingUnits(refused), PvResult::InvalidInput);
    }
    EXPECT_EQ(scale->paperUnits(), 1);
    EXPECT_EQ(scale->drawingUnits(), 1);

    // Units too small to divide by, which only a copy from a scale object can bring.
    const auto tiny = pvCreate<PvDbScale>();
    tiny->setDrawingUnits(1e-11);
    scale->copyFrom(*tiny);
    factor = 7;
    EXPECT_EQ(scale->scaleFactor(factor), PvResult::ArithmeticOverflow);
    EXPECT_EQ(factor, 7);
}

TEST(AnnotationScale, AScaleOfTheListAnswersWithTheUnitsOfItsScaleObject)
{
    ScaledDatabase drawing;
    const auto scale = drawing.scale(u"1:50");
    ASSERT_TRUE(scale);
    EXPECT_FALSE(scale->isTemporaryScale());
    EXPECT_EQ(scale->setPaperUnits(2), PvResult::Ok);
    EXPECT_EQ(scale->paperUnits(), 1) << "the copy changed, not the scale object";

    const auto object = scale->uniqueIdentifier().safeOpenObject<PvDbScale>(PvDbOpenMode::Write);
    object->setDrawingUnits(0);
    object->downgradeToRead();
    double factor = 7;
    EXPECT_EQ(scale->scaleFactor(factor), PvResult::Ok);
    EXPECT_EQ(factor, 0);
}

TEST(AnnotationScale, TheDefaultListFillsBothCollectionsInNameOrderWithOneToOneCurrent)
{
    ScaledDatabase drawing;
    const std::vector<PvString> names = drawing.names(drawing.scales());
    ASSERT_EQ(names.size(), 33u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const auto tenth = std::find(names.begin(), names.end(), PvString(u"1:10"));
    EXPECT_LT(tenth, std::find(names.begin(), names.end(), PvString(u"1:2"))) << "by code units";
    EXPECT_EQ(drawing.names(pvDbAnnotationScaleViews(*drawing.database)), names);

    const auto current = drawing.scales().currentContext(nullptr);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name(), u"1:1");
    EXPECT_EQ(pvDbModelCannoscale(*drawing.database), current);
    EXPECT_EQ(pvDbAnnotationScaleViews(*drawing.database).currentContext(nullptr), current);
    EXPECT_TRUE(pvCast<PvDbAnnotationScaleView>(pvDbAnnotationScaleViews(*drawing.database).getContext(u"1:2")));

    auto it = drawing.scales().newIterator();
    while (it->next()) {
    }
    EXPECT_TRUE(it->done());
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->getContext());
}

TEST(AnnotationScale, AnAddedScaleGetsAScaleObjectUnderTheNextFreeKey)
{
    ScaledDatabase drawing;
    const auto scale = newScale(u"1:25", 1, 25);
    ASSERT_EQ(drawing.scales().addContext(scale.get()), PvResult::Ok);
    const auto list = drawing.listId.safeOpenObject<PvDbDictionary>();
    EXPECT_EQ(list->getAt(u"D3"), scale->uniqueIdentifier());
    const auto object = scale->uniqueIdentifier().safeOpenObject<PvDbScale>();
    EXPECT_EQ(object->scaleName(), u"1:25");
    EXPECT_EQ(object->drawingUnits(), 25);
    EXPECT_FALSE(object->isUnitScale());
    EXPECT_FALSE(object->isTemporary());
    EXPECT_EQ(drawing.scales().getContext(u"1:25"), scale) << "the context itself, not a copy";

    const auto unnamed = pvCreate<PvDbAnnotationScale>();
    const PvResult kRefused[] = {
        drawing.scales().addContext(nullptr),
        drawing.scales().addContext(unnamed.get()),
        drawing.scales().addContext(newScale(u"1:25", 1, 5).get()),
        pvDbAnnotationScaleViews(*drawing.database).addContext(newScale(u"1:3", 1, 3).get()),
    };
    for (const PvResult result : kRefused)
        EXPECT_EQ(result, PvResult::InvalidInput);
    EXPECT_EQ(list->numEntries(), 34u) << "no scale object for the refused ones";

    // A key freed in the middle of the list leaves the count pointing at one in use.
    ASSERT_EQ(drawing.scales().removeContext(u"1:2"), PvResult::Ok);
    ASSERT_EQ(drawing.scales().addContext(newScale(u"1:6", 1, 6).get()), PvResult::Ok);
    EXPECT_EQ(list->getAt(u"D3"), scale->uniqueIdentifier());
    EXPECT_EQ(list->numEntries(), 34u);
}

TEST(AnnotationScale, RemovingAScaleTakesItOutOfTheListAndDropsItAsCurrent)
{
    ScaledDatabase drawing;
    const auto half = drawing.scale(u"1:2");
    ASSERT_EQ(drawing.scales().setCurrentContext(half.get()), PvResult::Ok);
    EXPECT_EQ(drawing.scales().setCurrentContext(newScale(u"3:7", 3, 7).get()), PvResult::KeyNotFound);
    EXPECT_EQ(drawing.scales().setCurrentContext(pvCreate<PvDbAnnotationScale>().get()), PvResult::InvalidInput);

    ASSERT_EQ(drawing.scales().removeContext(u"1:2"), PvResult::Ok);
    EXPECT_EQ(drawing.scales().removeContext(u"1:2"), PvResult::KeyNotFound);
    EXPECT_FALSE(drawing.scales().hasContext(u"1:2"));
    EXPECT_TRUE(half->uniqueIdentifier().isErased());
    EXPECT_EQ(drawing.listId.safeOpenObject<PvDbDictionary>()->numEntries(), 32u);
    EXPECT_EQ(drawing.scales().currentContext(nullptr)->name(), u"1:1") << "the model-space scale again";
}

namespace {

/// A scale list of its own making, with one scale and something that is no scale.
PvDbObjectId addScaleList(TestDatabase& drawing)
{
    const auto list = pvCreate<PvDbDictionary>();
    const PvDbObjectId listId = drawing.root()->setAt(u"ACAD_SCALELIST", list);
    const auto scale = pvCreate<PvDbScale>();
    scale->setScaleName(u"1:3");
    scale->setDrawingUnits(3);
    list->setAt(u"A0", scale);
    list->setAt(u"A1", pvCreate<PvDbXrecord>());
    return listId;
}

} // namespace

TEST(AnnotationScale, CollectionsFillFromTheListOnceAndOnlyWhileTheScalesAreEmpty)
{
    TestDatabase drawing;
    pvDbLoadAnnotationScaleCollections(addScaleList(drawing));
    EXPECT_EQ(pvDbAnnotationScales(*drawing.database).newIterator()->getContext()->name(), u"1:3");
    EXPECT_TRUE(pvDbAnnotationScaleViews(*drawing.database).hasContext(u"1:3"));
    EXPECT_FALSE(pvDbAnnotationScales(*drawing.database).hasContext(u"")) << "what is no scale is passed over";

    TestDatabase other;
    const PvDbObjectId listId = addScaleList(other);
    ASSERT_EQ(pvDbAnnotationScales(*other.database).addContext(newScale(u"1:7", 1, 7).get()), PvResult::Ok);
    pvDbLoadAnnotationScaleCollections(listId);
    EXPECT_FALSE(pvDbAnnotationScales(*other.database).hasContext(u"1:3"));
    EXPECT_FALSE(pvDbAnnotationScaleViews(*other.database).newIterator()->getContext());
}

TEST(AnnotationScale, TheModelSpaceScaleIsTheOneThatCannoscaleNames)
{
    struct Case {
        PvStringView named;
        bool keepsUnitScale;
        PvStringView expected;
    };
    const Case kCases[] = {
        {u"1:20", true, u"1:20"},
        {u"5:9", true, u"1:1"},
        {u"5:9", false, u"1\" = 1'-0\""},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(PvString(test.named).toUtf8());
        ScaledDatabase drawing;
        if (!test.keepsUnitScale)
            drawing.scales().removeContext(u"1:1");
        drawing.database->header().setCANNOSCALE(PvString(test.named));
        EXPECT_EQ(pvDbModelCannoscale(*drawing.database)->name(), test.expected);
        EXPECT_EQ(drawing.scales().currentContext(nullptr)->name(), test.expected);
    }
}

TEST(AnnotationScale, SettingTheModelSpaceScaleNamesItAndUndoBringsTheOldNameBack)
{
    ScaledDatabase drawing;
    drawing.database->disableUndoRecording(false);
    drawing.beginUndoStep();
    const auto half = drawing.scale(u"1:2");
    pvDbSetModelCannoscale(*drawing.database, half.get());
    EXPECT_EQ(drawing.database->header().getCANNOSCALE(), u"1:2");
    EXPECT_EQ(pvDbModelCannoscale(*drawing.database), half);
    EXPECT_EQ(drawing.scales().currentContext(nullptr), half);

    drawing.undo();
    EXPECT_EQ(pvDbModelCannoscale(*drawing.database)->name(), u"1:1");
}

TEST(ObjectContextManager, KeepsTheFirstCollectionOfANameAndComparesNamesExactly)
{
    TestDatabase drawing;
    PvDbObjectContextManager& manager = pvDbObjectContextManager(*drawing.database);
    PvDbObjectContextCollection* scales = manager.contextCollection(kAnnotationScalesCollection);
    ASSERT_TRUE(scales);
    EXPECT_TRUE(manager.contextCollection(kAnnotationScaleViewsCollection));
    EXPECT_FALSE(manager.contextCollection(u"acdb_annotationscales"));

    const auto other = pvCreate<PvDbAnnotationScaleCollection>(*drawing.database);
    EXPECT_EQ(manager.registerContextCollection(kAnnotationScalesCollection, other.get()), PvResult::Ok);
    EXPECT_EQ(manager.contextCollection(kAnnotationScalesCollection), scales);
    EXPECT_EQ(manager.registerContextCollection(u"", other.get()), PvResult::InvalidInput);
    EXPECT_EQ(manager.registerContextCollection(u"MINE", nullptr), PvResult::InvalidInput);
}
