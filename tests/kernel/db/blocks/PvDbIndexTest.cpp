#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Ids = std::vector<PvDbObjectId>;

class PvDbIndexTest : public testing::Test, public TestDrawing
{
protected:
    PvDbIndexTest()
    {
        // A drawing carries the time of its last update; an index is judged against it.
        database->header().initTimeStamps();
        addRecord(database->getLayerTableId(), u"Walls");
        addRecord(database->getLayerTableId(), u"Doors");
    }

    PvTimeStamp updated() const { return database->header().getTDUPDATE(); }

    /// An up-to-date layer index whose entries list the given ids.
    PvSmartPtr<PvDbLayerIndex> layerIndex(const std::vector<std::pair<PvString, Ids>>& layers)
    {
        const auto index = pvCreate<PvDbLayerIndex>();
        database->addPvDbObject(index.get());
        for (const auto& [name, ids] : layers) {
            const auto buffer = pvCreate<PvDbIdBuffer>();
            for (const PvDbObjectId id : ids)
                buffer->addId(id);
            index->addEntry({name, static_cast<std::int32_t>(ids.size()), database->addPvDbObject(buffer.get())});
        }
        index->setLastUpdated(updated());
        return index;
    }

    PvSmartPtr<PvDbLayerFilter> filterOf(std::initializer_list<PvStringView> layers)
    {
        const auto filter = pvCreate<PvDbLayerFilter>();
        database->addPvDbObject(filter.get());
        for (const PvStringView layer : layers)
            filter->addLayer(layer);
        return filter;
    }

    static Ids walk(PvDbFilteredBlockIterator& iterator)
    {
        Ids ids;
        for (iterator.start(); iterator.id(); iterator.next())
            ids.push_back(iterator.id());
        return ids;
    }

    PvDbObjectId a = add(), b = add(), c = add();
};

TEST_F(PvDbIndexTest, AnIndexIsUpToDateFromTheDrawingsLastUpdateOn)
{
    const PvTimeStamp now = updated();
    const PvTimeStamp earlier(now.julianDay() - 1, now.msecPastMidnight());
    const auto index = pvCreate<PvDbLayerIndex>();
    index->setLastUpdated(now);
    EXPECT_FALSE(index->isUpToDate()) << "outside a database";
    database->addPvDbObject(index.get());
    EXPECT_TRUE(index->isUpToDate()) << "to the millisecond";
    index->setLastUpdated(earlier);
    EXPECT_FALSE(index->isUpToDate());
}

TEST_F(PvDbIndexTest, TheDxfStampIsAJulianDateAndANegativeOneMeansNothing)
{
    const auto index = pvCreate<PvDbLayerIndex>();
    database->addPvDbObject(index.get());
    readDxf(*index, "100|AcDbIndex|40|2451545.5");
    EXPECT_EQ(index->lastUpdated(), PvTimeStamp(2451545, PvTimeStamp::kMsecPerDay / 2));
    readDxf(*index, "100|AcDbIndex|40|-1");
    EXPECT_EQ(index->lastUpdated(), PvTimeStamp(2451545, PvTimeStamp::kMsecPerDay / 2));
}

TEST_F(PvDbIndexTest, ALoadedSpatialIndexLeavesItsDictionaryAndIsErased)
{
    const auto index = pvCreate<PvDbSpatialIndex>();
    root()->setAt(u"INDEX", index);
    readDxf(*index, "100|AcDbIndex|40|2451545|100|AcDbSpatialIndex|40|1|40|2|40|3|40|4|40|5|40|6|90|0|90|3|"
                    "310|0A0B|310|0C|1|END ACDBSPATIALINDEX BINARY DATA");
    EXPECT_EQ(std::vector(index->extents().begin(), index->extents().end()), std::vector<double>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::vector(index->data().begin(), index->data().end()), std::vector<std::uint8_t>({10, 11, 12}));

    const auto copy = pvCreate<PvDbSpatialIndex>();
    root()->setAt(u"COPY", copy);
    copyThroughDwg(*index, *copy, DwgVersion::R2000);
    EXPECT_EQ(std::vector(copy->data().begin(), copy->data().end()), std::vector<std::uint8_t>({10, 11, 12}));

    const PvDbObjectId id = index->objectId();
    composeAgain(*index, DwgVersion::R2000);
    EXPECT_FALSE(root()->has(u"INDEX"));
    EXPECT_FALSE(id.openObject()) << "erased";
}

TEST_F(PvDbIndexTest, AnUnexpectedGroupInTheSpatialTreeIsABadSequence)
{
    const auto index = pvCreate<PvDbSpatialIndex>();
    database->addPvDbObject(index.get());
    EXPECT_PV_ERROR(readDxf(*index, "100|AcDbSpatialIndex|40|1|40|2|40|3|40|4|40|5|40|6|90|0|90|1|70|3"),
                    PvResult::BadDxfSequence);
}

