/// An entity's colour in one word, and the 256 colours that a colour index (ACI) selects from.
#pragma once

#include <array>
#include <cstdint>
#include <span>

/// The method is in the top byte. Below it are 0xRRGGBB, or a 16-bit index. Setters throw InvalidInput.
class PvCmEntityColor
{
public:
    enum class Method : std::uint8_t {
        ByLayer = 0xC0,
        ByBlock = 0xC1,
        ByColor = 0xC2,
        ByAci = 0xC3,
        ByPen = 0xC4,
        Foreground = 0xC5,
        LayerOff = 0xC6,
        ByDgnIndex = 0xC7,
        None = 0xC8,
    };

    static constexpr int kAciByBlock = 0;
    static constexpr int kAciRed = 1;
    static constexpr int kAciYellow = 2;
    static constexpr int kAciGreen = 3;
    static constexpr int kAciCyan = 4;
    static constexpr int kAciBlue = 5;
    static constexpr int kAciMagenta = 6;
    /// White on a dark background, black on a light one.
    static constexpr int kAciForeground = 7;
    static constexpr int kAciMaximum = 255;
    static constexpr int kAciByLayer = 256;
    static constexpr int kAciNone = 257;

    /// By layer.
    constexpr PvCmEntityColor() = default;
    constexpr PvCmEntityColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : m_word(wordOf(Method::ByColor, red << 16 | green << 8 | blue))
    {}
    explicit PvCmEntityColor(Method method) { setColorMethod(method); }

    static constexpr PvCmEntityColor byLayer() { return {}; }
    static constexpr PvCmEntityColor byBlock() { return fromRawWord(wordOf(Method::ByBlock, 0)); }
    static constexpr PvCmEntityColor none() { return fromRawWord(wordOf(Method::None, 0)); }
    static constexpr PvCmEntityColor foreground() { return fromRawWord(wordOf(Method::ByAci, kAciForeground)); }
    static PvCmEntityColor fromIndex(int index);
    /// From 0xRRGGBB.
    static constexpr PvCmEntityColor fromRgb(std::uint32_t rgb)
    {
        return fromRawWord(wordOf(Method::ByColor, rgb & kRgbMask));
    }
    /// Checked, as by setColor.
    static PvCmEntityColor fromWord(std::uint32_t word);

    /// Unchecked: for a damaged value that an audit will look at, and for a method that keeps its own meaning.
    static constexpr PvCmEntityColor fromRawWord(std::uint32_t word)
    {
        PvCmEntityColor color;
        color.m_word = word;
        return color;
    }

    /// The whole word.
    constexpr std::uint32_t color() const { return m_word; }
    void setColor(std::uint32_t word);

    constexpr Method colorMethod() const { return static_cast<Method>(m_word >> kMethodShift); }
    /// The index methods keep the index and the others clear the value. Foreground becomes index 7.
    void setColorMethod(Method method);

    /// The nearest index for an RGB colour.
    std::int16_t colorIndex() const;
    /// 0 is by block, 256 by layer and 257 none.
    void setColorIndex(int index);

    /// The low three bytes, which are a colour only when isByColor().
    constexpr std::uint32_t rgb() const { return m_word & kRgbMask; }
    constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(m_word >> 16); }
    constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(m_word >> 8); }
    constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(m_word); }
    constexpr void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { *this = {red, green, blue}; }

    constexpr bool isByLayer() const { return means(Method::ByLayer, kAciByLayer); }
    constexpr bool isByBlock() const { return means(Method::ByBlock, kAciByBlock); }
    constexpr bool isForeground() const { return means(Method::Foreground, kAciForeground); }
    constexpr bool isNone() const { return means(Method::None, kAciNone); }
    constexpr bool isByColor() const { return colorMethod() == Method::ByColor; }
    constexpr bool isByAci() const { return colorMethod() == Method::ByAci; }
    /// Whether the colour is looked up in a palette.
    constexpr bool isIndexed() const { return isByAci() || colorMethod() == Method::ByDgnIndex; }

    constexpr bool operator==(const PvCmEntityColor&) const = default;

    /// 0xRRGGBB as on a dark background; black for an index outside 0 to 255.
    static std::uint32_t aciToRgb(int index);
    /// The index from 1 to 255 that is nearest to 0xRRGGBB; the lowest of equals.
    static std::uint8_t rgbToAci(std::uint32_t rgb);

private:
    static constexpr int kMethodShift = 24;
    static constexpr std::uint32_t kRgbMask = 0xFFFFFF;

    static constexpr std::uint32_t wordOf(Method method, std::uint32_t value)
    {
        return static_cast<std::uint32_t>(method) << kMethodShift | value;
    }

    constexpr std::uint16_t storedIndex() const { return static_cast<std::uint16_t>(m_word); }
    constexpr bool means(Method method, int index) const
    {
        return colorMethod() == method || (isByAci() && storedIndex() == index);
    }

    std::uint32_t m_word = static_cast<std::uint32_t>(Method::ByLayer) << kMethodShift;
};

/// A colour as devices take it: red in the low byte, 0xBBGGRR.
using PvColorRef = std::uint32_t;

constexpr PvColorRef pvColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return red | green << 8 | blue << 16;
}

/// Turns 0xRRGGBB into a PvColorRef, and back.
constexpr std::uint32_t pvSwapRedAndBlue(std::uint32_t color)
{
    return (color >> 16 & 0xFF) | (color & 0xFF00) | (color & 0xFF) << 16;
}

/// A colour for each index, 0 included.
inline constexpr std::size_t kPvPaletteSize = PvCmEntityColor::kAciMaximum + 1;
using PvPalette = std::array<PvColorRef, kPvPaletteSize>;

/// The index colours for drawing on a background. Entry 7 contrasts with it.
std::span<const PvColorRef, kPvPaletteSize> pvBackgroundPalette(PvColorRef background);
