/// Draws the current layout of a drawing into a picture in memory, on the offscreen OpenGL device.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/runtime/PvSmartPtr.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/layout/rendering/PvDbViewCamera.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"

#include <cstdint>
#include <optional>
#include <vector>

class PvGiRasterImage;

/// What a picture is for. An export draws the layout as a plot. The screen shows it as the drawing's author sees it:
/// a sheet of paper in the options' background on grey, with the border of the active viewport, and the device asked
/// for double buffering, hidden-line removal in software and back faces left out, where it has those settings.
enum class PictureUse { Export, Screen };

/// The current layout of a drawing on an offscreen device of its own. It keeps its views, and its node cache when the
/// options ask for one, from one picture to the next, for a preview to pan and zoom. The drawing must outlive it.
class LayoutPicture
{
public:
    /// Throws PvError when the device cannot be made or the layout has no view.
    LayoutPicture(PvDbDatabase& drawing, const ConversionOptions& options, PictureUse use = PictureUse::Export);
    ~LayoutPicture();
    LayoutPicture(const LayoutPicture&) = delete;
    LayoutPicture& operator=(const LayoutPicture&) = delete;

    /// Shows the options' area in the largest picture within `wanted` that has its proportions, and answers its size.
    PixelSize fit(PixelSize wanted);
    /// The whole drawing, in a picture of that size.
    void zoomExtents(PixelSize size);
    /// Keeps the middle and the scale of what is shown.
    void resize(PixelSize size);
    void zoom(double factor);
    /// Moves the drawing by pixels of the picture, to the right and down.
    void pan(double right, double down);
    PixelSize size() const { return m_size; }
    /// The device that draws, for its settings.
    PvGsDevice& device() const { return *m_device; }
    /// Throws PvError when the device refuses the picture.
    PvSmartPtr<PvGiRasterImage> take();
    /// Whether the last fit, of a model, found nothing that it could place: whatever the model draws lies beyond the
    /// coordinate limit, or draws nothing.
    bool fitFoundNothing() const { return m_fitFoundNothing && !m_paper; }
    /// Null unless the options ask for one.
    const PvGsBaseModel* cache() const { return dynamic_cast<const PvGsBaseModel*>(m_helper->gsModel()); }
    PvGsBaseModel* cache() { return dynamic_cast<PvGsBaseModel*>(m_helper->gsModel()); }

private:
    /// What a view held when it was last measured, with the count of its camera's changes and its mode then, and the
    /// size of the picture that it was measured to fit.
    struct Measured {
        const PvGsView* view;
        std::uint64_t changeCount;
        PvGiRenderMode mode;
        PixelSize picture;
        std::optional<PvGeBoundBlock3d> extents;
    };

    /// Measures the view, and keeps what it holds for the first fit after construction, beside what was kept before.
    std::optional<PvGeBoundBlock3d> measureAndKeep(PvGsView& view);
    /// Measures a view to fit a picture of that size; the first time, answers what was kept instead if it is the same
    /// view, measured for a picture of that size, and neither its camera nor its mode changed since: a layout that is
    /// measured as it is drawn and as hidden lines are removed, to see whether anything in it can hide anything, is
    /// then not measured a third time to fit the extents.
    PvViewMeasure measure(PixelSize picture);
    void show(const PvGePoint3d& target, double width, double height);
    /// What "Zoom Fit" shows, in the eye of the view.
    PvGeBoundBlock3d extentsToZoom();
    /// Points the view at the middle of a box in its eye, with a field a margin wider than it.
    void lookAtExtents(PvGeBoundBlock3d extents);
    /// Where the views draw on several threads, the drawing stays open for them to read from the first measure to
    /// the next picture taken, instead of being opened and closed for each pass that reads it on threads.
    void shareReadingUntilTaken();

    PvDbDatabase& m_drawing;
    const ConversionOptions m_options;
    PvSmartPtr<PvGiContextForDbDatabase> m_context;
    PvSmartPtr<PvGsDevice> m_device;
    PvSmartPtr<PvGsLayoutHelper> m_helper;
    PvGsPaperLayoutHelper* m_paper = nullptr;
    PvGsView* m_view = nullptr;
    PixelSize m_size{1, 1};
    std::vector<Measured> m_measured;
    bool m_fitFoundNothing = false;
    std::optional<PvDbSharedReadingScope> m_sharedReading;
};

/// Of the options it takes the area, the size, the background and the screen's resolution. Throws PvError when the
/// device cannot be made or refuses the picture, OutOfMemory with the picture's size when the picture does not fit in
/// memory, and before it draws when the options' format cannot hold the picture.
PvSmartPtr<PvGiRasterImage> renderCurrentLayout(PvDbDatabase& drawing, const ConversionOptions& options);

/// The picture within `wanted` in which the field is drawn largest, its lines on the edges half a pixel inside, as the
/// view is shown: the field spans the pixels but one of the side that limits it, and the other side has as few
/// pixels as hold it so; one pixel where the field lies within one.
PixelSize fittedPictureSize(PixelSize wanted, double fieldWidth, double fieldHeight);
