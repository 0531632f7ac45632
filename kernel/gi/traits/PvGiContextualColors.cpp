#include "kernel/gi/traits/PvGiContextualColors.h"

void PvGiContextualColors::setDefaults(Kind kind)
{
    constexpr PvCmEntityColor kForeground = PvCmEntityColor::foreground();
    constexpr PvCmEntityColor kSky(157, 176, 234), kSea(32, 105, 160), kSlate(102, 102, 153), kYellow(255, 229, 0);
    constexpr PvCmEntityColor kBlue(51, 102, 255), kSalmon(255, 102, 102), kIce(166, 202, 240);
    const PvCmEntityColor steel = PvCmEntityColor::fromIndex(153);
    const PvCmEntityColor sand = PvCmEntityColor::fromIndex(43);
    const PvCmEntityColor red = PvCmEntityColor::fromIndex(PvCmEntityColor::kAciRed);

    // clang-format off
    const std::array<PvCmEntityColor, kColorCount> byKind[] = {
        {{{73, 79, 105}, {50, 55, 72}, {71, 77, 93},
          kSea, kYellow, steel, steel, steel, kYellow, sand, kSea, red, kSea, kSalmon, steel}},
        {{kSky, kSky, kSky,
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{{220, 220, 220}, {202, 202, 202}, kForeground,
          kForeground, kForeground, steel, steel, steel, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{{230, 230, 230}, {215, 215, 215}, kForeground,
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{kSky, kSky, {140, 140, 140},
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
    };
    // clang-format on
    m_kind = kind;
    colors = byKind[static_cast<int>(kind)];
    switches = {false, false, kind != Kind::Layout};
}
