/// A picture file read back, to look at its size and its pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

struct FIBITMAP;

class LoadedPicture
{
public:
    /// Fails the test, and leaves the picture empty, when the file cannot be read.
    explicit LoadedPicture(const std::filesystem::path& file);
    LoadedPicture(LoadedPicture&& other) noexcept;
    LoadedPicture& operator=(LoadedPicture&& other) noexcept;
    LoadedPicture(const LoadedPicture&) = delete;
    LoadedPicture& operator=(const LoadedPicture&) = delete;
    ~LoadedPicture();

    bool isLoaded() const { return m_bitmap != nullptr; }
    int width() const;
    int height() const;
    /// 0xRRGGBB of the pixel x across and y down from the top left corner.
    std::uint32_t pixel(int x, int y) const;
    /// Whether every pixel has red, green and blue equal.
    bool isGrey() const;
    /// How many pixels have the colour, within `tolerance` on each of red, green and blue.
    int count(std::uint32_t rgb, int tolerance = 0) const;
    /// How many are grey and darker than white.
    int countGreyInk() const;

    /// Writes the picture turned over left to right, as PNG.
    void saveMirrored(const std::filesystem::path& file) const;

private:
    FIBITMAP* m_bitmap = nullptr;
};
