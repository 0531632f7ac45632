/// Plays the records of an OpenGL metafile into the current context.
#pragma once

#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/metafile/PvFlatMetafileContainer.h"
#include "devices/opengl/metafile/PvOpenGLCoveredFaces.h"
#include "devices/opengl/metafile/PvOpenGLMetafileRecords.h"
#include "devices/opengl/metafile/PvOpenGLPixelCulling.h"
#include "devices/opengl/metafile/PvOpenGLPointsOnPixels.h"
#include "devices/opengl/metafile/PvOpenGLSubpixelChains.h"
#include "devices/win32/PvGuardBox.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <deque>
#include <functional>

class PvOpenGLRasterRef;

/// What the view does for the player where plain OpenGL does not serve.
class PvOpenGLMetafileReaderCallback
{
public:
    virtual ~PvOpenGLMetafileReaderCallback() = default;

    /// Answers whether lines of that width are to be outlined by drawWidePolyline rather than drawn by OpenGL.
    virtual bool applyLineweight(std::int16_t pixels) = 0;
    /// The plot style's patterns, 0 for none, and its ends and joins of wide lines.
    virtual void setLinePattern(std::uint8_t pattern) = 0;
    virtual void setFillPattern(std::uint8_t pattern) = 0;
    /// 0 opaque to 255 clear.
    virtual void setTransparency(std::uint8_t level) = 0;
    virtual void setHighlight(bool on) = 0;
    virtual void setLineStyle(const PvOpenGLLineStyle& style) = 0;
    /// How many of the eye's units one unit of the points that follow spans: wide lines and points are as many pixels
    /// wide whatever the scale of the stream that holds them.
    virtual void setEyeUnitsPerPointUnit(double) {}
    /// In the current colour, with the lineweight that applyLineweight was last given.
    virtual void drawWidePolyline(std::span<const PvGePoint3d> points) = 0;
    /// Draws the thin lines that `draw` draws in the current colour, one primitive, so that where they blend they
    /// blend each pixel once, where they cross, close or turn back beside themselves: `draw` may be called again.
    virtual void drawBlendingOnce(const std::function<void()>& draw) { draw(); }
    virtual void drawWidePoint(const PvGePoint3d& point) = 0;
    /// Whether points take the lineweight, and go to drawWidePoint where it is wide; else they are single pixels.
    virtual bool widensPoints() const { return true; }
    /// The colour in which faces are filled, given the current one (0xAABBGGRR): another in the hidden-line mode.
    virtual std::uint32_t faceColor(std::uint32_t current) const = 0;
    /// Whether faces are filled in another colour than their own to hide what lies behind them, as in the hidden-line
    /// mode, where each face of a mesh comes between the lines of its edges and those of the face before it.
    virtual bool hidesWithFaces() const { return false; }
    /// Around the faces filled in that other colour: where they are the nearest, what lies behind them is to show.
    virtual void beginHidingFaces() {}
    virtual void endHidingFaces() {}
    /// Whether faces are lit.
    virtual bool isShaded() const = 0;
    /// Binds the texels as the texture of the faces that follow, until endRaster.
    virtual void drawRaster(const PvOpenGLRasterHeader& header, std::span<const std::uint8_t> texels) = 0;
    /// The same for texels that streams share.
    virtual void drawRaster(const PvOpenGLRasterHeader& header, PvOpenGLRasterRef& texels) = 0;
    virtual void endRaster() = 0;
    /// The material of the faces that follow, as its item keeps it; null for the default one.
    virtual void applyMaterial(const PvRxObject* item) = 0;
    /// Around lit faces with texture coordinates: answers whether the material has a texture to lay on them.
    virtual bool beginTexturedFaces() = 0;
    virtual void endTexturedFaces() = 0;
    /// A mask is drawn twice where depth is tested: once in colour, then once in depth alone, so that it hides what
    /// lies in its plane and was drawn before it, and what is drawn after it in its plane shows over it. Answers
    /// whether depth is tested, and the second time is to follow.
    virtual bool beginMaskColor() = 0;
    virtual void beginMaskDepth() = 0;
    virtual void endMask() = 0;
};

