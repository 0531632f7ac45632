#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

std::size_t entityCount(PvDbObjectId blockId)
{
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entity : block->entities())
        ++count;
    return count;
}

/// A new drawing, with its tables.
struct NewDrawing : TestDatabase {
    NewDrawing() { database->initialize(); }
};

} // namespace

TEST(PvDbArrowBlocks, TheDefaultArrowheadHasNoBlock)
{
    NewDrawing test;
    for (const char16_t* name : {u"", u"."})
        EXPECT_TRUE(pvDbGetArrowBlockId(name, test.database.get()).isNull());
    EXPECT_THROW(pvDbGetArrowBlockId(u"_Dot", nullptr), PvError);
}

TEST(PvDbArrowBlocks, AStandardArrowheadIsBuiltOnceUnderItsOwnName)
{
    NewDrawing test;
    PvDbDatabase* database = test.database.get();
    const PvDbObjectId dot = pvDbGetArrowBlockId(u"dot", database);
    ASSERT_FALSE(dot.isNull());
    EXPECT_EQ(pvDbGetSymbolName(dot), PvString(u"_Dot"));
    EXPECT_EQ(pvDbGetArrowName(dot), PvString(u"Dot"));
    EXPECT_EQ(entityCount(dot), 2u);
    for (const char16_t* name : {u"Dot", u"_DOT"})
        EXPECT_EQ(pvDbGetArrowBlockId(name, database), dot);
    EXPECT_EQ(pvDbFindArrowBlockId(u"Dot", database), dot);
}

TEST(PvDbArrowBlocks, EveryStandardArrowheadHasItsPieces)
{
    struct Case {
        const char16_t* name;
        std::size_t pieces;
    };
    const Case cases[] = {{u"None", 0},      {u"Closed", 4},   {u"ClosedBlank", 3}, {u"Oblique", 1},
                          {u"ArchTick", 1},  {u"Open", 3},     {u"Origin", 2},      {u"Origin2", 3},
                          {u"Open90", 3},    {u"Open30", 3},   {u"DotBlank", 2},    {u"DotSmall", 1},
                          {u"BoxFilled", 2}, {u"BoxBlank", 5}, {u"DatumFilled", 1}, {u"DatumBlank", 3},
                          {u"Integral", 2},  {u"Small", 1}};
    NewDrawing test;
    for (const Case& c : cases) {
        const PvDbObjectId block = pvDbGetArrowBlockId(c.name, test.database.get());
        ASSERT_FALSE(block.isNull()) << PvString(c.name).toUtf8();
        EXPECT_EQ(entityCount(block), c.pieces) << PvString(c.name).toUtf8();
    }
}

TEST(PvDbArrowBlocks, ADrawingsOwnBlockWinsAndAnUnknownNameBuildsNothing)
{
    NewDrawing test;
    PvDbDatabase* database = test.database.get();
    const auto own = pvCreate<PvDbBlockTableRecord>();
    own->setName(PvString(u"Closed"));
    const PvDbObjectId ownId =
        database->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(own.get());
    EXPECT_EQ(pvDbGetArrowBlockId(u"Closed", database), ownId);
    EXPECT_NE(pvDbGetArrowBlockId(u"_Closed", database), ownId);
    EXPECT_TRUE(pvDbGetArrowBlockId(u"Nonesuch", database).isNull());
    EXPECT_FALSE(database->getBlockTableId().safeOpenObject<PvDbSymbolTable>()->has(u"_Nonesuch"));
}

TEST(PvDbArrowBlocks, SixArrowheadsKeepTheLine)
{
    for (const char16_t* name : {u"_Small", u"small", u"_integral", u"Oblique", u"_None", u"_ArchTick", u"DotSmall"})
        EXPECT_TRUE(pvDbArrowKeepsLine(name)) << PvString(name).toUtf8();
    for (const char16_t* name : {u"_Dot", u"Closed", u""})
        EXPECT_FALSE(pvDbArrowKeepsLine(name)) << PvString(name).toUtf8();
}
