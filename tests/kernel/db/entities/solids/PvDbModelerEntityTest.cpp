#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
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

} // namespace