class PvOpenGLMetafileReader
{
public:
    explicit PvOpenGLMetafileReader(PvOpenGLMetafileReaderCallback& callback) : m_callback(callback) {}

    /// Plays the whole stream. Every stream starts with solid lines 1 pixel wide and solid faces, and leaves them so.
    /// Thin lines at its end wait for those of the streams that follow, so that many small streams draw at once, up
    /// to a bound: a stream that fails leaves none of its own waiting.
    void play(const PvOpenGLFlatMetafileContainer& container);
    /// Draws the thin lines that are waiting, and the faces that wait among them: before anything but another stream
    /// touches OpenGL.
    void finish();
    /// After OpenGL's current colour was changed behind the player's back.
    void forgetColor() { m_sentColor.reset(); }
    /// Draws the thin lines that are waiting, and lets go of what tells whether OpenGL has drawn the runs before.
    void endFrame();
    /// How many draws the runs of thin lines have taken since the player was made.
    std::size_t lineRunDraws() const { return m_lineRunDraws; }
    /// How many draws the faces that waited among them have taken.
    std::size_t waitingFaceDraws() const { return m_waitingFaceDraws; }
    /// Far polylines of the streams that follow are cut to the guard of the view that plays them, in its eye space;
    /// without a guard they are drawn as floats place them.
    void setFarGuard(const std::optional<PvViewGuard>& guard);
    /// What takes the streams that follow, measured from their origins at their scales, to the eye space of the view
    /// at its eye scale, as OpenGL's model-view matrix does. The far guard and the pixel grid are in that space too.
    void setPlacement(const PvGeMatrix3d& streamToEye);
    /// Where the view's eye space falls on the framebuffer's pixels, for a view whose thin lines within a pixel are to
    /// light it, whose thin points light the pixels that hold them as the other devices round them, and whose faces
    /// and points that would change no pixel are left out; none for a view whose are left as OpenGL draws them.
    void setPixelGrid(const std::optional<PvGeMatrix3d>& eyeToPixels)
    {
        m_subpixelChains.setEyeToPixels(eyeToPixels);
        m_pixelCulling.setEyeToPixels(eyeToPixels);
        m_pointsOnPixels.setEyeToPixels(eyeToPixels);
    }
    /// The same, where its third row gives the depth of OpenGL's window, 0 nearest and 1 farthest: the thin lines
    /// that light a pixel nearer than a face drawn just before them, which would change nothing there, take its place.
    void setWindow(const std::optional<PvGeMatrix3d>& eyeToWindow)
    {
        setPixelGrid(eyeToWindow);
        m_coveredFaces.setEyeToWindow(eyeToWindow);
    }
    /// How many faces that hide what lies behind them the lines drawn after them covered, since the player was made.
    std::size_t coveredFaces() const { return m_coveredFaceCount; }

private:
    class Cursor;

