/// Everything that decides what a batch makes of its drawings. The defaults are those that the wizard starts with.
#pragma once

#include "kernel/runtime/PvString.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

/// The enumerators of these four are in the order in which the wizard lists them.
enum class LayoutChoice { ModelSpace, PaperSpace, Active, All };
enum class ExportArea { ZoomFit, Layout, LastSavedView };
enum class ColorMode { TrueColor, Grayscale, BlackAndWhite };
enum class ImageFormat { Bmp, Jpeg, Gif, Tiff, Png, Tga };

struct RgbColor {
    std::uint8_t red = 0, green = 0, blue = 0;

    bool operator==(const RgbColor&) const = default;
};

inline constexpr RgbColor kBlack{0, 0, 0};
inline constexpr RgbColor kWhite{255, 255, 255};

struct PixelSize {
    int width = 0, height = 0;

    bool operator==(const PixelSize&) const = default;
};

/// A size as the developers' programs take it on their command lines, "1200x1200"; false for anything else, which
/// leaves `size` as it was.
inline bool parsePixelSize(std::string_view text, PixelSize& size)
{
    const auto wholeNumber = [](std::string_view digits, int& number) {
        const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number);
        return error == std::errc() && end == digits.end() && number > 0;
    };
    const std::size_t cross = text.find('x');
    PixelSize parsed;
    if (cross == text.npos || !wholeNumber(text.substr(0, cross), parsed.width) ||
        !wholeNumber(text.substr(cross + 1), parsed.height))
        return false;
    size = parsed;
    return true;
}

struct ConversionOptions {
    LayoutChoice layouts = LayoutChoice::ModelSpace;
    ExportArea area = ExportArea::ZoomFit;
    bool lineweights = false;
    bool removeHiddenLines = true;
    /// For fonts, plot style tables and referenced drawings.
    std::vector<std::filesystem::path> searchFolders;

    /// The picture is the largest one within this that has the proportions of the area.
    PixelSize size{800, 600};
    ColorMode colorMode = ColorMode::TrueColor;
    RgbColor background = kWhite;
    ImageFormat format = ImageFormat::Bmp;
    std::filesystem::path outputFolder;

    /// Dots per inch of the screen, at which a lineweight has its true width.
    double screenResolution = 96;
    /// The observer chooses the layouts and the layers of each drawing.
    bool choosesLayoutsPerDrawing = false;
    /// Draws through the node cache, which gives the same picture but for a few pixels of its curves, sampled for a
    /// range of zooms; for developers who compare the two.
    bool drawsThroughCache = false;
    /// Through the cache, references to one block with the same traits and scale play one recording of it, on a
    /// device that can place what it recorded (the device's "BlocksCache"); the picture is the same.
    bool sharesBlocks = false;
    /// The module whose offscreen device draws the picture; for developers who compare devices.
    PvString deviceModule = u"WinOpenGL.pvd";
    /// The threads that loading a drawing may use, and the device's regeneration ("MaxRegenThreads"); the picture
    /// is the same with any number. 1 runs all on the calling thread.
    int threads = 1;
};
