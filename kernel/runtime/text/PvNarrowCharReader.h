/// Steps through 8-bit text without splitting its double-byte characters.
#pragma once

#include "kernel/runtime/text/PvCodePageIndex.h"

#include <cstdint>
#include <string_view>

/// Does not interpret escapes. The text must outlive the reader.
class PvNarrowCharReader
{
public:
    PvNarrowCharReader(std::string_view text, PvCodePageIndex codePage) : m_rest(text), m_codePage(codePage) {}

    bool atEnd() const { return m_rest.empty(); }

    /// The code of the next character, or 0 at the end.
    std::uint16_t next();

    /// The longest run of whole characters that fits, with a terminator, into `capacity` bytes.
    /// It holds at least one character unless the text is at its end.
    std::string_view nextChunk(std::size_t capacity);

private:
    std::size_t characterSizeAt(std::size_t offset) const;

    std::string_view m_rest;
    PvCodePageIndex m_codePage;
};
