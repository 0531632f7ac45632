/// The view of the GDI device, and the vectorizer that draws it through the device's GDI geometry.
#pragma once

#include "devices/gdi/ExGDIPlaybackContext.h"
#include "devices/win32/PvPerspectiveStages.h"
#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/gi/conveyor/PvGiHLRemover.h"
#include "kernel/gi/conveyor/PvGiMetafiler.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include <optional>

class ExGsGDIVectorizeDevice;

class ExGDIVectorizeView : public PvGsView
{
    PV_DECLARE_CLASS(ExGDIVectorizeView, PvGsView);

    /// That of its device, cut to the view's part of it. Throws NotApplicable on a device without a picture.
    PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area) override;

protected:
    /// Keeps hidden-line only where the device removes hidden lines; that and the shaded modes become wireframe.
    PvGiRenderMode supportedMode(PvGiRenderMode mode) const override;
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
};

/// Geometry comes in eye space and goes to the device's canvas by one matrix; a perspective view projects it on its
/// way, through the perspective stages. A cached drawable is recorded, in eye space, as a PvGiGeometryMetafile of what
/// leaves the vectorizer, and played on later displays through the device's geometry, with the traits it was recorded
/// with; a metafile recorded before the view moved sideways, or the shared graphics of a block, play placed by a
/// transform. The hidden-line mode, when the device's "EnableSoftwareHLR" is on, passes the geometry through a
/// hidden-line remover, which draws what is seen once the view is drawn; nothing is recorded then. Otherwise it and
/// the shaded modes draw as wireframe. A flat view hands the device's geometry the plot style of what it draws; a
/// plotted one has the lines of it drawn by the geometry's plot generator, at the device's resolution.
///
/// A run of simple shells keeps the box of its eye-space vertices, and plays as that box, filled, where it shows less
/// than four pixels across or up.
///
/// A view records a text twice: as the filled box that it covers, and as the text; each playback draws the points at
/// the box's corners where the text would show below a pixel, the box where a TrueType text of a flat view would show
/// less than five pixels high on screen, and the text otherwise, as the device's geometry draws a text at once. The
/// characters so recorded play whole, not as the box of their run of shells. A text that shows in place of its
/// characters where it is recorded has them recorded as what the device's geometry draws in place of them, which
/// notes the view's field: another zoom records it again. The lines and faces of a text are drawn as a text's, which
/// no plot style dashes, drawn at once and played from a recording alike.
class ExGDIVectorizer final : public PvGsBaseVectorizer, private ExGDIPlaybackContext::View
{
public:
    explicit ExGDIVectorizer(PvGsView& view);

    void beginViewVectorization() override;
    void endViewVectorization() override;
    void prepareDisplay() override;
    void drawViewportFrame() override;
    /// A flat view shows no background of its viewport; any other shows it beneath what it draws, filled, as a flat
    /// view fills, and past the hidden-line remover.
    void displayViewportScene() override;
    void onTraitsModified() override;
    PvGiRenderMode renderMode() const override;
    /// As the device's "DrawDragging" says.
    bool isDragging() const override;
    /// Not while the selection overlay is drawn. Recorded, it plays where the recording plays.
    void ownerDrawDc(const PvGiPlacedSelfDrawable& placed) override;
    using PvGsBaseVectorizer::text;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void onTextProcessing(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v) override;

    PvSmartPtr<PvRxObject> createMetafile() override;
    void beginMetafile(PvRxObject& metafile) override;
    bool endMetafile(PvRxObject& metafile) override;
    void playMetafile(const PvRxObject& metafile) override;
    /// Not while it removes hidden lines: then it makes no metafiles.
    bool keepsRecordings() const override { return !removesHiddenLines(); }
    /// Without the patterns of plot styles, which may leave a gap where a line or fill lies: a line or point within a
    /// pixel is drawn as that pixel, and a fill narrower than a pixel draws its middle line.
    bool lightsAllInkInItsPixel() const override;
    /// Where the device's coordinates are its pixels: lines and points take the pixel that they lie in, and fills the
    /// pixels whose middles they cover, so that what lies within a pixel lights no other, on squares from the whole
    /// numbers along each axis.
    std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> pixelOffsetsInDrawingOrder() const override;
    /// Coordinates round with the geometry's tolerance.
    double pixelEdgeTolerance() const override { return kPvPixelHalfTolerance; }
    bool usesPerViewMetafiles() const override { return true; }
    bool placesMetafiles() const override { return true; }

private:
    class RecTTFTextBegin;
    class RecTTFTextDc;

    ExGsGDIVectorizeDevice* device() const;
    /// From eye space to the canvas, in pixels from its top left corner.
    PvGeMatrix3d eyeToCanvasMatrix() const;
    PvGeMatrix3d deviceToCanvasMatrix() const;
    /// To the view's viewport, and within it to its clip contours by the even-odd rule.
    void clipToViewport();
    void unclip();
    /// The device's "DPI" where it was given one. A device with no screen to ask plots as a screen shows plot styles,
    /// a hundredth of an inch to the pixel.
    double plotDotsPerInch() const;
    /// Pen and brush for the traits, which are effective ones.
    void applyTraitsToGeometry(const PvGiSubEntityTraitsData& traits, bool highlighted);
    /// Whether the view is drawn through the hidden-line remover.
    bool removesHiddenLines() const;
    /// Notes in the recording where highlighting begins or ends.
    void recordHighlighting();
    /// Whether the text is recorded in its two forms.
    bool recordsTextBox(const PvGiTextStyle& style);
    /// The filled box of the text whose axes the vectorizer gives, into the recording, behind its begin record.
    void recordTextBox(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v);
    /// Whether the text goes to the canvas's own text output, as "UseTextOut" asks, rather than as its outlines.
    bool recordsTextOut(const PvGiTextStyle& style);
    /// The text for the canvas's text output, with the axes that the vectorizer gives, into the recording; its
    /// outlines follow it for where it is cut.
    void recordTextOut(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v);

    // ExGDIPlaybackContext::View.
    void drawOwnerDrawn(const PvGiPlacedSelfDrawable& placed) override;
    PvGeVector3d vectorInPixels(const PvGeVector3d& vector) const override;
    std::optional<PvGePoint3d> pointInPixels(const PvGePoint3d& point) const override;
    TextOutcome drawTextOut(const ExGiGDIGeometry::TrueTypeText& text) override;
    PvGeMatrix3d playbackPlacement() const override;
    void setDrawingText(ExGiGDIGeometry::TextKind kind) override;

    PvPerspectiveStages m_perspective;
    PvGiHLRemover m_hiddenLines;
    std::size_t m_clips = 0;
    /// While the viewport's scene is drawn, which is drawn flat.
    bool m_isDrawingScene = false;

    PvGiMetafiler m_metafiler;
    /// Where the vectorizer's output led before a recording took it.
    PvGiConveyorGeometry* m_beforeRecording = nullptr;
    bool m_isRecordingHighlighted = false;
    /// The text whose box is to be recorded when the vectorizer gives its axes, and the records that choose its form.
    struct TextBox {
        const PvGiTextStyle* style = nullptr;
        PvStringView characters;
        bool raw = false;
        RecTTFTextBegin* begin = nullptr;
        /// Whether the form of the text has been chosen: the vectorizer gives its axes, then its simplifier again.
        bool isChosen = false;
        RecTTFTextDc* textOut = nullptr;
        /// Whether the recording notes where the text begins, and so where it ends.
        bool isMarked = false;
    };
    std::optional<TextBox> m_textBox;
    ExGDIPlaybackContext m_playback;
    PvGiXform m_placement;
};
