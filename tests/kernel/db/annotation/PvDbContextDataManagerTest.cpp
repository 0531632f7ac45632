#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// A line that keeps data per annotation scale, as the annotative classes do.
class AnnotativeLine : public PvDbLine
{
public:
    AnnotativeLine() { createContextDataManager(); }
};

struct ManagerDatabase : TestDatabase {
    ManagerDatabase() { pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true)); }

    PvDbObjectContextPtr context(PvStringView name) const { return pvDbAnnotationScales(*database).getContext(name); }

    PvDbObjectContextDataPtr newData(PvStringView scaleName, bool isDefault = false) const
    {
        auto data = pvCreate<PvDbAnnotScaleObjectContextData>();
        data->setContext(context(scaleName).get());
        data->setIsDefaultContextData(isDefault);
        return data;
    }

    /// A resident line, open for write.
    PvSmartPtr<PvDbLine> addLine() const
    {
        auto line = pvCreate<PvDbLine>();
        database->addPvDbObject(line.get());
        return line;
    }
};

std::vector<PvString> scaleNames(const PvDbContextDataSubManager& subManager)
{
    std::vector<PvString> names;
    for (PvDbContextDataIterator it(subManager); !it.done(); it.next())
        names.push_back(it.contextData()->context()->name());
    return names;
}

} // namespace

