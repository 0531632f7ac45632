#include "devices/gdi/ExGDIVectorizeView.h"

#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"
#include "devices/win32/PvFramebufferBox.h"
#include "devices/win32/PvSoftwareRenderMode.h"
#include "devices/win32/PvSoftwareScene.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gs/properties/PvGsProperties.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <array>
#include <cmath>

PV_DEFINE_CLASS(ExGDIVectorizeView);

namespace {

/// The four end and join styles; those above are the entity's own, which is round here.
constexpr int kLastLineStyle = 3;
constexpr std::uint32_t kOpaque = 0xFF;

/// How much of its own colour faded geometry keeps, in 256ths: 255 less 2.55 for each percent of fading.
std::uint8_t fadeAmount(int fadePercentage)
{
    constexpr double kAmountPerPercent = 2.55;
    constexpr int kFullPercentage = 100;
    const int percentage = std::clamp(fadePercentage, 0, kFullPercentage);
    return static_cast<std::uint8_t>(kOpaque - static_cast<int>(percentage * kAmountPerPercent));
}

int styleOf(int value)
{
    return value >= 0 && value <= kLastLineStyle ? value : ExGiGDIGeometry::kRoundStyle;
}

/// Where highlighting begins or ends in a recording: the highlight pattern is the view's, not a trait.
class RecHighlight final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecHighlight(bool on) : m_isOn(on) {}
    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        if (auto* const playback = dynamic_cast<ExGDIPlaybackContext*>(&context))
            playback->setHighlighted(m_isOn);
    }

private:
    bool m_isOn;
};

/// The style without what the axes of its text carry: the size, the width, the slant and the mirroring.
PvGiTextStyle axesFree(const PvGiTextStyle& style)
{
    PvGiTextStyle upright = style;
    upright.setTextSize(1.0);
    upright.setXScale(1.0);
    upright.setObliquingAngle(0.0);
    upright.setBackward(false);
    upright.setUpsideDown(false);
    return upright;
}

PvGiPlacedSelfDrawable placedBy(const PvGeMatrix3d& matrix, const PvGiPlacedSelfDrawable& placed)
{
    return {.origin = matrix * placed.origin,
            .u = matrix * placed.u,
            .v = matrix * placed.v,
            .object = placed.object,
            .deviceAligned = placed.deviceAligned};
}

/// Sends playback past the records behind it, once, when the begin record of its text asks.
class RecTTFTextJumper final : public PvGiGeometryMetafile::Record
{
public:
    void jumpTo(const Record* target) const
    {
        m_target = target;
        m_isArmed = true;
    }
    void play(PvGiConveyorGeometry&, PvGiConveyorContext&) const override {}
    const Record* continueWith(const Record* next) const override
    {
        return std::exchange(m_isArmed, false) ? m_target : next;
    }

private:
    mutable const Record* m_target = nullptr;
    mutable bool m_isArmed = false;
};

} // namespace

/// Chooses, each time it plays, what of a text that follows it is drawn: the points at the corners of its box where
/// it shows below a pixel, as a text drawn at once is; the filled box behind it where a TrueType text shows less than
/// five pixels high, unless it is plotted; the text behind that otherwise.
class ExGDIVectorizer::RecTTFTextBegin final : public PvGiGeometryMetafile::Record
{
public:
    /// The text's box, by its lower left corner and its sides, and its up axis from its position, in the recording's
    /// eye space.
    struct Box {
        PvGePoint3d corner;
        PvGeVector3d along;
        PvGeVector3d up;
        PvGePoint3d position;
        PvGeVector3d size;
        /// A TrueType text of a flat view.
        bool isFlatTrueType = false;
        bool isVertical = false;
    };

