/// What the player of an OpenGL view's metafiles asks of the view: wide lines, the colour of faces, and textures.
#pragma once

#include "devices/opengl/metafile/PvOpenGLMetafileReader.h"
#include "kernel/gi/PvGiFlags.h"

#include <vector>

class ExGsOpenGLVectorizeDevice;
class PvGiOpenGLMaterialTextureData;
class PvOpenGLMaterialDataContainer;

/// Set up for each frame of a view.
class PvGsOpenGLPlayback final : public PvOpenGLMetafileReaderCallback
{
public:
    /// Where faces and the edges on them are drawn, faces lie this little behind the edges, in OpenGL's polygon offset.
    static constexpr float kFaceOffsetFactor = 1.0F;
    static constexpr float kFaceOffsetUnits = 2.0F;
    /// The stencil bit set where a face that hides is nearest, and cleared where anything else is.
    static constexpr std::uint32_t kHiddenFaceBit = 0x4;
    /// The stencil bit of the pixels that a translucent line has covered while it is drawn, clear at other times.
    static constexpr std::uint32_t kCoveredBit = 0x8;

    PvGsOpenGLPlayback() = default;
    PvGsOpenGLPlayback(const PvGsOpenGLPlayback&) = delete;
    PvGsOpenGLPlayback& operator=(const PvGsOpenGLPlayback&) = delete;
    /// A texture of its own left bound by a failed playback is freed by the next drawRaster or endRaster.
    ~PvGsOpenGLPlayback() override = default;

    /// Eye units across one pixel, the render mode, and the background (0xAABBGGRR).
    void setFrame(double eyeUnitsPerPixel, PvGiRenderMode mode, std::uint32_t background);
    /// Whether points take the lineweight, as the drawing says; else they are single pixels.
    void setWidePoints(bool on) { m_widePoints = on; }
    /// The stencil bits that confine drawing, in a frame that marks the faces that hide; none in one that does not.
    void setStencilMarks(std::optional<std::uint32_t> marks) { m_stencilMarks = marks; }
    /// Whose textures materials are bound through; null leaves materials out.
    void setDevice(ExGsOpenGLVectorizeDevice* device) { m_device = device; }
    /// Whether the projection's depth cuts what is drawn: at the view's front or back clipping plane, or in front of
    /// the eye of a perspective.
    void setDepthCuts(bool cuts) { m_depthCuts = cuts; }

    bool applyLineweight(std::int16_t pixels) override;
    void setEyeUnitsPerPointUnit(double units) override;
    void setLinePattern(std::uint8_t pattern) override;
    void setFillPattern(std::uint8_t pattern) override;
    void setTransparency(std::uint8_t level) override;
    void setHighlight(bool on) override;
    void setLineStyle(const PvOpenGLLineStyle& style) override;
    void drawWidePolyline(std::span<const PvGePoint3d> points) override;
    /// As a wide line blends once.
    void drawBlendingOnce(const std::function<void()>& draw) override;
    void drawWidePoint(const PvGePoint3d& point) override;
    bool widensPoints() const override { return m_widePoints; }
    std::uint32_t faceColor(std::uint32_t current) const override;
    bool hidesWithFaces() const override;
    /// Marks the stencil where they are nearest, but for the faces of an image.
    void beginHidingFaces() override;
    void endHidingFaces() override;
    bool isShaded() const override;
    void drawRaster(const PvOpenGLRasterHeader& header, std::span<const std::uint8_t> texels) override;
    /// Through the device's texture of the texels, made the first time; without a device, as texels of its own.
    void drawRaster(const PvOpenGLRasterHeader& header, PvOpenGLRasterRef& texels) override;
    void endRaster() override;
    /// NotThatKindOfClass for an item of another class, or whose data or texture another device made.
    void applyMaterial(const PvRxObject* item) override;
    bool beginTexturedFaces() override;
    void endTexturedFaces() override;
    /// A mask's colour lies as far in front of its plane as other faces lie behind theirs, without covering the depth
    /// of what it covers; then its depth goes where other faces' go.
    bool beginMaskColor() override;
    void beginMaskDepth() override;
    void endMask() override;

private:
    class Outliner;