TEST_F(PvDbIndexTest, LayerEntriesCarryTheirNameAndBufferOverToTheNextCount)
{
    const auto index = layerIndex({});
    std::ostringstream handle;
    handle << std::hex << a.getHandle().value();
    readDxf(*index, "100|AcDbLayerIndex|8|Walls|360|" + handle.str() + "|90|2|90|5|8|Doors|90|1");
    ASSERT_EQ(index->entries().size(), 3u);
    EXPECT_EQ(index->entries()[1].layerName, u"Walls");
    EXPECT_EQ(index->entries()[1].count, 5);
    EXPECT_EQ(index->entries()[2].idBuffer, a);
    EXPECT_EQ(index->idBufferOf(u"DOORS"), a);
    EXPECT_FALSE(index->idBufferOf(u"Roof"));
}

TEST_F(PvDbIndexTest, ACopyOfALayerIndexStartsWithoutEntries)
{
    const auto index = layerIndex({{u"Walls", {a}}});
    PvDbDwgCopyFiler filer(database.get());
    index->writeDwgFields(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbLayerIndex>();
    copy->readDwgFields(filer);
    EXPECT_TRUE(copy->entries().empty());
}

TEST_F(PvDbIndexTest, ALayerIndexWalksTheFiltersLayersInTheFiltersOrder)
{
    const auto index = layerIndex({{u"Walls", {a, b}}, {u"Doors", {c}}});
    const auto iterator = index->newFilteredIterator(filterOf({u"doors", u"WALLS"}).get());
    ASSERT_TRUE(iterator);
    EXPECT_EQ(walk(*iterator), Ids({c, a, b}));
    EXPECT_TRUE(iterator->seek(b));
    EXPECT_EQ(iterator->id(), b);
    EXPECT_FALSE(iterator->seek(add()));
}

TEST_F(PvDbIndexTest, ALayerIndexGivesNoWalkForAMissingLayerOrAStaleIndex)
{
    const auto index = layerIndex({{u"Walls", {a}}});
    EXPECT_FALSE(index->newFilteredIterator(filterOf({u"Walls", u"Roof"}).get()));
    EXPECT_FALSE(index->newFilteredIterator(nullptr));
    EXPECT_PV_ERROR(index->newFilteredIterator(pvCreate<PvDbSpatialFilter>().get()), PvResult::NotThatKindOfClass);
    index->setLastUpdated({});
    EXPECT_FALSE(index->newFilteredIterator(filterOf({u"Walls"}).get()));
}

TEST_F(PvDbIndexTest, AFilterWithoutLayersWalksNothing)
{
    const auto index = layerIndex({{u"Walls", {a}}});
    const auto iterator = index->newFilteredIterator(filterOf({}).get());
    ASSERT_TRUE(iterator);
    EXPECT_FALSE(iterator->id());
    EXPECT_FALSE(iterator->next());
    EXPECT_FALSE(iterator->seek(a));
}

TEST_F(PvDbIndexTest, LayerFilterNamesSurviveDwgAndDxf)
{
    const auto filter = filterOf({u"Walls", u"Doors"});
    const auto copy = filterOf({u"Old"});
    copyThroughDwg(*filter, *copy, DwgVersion::R2000);
    EXPECT_EQ(copy->numberOfLayers(), 2u);
    EXPECT_EQ(copy->layerNameAt(1), u"Doors");
    EXPECT_PV_ERROR(copy->layerNameAt(2), PvResult::InvalidIndex);

    const auto read = filterOf({});
    readDxf(*read, "100|AcDbFilter|100|AcDbLayerFilter|8|Walls|70|1|8|Doors");
    EXPECT_EQ(read->numberOfLayers(), 2u);
}

TEST_F(PvDbIndexTest, SpatialFiltersReplaceEachOtherAndOtherFiltersGetKeysOfTheirOwn)
{
    const auto reference = pvCreate<PvDbBlockReference>();
    modelSpace()->appendEntity(reference);
    const auto attach = [&](const PvSmartPtr<PvDbFilter>& filter) {
        database->addPvDbObject(filter.get());
        attachFilter(*reference, *filter);
    };
    for (int i = 0; i < 2; ++i) {
        attach(pvCreate<PvDbSpatialFilter>());
        attach(pvCreate<PvDbLayerFilter>());
    }
    const auto extension = reference->extensionDictionary().openObject<PvDbDictionary>();
    const auto filters = extension->getAt<PvDbDictionary>(u"ACAD_FILTER", PvDbOpenMode::Read);
    ASSERT_TRUE(filters);
    EXPECT_TRUE(filters->isTreatElementsAsHard());
    EXPECT_EQ(filters->numEntries(), 3u);
    EXPECT_TRUE(filters->has(u"SPATIAL"));
}

} // namespace