    RecTTFTextBegin(const Box& box, const RecTTFTextJumper& beforeBox, const RecTTFTextJumper& beforeText)
        : m_box(box), m_beforeBox(beforeBox), m_beforeText(beforeText)
    {}
    /// The last record of the text.
    void setEnd(const Record& end) { m_end = &end; }

    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override
    {
        switch (shown(context)) {
        case PvGiTextShown::BoxPixels:
            pvGiDrawBoxPixels(geometry, m_box.corner, m_box.along, m_box.up);
            return m_beforeBox.jumpTo(m_end->next());
        case PvGiTextShown::Box: return m_beforeText.jumpTo(m_end->next());
        case PvGiTextShown::Characters: return m_beforeBox.jumpTo(m_beforeText.next());
        }
    }

private:
    /// Played elsewhere, or cut short as it was recorded, the text shows as it is.
    PvGiTextShown shown(const PvGiConveyorContext& context) const
    {
        const auto* const playback = dynamic_cast<const ExGDIPlaybackContext*>(&context);
        if (!playback || !m_end)
            return PvGiTextShown::Characters;
        const std::optional<PvGiTextOnPixels> placed = onPixels(playback->view(), context.viewport().isPerspective());
        if (!placed)
            return PvGiTextShown::Characters;
        if (placed->isBelowAPixel())
            return PvGiTextShown::BoxPixels;
        const bool isTooLow = m_box.isFlatTrueType && !context.context().isPlotGeneration() &&
                              ExGiGDIGeometry::showsTrueTypeAsItsBox(*placed, m_box.isVertical);
        return isTooLow ? PvGiTextShown::Box : PvGiTextShown::Characters;
    }

    /// As a text drawn at once is measured: in perspective, as its box projects.
    std::optional<PvGiTextOnPixels> onPixels(const ExGDIPlaybackContext::View& view, bool isPerspective) const
    {
        if (!isPerspective) {
            return PvGiTextOnPixels(view.vectorInPixels(m_box.along), view.vectorInPixels(m_box.up),
                                    view.vectorInPixels(m_box.size));
        }
        return PvGiTextOnPixels::projected(m_box.corner, m_box.along, m_box.up, m_box.position, m_box.size,
                                           [&view](const PvGePoint3d& point) { return view.pointInPixels(point); });
    }

    Box m_box;
    const RecTTFTextJumper& m_beforeBox;
    const RecTTFTextJumper& m_beforeText;
    const Record* m_end = nullptr;
};

/// A TrueType text that the canvas's own text output draws where it lies wholly within the clip; where the clip cuts
/// it, its outlines behind this record play instead, and where it lies wholly outside, nothing does.
class ExGDIVectorizer::RecTTFTextDc final : public PvGiGeometryMetafile::Record
{
public:
    RecTTFTextDc(const ExGiGDIGeometry::TrueTypeText& text, std::u32string characters, const PvGiTextStyle& style,
                 const RecTTFTextJumper& beforeOutlines)
        : m_text(text), m_characters(std::move(characters)), m_style(style), m_beforeOutlines(beforeOutlines)
    {
        m_text.characters = m_characters;
        m_text.style = &m_style;
    }
    /// The last record of the outlines.
    void setEnd(const Record& end) { m_end = &end; }

    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        auto* const playback = dynamic_cast<ExGDIPlaybackContext*>(&context);
        if (!playback || !m_end)
            return;
        if (playback->view().drawTextOut(m_text) != ExGDIPlaybackContext::View::TextOutcome::Cut)
            m_beforeOutlines.jumpTo(m_end->next());
    }

private:
    ExGiGDIGeometry::TrueTypeText m_text;
    std::u32string m_characters;
    PvGiTextStyle m_style;
    const RecTTFTextJumper& m_beforeOutlines;
    const Record* m_end = nullptr;
};

namespace {

/// An object that paints itself, placed in eye space; it is kept alive as long as the recording.
class RecOwnerDrawDc final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecOwnerDrawDc(const PvGiPlacedSelfDrawable& placed) : m_placed(placed), m_object(placed.object) {}
    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        if (auto* const playback = dynamic_cast<ExGDIPlaybackContext*>(&context))
            playback->view().drawOwnerDrawn(m_placed);
    }

private:
    PvGiPlacedSelfDrawable m_placed;
    PvSmartPtr<const PvGiSelfGdiDrawable> m_object;
};

/// Where the lines and faces of a text begin, and where they end: the recording keeps them as plain geometry.
class RecTextKind final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecTextKind(ExGiGDIGeometry::TextKind kind) : m_kind(kind) {}
    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        if (auto* const playback = dynamic_cast<ExGDIPlaybackContext*>(&context))
            playback->view().setDrawingText(m_kind);
    }

private:
    ExGiGDIGeometry::TextKind m_kind;
};

} // namespace

PvSmartPtr<PvGiRasterImage> ExGDIVectorizeView::getSnapShot(const PvGsDCRect& area)
{
    if (!pvCast<ExGsGDIBitmapVectorizeDevice>(device()))
        pvThrowError(PvResult::NotApplicable);
    return deviceSnapshotInViewport(area);
}

