#include "kernel/gi/traits/PvGiVariant.h"

#include "tests/support/ExpectError.h"

TEST(PvGiVariant, ReadsOnlyAsItsOwnType)
{
    const PvGiVariant number(1);
    EXPECT_EQ(number.intValue(), 1);
    EXPECT_THROW(number.boolValue(), PvError_InvalidVariantType);
    EXPECT_THROW(number.tableEntry(u"a"), PvError_InvalidVariantType);
    EXPECT_NE(number, PvGiVariant(true));
    EXPECT_EQ(PvGiVariant(u"text").type(), PvGiVariant::Type::String);
}

TEST(PvGiVariant, TablesKeepTheirOrderButCompareWithoutIt)
{
    PvGiVariant first(7);
    first.setTableEntry(u"a", PvGiVariant(0));
    first.setTableEntry(u"b", PvGiVariant(2.5));
    first.setTableEntry(u"a", PvGiVariant(1));
    ASSERT_EQ(first.tableEntries().size(), 2u);
    EXPECT_EQ(first.tableEntries()[0].name, u"a");
    EXPECT_EQ(first.tableEntry(u"A"), nullptr);

    PvGiVariant second;
    second.setTableEntry(u"b", PvGiVariant(2.5));
    EXPECT_NE(second, first);
    second.setTableEntry(u"a", PvGiVariant(1));
    EXPECT_EQ(second, first);
    second.setTableEntry(u"a", PvGiVariant(2));
    EXPECT_NE(second, first);
}

TEST(PvGiVariant, MayBeStoredInItselfAndTakenOutAgain)
{
    PvGiVariant table;
    table.setTableEntry(u"colour", PvGiVariant(PvCmEntityColor(1, 2, 3)));
    const PvGiVariant original = table;
    table.setTableEntry(u"self", table);
    table = *table.tableEntry(u"self");
    EXPECT_EQ(table, original);
}
