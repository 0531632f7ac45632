/// Which way the runs of a line of text read, and the order in which they stand: right-to-left scripts such as
/// Hebrew and Arabic within left-to-right text and the other way round, with numbers that keep reading left to right.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <cstddef>
#include <string_view>

/// The characters [begin, end) of the text, in their own order.
struct PvTextDirectionRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool rightToLeft = false;

    bool operator==(const PvTextDirectionRun&) const = default;
};

/// Whether the text holds characters of a script that reads right to left or whose letters join or combine, so
/// that its glyphs are not those of its characters one by one.
bool pvTextNeedsShaping(std::u32string_view text);

/// The runs of the text as they stand from left to right. The line reads left to right whatever its first letter:
/// a run of a right-to-left script stands where it starts, turned round. Spaces and signs between two runs that read
/// the same way read that way too, and otherwise left to right. A number keeps the signs within it and beside it, as
/// in "3.50", "1-2" or "50%", reading left to right wherever it stands.
PvArray<PvTextDirectionRun> pvTextVisualRuns(std::u32string_view text);