PvGiRenderMode ExGDIVectorizeView::supportedMode(PvGiRenderMode mode) const
{
    const auto* const software = pvCast<ExGsGDIVectorizeDevice>(device());
    return pvSoftwareRenderMode(mode, software && software->enableSoftwareHLR);
}

std::unique_ptr<PvGsBaseVectorizer> ExGDIVectorizeView::createVectorizer()
{
    return std::make_unique<ExGDIVectorizer>(*this);
}

ExGDIVectorizer::ExGDIVectorizer(PvGsView& view)
    : PvGsBaseVectorizer(view), m_playback(
                                    *this,
                                    [this](const PvGiSubEntityTraitsData& traits, bool highlighted) {
                                        applyTraitsToGeometry(traits, highlighted);
                                    },
                                    [this](const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits) {
                                        resolveRecordedTraits(byBlock, traits);
                                    },
                                    *this)
{}

void ExGDIVectorizer::drawOwnerDrawn(const PvGiPlacedSelfDrawable& placed)
{
    device()->geometry().drawOwnerDrawn(hasOutputTransform() ? placedBy(outputTransform(), placed) : placed, *this);
}

PvGeVector3d ExGDIVectorizer::vectorInPixels(const PvGeVector3d& vector) const
{
    const PvGeVector3d placed = hasOutputTransform() ? outputTransform() * vector : vector;
    return device()->geometry().vectorInPixels(placed);
}

std::optional<PvGePoint3d> ExGDIVectorizer::pointInPixels(const PvGePoint3d& point) const
{
    const PvGePoint3d placed = hasOutputTransform() ? outputTransform() * point : point;
    const std::optional<PvGePoint3d> projected = view().isPerspective() ? view().applyPerspective(placed) : placed;
    if (!projected)
        return std::nullopt;
    return device()->geometry().eyeToCanvas() * *projected;
}

/// The recording's eye space is placed in the view's by the transforms pushed for its playback.
PvGeMatrix3d ExGDIVectorizer::playbackPlacement() const
{
    if (!hasOutputTransform())
        return {};
    return view().eyeToWorldMatrix() * outputTransform() * playbackWorldToEye();
}

void ExGDIVectorizer::setDrawingText(ExGiGDIGeometry::TextKind kind)
{
    device()->geometry().setDrawingText(kind);
}

ExGsGDIVectorizeDevice* ExGDIVectorizer::device() const
{
    return pvCast<ExGsGDIVectorizeDevice>(view().device());
}

void ExGDIVectorizer::beginViewVectorization()
{
    PvGsBaseVectorizer::beginViewVectorization();
    m_metafiler.setDrawContext(this);
    m_metafiler.setDeviation(eyeDeviation());
    // What leaves the vectorizer is in eye space, clipped to the view's depth or not: the stages that project it
    // follow the recording.
    m_metafiler.setExtentsMode(PvGiExtentsMode::Eye);
    m_metafiler.setWindowOfView(pvViewSamplingWindow(view()));
    if (ExGsGDIVectorizeDevice* const gdi = device()) {
        ExGiGDIGeometry& geometry = gdi->geometry();
        output().setDestGeometry(geometry);
        dashFollowsPictureOf(&geometry);
        textsShowOnPixelsOf(&geometry);
        m_metafiler.drawTextsFor(&geometry);
        if (!isExtentsPass())
            m_perspective.insertBetween(output(), geometry, *this, eyeDeviation(), view());
        geometry.setDrawContext(this);
        geometry.setDeviation(eyeDeviation());
        // Drawables may be recorded before the display is prepared, and images are taken at the size they cover.
        if (!isExtentsPass())
            geometry.setEyeToCanvas(eyeToCanvasMatrix());
        if (!isExtentsPass() && removesHiddenLines()) {
            m_hiddenLines.insertBetween(m_perspective.output(output()), geometry, *this, eyeDeviation());
            m_hiddenLines.followPictureOf(geometry);
        }
    }
}

bool ExGDIVectorizer::removesHiddenLines() const
{
    const ExGsGDIVectorizeDevice* const gdi = device();
    return gdi && gdi->enableSoftwareHLR && PvGsBaseVectorizer::renderMode() == PvGiRenderMode::HiddenLine;
}

void ExGDIVectorizer::endViewVectorization()
{
    m_hiddenLines.drawVisible(m_perspective.output(output()));
    m_perspective.remove(output());
    output().disconnect();
    dashFollowsPictureOf(nullptr);
    textsShowOnPixelsOf(nullptr);
    m_metafiler.drawTextsFor(nullptr);
    unclip();
    PvGsBaseVectorizer::endViewVectorization();
}

