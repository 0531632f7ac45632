/// The colour that database objects keep: a colour word, and optionally its name in a colour book.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>

class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbFiler;

/// ByLayer and unnamed by default.
class PvCmColor
{
public:
    using Method = PvCmEntityColor::Method;

    PvCmColor() = default;
    explicit PvCmColor(Method method) { setColorMethod(method); }
    PvCmColor(PvCmEntityColor color) : m_value(color) {}
    static PvCmColor fromIndex(int index);
    static PvCmColor fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    bool operator==(const PvCmColor&) const = default;

    PvCmEntityColor entityColor() const { return m_value; }
    /// The colour word: the method in the high byte, then red, green and blue or the index.
    std::uint32_t color() const { return m_value.color(); }
    void setColor(std::uint32_t word) { m_value.setColor(word); }

    Method colorMethod() const { return m_value.colorMethod(); }
    void setColorMethod(Method method) { m_value.setColorMethod(method); }
    bool isByColor() const { return m_value.isByColor(); }
    bool isByLayer() const { return m_value.isByLayer(); }
    bool isByBlock() const { return m_value.isByBlock(); }
    bool isByACI() const { return m_value.isByAci(); }
    bool isForeground() const { return m_value.isForeground(); }
    bool isNone() const { return m_value.isNone(); }

    std::int16_t colorIndex() const { return m_value.colorIndex(); }
    void setColorIndex(int index) { m_value.setColorIndex(index); }

    /// Of a true colour or of an index from 0 to 255; otherwise 0.
    std::uint8_t red() const;
    std::uint8_t green() const;
    std::uint8_t blue() const;
    void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { m_value.setRGB(red, green, blue); }
    /// These throw NotApplicable unless the colour is a true colour.
    void setRed(std::uint8_t red);
    void setGreen(std::uint8_t green);
    void setBlue(std::uint8_t blue);

    const PvString& colorName() const { return m_colorName; }
    const PvString& bookName() const { return m_bookName; }
    /// Refuses a book name without a colour name, which leaves the colour unnamed.
    bool setNames(PvStringView colorName, PvStringView bookName = {});
    PvString colorNameForDisplay() const;

    /// "BOOK$NAME", the key in the drawing's colour dictionary; empty for an unnamed colour.
    PvString getDictionaryKey() const;
    bool setNamesFromDictionaryKey(PvStringView key);

    /// CMC: an index before R2004, the word and the names from then on.
    void dwgIn(PvDbDwgFiler& filer);
    void dwgOut(PvDbDwgFiler& filer) const;
    /// The R2004 form whatever the version, as some newer objects have it in older files.
    void dwgInAsTrueColor(PvDbDwgFiler& filer);
    void dwgOutAsTrueColor(PvDbDwgFiler& filer) const;

    /// Reads those of the groups 62, 420 and 430, each plus the offset, that come next. In a group loop:
    /// `case 62: filer.pushBackItem(); color.dxfIn(filer); break;`
    void dxfIn(PvDbDxfFiler& filer, int codeOffset = 0);
    void dxfOut(PvDbDxfFiler& filer, int codeOffset = 0) const;

private:
    PvCmEntityColor m_value;
    PvString m_colorName;
    PvString m_bookName;
};

/// Returns an index from 0 to 257 as it is. Any other is reported, and replaced by ByLayer.
int pvDbCheckColorIndex(int index, const PvDbFiler& filer);
