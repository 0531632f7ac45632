#include "kernel/db/entities/text/PvDbTextIterator.h"

#include <gtest/gtest.h>

namespace {

struct Taken {
    std::u32string characters;
    std::vector<std::size_t> positions;
    std::vector<bool> underlined;
};

Taken takeAll(PvDbTextIterator& iterator)
{
    Taken taken;
    while (const char32_t c = iterator.nextChar()) {
        taken.characters += c;
        taken.positions.push_back(iterator.currPos());
        taken.underlined.push_back(iterator.currProperties()->decorations.has(PvTextProperties::Flag::Underlined));
    }
    EXPECT_EQ(iterator.currProperties(), nullptr);
    return taken;
}

} // namespace

TEST(PvDbTextIterator, GivesTheCharactersThatTheTextDrawsAndWhereEachEnds)
{
    const PvGiTextStyle style;
    const auto iterator = PvDbTextIterator::create(u"a%%ub\\U+0416c", -1, false, PvCodePageIndex::Undefined, style);
    EXPECT_EQ(iterator->currProperties(), nullptr);
    const Taken taken = takeAll(*iterator);
    EXPECT_EQ(taken.characters, U"ab\u0416c");
    EXPECT_EQ(taken.positions, (std::vector<std::size_t>{1, 5, 12, 13}));
    EXPECT_EQ(taken.underlined, (std::vector<bool>{false, true, true, true}));
}

TEST(PvDbTextIterator, ReadsAsFarAsTheLengthOrTheFirstZero)
{
    const PvGiTextStyle style;
    const std::u16string text(u"ab\0cd", 5);
    const struct {
        std::ptrdiff_t length;
        std::u32string expected;
    } cases[] = {{-1, U"ab"}, {1, U"a"}, {99, U"ab"}};
    for (const auto& c : cases) {
        const auto iterator = PvDbTextIterator::create(text, c.length, false, PvCodePageIndex::Undefined, style);
        EXPECT_EQ(takeAll(*iterator).characters, c.expected) << c.length;
    }
    const auto raw = PvDbTextIterator::create(u"%%u", -1, true, PvCodePageIndex::Undefined, style);
    EXPECT_EQ(takeAll(*raw).characters, U"%%u");
}