    /// A disc as wide as the line: the corners of a fan about its middle, the first again at the end.
    struct Disc {
        double radius;
        int edges;
        double step;

        PvGePoint3d corner(const PvGePoint3d& center, int i) const;
    };
    Disc disc() const;
    void drawDot(const PvGePoint3d& center);
    /// The middle of the disc about the centre, and its corners, as drawDot draws them.
    std::span<const PvGePoint3d> dotCorners(const PvGePoint3d& center);
    /// Draws a fan of the outline of a wide line, and keeps it where the line is drawn again.
    void addFan(std::span<const PvGePoint3d> corners);
    static void drawFan(std::span<const PvGePoint3d> corners);
    void placeTexture(const PvOpenGLRasterHeader& header);
    /// The highlight's dashes, else the plot style's pattern, else solid.
    void applyLineStipple();
    /// The highlight's screen, else the plot style's pattern, else the screen of the transparency, else none.
    void applyPolygonStipple();
    bool hasPolygonStipple() const
    {
        return m_isHighlighted || m_fillPattern != 0 || m_transparency != 0 || m_materialTransparency != 0;
    }
    /// The larger of the traits' transparency and the material's.
    std::uint8_t combinedTransparency() const;
    void setMaterialTransparency(std::uint8_t level);
    /// Outlines are filled solid, whatever the fill pattern.
    template <class Draw>
    void drawUnstippled(Draw draw);
    /// Where what it draws blends, it blends each pixel once: it draws, told whether it draws again, and then draws
    /// the same again where it does.
    template <class Draw, class DrawAgain>
    void drawOnceCovered(Draw draw, DrawAgain drawAgain);
    template <class Draw>
    void drawOnceAtItsDepth(Draw draw);
    /// Whether the frame's depths are those of what it drew, which every mode but the flat one tests.
    bool holdsDepths() const;
    /// Apart by this much, the depths of lines stay apart in a depth buffer of 24 bits, four steps of it.
    static constexpr double kLineDepthStep = 1.0 / (1 << 22);
    static constexpr int kMostLineDepths = (1 << 22) - 1;

    /// The units of the points drawn across one pixel.
    double pointUnitsPerPixel() const;

    double m_pixelSize = 1.0;
    double m_eyeUnitsPerPointUnit = 1.0;
    PvGiRenderMode m_mode = PvGiRenderMode::Optimized2d;
    std::uint32_t m_background = 0xFF000000;
    int m_widthInPixels = 1;
    bool m_widePoints = true;
    std::uint8_t m_linePattern = 0;
    std::uint8_t m_fillPattern = 0;
    std::uint8_t m_transparency = 0;
    std::uint8_t m_materialTransparency = 0;
    bool m_isHighlighted = false;
    std::optional<std::uint32_t> m_stencilMarks;
    /// Whether the frame offsets faces, which a mask's colour turns about while it is drawn.
    bool m_offsetsFaces = false;
    ExGsOpenGLVectorizeDevice* m_device = nullptr;
    /// The material in force and its texture, while it has one.
    const PvOpenGLMaterialDataContainer* m_material = nullptr;
    const PvGiOpenGLMaterialTextureData* m_materialTexture = nullptr;
    PvOpenGLLineStyle m_lineStyle;
    /// The fans of a wide line that is drawn again, their corners in turn and where each ends among them, while it is
    /// drawn; and the corners of a disc. Kept from line to line for their room.
    struct Fans {
        std::vector<PvGePoint3d> corners;
        std::vector<std::size_t> fanEnds;
    };
    Fans m_outline;
    bool m_keepsFans = false;
    /// How many translucent lines of the frame have taken a depth of their own since the depths were last cleared.
    int m_lineDepths = 0;
    bool m_depthCuts = true;
    std::vector<PvGePoint3d> m_dotCorners;
    /// The texture of the image being drawn, or 0, and whether it is deleted when the image is drawn, or kept by the
    /// device.
    std::uint32_t m_texture = 0;
    bool m_ownsTexture = false;
    /// Whether an image is being drawn, which has changed OpenGL's texturing even where OpenGL gave its texture no
    /// name.
    bool m_isDrawingImage = false;
    /// Whether the image's texture, reduced, is sampled at four points of each pixel.
    bool m_isSamplingImage = false;
};
