/// Shape fonts of the double-byte characters of Asian code pages.
#pragma once

#include "kernel/gi/fonts/shx/PvShxFont.h"

/// A text style names one beside its regular font. Its lead bytes are the first bytes of its double-byte codes; the
/// shapes it lacks come from its base font, the style's regular shape font.
class PvShxBigFont final : public PvShxFont
{
    PV_DECLARE_CLASS(PvShxBigFont, PvShxFont);

public:
    PvResult initialize(std::span<const std::uint8_t> file) override;

    /// Whether the code lies in one of the font's escape ranges, which hold the lead bytes of its codes.
    bool isEscape(std::uint16_t code) const;

    /// The cell that a subshape placed by size is scaled to; 0 for none.
    double characterWidth() const { return m_characterWidth; }
    double characterHeight() const { return m_characterHeight; }

private:
    struct EscapeRange {
        std::uint16_t first, last;
    };

    void readBigDescription(std::size_t position);

    std::vector<EscapeRange> m_escapes;
    double m_characterWidth = 0.0;
    double m_characterHeight = 0.0;
};
