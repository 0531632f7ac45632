/// The module that decodes image files.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/modules/PvRxModule.h"

#include <optional>
#include <span>

class PvStreamBuf;

/// Four-character format codes, lowest byte first: "BMP ", "JPEG", "PNG ", "TIFF", "GIF ", "TGA ".
constexpr std::uint32_t pvRasterFormatCode(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

/// One option of reading or writing an image: a key, and a value that is a format code or a number.
struct PvRasterOption {
    std::uint32_t key = 0;
    std::int32_t value = 0;
};
/// The options end with the span, or at a key of 0.
using PvRasterOptions = std::span<const PvRasterOption>;

namespace PvRasterOptionKey {
/// The format that the input must have, or -1 for any.
inline constexpr std::uint32_t kFormat = pvRasterFormatCode("FMT ");
/// The compression of a TIFF written: "ZIP ", "LZW " or "JPEG"; none without it.
inline constexpr std::uint32_t kTiffCompression = pvRasterFormatCode("TCMP");
/// The quality of a JPEG written, 0 to 100.
inline constexpr std::uint32_t kJpegQuality = pvRasterFormatCode("JQTY");
} // namespace PvRasterOptionKey

/// The value of the key, if the options have it.
std::optional<std::int32_t> pvFindRasterOption(PvRasterOptions options, std::uint32_t key);

class PvRxRasterServices : public PvRxModule
{
    PV_DECLARE_CLASS(PvRxRasterServices, PvRxModule);

    static constexpr PvStringView kModuleName = u"RxRasterServices";

    /// Null when the host has no such module. Throws NotThatKindOfClass when another module has the name.
    static PvSmartPtr<PvRxRasterServices> load();

    /// Both answer null for what cannot be read or decoded, and for another format than the option "FMT " asks for.
    virtual PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName, PvRasterOptions options = {}) = 0;
    virtual PvSmartPtr<PvGiRasterImage> loadRasterImage(PvStreamBuf& stream, PvRasterOptions options = {}) = 0;
    /// As loadRasterImage, but a module that can tell why a file gives no image throws a PvError whose message says
    /// so, for the user; one that cannot answers null.
    virtual PvSmartPtr<PvGiRasterImage> readRasterImage(const PvString& fileName, PvRasterOptions options = {})
    {
        return loadRasterImage(fileName, options);
    }

    /// The writers answer false for a format that they cannot write and for a write that failed; none unless the
    /// module says so.
    virtual bool writeImage(const PvGiRasterImage&, PvStreamBuf&, std::uint32_t /*format*/, PvRasterOptions = {})
    {
        return false;
    }
    virtual bool writeImage(const PvGiRasterImage&, const PvString& /*fileName*/, std::uint32_t /*format*/,
                            PvRasterOptions = {})
    {
        return false;
    }
    /// In the format that the name's extension says.
    virtual bool writeImage(const PvGiRasterImage&, const PvString& /*fileName*/, PvRasterOptions = {})
    {
        return false;
    }
    /// Reads `input` and writes it to `output` in `format`, then puts `output` back at its start.
    virtual bool convertImage(PvStreamBuf& /*input*/, PvStreamBuf& /*output*/, std::uint32_t /*format*/,
                              PvRasterOptions /*inputOptions*/ = {}, PvRasterOptions /*outputOptions*/ = {})
    {
        return false;
    }

    /// The usual extension of a format that can be written, with its dot, and the filter of a file dialog for it;
    /// empty for other formats.
    virtual PvString formatExtension(std::uint32_t /*format*/, PvString* filter = nullptr) const;
    /// The format code, or -1 when the name, the bytes or the file tell none.
    virtual std::int32_t formatFromFileName(const PvString&) const { return -1; }
    virtual std::int32_t formatFromStream(PvStreamBuf&) const { return -1; }
    virtual std::int32_t formatFromFile(const PvString&) const { return -1; }

    /// The codes of the file formats that the module reads; none unless it says so.
    virtual std::span<const std::uint32_t> supportedFormats() const { return {}; }
    bool isFormatSupported(std::uint32_t format) const;
};

/// The module that processes images, such as converting them between pixel layouts; others implement it.
class PvRasterProcessingServices : public PvRxModule
{
    PV_DECLARE_CLASS(PvRasterProcessingServices, PvRxModule);
};