void ExGDIVectorizer::prepareDisplay()
{
    PvGsBaseVectorizer::prepareDisplay();
    ExGsGDIVectorizeDevice* const gdi = device();
    if (isExtentsPass() || !gdi || !gdi->isInFrame())
        return;
    ExGiGDIGeometry& geometry = gdi->geometry();
    geometry.setEyeToCanvas(eyeToCanvasMatrix());
    m_hiddenLines.followPictureOf(geometry);
    geometry.setDrawContext(this);
    geometry.setDeviation(eyeDeviation());
    const PvGiContext::LineweightStyle drawingStyle = context().lineweightStyle();
    geometry.setWideLineStyle(drawingStyle.endStyle, drawingStyle.joinStyle, drawingStyle.atPoints);
    clipToViewport();
}

/// The frame of a viewport lies on its border, which its own clipping would cut.
void ExGDIVectorizer::drawViewportFrame()
{
    m_hiddenLines.drawVisible(m_perspective.output(output()));
    unclip();
    PvGsBaseVectorizer::drawViewportFrame();
}

void ExGDIVectorizer::displayViewportScene()
{
    ExGsGDIVectorizeDevice* const gdi = device();
    if (PvGsBaseVectorizer::renderMode() != PvGiRenderMode::Optimized2d && (!gdi || !gdi->isInFrame()))
        return PvGsBaseVectorizer::displayViewportScene();
    // The geometry takes the mode in which it fills from its context.
    pvDisplaySoftwareViewportScene(*this, m_hiddenLines, [this, gdi](bool on) {
        m_isDrawingScene = on;
        gdi->geometry().setDrawContext(this);
        if (on)
            m_perspective.bypass(output());
        else
            m_perspective.rejoin(output());
    });
}

void ExGDIVectorizer::clipToViewport()
{
    PvPlatformCanvas& canvas = device()->canvas();
    const PvGsDevice& gsDevice = *view().device();
    const int height = canvas.height();
    const std::optional<PvFramebufferBox> box =
        pvFramebufferBox(gsDevice.deviceRect(), canvas.width(), height, view().viewportDeviceCorners());
    ++m_clips;
    if (!box) {
        canvas.pushClipRect(0, 0, 0, 0);
        return;
    }
    canvas.pushClipRect(box->left, height - box->bottom - box->height, box->left + box->width, height - box->bottom);

    const PvArray<PvGeRing>& contours = view().viewportClipRegion();
    if (contours.empty())
        return;
    const PvGeMatrix3d toCanvas = deviceToCanvasMatrix();
    PvArray<PvCanvasPoint> corners;
    PvArray<int> counts;
    for (const PvGeRing& contour : contours) {
        for (const PvGePoint2d& corner : contour) {
            const PvGePoint3d at = toCanvas * PvGePoint3d(corner.x, corner.y, 0.0);
            corners.push_back({static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))});
        }
        counts.push_back(static_cast<int>(contour.size()));
    }
    canvas.pushClipPolygons(corners, counts);
    ++m_clips;
}

void ExGDIVectorizer::unclip()
{
    ExGsGDIVectorizeDevice* const gdi = device();
    for (; m_clips > 0; --m_clips) {
        if (gdi)
            gdi->canvas().popClip();
    }
}

PvGeMatrix3d ExGDIVectorizer::eyeToCanvasMatrix() const
{
    return deviceToCanvasMatrix() * PvPerspectiveStages::projectedToScreenMatrix(view());
}

/// The canvas counts its rows from the top, the framebuffer from the bottom.
PvGeMatrix3d ExGDIVectorizer::deviceToCanvasMatrix() const
{
    const PvGsDevice& gsDevice = *view().device();
    PvGeMatrix3d flip;
    flip(1, 1) = -1.0;
    flip(1, 3) = gsDevice.height();
    return flip * pvDeviceToFramebufferMatrix(gsDevice.deviceRect(), gsDevice.width(), gsDevice.height());
}

/// What the hidden-line remover collects reaches the canvas only at the end of the view, which no recording sees.
PvSmartPtr<PvRxObject> ExGDIVectorizer::createMetafile()
{
    if (removesHiddenLines())
        return nullptr;
    return pvCreate<PvGiGeometryMetafile>();
}

