#include "app/convert/LayoutRender.h"

#include "app/convert/ImageFile.h"
#include "app/host/DeviceAreaSnapshot.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbEndlessLine.h"
#include "kernel/db/host/PvDbFilesWarnedOf.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/geometry/PvGeBoxCrossing.h"
#include "kernel/geometry/PvGePointBox.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/PvGsModule.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPageSetup.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvDbAbstractPlotData.h"
#include "kernel/layout/rendering/PvDbLayoutPlotView.h"
#include "kernel/layout/rendering/PvDbPlottedInk.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

/// Lineweights are in hundredths of a millimetre.
constexpr double kLineweightUnitsPerMillimetre = 100;
/// A share of a pixel by which a field may overrun a whole number of pixels and still span them: what the division
/// of a field by the size of a pixel taken from it rounds off.
constexpr double kSpanTolerance = 1e-6;
/// A drawing whose depth is this share of its width or less lies in one plane.
constexpr double kFlatness = 1e-6;
/// The number of the viewport through which a sheet shows itself.
constexpr int kSheetViewportNumber = 1;

/// On the screen, around a sheet of paper.
constexpr PvColorRef kScreenPaperSurround = pvColorRef(173, 174, 173);
/// The border of the active viewport on the screen: its entry in the background's palette, and its width in pixels.
constexpr std::size_t kActiveBorderPaletteEntry = 7;
constexpr int kActiveBorderWidth = 2;
/// The settings of a window device that the screen turns on.
constexpr const char16_t* kScreenDeviceSwitches[] = {u"DoubleBufferEnabled", u"EnableSoftwareHLR", u"DiscardBackFaces"};

PvSmartPtr<PvGsDevice> createBitmapDevice(PvStringView moduleName)
{
    const PvSmartPtr<PvRxModule> loaded = pvDynamicLinker().loadModule(moduleName);
    if (!loaded)
        throw PvError(PvResult::NotInitializedYet,
                      pvFormat(u"The offscreen device of %ls is not available", moduleName));
    const auto module = pvCast<PvGsModule>(loaded);
    if (!module)
        throw PvError(PvResult::NotThatKindOfClass);
    PvSmartPtr<PvGsDevice> device = module->createBitmapDevice();
    if (!device)
        throw PvError(PvResult::NotInitializedYet, pvFormat(u"The module %ls makes no offscreen device", moduleName));
    return device;
}

PvColorRef colorRef(RgbColor color)
{
    return pvColorRef(color.red, color.green, color.blue);
}

/// The palette for that background, which stands for itself in entry 0.
void setPalette(PvGsDevice& device, PvColorRef background)
{
    const std::span<const PvColorRef, kPvPaletteSize> standard = pvBackgroundPalette(background);
    PvPalette palette;
    std::copy(standard.begin(), standard.end(), palette.begin());
    palette[0] = background;
    device.setLogicalPalette(palette);
}

void setScreenSwitches(PvGsDevice& device)
{
    const PvSmartPtr<PvRxDictionary> properties = device.properties();
    if (!properties)
        return;
    for (const char16_t* name : kScreenDeviceSwitches) {
        if (properties->has(name))
            properties->putAt(name, pvCreate<PvRxVariant>(PvVariant(true)));
    }
}

/// Of a sheet, only the active viewport shows its border; of the model, every view does where there are several.
void setViewportBorders(PvGsLayoutHelper& helper, const PvGsPaperLayoutHelper* paper, PvColorRef background)
{
    const PvGsView* const overall = paper ? paper->overallView() : nullptr;
    const PvGsView* const active = helper.activeView();
    if (helper.numViews() <= 1)
        return;
    const PvColorRef borderColor = pvBackgroundPalette(background)[kActiveBorderPaletteEntry];
    for (std::size_t i = 0; i < helper.numViews(); ++i) {
        PvGsView& view = *helper.viewAt(i);
        const bool isShown = &view != overall && (!paper || &view == active);
        view.setViewportBorderVisibility(isShown);
        if (isShown)
            view.setViewportBorderProperties(borderColor, kActiveBorderWidth);
    }
}

/// The drawing's visual style of that name; null when it has none.
PvDbObjectId visualStyleNamed(PvDbDatabase& drawing, PvStringView name)
{
    const auto styles = drawing.getVisualStyleDictionaryId(true).openObject<PvDbDictionary>();
    return styles ? styles->getAt(name) : PvDbObjectId();
}

