/// The spaces that multiline text measures apart from the blank, and tests of the characters at a text's ends.
#pragma once

#include "kernel/runtime/PvString.h"

/// "\~": holds the words either side of it on one line.
inline constexpr char16_t kNoBreakSpace = 0x00A0;
/// As wide as an ideograph, and an ideograph itself for the breaking of lines.
inline constexpr char16_t kIdeographicSpace = 0x3000;

inline bool startsWithCharacter(PvStringView text, char16_t c)
{
    return !text.empty() && text.front() == c;
}

inline bool endsWithCharacter(PvStringView text, char16_t c)
{
    return !text.empty() && text.back() == c;
}
