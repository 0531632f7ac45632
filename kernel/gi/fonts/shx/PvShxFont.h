/// Shape fonts: files of small pen programs, one per character, drawn through the shape interpreter.
#pragma once

#include "kernel/gi/fonts/PvFont.h"
#include "kernel/gi/fonts/shx/PvShxGlyph.h"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

class PvStreamBuf;

/// Loaded once from its file and then only read, but for the glyphs, which each character's first use records and
/// which the font's lock guards. A character that the font lacks draws as its shape 63, "?", but for a blank, which
/// leaves the room between words.
class PvShxFont : public PvFont
{
    PV_DECLARE_CLASS(PvShxFont, PvFont);

public:
    /// What one text carries from one character to the next: the scale that a program may leave changed. Text is
    /// drawn with one of these per font, so that no other text starts with that scale.
    struct SequenceHandle {
        PvGeVector2d scale{1.0, 1.0};
    };

    /// Reads the header, and what it names is loaded as such. Nothing when the header names no shape font. Throws
    /// InvalidIndex for a file that ends too soon.
    static PvSmartPtr<PvShxFont> create(PvStreamBuf& file);
    /// From the header, or nothing when it names no shape font; the data begins at `dataStart`.
    static std::optional<PvFlags<Flag>> readHeader(std::span<const std::uint8_t> file, std::size_t& dataStart);

    /// Fills the font from its whole file. Answers FileInternalError for a header that names no shape font.
    virtual PvResult initialize(std::span<const std::uint8_t> file);
    /// Fills the font from a built-in table: `entryCount` records of a shape number and the position of its
    /// definition in `data`.
    void initFromTable(std::span<const std::uint8_t> table, std::size_t entryCount, std::span<const std::uint8_t> data,
                       double above, double below, std::uint8_t modes, PvFlags<Flag> flags);

    bool hasCharacter(char32_t character) const override { return findShape(character) != nullptr; }
    PvArray<char16_t> getAvailableChars() const override;
    bool supportsVerticalMode() const override { return (m_modes & kVerticalModeBit) != 0; }

    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> getCharAdvance(char32_t character, const PvTextProperties& properties) override;
    /// Where the decorations that the properties ask for are drawn with a character: the two ends of each line.
    struct DecorationLines {
        std::optional<std::array<PvGePoint3d, 2>> underline;
        std::optional<std::array<PvGePoint3d, 2>> overline;
    };
    /// As getCharAdvance, and fills in the underline and overline that the properties ask for; a character that
    /// cannot be drawn fills in none.
    std::optional<PvGeVector2d> getCharAdvance(char32_t character, const PvTextProperties& properties,
                                               DecorationLines& lines);
    /// As drawCharacter, with the scale that the text has carried so far; the forms without it carry the font's.
    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                              const PvTextProperties& properties, SequenceHandle& sequence);
    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                              const PvTextProperties& properties, SequenceHandle& sequence);

    double getAbove() const override { return m_above; }
    double getBelow() const override { return m_below; }

    PvString getFileName() const override;
    void setFileName(PvString name) override;

    /// Empty for a number that the font lacks.
    PvString getShapeName(std::uint16_t number) const;
    /// The lowest number of a shape of that name, in any letter case; 0 when there is none.
    std::uint16_t getShapeNumber(PvStringView name) const;

    /// The font in which a big font finds the shapes it lacks. Null for none.
    void setBaseFont(PvSmartPtr<PvShxFont> font) { m_baseFont = std::move(font); }
    const PvShxFont* baseFont() const { return m_baseFont.get(); }

    // What the shape interpreter reads.
    std::span<const std::uint8_t> data() const { return m_data; }
    /// Where the shape's definition, its name first, begins in data(); nothing for a number that the font lacks.
    std::optional<std::uint32_t> shapePosition(std::uint16_t number) const;

protected:
    struct Shape {
        std::uint16_t number = 0;
        std::uint32_t position = 0;
        /// Recorded on first use: horizontal, horizontal measured, vertical, vertical measured.
        mutable std::unique_ptr<std::array<PvShxGlyph, 4>> glyphs;
    };

    /// Keeps the first shape of each number; drops those whose definition lies outside the data.
    void addShape(std::uint16_t number, std::size_t position);
    /// Sorts the table once all shapes are in.
    void finishTable();
    const Shape* findShape(char32_t character) const;
    void setMetrics(double above, double below, std::uint8_t modes);
    void readDescription(std::optional<std::size_t> position);

    std::vector<std::uint8_t> m_data;
    std::vector<Shape> m_shapes; ///< By number.
    double m_above = 1.0;
    double m_below = 0.0;
    std::uint8_t m_modes = 0;

private:
    static constexpr std::uint8_t kVerticalModeBit = 0x2;
    static constexpr char32_t kMissingShape = U'?';
    /// The room that a blank the font lacks leaves between words, in capital heights: lettering's own word spacing.
    static constexpr double kWordSpace = 0.6;

    static constexpr bool isWordSpace(char32_t character) { return character == U' ' || character == U'\u00A0'; }

    void loadRegularFont(std::size_t dataStart);
    void loadUnicodeFont(std::size_t dataStart);
    /// The glyph to draw, from the cache or recorded into `scratch`, with the program starting at `scale` and leaving
    /// there the scale at its end; null when neither the character nor shape 63 can be drawn. Character 0 resets the
    /// scale. `fromMeasuredCache` lets a measured glyph come from the cache.
    const PvShxGlyph* lookUpGlyph(char32_t character, const PvTextProperties& properties, bool fromMeasuredCache,
                                  PvGeVector2d& scale, PvShxGlyph& scratch);
    bool record(const Shape& shape, const PvTextProperties& properties, PvGeVector2d& scale, PvShxGlyph& glyph);
    std::optional<PvGeVector2d> drawInto(char32_t character, PvGiConveyorGeometry& destination,
                                         const PvTextProperties& properties, PvGeVector2d& scale);
    std::optional<PvGeVector2d> drawInto(char32_t character, PvGiCommonDraw& draw, const PvTextProperties& properties,
                                         PvGeVector2d& scale);
    /// A blank that the font lacks: no strokes, only the room between words.
    const PvShxGlyph& blankGlyph(bool vertical, bool measuring, PvShxGlyph& scratch) const;

    PvSmartPtr<PvShxFont> m_baseFont;
    /// A program may leave its scale changed, and the next character drawn without a sequence handle starts with it.
    /// The glyphs' lock guards it.
    PvGeVector2d m_carriedScale{1.0, 1.0};
    std::mutex m_glyphsMutex;
    mutable std::mutex m_fileNameMutex;
    PvString m_fileName;
};
