/// A source of glyphs: a shape font or a TrueType font.
#pragma once

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/fonts/PvTtfDescriptor.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvRxObject.h"

#include <optional>
#include <span>
#include <string_view>

class PvGiCommonDraw;
class PvGiConveyorGeometry;

/// How one character is to be drawn.
struct PvTextProperties {
    enum class Flag : std::uint16_t {
        Vertical = 0x2,
        Underlined = 0x4,
        Overlined = 0x8,
        Measuring = 0x40, ///< Pen-up moves count as drawn.
        GlyphFill = 0x80,
        GlyphPath = 0x100,
        Striked = 0x200,
    };

    PvFlags<Flag> flags;
    double tracking = 1.0; ///< Multiplies the advance.
    int quality = 50;      ///< 0 to 100; shape fonts ignore it.
};

/// One glyph of a shaped text, in the font's units: drawn with the pen moved by `offset`, after which the pen moves
/// by `advance`. The face and index mean something only to the font that made it.
struct PvShapedGlyph {
    const void* face = nullptr;
    std::uint32_t index = 0;
    PvGeVector2d offset;
    PvGeVector2d advance;
};

/// Glyphs are in the font's own units, in which a capital is getAbove() high and the pen starts at the origin.
class PvFont : public PvRxObject
{
    PV_DECLARE_CLASS(PvFont, PvRxObject);

    /// The kind of font, which also tells where it keeps its degree, plus-minus and diameter signs.
    enum class Flag : std::uint32_t {
        BigFont = 0x1,
        Unicode = 0x2,
        Version10 = 0x4,
        Version11 = 0x8,
        HasShapes127And248 = 0x10,
        TrueType = 0x20,
        GdtSymbols = 0x40,
        PlusMinusAt177 = 0x80,
        Shapes11 = 0x100,
        SymbolsAt200 = 0x200,
    };

    PvFlags<Flag> flags() const { return m_flags; }
    virtual bool isShxFont() const { return true; }
    virtual PvString getFileName() const { return {}; }
    /// The name by which the font services found the font. Built-in fonts keep none.
    virtual void setFileName(PvString /*name*/) {}
    virtual PvTtfDescriptor getDescriptor() const { return {.fileName = getFileName()}; }

    virtual bool hasCharacter(char32_t character) const = 0;
    virtual PvArray<char16_t> getAvailableChars() const = 0;
    virtual bool supportsVerticalMode() const { return false; }

    /// These three answer the advance of the pen, or nothing when the font has no glyph to offer.
    virtual std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                                      const PvTextProperties& properties) = 0;
    virtual std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                                      const PvTextProperties& properties) = 0;
    virtual std::optional<PvGeVector2d> getCharAdvance(char32_t character, const PvTextProperties& properties) = 0;

    /// Whether the characters of this text must be shaped and reordered as a whole, rather than drawn one by one.
    virtual bool needsReordering(std::u32string_view /*text*/) const { return false; }
    /// The glyphs of such a text in the order in which they stand from left to right.
    virtual PvArray<PvShapedGlyph> getGlyphPlacement(std::u32string_view /*text*/,
                                                     const PvTextProperties& /*properties*/)
    {
        return {};
    }
    /// Draws a glyph that `getGlyphPlacement` gave, with the pen at the origin.
    virtual void drawGlyph(const PvShapedGlyph& /*glyph*/, PvGiConveyorGeometry& /*destination*/,
                           const PvTextProperties& /*properties*/)
    {}
    virtual void drawGlyph(const PvShapedGlyph& /*glyph*/, PvGiCommonDraw& /*draw*/,
                           const PvTextProperties& /*properties*/)
    {}

    virtual double getAbove() const = 0;
    virtual double getBelow() const = 0;
    virtual double getHeight() const { return getAbove() + getBelow(); }
    virtual double getInternalLeading() const { return 0.0; }
    virtual double getAverageWidth() const { return 0.0; }
    virtual double getUnderlinePos(double height) const { return -0.2 * height; }
    virtual double getOverlinePos(double height) const { return 1.2 * height; }

    /// The bytes of a table of the font's file by its tag, from `offset` on, as many as fit in `buffer`. Answers how
    /// many there are from `offset` to the table's end, or nothing for a font that has no such table: shape fonts
    /// have none.
    virtual std::optional<std::size_t> getFontData(std::uint32_t /*tag*/, std::size_t /*offset*/,
                                                   std::span<std::uint8_t> /*buffer*/)
    {
        return std::nullopt;
    }

protected:
    PvFlags<Flag> m_flags;
};
