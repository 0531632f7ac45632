/// Raster images that show another one, changed in one respect.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <array>

/// Answers every question by asking its source, which it holds and may be given anew. It passes the setters on to a
/// source that takes them, and drops them otherwise. A wrapper answers as PvGiRasterImageParam; one without a source
/// throws NullObjectPointer when it is asked anything.
class PvGiRasterImageWrapper : public PvGiRasterImageParam
{
public:
    explicit PvGiRasterImageWrapper(PvSmartPtr<PvGiRasterImage> source = nullptr) : m_source(std::move(source)) {}

    void setSourceImage(PvSmartPtr<PvGiRasterImage> image) { m_source = std::move(image); }
    const PvSmartPtr<PvGiRasterImage>& sourceImage() const { return m_source; }

    std::uint32_t widthInPixels() const override { return source().widthInPixels(); }
    std::uint32_t heightInPixels() const override { return source().heightInPixels(); }
    std::uint32_t bitsPerPixel() const override { return source().bitsPerPixel(); }
    PvGiPixelLayout pixelLayout() const override { return source().pixelLayout(); }
    Resolution resolution() const override { return source().resolution(); }
    std::span<const std::uint8_t> paletteData() const override { return source().paletteData(); }
    std::uint32_t paletteSize() const override { return source().paletteSize(); }
    std::uint32_t paletteColor(std::uint32_t index) const override { return source().paletteColor(index); }
    int transparentIndex() const override { return source().transparentIndex(); }
    std::uint32_t scanLineAlignment() const override { return source().scanLineAlignment(); }
    std::size_t scanLineBytes() const override { return source().scanLineBytes(); }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override
    {
        source().copyScanLines(buffer, first, count);
    }
    std::span<const std::uint8_t> scanLineData() const override { return source().scanLineData(); }
    SourceKind sourceKind() const override { return source().sourceKind(); }
    int transparencyKind() const override { return source().transparencyKind(); }
    std::uint32_t imageFlags() const override { return source().imageFlags(); }

    PvFlags<Parameter> supportedParameters() const override;
    void setSourceKind(SourceKind kind) override;
    void setTransparencyKind(int kind) override;

    /// A wrapper around a clone of the source.
    PvSmartPtr<PvRxObject> clone() const override;

protected:
    PvGiRasterImage& source() const;
    /// Null when the source cannot be told anything.
    PvGiRasterImageParam* sourceParameters() const;
    /// Throws NotThatKindOfClass when the source's clone is no image.
    PvSmartPtr<PvGiRasterImage> clonedSource() const;

private:
    PvSmartPtr<PvGiRasterImage> m_source;
};

/// Shows a rectangle of its source.
class PvGiRasterImageCropWrapper final : public PvGiRasterImageWrapper
{
public:
    /// The rectangle is cut down to the source.
    PvGiRasterImageCropWrapper(PvSmartPtr<PvGiRasterImage> source, std::uint32_t x, std::uint32_t y,
                               std::uint32_t width, std::uint32_t height);

    std::uint32_t widthInPixels() const override { return m_width; }
    std::uint32_t heightInPixels() const override { return m_height; }
    std::size_t scanLineBytes() const override { return PvGiRasterImage::scanLineBytes(); }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    /// The source's own when the crop is the whole source; a part has no scan lines of its own in memory.
    std::span<const std::uint8_t> scanLineData() const override;

    PvSmartPtr<PvRxObject> clone() const override;

private:
    std::uint32_t m_x, m_y, m_width, m_height;
};

/// Tells where its source came from, for a source that cannot be told.
class PvGiRasterImageSourceWrapper final : public PvGiRasterImageWrapper
{
public:
    PvGiRasterImageSourceWrapper() = default;
    PvGiRasterImageSourceWrapper(PvSmartPtr<PvGiRasterImage> source, SourceKind kind)
        : PvGiRasterImageWrapper(std::move(source)), m_kind(kind)
    {}

    SourceKind sourceKind() const override { return m_kind; }
    PvFlags<Parameter> supportedParameters() const override;
    void setSourceKind(SourceKind kind) override { m_kind = kind; }

    PvSmartPtr<PvRxObject> clone() const override;

private:
    SourceKind m_kind = SourceKind::Unknown;
};

/// Shows an image of two colours in two others. The brighter of its own is the background. The pixels stay the
/// source's, indices into the new palette.
class PvGiBitonalRasterTransformer final : public PvGiRasterImageWrapper
{
public:
    PvGiBitonalRasterTransformer() = default;
    /// As setSourceImage.
    PvGiBitonalRasterTransformer(PvSmartPtr<PvGiRasterImage> source, PvColorRef foreground, PvColorRef background,
                                 bool transparentBackground);

    /// Holds the image, then throws NotApplicable unless it has two palette colours. With `transparentBackground` the
    /// background becomes the transparent colour; otherwise the transparent index stays as it was.
    void setSourceImage(PvSmartPtr<PvGiRasterImage> image, PvColorRef foreground, PvColorRef background,
                        bool transparentBackground);

    PvGiPixelLayout pixelLayout() const override { return PvGiPixelLayout::bgra(); }
    std::span<const std::uint8_t> paletteData() const override { return m_palette; }
    std::uint32_t paletteSize() const override { return 2; }
    std::uint32_t paletteColor(std::uint32_t index) const override { return PvGiRasterImage::paletteColor(index); }
    int transparentIndex() const override { return m_transparentIndex; }

    PvSmartPtr<PvRxObject> clone() const override;

private:
    /// Blue, green, red and 0, for each of the two.
    std::array<std::uint8_t, 8> m_palette{};
    int m_transparentIndex = -1;
};