    void playRecords(const PvOpenGLFlatMetafileContainer& container, Cursor& cursor);
    void resetArrays();
    /// Puts back what the last stream changed, drawing the waiting lines first where that touches OpenGL.
    void resetState();
    std::optional<std::uint32_t>& arrayOfKind(std::uint8_t kind);
    void sendColor(std::uint32_t rgba);
    void drawArrays(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode, std::uint32_t first,
                    std::uint32_t count);
    void drawElements(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode, const PvBinaryData& indices);
    /// Whether a fragment in the current colour on a pixel that one of it lit would leave the pixel as it was.
    bool lightsAlikeAgain() const;
    /// Draws `count` vertices of the arrays in force from `first`, or, where `indices` are given, those that they pick
    /// of all of them.
    void drawWithArrays(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode, std::uint32_t first,
                        std::uint32_t count, std::span<const std::uint32_t> indices);
    /// Thin lines that OpenGL draws from arrays, of a pattern, highlighted or with colours of their own: their
    /// vertices, picked by the indices where given, a strip's from the middle of the pixel where it starts to past the
    /// edge of the one where it ends, from its middle, and the ends of each segment of lines moved past the edges of
    /// their pixels. OpenGL then lights the pixels that hold their ends, as the run of thin lines and the other
    /// devices do, and a pattern runs on to them. Answers the vertices and, where `colors` are given, the colours of
    /// each.
    std::pair<std::span<const float>, std::span<const std::uint8_t>>
    linesReachingEnds(std::uint8_t mode, std::span<const float> vertices, std::span<const std::uint8_t> colors,
                      std::span<const std::uint32_t> indices);
    /// Lines that the run of thin lines or the outlines of wide ones take, rather than OpenGL's arrays: answers
    /// whether they took them.
    bool drawsLinesApart(std::uint8_t mode, std::span<const float> vertices);
    void drawWide(std::uint8_t mode, std::span<const float> vertices);
    void addToLineRun(std::span<const float> vertices);
    /// Segments of one colour, as they are; those that light the pixels of the chain that ends with them, as the
    /// chain's own.
    void appendToLineRun(std::span<const float> vertices, std::uint32_t color, bool lightsChain = false);
    void appendSegments(std::span<const float> vertices, std::uint32_t color);
    /// Whether thin lines in that colour blend where they are drawn.
    bool blends(std::uint32_t color);
    /// Translucent segments, in chains that join end to start in one colour, as a polyline's do.
    void appendBlendingSegments(std::span<const float> vertices, std::uint32_t color, bool lightsChain);
    /// Draws the run, where the translucent chain that it ends with could blend a pixel twice, and lets the chain go.
    void endBlendingChain();
    /// Ends the chain of thin segments in hand, with the segments that light the pixels that it leaves out.
    void closeSubpixelChain();
    /// As the segments between its vertices.
    void addStripToLineRun(std::span<const float> vertices, bool isClosed);
    /// Ends the chain in hand and draws the run.
    void drawLineRun();
    /// Ends the chain in hand, and counts the run as drawn, where a face drawn there would have drawn it: a run is
    /// drawn whole once it holds kDrawnRunFloats since it was last drawn or counted so, as it would have been.
    void countLineRunAsDrawn();
    /// Draws the run, whose chain in hand goes on, after the faces that wait in it.
    void sendLineRun();
    void sendWaitingFaces();
    /// The lines of the run from one float to another, in their colours, or in one colour given.
    void sendLines(std::size_t from, std::size_t to, std::optional<std::uint32_t> color = std::nullopt);
    /// Whether the triangles of a draw of faces in the current colour wait in the run of thin lines, where they came,
    /// so that the lines after them may cover them: faces that hide what lies behind them, unlit, in one opaque
    /// colour, with depth tested and written, where nothing blends and thin lines are solid. The lines before them
    /// count as drawn, and the chain in hand ends.
    bool waitsInLineRun(std::span<const float> vertices, std::span<const std::uint32_t> indices);
    /// A segment that lights the pixel of a chain smaller than a pixel, as it joins the run.
    void noteLighting(const PvOpenGLSubpixelChains::Segment& segment);
    /// In the current colour and lineweight.
    void drawPoint(const std::array<float, 3>& point);
    /// Whether points are outlined as wide ones, by the view.
    bool widensPoints() const { return m_isWide && m_callback.widensPoints(); }
    /// The far polyline in hand, cut to the guard, as the writer would have recorded what is left of it.
    void drawFarPolyline();
    /// The points in hand, in the eye space of the view, cut to the guard.
    void drawFarPointsInEye();
    void drawFarRun(std::span<const PvGePoint3d> run);
    void boundRunsInFlight();