void ExGDIVectorizer::beginMetafile(PvRxObject& metafile)
{
    PvGsBaseVectorizer::beginMetafile(metafile);
    m_beforeRecording = &output().destGeometry();
    output().setDestGeometry(m_metafiler);
    m_metafiler.setMetafile(pvStrictCast<PvGiGeometryMetafile>(&metafile));
    m_isRecordingHighlighted = false;
    recordHighlighting();
    // Geometry that comes before any change of traits is drawn with those in force now.
    m_metafiler.takeContextTraits();
}

bool ExGDIVectorizer::endMetafile(PvRxObject& metafile)
{
    m_metafiler.setMetafile(nullptr);
    if (m_beforeRecording)
        output().setDestGeometry(*std::exchange(m_beforeRecording, nullptr));
    const bool hasGeometry = !pvStrictCast<PvGiGeometryMetafile>(&metafile)->isEmpty();
    return PvGsBaseVectorizer::endMetafile(metafile) && hasGeometry;
}

void ExGDIVectorizer::recordHighlighting()
{
    if (!m_metafiler.metafile() || isHighlighted() == m_isRecordingHighlighted)
        return;
    m_isRecordingHighlighted = isHighlighted();
    m_metafiler.flush(true);
    m_metafiler.addRecord(std::make_unique<RecHighlight>(m_isRecordingHighlighted));
}

/// Into where the vectorizer's output leads, through the placement of the metafile if it has one, with the traits
/// of the recording; the stages on the way take them from the recording too.
void ExGDIVectorizer::playMetafile(const PvRxObject& metafile)
{
    PvGsBaseVectorizer::playMetafile(metafile);
    ExGsGDIVectorizeDevice* const gdi = device();
    if (!gdi || !gdi->isInFrame())
        return;
    PvGiConveyorGeometry* destination = &output().destGeometry();
    if (hasOutputTransform()) {
        m_placement.setTransform(outputTransform());
        m_placement.setDestGeometry(*destination);
        destination = &m_placement;
    }
    ExGiGDIGeometry& geometry = gdi->geometry();
    geometry.setDrawContext(&m_playback);
    m_perspective.setDrawContext(m_playback);
    // A recording cut short may end within a text.
    const ExGiGDIGeometry::TextKind outer = geometry.drawingText();
    const PvScopeExit backToTheVectorizer([&] {
        geometry.setDrawContext(this);
        m_perspective.setDrawContext(*this);
        geometry.setDrawingText(outer);
    });
    m_playback.start(effectiveTraits());
    m_playback.onTraitsModified();
    pvStrictCast<const PvGiGeometryMetafile>(&metafile)->play(*destination, m_playback);
}

/// Hidden lines need the remover in the chain: without it faces would cover edges in the order they were drawn, not
/// by depth.
PvGiRenderMode ExGDIVectorizer::renderMode() const
{
    if (m_isDrawingScene)
        return PvGiRenderMode::Optimized2d;
    return pvSoftwareRenderMode(PvGsBaseVectorizer::renderMode(), removesHiddenLines());
}

void ExGDIVectorizer::ownerDrawDc(const PvGiPlacedSelfDrawable& placed)
{
    ExGsGDIVectorizeDevice* const gdi = device();
    if (!gdi || gdi->drawSelection || isExtentsPass() || isMeasuring() || !placed.object || !beginPrimitive())
        return;
    const PvGiPlacedSelfDrawable inEye = placedBy(modelToView().modelToEyeMatrix(), placed);
    if (!m_metafiler.metafile())
        return gdi->geometry().drawOwnerDrawn(inEye, *this);
    m_metafiler.flush(true);
    m_metafiler.addRecord(std::make_unique<RecOwnerDrawDc>(inEye));
}

bool ExGDIVectorizer::recordsTextBox(const PvGiTextStyle& style)
{
    // Of the text's height: a text a trillionth high may stand as thick.
    constexpr double kNoThickness = 1e-10;
    const bool isFlat = PvGsBaseVectorizer::renderMode() == PvGiRenderMode::Optimized2d;
    return m_metafiler.metafile() && !(isFlat && context().quickTextMode()) &&
           std::abs(effectiveTraits().thickness) <= kNoThickness * std::abs(style.textSize());
}