/// Whether the plot data of what the view shows ask for its hidden lines to be removed: a floating viewport's own, the
/// layout's for the model's view.
bool asksForHiddenLines(const PvGsView& view)
{
    const auto source = PvGsLayoutHelper::viewportIdOf(view).openObject<PvDbObject>();
    if (!source)
        return false;
    const PvDbObjectPtr plotData = PvAbstractViewPE::of(*source).plotDataObject(*source, PvDbOpenMode::Read);
    return plotData && PvDbAbstractPlotData::of(*plotData).plotHidden(*plotData);
}

/// Whether the view holds nothing in front of anything else: it lies in one plane across the view.
bool liesInOnePlane(const PvGeBoundBlock3d& extents)
{
    const PvGeVector3d size = extents.maxPoint() - extents.minPoint();
    return std::abs(size.z) <= kFlatness * std::max(std::abs(size.x), std::abs(size.y));
}

/// The most pixels per unit in the plane of the view's target that a picture `pixels` across at the most gives the
/// view: its field spans them, or what it measured, eye space, where that is smaller, as a fit shows it.
double mostPixelsPerUnit(const PvGsView& view, const PvGeBoundBlock3d& measured, int pixels)
{
    const PvGeVector3d size = measured.maxPoint() - measured.minPoint();
    const double field = std::max(std::abs(view.fieldWidth()), std::abs(view.fieldHeight()));
    const double content = std::max(std::abs(size.x), std::abs(size.y));
    const double shown = content > 0 ? std::min(field, content) : field;
    return shown > 0 ? pixels / shown : std::numeric_limits<double>::infinity();
}

/// Whether anything that the view shows could hide what lies behind it: a face that does not face the eye square on,
/// measured as the hidden-line mode draws it, in which a solid draws its faces, or the sides of a thickness along the
/// line of sight of a perspective that shows them beside its outline in a picture `pixels` across at the most. A plan
/// seen straight down, its lines, texts and fills at whatever heights, hides nothing: it is drawn as the plan it is,
/// with its fills filled.
bool mayHideAnything(PvGsView& view, const PvViewMeasure& measure, int pixels)
{
    const PvGiRenderMode drawn = view.mode();
    view.setMode(PvGiRenderMode::HiddenLine);
    const std::optional<PvGeBoundBlock3d> measured = measure(view);
    const bool mayHide =
        measured && (view.measuredTurnedFace() ||
                     (view.measuredSidesAlongEye() &&
                      view.showsDepthWithin(view.cachedViewExtents(), mostPixelsPerUnit(view, *measured, pixels))));
    view.setMode(drawn);
    return mayHide;
}

/// Lines behind faces are hidden where the view's plot data ask for it, whatever way of drawing the view itself saved:
/// a shaded view too is drawn with its hidden lines removed, in the visual style "Hidden". A view in which nothing can
/// hide anything is drawn as the plan it is, as fast as ever: a wireframe view as it is, a shaded one as a wireframe
/// in two dimensions, as the other devices draw it, with its fills filled. The view is measured, first as it is drawn
/// so, then, unless that shows it in one plane, as hidden lines are removed, for a picture `pixels` across at the most:
/// a view that shows nothing drawn so may still hold faces that only that outlines, a sphere without isolines.
void hideLinesIfAsked(PvGsView& view, PvDbDatabase& drawing, const PvViewMeasure& measure, int pixels)
{
    if (!asksForHiddenLines(view))
        return;
    const PvAbstractViewPE& protocol = PvAbstractViewPE::of(view);
    const bool isWireframe = view.mode() == PvGiRenderMode::Optimized2d || view.mode() == PvGiRenderMode::Wireframe;
    if (!isWireframe) {
        protocol.setRenderMode(view, PvGiRenderMode::Optimized2d);
        protocol.setVisualStyle(view, visualStyleNamed(drawing, u"2dWireframe"));
    }
    const std::optional<PvGeBoundBlock3d> extents = measure(view);
    if ((extents && liesInOnePlane(*extents)) || !mayHideAnything(view, measure, pixels))
        return;
    protocol.setRenderMode(view, PvGiRenderMode::HiddenLine);
    protocol.setVisualStyle(view, visualStyleNamed(drawing, u"Hidden"));
}

/// Each floating viewport of a sheet that is shown plots with its hidden lines removed as it asks itself, whatever its
/// layout asks; the sheet's own view looks straight down at the paper, in two dimensions.
void hideFloatingViewportLines(const PvGsPaperLayoutHelper& paper, PvDbDatabase& drawing, int pixels)
{
    for (const PvSmartPtr<PvGsView>& view : paper.views()) {
        const auto viewport = PvGsLayoutHelper::viewportIdOf(*view).openObject<PvDbViewport>();
        if (view->isVisible() && viewport && !pvDbIsOverallViewport(*viewport))
            hideLinesIfAsked(
                *view, drawing, [](PvGsView& shown) { return shown.viewExtents(); }, pixels);
    }
}

