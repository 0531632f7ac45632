/// One DXF group as a filer has found it, and the decoding of its value.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <string_view>

class PvDbDxfFiler;
class PvResBuf;

/// The value stays where it is until somebody asks for it. A line of text can be read as any type; the other forms
/// throw InvalidResBuf when asked for a kind of value that their code does not have.
struct PvDxfGroup {
    enum class Form : std::uint8_t {
        Line,   ///< `bytes` is a line of a text file
        Binary, ///< `bytes` is a value in a binary file
        Item,   ///< `item` holds the value
        End,    ///< the end of a list in memory
    };

    std::string_view bytes;
    const PvResBuf* item = nullptr;
    std::uint64_t end = 0; ///< the position behind the group
    int code = 0;
    Form form = Form::End;
    bool isRead = false;

    /// Whether angles are in degrees and points are one group for each coordinate.
    bool isFromFile() const { return form == Form::Line || form == Form::Binary; }

    /// The filer knows the encoding.
    PvString text(const PvDbDxfFiler& filer) const;
    /// The text of these bytes in this group's form, as `text` decodes its own: for the pieces of a long text, whose
    /// bytes are joined before they are decoded.
    PvString textOf(std::string_view joined, const PvDbDxfFiler& filer) const;
    /// How many bytes at the end of a text from a file start a character, or in a line a caret escape, that the text
    /// does not finish: where a writer that cut a long text into pieces cut it, the rest starts the next piece.
    std::size_t unfinishedLength(const PvDbDxfFiler& filer) const;
    /// Compares with a name in ASCII, without decoding.
    bool hasText(PvStringView name) const;
    /// Whether the text is this name in any letter case, as `text` would give it; decodes only what ASCII does not
    /// spell as it stands.
    bool hasTextNoCase(PvStringView name, const PvDbDxfFiler& filer) const;
    std::int64_t integer() const;
    /// A real group's value, and whether the file holds a finite number there.
    struct CheckedReal {
        /// A value that is no finite number reads as 0.
        double value = 0;
        /// A line that starts with a finite number, or eight bytes that are neither an infinity nor a NaN.
        bool isFinite = true;
    };
    /// The value and its check from one reading of the group: a line's number is parsed once for both.
    CheckedReal checkedReal() const;
    double real() const { return checkedReal().value; }
    PvDbHandle handle() const;
    PvBinaryData binary() const;
};