void ExGDIVectorizer::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                           PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    m_textBox = TextBox{.style = &style, .characters = characters, .raw = raw};
    const PvScopeExit noMoreBox([&] { m_textBox.reset(); });
    // The stages before the device's geometry may take the text apart into lines and faces.
    ExGiGDIGeometry* const geometry = device() ? &device()->geometry() : nullptr;
    const ExGiGDIGeometry::TextKind outer = geometry ? geometry->drawingText() : ExGiGDIGeometry::TextKind::None;
    if (geometry)
        geometry->setDrawingText(ExGiGDIGeometry::textKindOf(style));
    const PvScopeExit textDrawn([&] {
        if (geometry)
            geometry->setDrawingText(outer);
    });
    PvGsBaseVectorizer::text(position, normal, direction, characters, raw, style);
    if (m_textBox->begin || m_textBox->textOut || m_textBox->isMarked)
        m_metafiler.flush(true);
    m_metafiler.setExtentsMode(PvGiExtentsMode::Eye);
    if (m_textBox->begin)
        m_textBox->begin->setEnd(*m_metafiler.lastRecord());
    if (m_textBox->textOut)
        m_textBox->textOut->setEnd(*m_metafiler.lastRecord());
    if (m_textBox->isMarked && m_metafiler.metafile())
        m_metafiler.addRecord(std::make_unique<RecTextKind>(ExGiGDIGeometry::TextKind::None));
}

/// The vectorizer gives the text's axes just before the text goes down the conveyor, when a recording has begun if
/// there is to be one.
void ExGDIVectorizer::onTextProcessing(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v)
{
    PvGsBaseVectorizer::onTextProcessing(position, u, v);
    if (!m_textBox || std::exchange(m_textBox->isChosen, true))
        return;
    if (m_metafiler.metafile()) {
        m_metafiler.flush(true);
        m_metafiler.addRecord(std::make_unique<RecTextKind>(ExGiGDIGeometry::textKindOf(*m_textBox->style)));
        m_textBox->isMarked = true;
    }
    if (recordsTextBox(*m_textBox->style))
        recordTextBox(position, u, v);
    if (recordsTextOut(*m_textBox->style))
        recordTextOut(position, u, v);
}

/// A text with codes of a text that is not raw, or with characters given by their numbers, is drawn as geometry.
bool ExGDIVectorizer::recordsTextOut(const PvGiTextStyle& style)
{
    // Of the text's height: a text a trillionth high may stand as thick.
    constexpr double kNoThickness = 1e-10;
    const ExGsGDIVectorizeDevice* const gdi = device();
    const PvStringView characters = m_textBox->characters;
    const auto contains = [&](std::u16string_view code) { return characters.find(code) != PvStringView::npos; };
    // The escapes take their letter in either case.
    const bool hasEscapes = contains(u"\\U+") || contains(u"\\u+") || contains(u"\\M+") || contains(u"\\m+");
    return gdi && gdi->useTextOut && m_metafiler.metafile() && !style.isShxFont() &&
           dynamic_cast<const PvTrueTypeFont*>(style.font()) &&
           std::abs(effectiveTraits().thickness) <= kNoThickness * std::abs(style.textSize()) &&
           (m_textBox->raw || !contains(u"%%")) && !hasEscapes;
}

void ExGDIVectorizer::recordTextOut(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v)
{
    const auto* const layout = dynamic_cast<const PvGiDefaultContext*>(&context());
    if (!layout)
        return;
    const PvGiTextStyle upright = axesFree(*m_textBox->style);
    std::optional<std::u32string> characters = layout->plainCharacters(m_textBox->characters, m_textBox->raw, upright);
    if (!characters)
        return;
    // The box and the end carry the style's tracking, which the spreading of the letters to the end lays on them.
    const PvGiTextExtents box = context().textExtentsBox(upright, m_textBox->characters,
                                                         PvGiTextFlags().set(PvGiTextFlag::Raw, m_textBox->raw));
    PvGiTextStyle untracked = upright;
    untracked.setTrackingPercent(1.0);
    const PvGeMatrix3d& toEye = modelToView().modelToEyeMatrix();
    const ExGiGDIGeometry::TrueTypeText inEye{.position = toEye * position,
                                              .u = toEye * u,
                                              .v = toEye * v,
                                              .boxMin = {box.min.x, box.min.y},
                                              .boxMax = {box.max.x, box.max.y},
                                              .end = box.endPosition.x};
    m_metafiler.flush(true);
    auto beforeOutlines = std::make_unique<RecTTFTextJumper>();
    auto textOut = std::make_unique<RecTTFTextDc>(inEye, std::move(*characters), untracked, *beforeOutlines);
    m_textBox->textOut = textOut.get();
    m_metafiler.addRecord(std::move(textOut));
    m_metafiler.addRecord(std::move(beforeOutlines));
}