/// The size of a pixel at which a field of that length spans the pixels but one, so that the lines on its ends fall
/// half a pixel inside. A single pixel has nothing to spare: what lies across it lies in its middle.
double pixelSizeToSpan(double field, int pixels)
{
    return field / std::max(pixels - 1, 1);
}

/// The fewest pixels, up to `most`, across which a field of that length spans the pixels but one at that size of a
/// pixel, as the view is then shown: one where the field lies within a pixel. Fewer, as the field's share of the other
/// side rounded down, would leave the view to take a larger pixel from this side: a strip a hundred times as long as
/// wide would span three quarters of the picture.
int pixelsToSpan(double field, double pixel, int most)
{
    const double spanned = field / pixel;
    if (!(spanned >= 1))
        return 1;
    return std::min(static_cast<int>(std::ceil(spanned - kSpanTolerance)) + 1, most);
}

/// How far along the line of sight a parallel view that cuts at neither clipping plane looks into what it measured: to
/// the depth of its middle, where that lies farther from the target than its own size; else not at all. The devices
/// draw in eye coordinates, which begin at the target, and the floats of OpenGL keep the depth of a scene so far off
/// too coarsely to tell its front from its back. Moving the target along the line of sight changes nothing else that
/// such a view shows.
double depthOfScene(const PvGsView& view, const PvGePoint3d& target)
{
    const PvGeExtents3d& scene = view.cachedViewExtents();
    if (view.isPerspective() || view.isFrontClipped() || view.isBackClipped() || !scene.isValidExtents())
        return 0.0;
    const PvGeVector3d size = scene.maxPoint() - scene.minPoint();
    const PvGePoint3d middle = scene.minPoint() + size / 2;
    const double depth = view.eyeVector().dotProduct(middle - target);
    return std::abs(depth) > size.length() ? depth : 0.0;
}

/// Points the view at the field, widened so that the picture has its proportions and the lines on its edges fall
/// half a pixel inside. The view's field has the picture's proportions exactly: the device would widen a field of
/// others, by as much as the whole field across a picture one pixel high.
void showField(PvGsView& view, const PvGePoint3d& middle, double fieldWidth, double fieldHeight, PixelSize picture)
{
    double pixelWidth =
        std::max(pixelSizeToSpan(fieldWidth, picture.width), pixelSizeToSpan(fieldHeight, picture.height));
    if (pixelWidth <= 0)
        pixelWidth = std::max(view.fieldWidth() / picture.width, view.fieldHeight() / picture.height);
    const double width = pixelWidth * picture.width;
    const double height = pixelWidth * picture.height;
    // Into the plane of the target, so that the camera keeps its depth, unless the scene lies far from that plane.
    const PvGeVector3d eye = view.eyeVector();
    PvGePoint3d target = middle - eye * eye.dotProduct(middle - view.target());
    // About its own target, a view keeps what that target cannot hold of the middle of its picture.
    const bool isOwnMiddle = middle.x == view.target().x && middle.y == view.target().y && middle.z == view.target().z;
    PvGeVector2d centre = isOwnMiddle ? view.fieldCentre() : PvGeVector2d();
    const PvGeVector3d rest = pvGeMoveAlong(target, eye, depthOfScene(view, target));
    if (PvGsCamera::isFarFromOrigin(target, width, height))
        centre += {rest.dotProduct(view.xAxis()), rest.dotProduct(view.upVector())};
    view.setViewAlong(target, view.toPosition(), view.upVector(), width, height,
                      view.isPerspective() ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    view.setFieldCentre(centre);
}

/// Whether the active viewport is a sheet's own, which shows the whole sheet.
bool showsWholeSheet(const PvDbDatabase& drawing)
{
    const auto viewport = pvDbActiveViewportId(drawing).openObject<PvDbViewport>();
    return viewport && viewport->number() == kSheetViewportNumber;
}

/// What a block holds, in the view's eye coordinates; nothing when it holds nothing or only a point.
std::optional<PvGeBoundBlock3d> blockExtents(PvDbObjectId blockId, const PvGsView& view)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    std::optional<PvGeExtents3d> extents = block ? block->getGeomExtents() : std::nullopt;
    if (!extents)
        return std::nullopt;
    extents->transformBy(view.viewingMatrix());
    if (pvGeIsOnePoint(extents->minPoint(), extents->maxPoint()))
        return std::nullopt;
    return PvGeBoundBlock3d(extents->minPoint(), extents->maxPoint());
}

