/// Reads a text file line by line, whatever its encoding.
#pragma once

#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <optional>

/// A byte-order mark selects UTF-8, UTF-16 or UTF-32; text without one is in the system's code page.
class PvStringBuf
{
public:
    enum class Encoding {
        Unknown, ///< The stream is empty.
        Narrow,
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian,
        Utf32LittleEndian,
        Utf32BigEndian,
    };

    /// Detects the encoding and rewinds the stream. Its owner may seek it between lines.
    explicit PvStringBuf(PvSmartPtr<PvStreamBuf> stream);

    Encoding encoding() const { return m_encoding; }

    /// The bytes in one code unit.
    int charSize() const;

    bool isEof() const { return m_stream->isEof(); }

    /// The next line without its break. Any two of CR and LF in a row are one break.
    PvString readLine();

private:
    std::optional<char32_t> readUnit();
    std::u32string readUnitsOfLine();

    PvSmartPtr<PvStreamBuf> m_stream;
    Encoding m_encoding = Encoding::Unknown;
    int m_markSize = 0;
};
