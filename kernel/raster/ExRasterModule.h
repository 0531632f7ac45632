/// The module "RxRasterServices": reads image files, BMP with its own reader and every other format through FreeImage.
#pragma once

#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/runtime/PvArray.h"

class ExRasterModule final : public PvRxRasterServices
{
    PV_DECLARE_CLASS(ExRasterModule, PvRxRasterServices);

    static constexpr PvStringView kName = kModuleName;

    void initApp() override;
    void uninitApp() override;

    /// Opens the file through the system services; null for a file that cannot be opened or decoded.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName, PvRasterOptions options = {}) override;
    /// Never null: what gives no image throws the error of the file system, or one of PvRasterRefusals.h.
    PvSmartPtr<PvGiRasterImage> readRasterImage(const PvString& fileName, PvRasterOptions options = {}) override;
    /// From the stream's position; null for what is no image, is cut short before its pixels, or claims more pixels
    /// than kLargestImageBytes.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(PvStreamBuf& stream, PvRasterOptions options = {}) override;

    /// BMP by our own writer, the others encoded by FreeImage.
    bool writeImage(const PvGiRasterImage& image, PvStreamBuf& stream, std::uint32_t format,
                    PvRasterOptions options = {}) override;
    /// Encodes in memory first: FreeImage reports success when the disk is full.
    bool writeImage(const PvGiRasterImage& image, const PvString& fileName, std::uint32_t format,
                    PvRasterOptions options = {}) override;
    bool writeImage(const PvGiRasterImage& image, const PvString& fileName, PvRasterOptions options = {}) override;
    /// Reads the input as loadRasterImage does, so that a garbled file is refused before it is decoded.
    bool convertImage(PvStreamBuf& input, PvStreamBuf& output, std::uint32_t format, PvRasterOptions inputOptions = {},
                      PvRasterOptions outputOptions = {}) override;

    PvString formatExtension(std::uint32_t format, PvString* filter = nullptr) const override;
    /// A name without a dot is all extension.
    std::int32_t formatFromFileName(const PvString& fileName) const override;
    /// Leaves the stream where it was.
    std::int32_t formatFromStream(PvStreamBuf& stream) const override;
    std::int32_t formatFromFile(const PvString& fileName) const override;

    /// "BMP " first, then those of FreeImage's enabled plug-ins.
    std::span<const std::uint32_t> supportedFormats() const override { return m_formats; }

    /// The code of FreeImage's format number, or -1 for a number it does not have.
    static std::int32_t formatCodeFromFif(int fif);

private:
    /// Never null, as readRasterImage.
    static PvSmartPtr<PvGiRasterImage> decode(PvStreamBuf& stream, PvRasterOptions options);

    PvArray<std::uint32_t> m_formats;
};
