/// The module "RxRasterServices": reads image files, BMP with its own reader and every other format through FreeImage.
#pragma once

#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/runtime/PvArray.h"

/// Four-character format codes, lowest byte first.
constexpr std::uint32_t pvRasterFormatCode(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

class ExRasterModule final : public PvRxRasterServices
{
    PV_DECLARE_CLASS(ExRasterModule, PvRxRasterServices);

    static constexpr PvStringView kName = kModuleName;

    void initApp() override;
    void uninitApp() override;

    /// Opens the file through the system services; null for a file that cannot be opened or decoded.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName) override;
    /// From the stream's position; null for what is no image, is cut short before its pixels, or claims more pixels
    /// than kLargestImageBytes.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(PvStreamBuf& stream) override;

    /// "BMP " first, then those of FreeImage's enabled plug-ins.
    std::span<const std::uint32_t> supportedFormats() const override { return m_formats; }

    /// The code of FreeImage's format number, or -1 for a number it does not have.
    static std::int32_t formatCodeFromFif(int fif);

private:
    static PvSmartPtr<PvGiRasterImage> decode(PvStreamBuf& stream);

    PvArray<std::uint32_t> m_formats;
};