/// What a sheet's view drew, with the windows of the viewports whose views show: a viewport shows what it looks at
/// though its border, or the outline that clips it, lies on a layer that a plot leaves out.
std::optional<PvGeBoundBlock3d> withViewportWindows(std::optional<PvGeBoundBlock3d> drawn,
                                                    const PvGsPaperLayoutHelper& paper, const PvGsView& view)
{
    std::optional<PvGeExtents3d> windows = paper.viewportWindows();
    if (!windows)
        return drawn;
    windows->transformBy(view.viewingMatrix());
    if (!drawn)
        return PvGeBoundBlock3d(windows->minPoint(), windows->maxPoint());
    drawn->extend(windows->minPoint());
    drawn->extend(windows->maxPoint());
    return drawn;
}

/// What the view drew, when it lies in one point (which the view's extents leave out), in the view's field around it,
/// in eye coordinates; nothing otherwise.
std::optional<PvGeBoundBlock3d> fieldAroundDrawnPoint(const PvGsView& view)
{
    const PvGeExtents3d& drawn = view.cachedViewExtents();
    if (!drawn.isValidExtents() || !pvGeIsOnePoint(drawn.minPoint(), drawn.maxPoint()))
        return std::nullopt;
    const PvGePoint3d point = PvGePoint3d(drawn.minPoint()).transformBy(view.viewingMatrix());
    const PvGeVector3d half(view.fieldWidth() / 2, view.fieldHeight() / 2, 0);
    return PvGeBoundBlock3d(point - half, point + half);
}

const PvDbEndlessLine* endlessLine(const PvDbEntity* entity)
{
    if (const PvDbXline* const xline = pvCast<PvDbXline>(entity))
        return xline;
    return pvCast<PvDbRay>(entity);
}

/// Whether a line from `base` along `direction`, in eye coordinates, both ways unless it is a ray, crosses the field
/// that reaches `half` from the eye's axis each way.
bool crossesField(const PvGePoint3d& base, const PvGeVector3d& direction, bool isRay, const PvGeVector2d& half)
{
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    return pvGeCrossBox(base, direction, -half.x, -half.y, half.x, half.y, isRay ? 0.0 : -kEndless, kEndless)
        .has_value();
}

/// Around the base points of the endless lines that the block holds, in the view's eye coordinates, as wide as high at
/// least, and the view's field around one base point alone: such lines have no extents, and a view that fits none
/// would miss them. Nothing when the block holds none, or when one of them crosses the view as it stands.
std::optional<PvGeBoundBlock3d> aroundEndlessLines(PvDbObjectId blockId, const PvGsView& view)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return std::nullopt;
    const PvGeMatrix3d toEye = view.viewingMatrix();
    const PvGeVector2d half(view.fieldWidth() / 2, view.fieldHeight() / 2);
    PvGeExtents3d bases;
    for (const PvSmartPtr<PvDbEntity>& entity : block->entities()) {
        const PvDbEndlessLine* const line = endlessLine(entity.get());
        if (!line)
            continue;
        const PvGePoint3d base = toEye * line->basePoint();
        if (crossesField(base, toEye * line->unitDir(), pvCast<PvDbRay>(line) != nullptr, half))
            return std::nullopt;
        bases.addPoint(base);
    }
    if (!bases.isValidExtents())
        return std::nullopt;
    const PvGePoint3d middle = bases.minPoint() + (bases.maxPoint() - bases.minPoint()) / 2;
    const PvGeVector3d size = bases.maxPoint() - bases.minPoint();
    const double side = std::max(size.x, size.y);
    const PvGeVector3d reach = side > 0 ? PvGeVector3d(side, side, size.z) / 2 : PvGeVector3d(half.x, half.y, 0);
    return PvGeBoundBlock3d(middle - reach, middle + reach);
}

/// Whether the block holds an endless line whose base point lies within the coordinate limit, where a view can show it.
bool holdsEndlessLineWithinLimit(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return false;
    for (const PvSmartPtr<PvDbEntity>& entity : block->entities()) {
        const PvDbEndlessLine* const line = endlessLine(entity.get());
        if (line && PvGeExtents3d(line->basePoint(), line->basePoint()).isWithinCoordinateLimit())
            return true;
    }
    return false;
}

