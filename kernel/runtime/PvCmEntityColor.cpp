#include "kernel/runtime/PvCmEntityColor.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>

namespace {

constexpr PvColorRef kBlack = pvColorRef(0, 0, 0);
constexpr PvColorRef kWhite = pvColorRef(255, 255, 255);

constexpr PvColorRef kStandardColors[] = {
    kBlack,
    pvColorRef(255, 0, 0),
    pvColorRef(255, 255, 0),
    pvColorRef(0, 255, 0),
    pvColorRef(0, 255, 255),
    pvColorRef(0, 0, 255),
    pvColorRef(255, 0, 255),
    kWhite,
    pvColorRef(128, 128, 128),
    pvColorRef(192, 192, 192),
};
constexpr int kHueCount = 24;
constexpr int kShades[] = {255, 204, 153, 127, 76};
constexpr std::uint8_t kGreys[] = {51, 91, 132, 173, 214, 255};

/// One channel of a hue, which counts 15-degree steps on from that channel's own primary.
constexpr std::uint8_t channel(int hue, int shade, bool isPale)
{
    constexpr int kStepsPerSector = kHueCount / 6;
    const int distance = std::min(hue % kHueCount, kHueCount - hue % kHueCount);
    const int strength = std::clamp(2 * kStepsPerSector - distance, 0, kStepsPerSector);
    const int whiteness = isPale ? kStepsPerSector : 0;
    return static_cast<std::uint8_t>(shade * (strength + whiteness) / (kStepsPerSector + whiteness));
}

/// Ten standard colours; every hue in five shades, each full and pale; six greys.
constexpr PvPalette kDarkPalette = [] {
    constexpr int kThird = kHueCount / 3;
    PvPalette palette{};
    auto entry = std::copy(std::begin(kStandardColors), std::end(kStandardColors), palette.begin());
    for (int hue = 0; hue < kHueCount; ++hue) {
        for (const int shade : kShades) {
            for (const bool isPale : {false, true}) {
                *entry++ = pvColorRef(channel(hue, shade, isPale), channel(hue + 2 * kThird, shade, isPale),
                                      channel(hue + kThird, shade, isPale));
            }
        }
    }
    for (const std::uint8_t grey : kGreys)
        *entry++ = pvColorRef(grey, grey, grey);
    return palette;
}();

constexpr PvPalette kLightPalette = [] {
    PvPalette palette = kDarkPalette;
    palette[0] = kWhite;
    palette[PvCmEntityColor::kAciForeground] = kBlack;
    return palette;
}();

int squaredDistance(PvCmEntityColor a, PvCmEntityColor b)
{
    const int red = a.red() - b.red();
    const int green = a.green() - b.green();
    const int blue = a.blue() - b.blue();
    return red * red + green * green + blue * blue;
}

} // namespace

PvCmEntityColor PvCmEntityColor::fromIndex(int index)
{
    switch (index) {
    case kAciByBlock: return byBlock();
    case kAciByLayer: return byLayer();
    case kAciNone: return none();
    }
    if (index < 0 || index > kAciMaximum)
        throw PvError(PvResult::InvalidInput);
    return fromRawWord(wordOf(Method::ByAci, index));
}

PvCmEntityColor PvCmEntityColor::fromWord(std::uint32_t word)
{
    PvCmEntityColor color = fromRawWord(word);
    if (color.isByColor())
        return color;

    color.setColorMethod(color.colorMethod());
    if (!color.isIndexed())
        return color;
    const PvCmEntityColor indexed = fromIndex(color.storedIndex());
    return indexed.isByAci() ? color : indexed;
}

void PvCmEntityColor::setColor(std::uint32_t word)
{
    *this = fromWord(word);
}

void PvCmEntityColor::setColorIndex(int index)
{
    *this = fromIndex(index);
}

void PvCmEntityColor::setColorMethod(Method method)
{
    switch (method) {
    case Method::ByLayer:
    case Method::ByBlock:
    case Method::ByColor:
    case Method::None: m_word = wordOf(method, 0); break;
    case Method::ByAci:
    case Method::ByPen:
    case Method::ByDgnIndex: m_word = wordOf(method, storedIndex()); break;
    case Method::Foreground: *this = foreground(); break;
    default: throw PvError(PvResult::InvalidInput);
    }
}

std::int16_t PvCmEntityColor::colorIndex() const
{
    switch (colorMethod()) {
    case Method::ByLayer: return kAciByLayer;
    case Method::ByBlock: return kAciByBlock;
    case Method::ByColor: return rgbToAci(rgb());
    case Method::ByPen:
    case Method::Foreground: return kAciForeground;
    case Method::None: return kAciNone;
    default: return static_cast<std::int16_t>(storedIndex());
    }
}

std::uint32_t PvCmEntityColor::aciToRgb(int index)
{
    return index >= 0 && index <= kAciMaximum ? pvSwapRedAndBlue(kDarkPalette[index]) : 0;
}

std::uint8_t PvCmEntityColor::rgbToAci(std::uint32_t rgb)
{
    const auto distanceTo = [rgb](int index) { return squaredDistance(fromRgb(rgb), fromRgb(aciToRgb(index))); };
    int nearest = kAciRed;
    int least = distanceTo(nearest);
    for (int index = nearest + 1; index <= kAciMaximum && least > 0; ++index) {
        if (const int distance = distanceTo(index); distance < least) {
            nearest = index;
            least = distance;
        }
    }
    return static_cast<std::uint8_t>(nearest);
}

std::span<const PvColorRef, kPvPaletteSize> pvBackgroundPalette(PvColorRef background)
{
    constexpr PvColorRef kUpperHalfOfAnyChannel = pvColorRef(0x80, 0x80, 0x80);
    return background & kUpperHalfOfAnyChannel ? kLightPalette : kDarkPalette;
}