    PvOpenGLMetafileReaderCallback& m_callback;
    std::uint32_t m_color = 0xFF000000;
    std::optional<std::uint32_t> m_sentColor;
    bool m_isWide = false;
    /// The index of the vertex and normal arrays in force; none when disabled.
    std::optional<std::uint32_t> m_vertexArray;
    std::optional<std::uint32_t> m_normalArray;
    std::optional<std::uint32_t> m_colorArray;
    std::optional<std::uint32_t> m_textureCoordinateArray;
    PvArray<PvGePoint3d> m_widePoints;
    /// Thin segments waiting to be drawn together, with the colour of each vertex (RGBA bytes).
    PvArray<float> m_runVertices;
    PvArray<std::uint8_t> m_runColors;
    /// The floats of the run that streams before the one playing queued, and that it queued before the run was last
    /// counted as drawn: all that a failing stream leaves waiting.
    std::size_t m_runFloatsBeforeStream = 0;
    /// The floats queued since the run was last drawn or counted as drawn, and as the stream playing began.
    std::size_t m_runFloatsSinceDrawn = 0;
    std::size_t m_runFloatsSinceDrawnBeforeStream = 0;
    std::uint32_t m_runColor = 0;
    bool m_isRunOneColor = true;
    /// Whether the run holds a segment that blends: what it lights depends on what was drawn before it, so no face that
    /// comes after it may wait to be drawn before it.
    bool m_runBlends = false;
    /// The chain of translucent segments that the run ends with, one primitive, which is drawn alone where it has more
    /// than one segment, so as to blend each pixel once: where it begins among the run's floats, its colour, its last
    /// vertex as it came, and how many segments came. A single segment blends each pixel once in any draw.
    struct BlendingChain {
        std::size_t firstFloat;
        std::uint32_t color;
        std::array<float, 3> last;
        std::size_t segments;
    };
    std::optional<BlendingChain> m_blendingChain;
    /// Whether OpenGL blends, as known since the run was last drawn.
    std::optional<bool> m_isBlending;
    /// Faces that wait in the run: their triangles' vertices in turn, and for each, where its vertices begin, its
    /// colour, the pixel that it alone may cover and whether lines after it cover that.
    struct WaitingFace {
        std::size_t firstFloat;
        std::uint32_t color;
        std::optional<PvOpenGLCoveredFaces::Cover> cover;
        bool isCovered;
    };
    PvArray<float> m_faceFloats;
    PvArray<WaitingFace> m_waitingFaces;
    PvOpenGLCoveredFaces m_coveredFaces;
    /// Whether faces may wait, as the stream playing began, and whether OpenGL's state lets them, with the factor of
    /// its offset of faces, as known since the run was last drawn.
    bool m_mayFacesWait = false;
    struct FaceState {
        bool letsFacesWait;
        double offsetFactor;
    };
    std::optional<FaceState> m_faceState;
    std::size_t m_coveredFaceCount = 0;
    /// Whether a stream set patterns, transparency or highlighting since they were last put back.
    bool m_isStateChanged = true;
    bool m_hasLinePattern = false;
    bool m_isHighlighted = false;
    /// Whether a stream set a material since the default was last put back.
    bool m_hasMaterial = false;
    /// Faces of TrueType text keep their colour.
    bool m_isTextFaces = false;
    bool m_isMaskFaces = false;
    /// Whether a stream culled faces since they were last put back.
    bool m_isCulling = false;
    PvArray<float> m_stripSegments;
    /// The inverse of the placement, worked out when a far primitive first needs it; none where it has none.
    const PvGeMatrix3d* eyeToStream();

    std::optional<PvViewGuard> m_farGuard;
    PvGeMatrix3d m_streamToEye;
    /// What the stream playing measures its floats from, and the scale at which it stores them; its far points, which
    /// it keeps as they were recorded, are measured from there and scaled as they are read, so that the placement
    /// takes both to the eye.
    PvGeVector3d m_origin;
    double m_scale = 1.0;
    std::optional<std::optional<PvGeMatrix3d>> m_eyeToStream;
    PvArray<PvGePoint3d> m_farPoints;
    PvArray<PvGePoint3d> m_farRun;
    PvArray<float> m_farFloats;
    /// The vertices that the indices of lines through a shell's vertices pick, in their order.
    PvArray<float> m_pickedVertices;
    /// Lines drawn from arrays, with their ends moved, and their colours.
    PvArray<float> m_endedVertices;
    PvArray<std::uint8_t> m_endedColors;
    /// The fences behind the batches of lines sent last, oldest first, that OpenGL may not have drawn yet, and the
    /// floats of the runs drawn since the last fence.
    static constexpr std::size_t kRunsInFlight = 4;
    std::deque<GLsync> m_runsInFlight;
    std::size_t m_floatsSinceFence = 0;
    std::size_t m_lineRunDraws = 0;
    std::size_t m_waitingFaceDraws = 0;
    PvOpenGLSubpixelChains m_subpixelChains;
    PvOpenGLPixelCulling m_pixelCulling;
    PvOpenGLPointsOnPixels m_pointsOnPixels;
};