/// What the view shows, fitted into a picture of that size; else, where it draws nothing that has extents, around the
/// base points of the layout's endless lines.
std::optional<PvGeBoundBlock3d> extentsOrEndlessLines(PvGsView& view, const PvDbDatabase& drawing, PixelSize picture)
{
    std::optional<PvGeBoundBlock3d> extents = view.viewExtents(PvGeVector2d(picture.width, picture.height));
    if (extents || view.cachedViewExtents().isValidExtents())
        return extents;
    return aroundEndlessLines(pvDbActiveLayoutBlockId(drawing), view);
}

/// Whether anything in the model space draws.
bool modelDrawsAnything(PvDbDatabase& drawing)
{
    return PvDbPlottedInk(drawing).blockDrawsAnything(drawing.getModelSpaceId());
}

/// Whether the model space measures a box whose every coordinate lies within the limit of those drawn.
bool modelLiesWithinReach(const PvDbDatabase& drawing)
{
    const auto model = drawing.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    const std::optional<PvGeExtents3d> extents = model ? model->getGeomExtents() : std::nullopt;
    if (!extents || !extents->isValidExtents())
        return false;
    const PvGePoint3d low = extents->minPoint(), high = extents->maxPoint();
    return std::max({std::abs(low.x), std::abs(low.y), std::abs(low.z), std::abs(high.x), std::abs(high.y),
                     std::abs(high.z)}) < kPvCoordinateLimit;
}

/// Whether every pixel of the picture is the first one.
bool isOneColour(const PvGiRasterImage& raster)
{
    const std::uint32_t height = raster.heightInPixels();
    const std::size_t rowBytes = raster.scanLineBytes();
    const std::size_t pixelBytes = (raster.bitsPerPixel() + 7) / 8;
    const std::size_t usedBytes =
        std::min(rowBytes, (raster.widthInPixels() * std::size_t{raster.bitsPerPixel()} + 7) / 8);
    if (height == 0 || usedBytes == 0)
        return true;
    std::vector<std::uint8_t> row(rowBytes);
    std::vector<std::uint8_t> first;
    for (std::uint32_t y = 0; y < height; ++y) {
        raster.copyScanLines(row, y, 1);
        if (first.empty())
            first.assign(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(pixelBytes, usedBytes)));
        for (std::size_t at = 0; at + first.size() <= usedBytes; at += first.size()) {
            if (!std::equal(first.begin(), first.end(), row.begin() + static_cast<std::ptrdiff_t>(at)))
                return false;
        }
    }
    return true;
}

/// A sheet of A4 across, in millimetres, or of letter, in inches.
PvGeBoundBlock3d sheetOfPaper(bool isMetric)
{
    return isMetric ? PvGeBoundBlock3d({0, 0, 0}, {297, 210, 0}) : PvGeBoundBlock3d({0, 0, 0}, {11, 8.5, 0});
}

/// The plot style table of the active layout, into a context that holds none, where the layout asks for one (to plot
/// with, or to show on the screen) and the host finds its file; nothing otherwise. A table that cannot be read is told
/// of.
void loadPlotStyleTable(PvGiContextForDbDatabase& context, const PvDbDatabase& drawing)
{
    if (context.plotStyleTable())
        return;
    const auto block = pvDbActiveLayoutBlockId(drawing).openObject<PvDbBlockTableRecord>();
    const auto layout = block ? block->getLayoutId().openObject<PvDbLayout>() : nullptr;
    if (!layout || !(context.isPlotGeneration() ? layout->plotPlotStyles() : layout->showPlotStyles()))
        return;
    const PvString& name = layout->getCurrentStyleSheet();
    if (name.isEmpty() || !drawing.appServices())
        return;
    const PvString path = drawing.appServices()->findFile(name, &drawing);
    if (path.isEmpty())
        return;
    // A table that cannot be read is no table, and the host is told why, once for the drawing: each of its layouts
    // loads the table.
    const auto warn = [&](const PvString& why) { pvDbWarnOfFileOnce(drawing, path, why); };
    PvSmartPtr<PvStreamBuf> file;
    try {
        file = pvSystemServices().createFile(path);
        std::optional<PvPsPlotStyleTable> table =
            pvReadUnchanged(*file, [&] { return PvPsPlotStyleServices::loadPlotStyleTable(*file); });
        if (!table)
            warn(pvFormat(u"The plot style table %ls is not a table that can be read", path));
        context.setPlotStyleTable(std::move(table));
    } catch (const PvError& error) {
        warn(file && pvWasChangedSinceOpened(*file)
                 ? error.message()
                 : pvFormat(u"The plot style table %ls cannot be read: %ls", path, error.description()));
    }
}

