#include "kernel/gi/traits/PvGiContextualColors.h"

#include "tests/support/ExpectError.h"

namespace {

using Kind = PvGiContextualColorsImpl::Kind;

/// A colour as the table of defaults writes it: an RGB triple, or a colour index.
struct Written {
    int red = -1, green = -1, blue = -1;
    int index = -1;

    PvCmEntityColor color() const
    {
        if (index >= 0)
            return PvCmEntityColor::fromIndex(index);
        return PvCmEntityColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                               static_cast<std::uint8_t>(blue));
    }
};

constexpr Written rgb(int r, int g, int b)
{
    return {r, g, b, -1};
}

constexpr Written aci(int index)
{
    return {-1, -1, -1, index};
}

/// The defaults, a row per entry and a column per kind, as the drawing context's views are to have them.
// clang-format off
constexpr Written kDefaults[PvGiContextualColors::kColorCount][5] = {
    {rgb(73, 79, 105),  rgb(157, 176, 234), rgb(220, 220, 220), rgb(230, 230, 230), rgb(157, 176, 234)},
    {rgb(50, 55, 72),   rgb(157, 176, 234), rgb(202, 202, 202), rgb(215, 215, 215), rgb(157, 176, 234)},
    {rgb(71, 77, 93),   rgb(157, 176, 234), aci(7),             aci(7),             rgb(140, 140, 140)},
    {rgb(32, 105, 160), aci(153),           aci(7),             aci(153),           aci(153)},
    {rgb(255, 229, 0),  aci(153),           aci(7),             aci(153),           aci(153)},
    {aci(153),          rgb(102, 102, 153), aci(153),           rgb(102, 102, 153), rgb(102, 102, 153)},
    {aci(153),          rgb(102, 102, 153), aci(153),           rgb(102, 102, 153), rgb(102, 102, 153)},
    {aci(153),          rgb(102, 102, 153), aci(153),           rgb(102, 102, 153), rgb(102, 102, 153)},
    {rgb(255, 229, 0),  rgb(255, 229, 0),   rgb(255, 229, 0),   rgb(255, 229, 0),   rgb(255, 229, 0)},
    {aci(43),           aci(43),            aci(43),            aci(43),            aci(43)},
    {rgb(32, 105, 160), rgb(255, 229, 0),   rgb(255, 229, 0),   rgb(255, 229, 0),   rgb(255, 229, 0)},
    {aci(1),            aci(1),             aci(1),             aci(1),             aci(1)},
    {rgb(32, 105, 160), rgb(51, 102, 255),  rgb(51, 102, 255),  rgb(51, 102, 255),  rgb(51, 102, 255)},
    {rgb(255, 102, 102), rgb(255, 102, 102), rgb(255, 102, 102), rgb(255, 102, 102), rgb(255, 102, 102)},
    {aci(153),          rgb(166, 202, 240), rgb(166, 202, 240), rgb(166, 202, 240), rgb(166, 202, 240)},
};
constexpr bool kThirdSwitch[5] = {true, false, true, true, true};
// clang-format on

PvSmartPtr<PvGiContextualColorsImpl> tableOfKind(Kind kind)
{
    auto table = pvCreate<PvGiContextualColorsImpl>();
    table->setContextKind(kind);
    table->setDefaults();
    return table;
}

} // namespace

TEST(PvGiContextualColors, DefaultsOfEachKindAreThoseOfTheTable)
{
    for (int kind = 0; kind < 5; ++kind) {
        const auto table = tableOfKind(Kind(kind));
        for (std::size_t entry = 0; entry < PvGiContextualColors::kColorCount; ++entry)
            EXPECT_EQ(table->colorAt(entry), kDefaults[entry][kind].color()) << "kind " << kind << " entry " << entry;
        EXPECT_FALSE(table->switchAt(0));
        EXPECT_FALSE(table->switchAt(1));
        EXPECT_EQ(table->switchAt(2), kThirdSwitch[kind]) << "kind " << kind;
    }
}

TEST(PvGiContextualColors, ANewTableIsBlankAndHasNoKindToTakeDefaultsFrom)
{
    const auto table = pvCreate<PvGiContextualColorsImpl>();
    table->setDefaults();
    EXPECT_EQ(table->contextKind(), Kind::None);
    for (std::size_t entry = 0; entry < PvGiContextualColors::kColorCount; ++entry)
        EXPECT_EQ(table->colorAt(entry).color(), 0u);
    for (std::size_t entry = 0; entry < PvGiContextualColors::kSwitchCount; ++entry)
        EXPECT_FALSE(table->switchAt(entry));

    EXPECT_EQ(table->setContextKind(Kind::Parallel3d), Kind::Parallel3d);
    table->setDefaults();
    EXPECT_EQ(table->colorAt(2), PvCmEntityColor::fromIndex(7));
    EXPECT_TRUE(table->switchAt(2));
    EXPECT_PV_ERROR(table->colorAt(PvGiContextualColors::kColorCount), PvResult::InvalidIndex);
}

TEST(PvGiContextualColors, FlagsAreAskedForByAnyBitOfAMask)
{
    PvGiContextualColorsImpl table;
    table.setFlags(0x2, true);
    EXPECT_TRUE(table.flagsSet(0x6));
    EXPECT_FALSE(table.flagsSet(0x4));
    table.setFlags(0x6, false);
    EXPECT_FALSE(table.flagsSet(0x2));
}

TEST(PvGiContextualColors, CopyingTakesColoursAndSwitchesButNotFlagsOrKind)
{
    const auto layout = tableOfKind(Kind::Layout);
    layout->setFlags(0x1, true);
    PvGiContextualColorsRedir redirector;
    redirector.setTarget(layout);

    PvGiContextualColorsImpl copy;
    copy.setSwitchAt(2, true);
    copy.copyFrom(redirector);
    EXPECT_EQ(copy.colorAt(14), PvCmEntityColor(166, 202, 240));
    EXPECT_FALSE(copy.switchAt(2));
    EXPECT_FALSE(copy.flagsSet(0x1));
    EXPECT_EQ(copy.contextKind(), Kind::None);

    const auto cloned = pvCast<PvGiContextualColorsImpl>(layout->clone());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->colorAt(0), PvCmEntityColor(157, 176, 234));
    struct NotColors : PvRxObject {};
    EXPECT_PV_ERROR(copy.copyFrom(NotColors()), PvResult::NotApplicable);
}

TEST(PvGiContextualColors, ARedirectorAnswersFromItsTargetOfTheMomentAndFailsWithoutOne)
{
    PvGiContextualColorsRedir redirector;
    EXPECT_PV_ERROR(redirector.colorAt(0), PvResult::NullObjectPointer);
    EXPECT_PV_ERROR(redirector.flagsSet(0x1), PvResult::NullObjectPointer);

    redirector.setTarget(tableOfKind(Kind::ModelSpace2d));
    EXPECT_EQ(redirector.colorAt(0), PvCmEntityColor(73, 79, 105));
    redirector.setTarget(tableOfKind(Kind::BlockEditor));
    EXPECT_EQ(redirector.colorAt(2), PvCmEntityColor(140, 140, 140));
    redirector.setFlags(0x8, true);
    EXPECT_TRUE(pvCast<PvGiContextualColorsImpl>(redirector.target())->flagsSet(0x8));
}
