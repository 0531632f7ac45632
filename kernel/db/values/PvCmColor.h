/// The colour that database objects keep: a colour word, and optionally its name in a colour book.
#pragma once

#include "kernel/runtime/PvCmColorBase.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>

class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbFiler;

/// ByLayer and unnamed by default.
class PvCmColor final : public PvCmColorBase
{
public:
    PvCmColor() = default;
    PvCmColor(const PvCmColor&) = default;
    /// Takes the other holder's word and names.
    explicit PvCmColor(const PvCmColorBase& other) { *this = other; }
    explicit PvCmColor(Method method) { setColorMethod(method); }
    PvCmColor(PvCmEntityColor color) : m_value(color) {}
    static PvCmColor fromIndex(int index);
    static PvCmColor fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    PvCmColor& operator=(const PvCmColor&) = default;
    PvCmColor& operator=(const PvCmColorBase& other);

    /// The words and both names, the names case-sensitive.
    bool operator==(const PvCmColor& other) const;

    PvCmEntityColor entityColor() const { return m_value; }
    /// The colour word: the method in the high byte, then red, green and blue or the index.
    std::uint32_t color() const override { return m_value.color(); }
    void setColor(std::uint32_t word) override { m_value.setColor(word); }

    Method colorMethod() const override { return m_value.colorMethod(); }
    void setColorMethod(Method method) override { m_value.setColorMethod(method); }
    bool isByColor() const override { return m_value.isByColor(); }
    bool isByLayer() const override { return m_value.isByLayer(); }
    bool isByBlock() const override { return m_value.isByBlock(); }
    bool isByACI() const override { return m_value.isByAci(); }
    bool isForeground() const override { return m_value.isForeground(); }
    bool isLayerFrozen() const override { return false; }
    bool isNone() const { return m_value.isNone(); }

    std::int16_t colorIndex() const override { return m_value.colorIndex(); }
    void setColorIndex(int index) override { m_value.setColorIndex(index); }

    /// Of a true colour or of an index from 0 to 255; otherwise 0.
    std::uint8_t red() const override;
    std::uint8_t green() const override;
    std::uint8_t blue() const override;
    void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override { m_value.setRGB(red, green, blue); }
    /// These throw NotApplicable unless the colour is a true colour.
    void setRed(std::uint8_t red) override;
    void setGreen(std::uint8_t green) override;
    void setBlue(std::uint8_t blue) override;

    PvString colorName() const override { return m_colorName; }
    PvString bookName() const override { return m_bookName; }
    /// Refuses a book name without a colour name, which leaves the colour unnamed.
    bool setNames(PvStringView colorName, PvStringView bookName = {}) override;
    PvString colorNameForDisplay() const override;

    /// "BOOK$NAME", the key in the drawing's colour dictionary; empty for an unnamed colour.
    PvString getDictionaryKey() const;
    bool setNamesFromDictionaryKey(PvStringView key);

    /// CMC: an index before R2004, the word and the names from then on.
    void dwgIn(PvDbDwgFiler& filer);
    void dwgOut(PvDbDwgFiler& filer) const;
    /// The R2004 form whatever the version, as some newer objects have it in older files.
    void dwgInAsTrueColor(PvDbDwgFiler& filer);
    void dwgOutAsTrueColor(PvDbDwgFiler& filer) const;

    /// Reads those of the groups 62, 420 and 430, each plus the offset, that come next, in whichever order. A true
    /// colour holds beside its index. In a group loop that switches on `pvDbDxfColorIndexGroup(code)`:
    /// `case 62: filer.pushBackItem(); color.dxfIn(filer); break;`
    void dxfIn(PvDbDxfFiler& filer, int codeOffset = 0);
    void dxfOut(PvDbDxfFiler& filer, int codeOffset = 0) const;

private:
    PvCmEntityColor m_value;
    PvString m_colorName;
    PvString m_bookName;
};

/// The groups of a colour in DXF; a colour that an object keeps beside others adds an offset to each.
constexpr int kDxfColorIndexGroup = 62;
constexpr int kDxfTrueColorGroup = 420;
constexpr int kDxfColorNameGroup = 430;

/// The index group (62 plus the offset) of a colour whose true colour or name group `code` is, for offsets up to
/// `lastOffset`; any other code as it is. A group loop switches on it, so that a colour's groups reach `dxfIn`
/// whichever of them comes first.
int pvDbDxfColorIndexGroup(int code, int lastOffset = 0);

/// Returns an index from 0 to 257 as it is. Any other is reported, and replaced by ByLayer.
int pvDbCheckColorIndex(int index, const PvDbFiler& filer);
/// Sets the colour from a word that a file gives. One whose method no colour has leaves the colour as it was, and
/// the filer reports it.
void pvDbTakeColorWord(PvCmColor& color, std::uint32_t word, const PvDbFiler& filer);