/// Model space shows lineweights at their width on the screen.
double modelLineweightScale(const ConversionOptions& options)
{
    const double pixelsPerMillimetre = options.screenResolution / kMillimetersPerInch;
    return options.lineweights ? pixelsPerMillimetre / kLineweightUnitsPerMillimetre : 0.0;
}

/// A device allocates its picture as the picture is fitted and as it is taken: memory that runs out then runs out for
/// the picture, whose size the user can change.
PvError tooLargeForMemory(PixelSize size, const PvError& cause)
{
    return PvError(PvResult::OutOfMemory,
                   pvFormat(u"A picture of %d by %d pixels does not fit in memory", size.width, size.height), cause);
}

} // namespace

PixelSize fittedPictureSize(PixelSize wanted, double fieldWidth, double fieldHeight)
{
    const double pixel =
        std::max(pixelSizeToSpan(fieldWidth, wanted.width), pixelSizeToSpan(fieldHeight, wanted.height));
    if (!(pixel > 0))
        return wanted;
    return {pixelsToSpan(fieldWidth, pixel, wanted.width), pixelsToSpan(fieldHeight, pixel, wanted.height)};
}

LayoutPicture::LayoutPicture(PvDbDatabase& drawing, const ConversionOptions& options, PictureUse use)
    : m_drawing(drawing), m_options(options), m_context(pvCreate<PvGiContextForDbDatabase>(&drawing, true))
{
    const bool isScreen = use == PictureUse::Screen;
    const PvColorRef background = colorRef(options.background);
    m_context->setPlotGeneration(!isScreen);
    m_context->setUseGsModel(options.drawsThroughCache);
    m_device = createBitmapDevice(m_options.deviceModule);
    if (const PvSmartPtr<PvRxDictionary> properties = m_device->properties()) {
        if (options.sharesBlocks)
            properties->putAt(u"BlocksCache", pvCreate<PvRxVariant>(PvVariant(true)));
        if (properties->has(u"MaxRegenThreads"))
            properties->putAt(u"MaxRegenThreads",
                              pvCreate<PvRxVariant>(PvVariant(static_cast<std::int16_t>(options.threads))));
    }
    if (isScreen)
        setScreenSwitches(*m_device);
    m_helper = pvSetupActiveLayoutViews(*m_device, *m_context);
    loadPlotStyleTable(*m_context, m_drawing);
    m_paper = pvCast<PvGsPaperLayoutHelper>(m_helper).get();
    setPalette(*m_helper, background);
    m_helper->setBackgroundColor(isScreen && m_paper ? kScreenPaperSurround : background);
    // What masks with the sheet's colour, such as a text's background, masks with the picture's.
    m_context->setPaletteBackground(background);
    if (isScreen)
        setViewportBorders(*m_helper, m_paper, background);

    m_view = m_paper ? m_paper->overallView() : m_helper->activeView();
    if (!m_view)
        m_view = m_helper->viewAt(0);
    if (!m_view)
        throw PvError(PvResult::InvalidInput, u"The layout has no view to export");
    // A viewport of a sheet shows in a share of the picture at most.
    const int pixels = std::max(options.size.width, options.size.height);
    if (!m_paper) {
        m_view->setLineweightToDcScale(modelLineweightScale(options));
        hideLinesIfAsked(
            *m_view, m_drawing, [this](PvGsView& view) { return measureAndKeep(view); }, pixels);
    } else {
        shareReadingUntilTaken();
        hideFloatingViewportLines(*m_paper, m_drawing, pixels);
    }
    m_view->setViewport({0.0, 0.0}, {1.0, 1.0});
}

LayoutPicture::~LayoutPicture()
{
    m_sharedReading.reset();
    m_view = nullptr;
    m_helper.reset();
    m_device.reset();
    m_context->setPlotGeneration(false);
}

void LayoutPicture::shareReadingUntilTaken()
{
    if (m_options.threads > 1 && !m_sharedReading)
        m_sharedReading.emplace(m_drawing);
}

std::optional<PvGeBoundBlock3d> LayoutPicture::measureAndKeep(PvGsView& view)
{
    shareReadingUntilTaken();
    const PixelSize picture = m_options.size;
    return m_measured
        .emplace_back(
            Measured{&view, view.changeCount(), view.mode(), picture, extentsOrEndlessLines(view, m_drawing, picture)})
        .extents;
}