TEST(ContextDataManager, KeepsDataInOrderAndPassesTheDefaultOnWhenItGoes)
{
    ManagerDatabase drawing;
    PvDbContextDataSubManager scales(kAnnotationScalesCollection);
    EXPECT_TRUE(PvDbContextDataIterator(scales).done());
    EXPECT_FALSE(PvDbContextDataIterator(scales).next());

    const PvDbObjectContextDataPtr first = drawing.newData(u"1:2", true);
    scales.addContextData(*first);
    scales.addContextData(*drawing.newData(u"1:5"));
    scales.addContextData(*drawing.newData(u"1:10"));
    EXPECT_EQ(scales.getContextData(*drawing.context(u"1:2")), first) << "data that is not resident is kept itself";
    EXPECT_EQ(scaleNames(scales), (std::vector<PvString>{u"1:2", u"1:5", u"1:10"}));
    EXPECT_EQ(scales.findIndex(drawing.context(u"1:10")->uniqueIdentifier()), 2);
    EXPECT_EQ(scales.findIndex(drawing.context(u"1:20")->uniqueIdentifier()), -1);
    EXPECT_EQ(scales.setDefaultContext(*drawing.context(u"1:20")), PvResult::KeyNotFound);
    EXPECT_EQ(scales.removeContextData(*drawing.context(u"1:20")), PvResult::KeyNotFound);
    EXPECT_PV_ERROR(scales.entryAt(3), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(scales.addContextData(*pvCreate<PvDbLine>()), PvResult::NotThatKindOfClass);

    ASSERT_EQ(scales.removeContextData(*drawing.context(u"1:2")), PvResult::Ok);
    EXPECT_EQ(scales.getDefaultContextData()->context()->name(), u"1:5");
    ASSERT_EQ(scales.setDefaultContext(*drawing.context(u"1:10")), PvResult::Ok);
    EXPECT_FALSE(scales.getContextData(*drawing.context(u"1:5"))->isDefaultContextData());

    // Of two flagged as the default, the later one stays.
    scales.getContextData(*drawing.context(u"1:5"))->setIsDefaultContextData(true);
    scales.addContextData(*drawing.newData(u"1:20", true));
    scales.removeAllContextData(false);
    EXPECT_EQ(scaleNames(scales), std::vector<PvString>{u"1:20"});
    PvDbContextDataIterator one(scales);
    EXPECT_FALSE(one.next());
    EXPECT_TRUE(one.done());
}

TEST(ContextDataManager, SavesToTheExtensionDictionaryAndLoadsBackWithoutDataOfLostScales)
{
    ManagerDatabase drawing;
    const auto line = drawing.addLine();
    PvDbContextDataManager manager;
    EXPECT_EQ(manager.saveToExtensionDictionary(*line), PvResult::Ok) << "nothing to save";
    EXPECT_FALSE(line->extensionDictionary());
    PvDbContextDataSubManager& scales = manager.ensureSubManager(kAnnotationScalesCollection);
    scales.addContextData(*drawing.newData(u"1:2", true));
    scales.addContextData(*drawing.newData(u"1:4"));
    EXPECT_EQ(manager.saveToExtensionDictionary(*pvCreate<PvDbLine>()), PvResult::ObjectNotInDatabase);
    ASSERT_EQ(manager.saveToExtensionDictionary(*line), PvResult::Ok);

    const auto extension = line->extensionDictionary().safeOpenObject<PvDbDictionary>();
    const auto managerDictionary = extension->getAt<PvDbDictionary>(kContextDataManagerKey, PvDbOpenMode::Read);
    ASSERT_TRUE(managerDictionary);
    const auto subDictionary =
        managerDictionary->getAt<PvDbDictionary>(kAnnotationScalesCollection, PvDbOpenMode::Read);
    ASSERT_TRUE(subDictionary);
    ASSERT_EQ(subDictionary->numEntries(), 2u);
    const PvDbObjectId savedId = scales.entryAt(0).id;
    EXPECT_TRUE(subDictionary->has(savedId));

    // Saved again, the resident object takes the change of its working copy.
    scales.entryAt(1).data->setIsDefaultContextData(true);
    ASSERT_EQ(manager.saveToExtensionDictionary(*line), PvResult::Ok);
    EXPECT_TRUE(scales.entryAt(1).id.safeOpenObject<PvDbObjectContextData>()->isDefaultContextData());
    EXPECT_EQ(subDictionary->numEntries(), 2u);

    ASSERT_EQ(pvDbAnnotationScales(*drawing.database).removeContext(u"1:4"), PvResult::Ok);
    const PvDbObjectId lostId = scales.entryAt(1).id;
    PvDbContextDataManager loaded;
    loaded.loadFromExtensionDictionary(*line);
    const PvDbContextDataSubManager* reloaded = loaded.getSubManager(kAnnotationScalesCollection);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(scaleNames(*reloaded), std::vector<PvString>{u"1:2"});
    EXPECT_EQ(reloaded->entryAt(0).id, savedId);
    EXPECT_NE(reloaded->entryAt(0).data.get(), savedId.safeOpenObject().get()) << "a working copy";
    EXPECT_FALSE(subDictionary->has(lostId));
    EXPECT_TRUE(lostId.isErased());
}

TEST(ContextDataManager, ACopyOfAnEntityCarriesItsDataWithoutTheOriginalsObjects)
{
    ManagerDatabase drawing;
    const auto original = pvCreate<AnnotativeLine>();
    drawing.database->addPvDbObject(original.get());
    PvDbContextDataSubManager& scales = original->contextDataManager()->ensureSubManager(kAnnotationScalesCollection);
    scales.addContextData(*drawing.newData(u"1:8", true));
    ASSERT_EQ(original->contextDataManager()->saveToExtensionDictionary(*original), PvResult::Ok);
    ASSERT_FALSE(scales.entryAt(0).id.isNull());

    PvDbDwgCopyFiler filer(drawing.database.get());
    original->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<AnnotativeLine>();
    copy->dwgIn(filer);
    EXPECT_EQ(filer.remainingBits(), 0u);

    const PvDbContextDataSubManager* copied = copy->contextDataManager()->getSubManager(kAnnotationScalesCollection);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 1u);
    EXPECT_TRUE(copied->entryAt(0).id.isNull());
    EXPECT_TRUE(copied->entryAt(0).data->isDefaultContextData());
    EXPECT_EQ(copied->entryAt(0).data->context(), drawing.context(u"1:8"));
    EXPECT_TRUE(copy->contextDataManager()->dictionaryId().isNull());

    // A plain line reads the same record and keeps nothing of it.
    filer.seek(0);
    const auto plain = pvCreate<PvDbLine>();
    plain->dwgIn(filer);
    EXPECT_EQ(filer.remainingBits(), 0u);
    EXPECT_FALSE(plain->contextDataManager());
}

TEST(ContextDataManager, TheEntityDrawsWithTheDataOfTheCurrentScaleElseItsDefault)
{
    ManagerDatabase drawing;
    const auto line = pvCreate<AnnotativeLine>();
    drawing.database->addPvDbObject(line.get());
    EXPECT_FALSE(line->currentContextData());
    PvDbContextDataSubManager& scales = line->contextDataManager()->ensureSubManager(kAnnotationScalesCollection);
    scales.addContextData(*drawing.newData(u"1:2", true));
    scales.addContextData(*drawing.newData(u"1:1"));
    EXPECT_EQ(line->currentContextData()->context()->name(), u"1:1");
    ASSERT_EQ(pvDbAnnotationScales(*drawing.database).setCurrentContext(drawing.context(u"1:5").get()), PvResult::Ok);
    EXPECT_EQ(line->currentContextData()->context()->name(), u"1:2");
}