/// Where the recording plays, placed; the text is measured against the clip by its box.
ExGDIVectorizer::TextOutcome ExGDIVectorizer::drawTextOut(const ExGiGDIGeometry::TrueTypeText& text)
{
    ExGsGDIVectorizeDevice* const gdi = device();
    if (!gdi || !gdi->isInFrame())
        return TextOutcome::Cut;
    ExGiGDIGeometry::TrueTypeText placed = text;
    if (hasOutputTransform()) {
        placed.position = outputTransform() * text.position;
        placed.u = outputTransform() * text.u;
        placed.v = outputTransform() * text.v;
    }
    ExGiGDIGeometry& geometry = gdi->geometry();
    const PvGeMatrix3d& toCanvas = geometry.eyeToCanvas();
    PvGeExtents2d box;
    for (const double x : {text.boxMin.x, text.boxMax.x}) {
        for (const double y : {text.boxMin.y, text.boxMax.y}) {
            const PvGePoint3d corner = toCanvas * (placed.position + placed.u * x + placed.v * y);
            box.addPoint({corner.x, corner.y});
        }
    }
    const PvCanvasRect clip = gdi->canvas().clipBounds();
    const PvGePoint2d low = box.minPoint(), high = box.maxPoint();
    if (high.x < clip.left || low.x > clip.right || high.y < clip.top || low.y > clip.bottom)
        return TextOutcome::Outside;
    if (low.x < clip.left || high.x > clip.right || low.y < clip.top || high.y > clip.bottom)
        return TextOutcome::Cut;
    return geometry.drawTrueTypeText(placed) ? TextOutcome::Drawn : TextOutcome::Cut;
}

void ExGDIVectorizer::recordTextBox(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v)
{
    const PvGiTextStyle upright = axesFree(*m_textBox->style);
    const PvGiTextExtents box = context().textExtentsBox(upright, m_textBox->characters,
                                                         PvGiTextFlags().set(PvGiTextFlag::Raw, m_textBox->raw));
    // A text that draws nothing, as one of blanks, measures as a box of no size: it has no box to show in its place.
    if (box.min == box.max)
        return;
    const PvGeMatrix3d& toEye = modelToView().modelToEyeMatrix();
    const PvGePoint3d corner = toEye * (position + u * box.min.x + v * box.min.y);
    const PvGeVector3d width = toEye * (u * (box.max.x - box.min.x));
    const PvGeVector3d height = toEye * (v * (box.max.y - box.min.y));

    m_metafiler.flush(true);
    auto beforeBox = std::make_unique<RecTTFTextJumper>();
    auto beforeText = std::make_unique<RecTTFTextJumper>();
    const RecTTFTextBegin::Box shown{.corner = corner,
                                     .along = width,
                                     .up = height,
                                     .position = toEye * position,
                                     .size = toEye * v,
                                     .isFlatTrueType = !m_textBox->style->isShxFont() &&
                                                       PvGsBaseVectorizer::renderMode() == PvGiRenderMode::Optimized2d,
                                     .isVertical = m_textBox->style->isVertical()};
    auto begin = std::make_unique<RecTTFTextBegin>(shown, *beforeBox, *beforeText);
    m_textBox->begin = begin.get();
    m_metafiler.addRecord(std::move(begin));
    m_metafiler.addRecord(std::move(beforeBox));
    {
        PvGiSubEntityTraits& traits = subEntityTraits();
        const PvGiFillType fill = traits.fillType();
        traits.setFillType(PvGiFillType::Always);
        onTraitsModified();
        const std::array outline{corner, corner + height, corner + width + height, corner + width};
        m_metafiler.polygonProc(outline);
        traits.setFillType(fill);
        onTraitsModified();
    }
    // Skipping either form must leave the traits as they were.
    m_metafiler.flush(true);
    m_metafiler.addRecord(std::move(beforeText));
    // Its begin has decided how the text shows: its characters play whole, not as the box of a run of shells.
    m_metafiler.setExtentsMode(PvGiExtentsMode::None);
}

/// While a drawable is recorded, the traits go into the recording, to be taken up as it plays.
void ExGDIVectorizer::onTraitsModified()
{
    PvGsBaseVectorizer::onTraitsModified();
    if (isMeasuring() || isExtentsPass() || !device())
        return;
    m_hiddenLines.setFacesHide(!isDrawingSeeThroughSection());
    if (m_metafiler.metafile()) {
        recordHighlighting();
        m_metafiler.setTraits(effectiveTraits(), byBlockTraits());
        return;
    }
    applyTraitsToGeometry(effectiveTraits(), isHighlighted());
}