PvViewMeasure LayoutPicture::measure(PixelSize picture)
{
    return [this, picture](PvGsView& view) {
        shareReadingUntilTaken();
        const std::vector<Measured> kept = std::exchange(m_measured, {});
        for (const Measured& measured : kept) {
            if (measured.view == &view && measured.changeCount == view.changeCount() && measured.mode == view.mode() &&
                measured.picture == picture)
                return measured.extents;
        }
        return extentsOrEndlessLines(view, m_drawing, picture);
    };
}

PixelSize LayoutPicture::fit(PixelSize wanted)
{
    m_fitFoundNothing = true;
    const PvViewMeasure measureOnce = measure(wanted);
    const PvLayoutPlotArea plot = pvApplyLayoutSettings(*m_helper, m_drawing, [&](PvGsView& view) {
        std::optional<PvGeBoundBlock3d> extents = measureOnce(view);
        if (m_paper && &view == &m_paper->sheetView())
            extents = withViewportWindows(extents, *m_paper, view);
        m_fitFoundNothing &= !extents && !view.cachedViewExtents().isValidExtents();
        return extents;
    });
    // The view that an endless line crosses is kept as it is: that line was found, though it has no extents.
    m_fitFoundNothing = m_fitFoundNothing && !holdsEndlessLineWithinLimit(pvDbActiveLayoutBlockId(m_drawing));
    m_size = fittedPictureSize(wanted, plot.field.x, plot.field.y);
    show(m_view->target(), plot.field.x, plot.field.y);
    return m_size;
}

/// How often "Zoom Fit" measures the drawing: a view of the origin that it takes to a drawing far along the line of
/// sight measures it from there, far from the eye still, and once more about the target that gave.
constexpr int kMostZoomPasses = 3;

/// What the view shows (the view's field around it, where that is one point); else around the base points of the
/// layout's endless lines; else, for the sheet's own viewport when that is flat too, what the sheet holds; else a
/// sheet of paper of the drawing's measurement. Far from the origin, a parallel view looks at the middle of that about
/// the target nearest it, and keeps the rest as the centre of its field: a world point there holds the middle to an
/// eighth of a unit, several pixels. A view that the fit takes far out measures again about its new target, while the
/// box that it measured lay far from the eye, which lost the digits of its size and middle to that distance.
void LayoutPicture::zoomExtents(PixelSize size)
{
    m_size = size;
    m_helper->onSize(PvGsDCRect{{0, 0}, {m_size.width, m_size.height}});
    shareReadingUntilTaken();
    PvGeBoundBlock3d extents = extentsToZoom();
    for (int pass = 1;; ++pass) {
        lookAtExtents(extents);
        if (pass == kMostZoomPasses || m_view->isPerspective() || !m_view->isFarFromOrigin() ||
            !PvDbViewCamera::isFarFromEye(extents))
            break;
        extents = extentsToZoom();
    }
    showField(*m_view, m_view->target(), m_view->fieldWidth(), m_view->fieldHeight(), m_size);
}

PvGeBoundBlock3d LayoutPicture::extentsToZoom()
{
    PvGsView& content = m_paper ? m_paper->sheetView() : *m_view;
    if (&content != m_view) {
        content.setViewAlong(m_view->target(), m_view->toPosition(), m_view->upVector(), m_view->fieldWidth(),
                             m_view->fieldHeight(),
                             m_view->isPerspective() ? PvGsProjection::Perspective : PvGsProjection::Parallel);
        content.setFieldCentre(m_view->fieldCentre());
    }
    std::optional<PvGeBoundBlock3d> extents = extentsOrEndlessLines(content, m_drawing, m_size);
    if (m_paper)
        extents = withViewportWindows(extents, *m_paper, *m_view);
    if (!extents)
        extents = fieldAroundDrawnPoint(content);
    const bool isFlat =
        extents && !(extents->maxPoint().x > extents->minPoint().x && extents->maxPoint().y > extents->minPoint().y);
    if (!extents || (isFlat && showsWholeSheet(m_drawing)))
        extents = blockExtents(m_drawing.getPaperSpaceId(), *m_view);
    if (!extents) {
        extents = sheetOfPaper(m_drawing.header().isMetric());
        extents->transformBy(m_view->viewingMatrix());
    }
    return *extents;
}

