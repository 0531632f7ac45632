#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

constexpr PvStringView kApp = u"ACAD_OBJECT_CHANGE_GUID";

/// The extended data as a file of the 2010 format holds it: the flag, the GUID's 32-bit field, its 16-bit fields
/// and its eight bytes.
PvResBufPtr guidXData()
{
    PvResBufChain chain;
    chain.append(1001, PvString(kApp));
    chain.append(1070, std::int16_t{1});
    chain.append(1071, std::int32_t{0x12345678});
    chain.append(1070, std::int16_t{0x1234});
    chain.append(1070, std::int16_t{-2});
    for (const std::int16_t byte : {1, 2, 3, 4, 5, 6, 7, 255})
        chain.append(1070, byte);
    return chain.head();
}

std::vector<std::pair<int, std::int32_t>> itemsOf(PvResBufPtr chain)
{
    std::vector<std::pair<int, std::int32_t>> items;
    for (chain = chain ? chain->next() : nullptr; chain; chain = chain->next())
        items.emplace_back(chain->restype(), chain->getInt32());
    return items;
}

TEST(PvDbModelerEntity, BeforeThe2013FormatTheChangeGuidTravelsInExtendedDataThatALoadTakesBack)
{
    TestDatabase drawing;
    drawing.database->initialize();
    pvDbNewRegApp(*drawing.database, PvString(kApp));
    const auto solid = pvCreate<PvDb3dSolid>();
    drawing.database->addPvDbObject(solid.get());
    solid->setXData(guidXData());
    const std::vector<std::pair<int, std::int32_t>> filed = itemsOf(guidXData());

    // As a loader leaves what it read.
    solid->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    solid->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2010});
    EXPECT_TRUE(itemsOf(solid->xData(kApp)).empty()) << "the entity holds it now";
    solid->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_EQ(itemsOf(solid->xData(kApp)), filed);

    // Without extended data, a load clears the GUID; a save to the 2013 format adds none.
    const auto other = pvCreate<PvDb3dSolid>();
    drawing.database->addPvDbObject(other.get());
    other->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    other->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2000});
    other->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2013});
    EXPECT_FALSE(other->xData(kApp));
}

/// A solid as a load leaves it, with a history object that it owns and a round-trip record of `entries`.
struct SolidWithHistory {
    PvSmartPtr<PvDb3dSolid> solid = pvCreate<PvDb3dSolid>();
    PvSmartPtr<PvDbXrecord> history = pvCreate<PvDbXrecord>();

    SolidWithHistory(PvDbDatabase& database, const std::function<PvResBufPtr(const SolidWithHistory&)>& entries)
    {
        database.addPvDbObject(solid.get());
        database.addPvDbObject(history.get());
        history->setOwnerId(solid->objectId());
        pvDbAppendRoundTrip(*solid, entries(*this));
        solid->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    }

    std::int32_t handleNumber() const { return static_cast<std::int32_t>(solid->objectId().getHandle().value()); }
    bool keepsRecord() const
    {
        const auto dictionary = solid->extensionDictionary().openObject<PvDbDictionary>();
        return dictionary && !dictionary->getAt(kRoundTripRecordKey).isNull();
    }
};

PvResBufPtr historyEntries(PvDbObjectId history, std::int32_t handleNumber)
{
    PvResBufChain chain;
    chain.append(102, PvString(u"ACAD_SOLID_HIST")).append(360, history);
    chain.append(102, PvString(u"ACAD_SOLID_HIST1")).append(90, std::int32_t{0});
    chain.append(102, PvString(u"ACAD_SOLID_HIST2")).append(90, handleNumber);
    return chain.head();
}

// Files before the 2007 format keep a solid's history link in its round-trip record, which the load takes back only
// for the solid whose handle it names, and removes in any case: the record's owning reference would claim the
// history object from the solid.
TEST(PvDb3dSolid, TheHistoryLinkTravelsInTheRoundTripRecordOfTheSolidThatSavedIt)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.host.setSAVEROUNDTRIP(true);
    const SolidWithHistory saved(*drawing.database, [](const SolidWithHistory& s) {
        return historyEntries(s.history->objectId(), s.handleNumber());
    });
    saved.solid->composeForLoad({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(saved.solid->historyId(), saved.history->objectId());
    EXPECT_TRUE(saved.solid->extensionDictionary().isNull()) << "the record and its emptied dictionary go";

    saved.solid->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    ASSERT_TRUE(saved.keepsRecord());
    const auto record = saved.solid->extensionDictionary()
                            .safeOpenObject<PvDbDictionary>()
                            ->getAt(kRoundTripRecordKey)
                            .safeOpenObject<PvDbXrecord>();
    const PvResBufPtr expected = historyEntries(saved.history->objectId(), saved.handleNumber());
    const PvResBufPtr written = record->resBufChain();
    std::size_t count = 0;
    for (const PvResBuf *a = written.get(), *b = expected.get(); a || b; a = a->next().get(), b = b->next().get()) {
        ASSERT_TRUE(a && b) << "six items";
        EXPECT_EQ(a->restype(), b->restype());
        ++count;
    }
    EXPECT_EQ(count, 6u);

    // A copy's record names another solid: it goes without a link.
    const SolidWithHistory copied(*drawing.database, [](const SolidWithHistory& s) {
        return historyEntries(s.history->objectId(), s.handleNumber() + 1);
    });
    copied.solid->composeForLoad({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_TRUE(copied.solid->historyId().isNull());
    EXPECT_FALSE(copied.keepsRecord());
}

} // namespace
