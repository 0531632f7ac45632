/// The numbers by which drawings name the code page of their 8-bit text.
#pragma once

#include <cstdint>

/// The numbering is part of the file formats. A value outside it converts like `Undefined`.
enum class PvCodePageIndex : std::int32_t {
    Undefined = 0,
    Ascii,
    Iso8859_1,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_9,
    Dos437,
    Dos850,
    Dos852,
    Dos855,
    Dos857,
    Dos860,
    Dos861,
    Dos863,
    Dos864,
    Dos865,
    Dos869,
    Dos932, ///< Alias of Ansi932.
    MacRoman,
    Big5,    ///< Alias of Ansi950.
    Ksc5601, ///< Alias of Ansi949.
    Johab,   ///< Alias of Ansi1361.
    Dos866,
    Ansi1250,
    Ansi1251,
    Ansi1252,
    Gb2312, ///< Alias of Ansi936.
    Ansi1253,
    Ansi1254,
    Ansi1255,
    Ansi1256,
    Ansi1257,
    Ansi874,
    Ansi932,
    Ansi936,
    Ansi949,
    Ansi950,
    Ansi1361,
    Ansi1200,
    Ansi1258,
    Current, ///< The system's own code page, for text that comes without one.
};