void LayoutPicture::lookAtExtents(PvGeBoundBlock3d extents)
{
    const PvAbstractViewPE& views = PvAbstractViewPE::of(*m_view);
    if (!m_view->isFarFromOrigin()) {
        views.zoomExtents(*m_view, &extents, kPvZoomExtentsMargin);
        return;
    }
    if (m_view->isPerspective()) {
        // Fitted about the world's origin, the eye's axes the same, the target that the perspective takes is its
        // move from the far target, whole.
        const PvGePoint3d farTarget = m_view->target();
        m_view->setViewAlong(PvGePoint3d::kOrigin, m_view->toPosition(), m_view->upVector(), m_view->fieldWidth(),
                             m_view->fieldHeight(), PvGsProjection::Perspective);
        views.zoomExtents(*m_view, &extents, kPvZoomExtentsMargin);
        PvGePoint3d target = farTarget;
        const PvGeVector3d rest = pvGeMoveAlong(target, m_view->target() - PvGePoint3d::kOrigin, 1.0);
        m_view->setViewAlong(target, m_view->toPosition(), m_view->upVector(), m_view->fieldWidth(),
                             m_view->fieldHeight(), PvGsProjection::Perspective);
        m_view->setFieldCentre({rest.dotProduct(m_view->xAxis()), rest.dotProduct(m_view->upVector())});
        return;
    }
    // The view measures from its target: the middle of the box lies that far from it along the eye's axes.
    extents.setToBox(true);
    const PvGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    const PvGeVector3d middle = (low - PvGePoint3d::kOrigin) + (high - low) / 2;
    PvGePoint3d target = m_view->target();
    const PvGeVector3d rest = pvGeMoveAlong(target, m_view->eyeToWorldMatrix() * middle, 1.0);
    m_view->setViewAlong(target, m_view->toPosition(), m_view->upVector(), (high.x - low.x) * kPvZoomExtentsMargin,
                         (high.y - low.y) * kPvZoomExtentsMargin, PvGsProjection::Parallel);
    m_view->setFieldCentre({rest.dotProduct(m_view->xAxis()), rest.dotProduct(m_view->upVector())});
}

void LayoutPicture::resize(PixelSize size)
{
    m_size = size;
    show(m_view->target(), m_view->fieldWidth(), m_view->fieldHeight());
}

void LayoutPicture::zoom(double factor)
{
    m_view->zoom(factor);
}

void LayoutPicture::pan(double right, double down)
{
    const double pixel = m_view->fieldWidth() / std::max(m_size.width, 1);
    m_view->dolly(PvGeVector3d(-right * pixel, down * pixel, 0));
}

void LayoutPicture::show(const PvGePoint3d& target, double width, double height)
{
    m_helper->onSize(PvGsDCRect{{0, 0}, {m_size.width, m_size.height}});
    showField(*m_view, target, width, height, m_size);
}

PvSmartPtr<PvGiRasterImage> LayoutPicture::take()
{
    m_measured.clear();
    const PvGsDCRect rect{{0, 0}, {m_size.width, m_size.height}};
    const PvScopeExit endReading([this] { m_sharedReading.reset(); });
    PvSmartPtr<PvGiRasterImage> raster = DeviceAreaSnapshot(*m_helper, rect).takeSnapshot(rect);
    if (!raster)
        throw PvError(PvResult::NotThatKindOfClass, u"The device gives no picture");
    return raster;
}

PvSmartPtr<PvGiRasterImage> renderCurrentLayout(PvDbDatabase& drawing, const ConversionOptions& options)
{
    LayoutPicture picture(drawing, options);
    PvSmartPtr<PvGiRasterImage> raster;
    try {
        // Refused before it is drawn: a picture too large for its format may take long to draw and much memory to hold.
        const PixelSize size = picture.fit(options.size);
        requireFormatHolds(options.format, options.colorMode, size.width, size.height);
        raster = picture.take();
    } catch (const PvError& error) {
        if (error.code() != PvResult::OutOfMemory)
            throw;
        throw tooLargeForMemory(picture.size(), error);
    } catch (const std::bad_alloc&) {
        throw tooLargeForMemory(picture.size(), PvError(PvResult::OutOfMemory));
    }
    // A model that draws, all of it too far out for the fit to place, leaves the default view blank: no picture of it.
    // One within reach that the view shows nothing of, a sphere without isolines in a wireframe, has nothing to draw.
    if (options.area == ExportArea::ZoomFit && picture.fitFoundNothing() && isOneColour(*raster) &&
        modelDrawsAnything(drawing)) {
        if (modelLiesWithinReach(drawing))
            throw PvError(PvResult::InvalidInput, u"The drawing has nothing to draw");
        throw PvError(PvResult::InvalidInput,
                      pvFormat(u"The drawing lies too far out to draw: nothing of it is within %g of the origin",
                               kPvCoordinateLimit));
    }
    return raster;
}