bool ExGDIVectorizer::lightsAllInkInItsPixel() const
{
    return context().plotStyleType() == PvGiContext::PlotStyleType::None;
}

std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> ExGDIVectorizer::pixelOffsetsInDrawingOrder() const
{
    if (!isDeviceInPixels())
        return std::nullopt;
    return std::pair(PvGiPixelOffsets::Whole, PvGiPixelOffsets::Whole);
}

double ExGDIVectorizer::plotDotsPerInch() const
{
    const std::int32_t given = device()->explicitDpi;
    return given > 0 ? given : ExGiGDIGeometry::kScreenDotsPerInch;
}

bool ExGDIVectorizer::isDragging() const
{
    const ExGsGDIVectorizeDevice* const gdi = device();
    return gdi && gdi->drawDragging;
}

/// What is dragged keeps the colour and lineweight of its own traits, with no plot style.
void ExGDIVectorizer::applyTraitsToGeometry(const PvGiSubEntityTraitsData& traits, bool highlighted)
{
    const ExGsGDIVectorizeDevice& gdi = *device();
    ExGiGDIGeometry& geometry = device()->geometry();
    const bool isDragged = gdi.drawDragging;
    PvPsPlotStyleData style;
    if (isDragged) {
        PvGiSubEntityTraitsData own = traits;
        own.drawFlags.set(PvGiDrawFlag::NoPlotStyle);
        style = effectivePlotStyle(own);
    } else {
        style = effectivePlotStyle(traits);
    }
    // What lies outside a long transaction's work set fades into the background.
    geometry.setFading(vectorizerFlags().has(PvGiVectorizerFlag::Faded), fadeAmount(context().fadePercentage()),
                       gdi.getBackgroundColor());
    PvColorRef color = pvColorRef(style.color.red(), style.color.green(), style.color.blue());
    // What is dragged takes the colour that stands out from the background's.
    if (isDragged && !gdi.logicalPalette().empty())
        color ^= gdi.logicalPalette().front();
    geometry.setColor(color);
    // Translucent in every mode, as the other devices draw it.
    const bool isFlat = renderMode() == PvGiRenderMode::Optimized2d;
    const bool isPlotStyled = isFlat && !isDragged;
    geometry.setOpacity(traits.transparency.alpha());

    // The selection overlay: one-pixel dots and a stippled fill, over an opaque background.
    geometry.setBackgroundOpaque(gdi.drawSelection);
    if (gdi.drawSelection) {
        geometry.clearPlotStyle();
        geometry.setLineWeight(1);
        geometry.setPlotLinetype(ExGiGDIGeometry::kHighlightLinetype);
        geometry.setFillStyle(ExGiGDIGeometry::kHighlightFill);
        return;
    }
    const PvGsLineweights& weights = view().lineweights();
    const double pixels =
        style.lineweight >= 0.0 ? weights.millimetresToPixels(style.lineweight) : weights.toPixels(traits.lineWeight);
    geometry.setLineWeight(PvGsLineweights::penWidth(pixels));

    if (highlighted) {
        geometry.clearPlotStyle();
        geometry.setPlotLinetype(ExGiGDIGeometry::kHighlightLinetype);
        geometry.setFillStyle(ExGiGDIGeometry::kHighlightFill);
        return;
    }
    // Only the flat mode plots with the patterns, fills and line ends of plot styles, at the lineweights' scale. What
    // is plotted has its lines drawn by the plot generator, their widths too, at the plot's resolution.
    if (isPlotStyled && context().isPlotGeneration()) {
        geometry.setLineWeight(1);
        geometry.setPlottedStyle(style, plotDotsPerInch(), weights.scale);
    } else if (isPlotStyled) {
        geometry.setPlotStyle(style, weights.scale);
    } else {
        geometry.clearPlotStyle();
    }
    geometry.setPlotLinetype(0);
    geometry.setFillStyle(ExGiGDIGeometry::kSolidFill);
    geometry.setLineEndStyle(isPlotStyled ? styleOf(style.endStyle) : ExGiGDIGeometry::kRoundStyle);
    geometry.setLineJoinStyle(isPlotStyled ? styleOf(style.joinStyle) : ExGiGDIGeometry::kRoundStyle);
}
