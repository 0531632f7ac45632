#include "tests/app/convert/LoadedPicture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr int kChannelBits = 8;

int channel(std::uint32_t rgb, int shift)
{
    return static_cast<int>(rgb >> shift & 0xFF);
}

} // namespace

LoadedPicture::LoadedPicture(const std::filesystem::path& file)
{
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(file.c_str());
    FIBITMAP* loaded = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, file.c_str());
    if (loaded) {
        m_bitmap = FreeImage_ConvertTo24Bits(loaded);
        FreeImage_Unload(loaded);
    }
    EXPECT_NE(m_bitmap, nullptr) << "cannot read " << file;
}

LoadedPicture::LoadedPicture(LoadedPicture&& other) noexcept : m_bitmap(std::exchange(other.m_bitmap, nullptr)) {}

LoadedPicture& LoadedPicture::operator=(LoadedPicture&& other) noexcept
{
    if (this != &other) {
        if (m_bitmap)
            FreeImage_Unload(m_bitmap);
        m_bitmap = std::exchange(other.m_bitmap, nullptr);
    }
    return *this;
}

LoadedPicture::~LoadedPicture()
{
    if (m_bitmap)
        FreeImage_Unload(m_bitmap);
}

int LoadedPicture::width() const
{
    return m_bitmap ? static_cast<int>(FreeImage_GetWidth(m_bitmap)) : 0;
}

int LoadedPicture::height() const
{
    return m_bitmap ? static_cast<int>(FreeImage_GetHeight(m_bitmap)) : 0;
}

std::uint32_t LoadedPicture::pixel(int x, int y) const
{
    RGBQUAD color{};
    // FreeImage counts rows from the bottom.
    FreeImage_GetPixelColor(m_bitmap, x, height() - 1 - y, &color);
    return std::uint32_t{color.rgbRed} << 2 * kChannelBits | std::uint32_t{color.rgbGreen} << kChannelBits |
           color.rgbBlue;
}

bool LoadedPicture::isGrey() const
{
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (const std::uint32_t rgb = pixel(x, y);
                channel(rgb, 16) != channel(rgb, 8) || channel(rgb, 8) != channel(rgb, 0))
                return false;
    return true;
}

int LoadedPicture::count(std::uint32_t wanted, int tolerance) const
{
    int found = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const std::uint32_t rgb = pixel(x, y);
            bool near = true;
            for (const int shift : {16, 8, 0})
                near = near && std::abs(channel(rgb, shift) - channel(wanted, shift)) <= tolerance;
            found += near;
        }
    return found;
}

int LoadedPicture::countGreyInk() const
{
    int found = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const std::uint32_t rgb = pixel(x, y);
            found +=
                channel(rgb, 16) == channel(rgb, 8) && channel(rgb, 8) == channel(rgb, 0) && channel(rgb, 0) < 0xFF;
        }
    return found;
}

void LoadedPicture::saveMirrored(const std::filesystem::path& file) const
{
    FIBITMAP* mirrored = FreeImage_Clone(m_bitmap);
    ASSERT_NE(mirrored, nullptr);
    FreeImage_FlipHorizontal(mirrored);
    EXPECT_TRUE(FreeImage_Save(FIF_PNG, mirrored, file.c_str()));
    FreeImage_Unload(mirrored);
}
