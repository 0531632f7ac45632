#include "kernel/layout/rendering/PvAbstractViewPE.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGePointBox.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/rendering/PvDbAbstractPlotData.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

PV_DEFINE_CLASS(PvAbstractViewPE);
PV_DEFINE_CLASS(PvDbAbstractViewportData);

namespace {

/// A length or offset within this of 0 is none: the field of a drawing a trillionth across, and its pan, are lengths.
constexpr double kNone = kPvTiny;
/// A zoom factor within this of 1 leaves the field as it is.
constexpr double kSameFactor = 1e-10;
/// A target this many times farther from the origin than the eye is from the target loses the eye in rounding.
constexpr double kFarTargetRatio = 1e-7;
const PvGePoint2d kWholeDeviceLowerLeft{0.0, 0.0};
const PvGePoint2d kWholeDeviceUpperRight{1.0, 1.0};

bool isNone(double value)
{
    return std::abs(value) <= kNone;
}

bool isNone(const PvGeVector2d& offset)
{
    return isNone(offset.x) && isNone(offset.y);
}

/// A view's direction is as long as its eye is far from its target, which in a view a trillionth across is a length
/// of that size: it has a direction unless it has no length at all.
bool isNone(const PvGeVector3d& direction)
{
    return direction.length() <= kNone;
}
PvGeVector3d unitDirection(const PvGeVector3d& direction)
{
    return direction.normal(PvGeTolerance(kNone));
}

bool isRenderMode(PvGiRenderMode mode)
{
    return mode >= PvGiRenderMode::Optimized2d && mode <= PvGiRenderMode::GouraudShadedWithWireframe;
}

/// The render mode that a plot shaded as a visual style of each built-in type draws in. The types that are not
/// listed (shaded with edges, and the realistic and conceptual ones) draw as Gouraud shading with edges.
struct StyleRenderMode {
    std::int32_t styleType;
    PvGiRenderMode mode;
};
constexpr StyleRenderMode kRenderModeOfStyleType[] = {
    {0, PvGiRenderMode::FlatShaded},              // Flat
    {1, PvGiRenderMode::FlatShadedWithWireframe}, // FlatWithEdges
    {2, PvGiRenderMode::GouraudShaded},           // Gouraud
    {4, PvGiRenderMode::Optimized2d},             // 2dWireframe
    {5, PvGiRenderMode::Wireframe},               // Wireframe
    {6, PvGiRenderMode::HiddenLine},              // Hidden
};

/// 2D optimised for an id that opens to no visual style.
PvGiRenderMode renderModeOfStyle(PvDbObjectId styleId)
{
    const auto style = styleId.openObject<PvDbVisualStyle>();
    if (!style)
        return PvGiRenderMode::Optimized2d;
    for (const auto& [type, mode] : kRenderModeOfStyleType) {
        if (style->type() == type)
            return mode;
    }
    return PvGiRenderMode::GouraudShadedWithWireframe;
}

/// The up vector of a view that looks back along `direction`, turned by `twist` radians: the Y axis of the direction's
/// arbitrary-axis frame, turned clockwise by the twist.
PvGeVector3d upVectorOf(const PvGeVector3d& direction, double twist)
{
    const PvGeVector3d axis = unitDirection(direction);
    PvGeVector3d up = PvGeMatrix3d::planeToWorld(axis).getCsYAxis();
    return up.rotateBy(-twist, axis);
}

/// The twist that turns the direction's arbitrary-axis frame to the view's x axis.
double twistOf(const PvGeVector3d& xAxis, const PvGeVector3d& direction)
{
    const PvGeVector3d axis = unitDirection(direction);
    return xAxis.angleTo(axis.perpVector(), axis);
}

template <class T>
T& served(PvRxObject& view)
{
    return *pvStrictCast<T>(&view);
}

template <class T>
const T& served(const PvRxObject& view)
{
    return *pvStrictCast<T>(&view);
}

/// What a named view answers for the drawing aids it does not keep.
constexpr std::int16_t kDefaultCircleSides = 100;
constexpr std::int16_t kDefaultGridMajor = 5;
const PvGeVector2d kDefaultSnapIncrement{1, 1};

/// Extents beyond this are taken as this far, so that the middle of them can still be found.
constexpr double kFarthestExtent = 1e101;
/// The device rectangle on which a view is measured.
const PvGsDCRect kMeasuringRectangle{{0, 0}, {1000, 1000}};

/// The UCS as a view reads it: its own, or the one that the database header keeps for the space.
struct UcsReading {
    PvDbObjectId name;
    PvUcsAxes axes;
    double elevation = 0;
};

UcsReading headerUcs(const PvDbDatabase& database, PvDbSpace space)
{
    const PvDbHeader& header = database.header();
    if (space == PvDbSpace::Paper)
        return {header.getPUCSNAME(),
                {header.getPUCSORG(), header.getPUCSXDIR(), header.getPUCSYDIR()},
                header.getPELEVATION()};
    return {header.getUCSNAME(), {header.getUCSORG(), header.getUCSXDIR(), header.getUCSYDIR()}, header.getELEVATION()};
}

template <class Holder>
UcsReading ownUcs(const Holder& holder)
{
    return {holder.ucsName(), holder.getUcs(), holder.elevation()};
}

PvDbDatabase* databaseOf(const PvRxObject& object)
{
    const auto* resident = pvCast<PvDbObject>(&object);
    return resident ? resident->database() : nullptr;
}

/// Extents of the drawing the object looks into, measured by a view of the graphics system that is given the object's
/// view; the limits of the space when that shows nothing. `limitsOf` picks the limits, nothing when they are empty.
std::optional<PvGeBoundBlock3d> measuredExtents(PvRxObject& view, const PvDbObject& holder, PvDbSpace space)
{
    PvDbDatabase* database = holder.database();
    if (!database)
        pvThrowError(PvResult::NoDatabase);
    PvGiContextForDbDatabase context(database);
    const auto measuring = pvCreate<PvGsView>();
    measuring->setUserGiContext(&context);
    const PvDbObjectId spaceId = space == PvDbSpace::Paper ? database->getPaperSpaceId() : database->getModelSpaceId();
    measuring->add(*spaceId.safeOpenObject<PvDbBlockTableRecord>());
    PvAbstractViewPE::of(*measuring).setView(*measuring, view);
    measuring->fitToDevice(kMeasuringRectangle);
    std::optional<PvGeBoundBlock3d> extents = measuring->viewExtents();
    if (!extents) {
        const PvDbHeader& header = database->header();
        const PvGePoint2d low = space == PvDbSpace::Paper ? header.getPLIMMIN() : header.getLIMMIN();
        const PvGePoint2d high = space == PvDbSpace::Paper ? header.getPLIMMAX() : header.getLIMMAX();
        const PvGeVector2d size = high - low;
        PvGeBoundBlock3d limits({low.x, low.y, 0}, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, 0});
        limits.transformBy(measuring->viewingMatrix());
        extents = limits;
    }
    measuring->eraseAll();
    measuring->setUserGiContext(nullptr);
    return extents;
}

/// The plot of a layout's sheet covers the frames of its floating viewports, off ones included, when it has any.
void coverFloatingViewports(const PvDbViewport& overall, const PvGeMatrix3d& worldToEye, PvGeBoundBlock3d& extents)
{
    if (!pvDbIsOverallViewport(overall))
        return;
    const auto block = overall.ownerId().openObject<PvDbBlockTableRecord>();
    const auto layout = block ? block->getLayoutId().openObject<PvDbLayout>() : nullptr;
    if (!layout)
        return;
    const PvDbObjectIdArray viewports = layout->getViewportArray();
    if (viewports.size() < 2)
        return;
    PvGeBoundBlock3d frames;
    for (const PvDbObjectId id : viewports) {
        const auto viewport = id.openObject<PvDbViewport>();
        if (!viewport || viewport.get() == &overall)
            continue;
        const PvGePoint3d centre = viewport->centerPoint();
        const PvGeVector3d halfWidth = PvGeVector3d::kXAxis * (viewport->width() / 2);
        const PvGeVector3d halfHeight = PvGeVector3d::kYAxis * (viewport->height() / 2);
        for (const double sx : {-1.0, 1.0}) {
            for (const double sy : {-1.0, 1.0})
                frames.extend((centre + halfWidth * sx + halfHeight * sy).transformBy(worldToEye));
        }
    }
    extents = frames;
}

/// What viewport entities and the records of named views and tiled viewports keep alike: a stored target with a pan
/// apart from it, a view height, a twist, and the lens, clipping and way of drawing.
template <class Holder>
class PvViewHolderViewPE : public PvDbAbstractViewportData
{
public:
    PvGePoint3d target(const PvRxObject& view) const override
    {
        const PvViInfo& info = served<Holder>(view).viewInfo();
        const PvGeVector2d offset = info.viewCenter - PvGePoint2d::kOrigin;
        if (isNone(offset))
            return info.viewTarget;
        const PvGeVector3d up = upVector(view);
        const PvGeVector3d xAxis = up.crossProduct(unitDirection(direction(view))).normal();
        return info.viewTarget + xAxis * offset.x + up * offset.y;
    }
    PvGeVector3d direction(const PvRxObject& view) const override
    {
        const PvGeVector3d direction = served<Holder>(view).viewInfo().viewDirection;
        return isNone(direction) ? PvGeVector3d::kZAxis : direction;
    }
    PvGeVector3d upVector(const PvRxObject& view) const override
    {
        return upVectorOf(direction(view), served<Holder>(view).viewInfo().twistAngle);
    }
    double fieldHeight(const PvRxObject& view) const override { return served<Holder>(view).viewInfo().viewHeight; }
    PvGeVector2d viewOffset(const PvRxObject& view) const override
    {
        return served<Holder>(view).viewInfo().viewCenter - PvGePoint2d::kOrigin;
    }
    double viewTwist(const PvRxObject& view) const override { return served<Holder>(view).viewInfo().twistAngle; }

    double lensLength(const PvRxObject& view) const override
    {
        return served<Holder>(view).viewInfo().drawnLensLength();
    }
    void setLensLength(PvRxObject& view, double length) const override { served<Holder>(view).setLensLength(length); }
    double frontClipDistance(const PvRxObject& view) const override { return served<Holder>(view).frontClipDistance(); }
    void setFrontClipDistance(PvRxObject& view, double distance) const override
    {
        served<Holder>(view).setFrontClipDistance(distance);
    }
    double backClipDistance(const PvRxObject& view) const override { return served<Holder>(view).backClipDistance(); }
    void setBackClipDistance(PvRxObject& view, double distance) const override
    {
        served<Holder>(view).setBackClipDistance(distance);
    }
    PvGiRenderMode renderMode(const PvRxObject& view) const override
    {
        return served<Holder>(view).viewInfo().renderMode;
    }
    void setRenderMode(PvRxObject& view, PvGiRenderMode mode) const override
    {
        served<Holder>(view).editViewInfo().setRenderMode(static_cast<int>(mode));
    }
    PvDbObjectId visualStyle(const PvRxObject& view) const override { return served<Holder>(view).visualStyle(); }
    void setVisualStyle(PvRxObject& view, PvDbObjectId style) const override
    {
        served<Holder>(view).setVisualStyle(style);
    }

    bool hasUcs(const PvRxObject& view) const override { return served<Holder>(view).hasUcs(); }
    PvDbOrthographicView orthographicUcs(const PvRxObject& view, const PvDbDatabase* database) const override
    {
        return served<Holder>(view).orthographicUcs(database);
    }
    void setUcs(PvRxObject& view, const PvUcsAxes& axes) const override { served<Holder>(view).setUcs(axes); }
    void setUcs(PvRxObject& view, PvDbObjectId ucsRecord) const override { served<Holder>(view).setUcs(ucsRecord); }
    void setUcs(PvRxObject& view, PvDbOrthographicView type, const PvDbDatabase* database) const override
    {
        served<Holder>(view).setUcs(type, database);
    }
    PvDbObjectId ucsName(const PvRxObject& view) const override { return readUcs(view).name; }
    PvUcsAxes getUcs(const PvRxObject& view) const override { return readUcs(view).axes; }
    double elevation(const PvRxObject& view) const override { return readUcs(view).elevation; }
    void setElevation(PvRxObject& view, double elevation) const override
    {
        served<Holder>(view).setElevation(elevation);
    }
    using PvAbstractViewPE::setUcs;

protected:
    /// The object's own UCS, unless it follows the one that the database keeps.
    virtual UcsReading readUcs(const PvRxObject& view) const { return ownUcs(served<Holder>(view)); }

    /// Sets the stored target and the pan apart from it so that the middle of the picture is `target`.
    static void setTargetAndOffset(Holder& holder, const PvGePoint3d& target, const PvGeVector3d& xAxis,
                                   const PvGeVector3d& up, const PvGeVector2d* offset)
    {
        PvViInfo& info = holder.editViewInfo();
        if (!offset || isNone(*offset)) {
            info.viewTarget = target;
            info.viewCenter = PvGePoint2d::kOrigin;
        } else {
            info.viewTarget = target - xAxis * offset->x - up * offset->y;
            info.viewCenter = PvGePoint2d::kOrigin + *offset;
        }
    }
};

/// A viewport entity: its rectangle is on the sheet, not on the device, and its field follows its proportions there.
class PvDbAbstractViewportDataForDbViewport final : public PvViewHolderViewPE<PvDbViewport>
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject&) const override { return kWholeDeviceLowerLeft; }
    PvGePoint2d upperRightCorner(const PvRxObject&) const override { return kWholeDeviceUpperRight; }
    void setViewport(PvRxObject&, const PvGePoint2d&, const PvGePoint2d&) const override {}

    double fieldWidth(const PvRxObject& view) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        return isNone(viewport.height()) ? 0.0 : viewport.width() * viewport.viewHeight() / viewport.height();
    }
    bool isPerspective(const PvRxObject& view) const override { return served<PvDbViewport>(view).isPerspectiveOn(); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isFrontClipOn(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setFrontClipOn(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isBackClipOn(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setBackClipOn(on); }
    bool isFrontClipAtEye(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isFrontClipAtEyeOn();
    }
    void setFrontClipAtEye(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setFrontClipAtEyeOn(on);
    }

    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d* offset) const override
    {
        auto& viewport = served<PvDbViewport>(view);
        viewport.editViewInfo().viewDirection = direction;
        const PvGeVector3d xAxis = up.crossProduct(unitDirection(direction)).normal();
        const bool isOverall = pvDbIsOverallViewport(viewport);
        if (isOverall) {
            // The sheet's own view keeps its pan as the middle of the picture, and sits at the origin of the sheet.
            PvViInfo& info = viewport.editViewInfo();
            info.viewTarget = PvGePoint3d::kOrigin;
            const PvGeVector3d toTarget = target - PvGePoint3d::kOrigin;
            info.viewCenter = {toTarget.dotProduct(xAxis), toTarget.dotProduct(up)};
            viewport.setCenterPoint(PvGePoint3d::kOrigin);
        } else {
            setTargetAndOffset(viewport, target, xAxis, up, offset);
            // A floating viewport keeps its proportions on the sheet and shows at least the width asked for.
            const double width = viewport.width();
            const double height = viewport.height();
            const bool hasShape = !isNone(fieldWidth) && !isNone(width) && !isNone(height);
            if (hasShape && (isNone(fieldHeight) || fieldWidth / fieldHeight > width / height))
                fieldHeight = fieldWidth * height / width;
        }
        viewport.setViewHeight(fieldHeight);
        viewport.setPerspectiveOn(isPerspective);
        viewport.setTwistAngle(twistOf(xAxis, direction));
        if (isOverall) {
            viewport.setWidth(fieldWidth);
            viewport.setHeight(fieldHeight);
        }
    }

    void frozenLayers(const PvRxObject& view, PvDbObjectIdArray& layers) const override
    {
        for (const PvDbObjectId id : served<PvDbViewport>(view).getFrozenLayerList()) {
            if (!id.isErased())
                layers.push_back(id);
        }
    }
    void setFrozenLayers(PvRxObject& view, std::span<const PvDbObjectId> layers) const override
    {
        auto& viewport = served<PvDbViewport>(view);
        viewport.thawAllLayersInViewport();
        viewport.freezeLayersInViewport(layers);
    }
    /// The kind that the viewport stores, whatever its base, while it keeps a UCS of its own.
    PvDbOrthographicView orthographicUcs(const PvRxObject& view, const PvDbDatabase*) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        return viewport.isUcsSavedWithViewport() ? viewport.viewInfo().ucs.orthoUcsType : PvDbOrthographicView::None;
    }

    std::optional<PvGeBoundBlock3d> viewExtents(PvRxObject& view) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        return measuredExtents(view, viewport, pvDbIsOverallViewport(viewport) ? PvDbSpace::Paper : PvDbSpace::Model);
    }
    std::optional<PvGeBoundBlock3d> plotExtents(PvRxObject& view) const override
    {
        std::optional<PvGeBoundBlock3d> extents = viewExtents(view);
        if (extents)
            coverFloatingViewports(served<PvDbViewport>(view), worldToEye(view), *extents);
        return extents;
    }
    /// A floating viewport plots by its own scale and shading; the sheet's viewport by its layout's.
    PvDbObjectPtr plotDataObject(const PvRxObject& view, PvDbOpenMode mode) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        const auto block = viewport.ownerId().openObject<PvDbBlockTableRecord>();
        if (!block)
            return nullptr;
        if (viewport.number() == 1)
            return block->getLayoutId().openObject<PvDbObject>(mode);
        return viewport.objectId().openObject<PvDbObject>(mode);
    }

    bool isUcsPerViewport(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isUcsSavedWithViewport();
    }
    void setUcsPerViewport(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setUcsPerViewport(on);
    }
    bool isUcsFollow(const PvRxObject& view) const override { return served<PvDbViewport>(view).isUcsFollowModeOn(); }
    void setUcsFollow(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setUcsFollowModeOn(on); }
    std::int16_t circleSides(const PvRxObject& view) const override { return served<PvDbViewport>(view).circleSides(); }
    void setCircleSides(PvRxObject& view, std::int16_t sides) const override
    {
        served<PvDbViewport>(view).setCircleSides(sides);
    }
    bool isGridOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isGridOn(); }
    void setGridOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setGridOn(on); }
    PvGeVector2d gridIncrement(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).gridIncrement();
    }
    void setGridIncrement(PvRxObject& view, const PvGeVector2d& spacing) const override
    {
        served<PvDbViewport>(view).setGridIncrement(spacing);
    }
    bool isGridBoundToLimits(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isGridBoundToLimits();
    }
    void setGridBoundToLimits(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setGridBoundToLimits(on);
    }
    bool isGridAdaptive(const PvRxObject& view) const override { return served<PvDbViewport>(view).isGridAdaptive(); }
    void setGridAdaptive(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setGridAdaptive(on); }
    bool isGridSubdivisionRestricted(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isGridSubdivisionRestricted();
    }
    void setGridSubdivisionRestricted(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setGridSubdivisionRestricted(on);
    }
    bool isGridFollow(const PvRxObject& view) const override { return served<PvDbViewport>(view).isGridFollow(); }
    void setGridFollow(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setGridFollow(on); }
    std::int16_t gridMajor(const PvRxObject& view) const override { return served<PvDbViewport>(view).gridMajor(); }
    void setGridMajor(PvRxObject& view, std::int16_t lines) const override
    {
        served<PvDbViewport>(view).setGridMajor(lines);
    }
    bool isUcsIconVisible(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isUcsIconVisible();
    }
    void setUcsIconVisible(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setUcsIconVisible(on);
    }
    bool isUcsIconAtOrigin(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isUcsIconAtOrigin();
    }
    void setUcsIconAtOrigin(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setUcsIconAtOrigin(on);
    }
    bool isSnapOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isSnapOn(); }
    void setSnapOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setSnapOn(on); }
    bool isSnapIsometric(const PvRxObject& view) const override { return served<PvDbViewport>(view).isSnapIsometric(); }
    void setSnapIsometric(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setSnapIsometric(on); }
    double snapAngle(const PvRxObject& view) const override { return served<PvDbViewport>(view).snapAngle(); }
    void setSnapAngle(PvRxObject& view, double angle) const override { served<PvDbViewport>(view).setSnapAngle(angle); }
    PvGePoint2d snapBase(const PvRxObject& view) const override { return served<PvDbViewport>(view).snapBasePoint(); }
    void setSnapBase(PvRxObject& view, const PvGePoint2d& base) const override
    {
        served<PvDbViewport>(view).setSnapBasePoint(base);
    }
    PvGeVector2d snapIncrement(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).snapIncrement();
    }
    void setSnapIncrement(PvRxObject& view, const PvGeVector2d& spacing) const override
    {
        served<PvDbViewport>(view).setSnapIncrement(spacing);
    }
    std::int16_t snapIsoPair(const PvRxObject& view) const override { return served<PvDbViewport>(view).snapIsoPair(); }
    void setSnapIsoPair(PvRxObject& view, std::int16_t pair) const override
    {
        served<PvDbViewport>(view).setSnapIsoPair(pair);
    }
    PvGsView* gsView(const PvRxObject& view) const override { return served<PvDbViewport>(view).gsView(); }
    void setGsView(PvRxObject& view, PvGsView* gsView) const override { served<PvDbViewport>(view).setGsView(gsView); }

protected:
    bool keepsDeviceRectangle() const override { return false; }
    UcsReading readUcs(const PvRxObject& view) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        const PvDbDatabase* database = viewport.database();
        if (viewport.isUcsSavedWithViewport() || !database)
            return ownUcs(viewport);
        return headerUcs(*database, pvDbIsOverallViewport(viewport) ? PvDbSpace::Paper : PvDbSpace::Model);
    }
};

/// The records of named views and tiled viewports keep a width of their own.
template <class Record>
class PvDbAbstractViewportDataForAbstractViewTabRec : public PvViewHolderViewPE<Record>
{
public:
    double fieldWidth(const PvRxObject& view) const override { return served<Record>(view).width(); }
    bool isPerspective(const PvRxObject& view) const override { return served<Record>(view).isPerspectiveEnabled(); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<Record>(view).isFrontClipEnabled(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<Record>(view).setFrontClipEnabled(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<Record>(view).isBackClipEnabled(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<Record>(view).setBackClipEnabled(on); }
    bool isFrontClipAtEye(const PvRxObject& view) const override { return served<Record>(view).isFrontClipAtEye(); }
    void setFrontClipAtEye(PvRxObject& view, bool on) const override { served<Record>(view).setFrontClipAtEye(on); }

    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d* offset) const override
    {
        auto& record = served<Record>(view);
        const double oldWidth = record.width();
        const double oldHeight = record.height();
        // The record keeps its proportions when only one side is given.
        if (isNone(fieldWidth) || isNone(fieldHeight)) {
            if ((isNone(fieldWidth) && isNone(fieldHeight)) || isNone(oldWidth) || isNone(oldHeight))
                throw PvError(PvResult::InvalidInput, u"A view needs a width or a height");
            if (isNone(fieldHeight))
                fieldHeight = fieldWidth * oldHeight / oldWidth;
            else
                fieldWidth = fieldHeight * oldWidth / oldHeight;
        }
        record.editViewInfo().viewDirection = direction;
        const PvGeVector3d xAxis = up.crossProduct(unitDirection(direction)).normal();
        this->setTargetAndOffset(record, target, xAxis, up, offset);
        record.setHeight(fieldHeight);
        record.setWidth(fieldWidth);
        record.setPerspectiveEnabled(isPerspective);
        record.setViewTwist(twistOf(xAxis, direction));
    }
};

class PvDbAbstractViewportDataForDbVpTabRec final
    : public PvDbAbstractViewportDataForAbstractViewTabRec<PvDbViewportTableRecord>
{
    using Record = PvDbViewportTableRecord;

public:
    PvGePoint2d lowerLeftCorner(const PvRxObject& view) const override
    {
        return served<PvDbViewportTableRecord>(view).lowerLeftCorner();
    }
    PvGePoint2d upperRightCorner(const PvRxObject& view) const override
    {
        return served<PvDbViewportTableRecord>(view).upperRightCorner();
    }
    void setViewport(PvRxObject& view, const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight) const override
    {
        auto& record = served<PvDbViewportTableRecord>(view);
        record.setLowerLeftCorner(lowerLeft);
        record.setUpperRightCorner(upperRight);
    }

    bool isUcsPerViewport(const PvRxObject& view) const override
    {
        return served<Record>(view).isUcsSavedWithViewport();
    }
    void setUcsPerViewport(PvRxObject& view, bool on) const override { served<Record>(view).setUcsPerViewport(on); }
    bool isUcsFollow(const PvRxObject& view) const override { return served<Record>(view).ucsFollowMode(); }
    void setUcsFollow(PvRxObject& view, bool on) const override { served<Record>(view).setUcsFollowMode(on); }
    std::int16_t circleSides(const PvRxObject& view) const override { return served<Record>(view).circleSides(); }
    void setCircleSides(PvRxObject& view, std::int16_t sides) const override
    {
        served<Record>(view).setCircleSides(sides);
    }
    bool isGridOn(const PvRxObject& view) const override { return served<Record>(view).gridEnabled(); }
    void setGridOn(PvRxObject& view, bool on) const override { served<Record>(view).setGridEnabled(on); }
    PvGeVector2d gridIncrement(const PvRxObject& view) const override { return served<Record>(view).gridIncrements(); }
    void setGridIncrement(PvRxObject& view, const PvGeVector2d& spacing) const override
    {
        served<Record>(view).setGridIncrements(spacing);
    }
    bool isGridBoundToLimits(const PvRxObject& view) const override
    {
        return served<Record>(view).isGridBoundToLimits();
    }
    void setGridBoundToLimits(PvRxObject& view, bool on) const override
    {
        served<Record>(view).setGridBoundToLimits(on);
    }
    bool isGridAdaptive(const PvRxObject& view) const override { return served<Record>(view).isGridAdaptive(); }
    void setGridAdaptive(PvRxObject& view, bool on) const override { served<Record>(view).setGridAdaptive(on); }
    bool isGridSubdivisionRestricted(const PvRxObject& view) const override
    {
        return served<Record>(view).isGridSubdivisionRestricted();
    }
    void setGridSubdivisionRestricted(PvRxObject& view, bool on) const override
    {
        served<Record>(view).setGridSubdivisionRestricted(on);
    }
    bool isGridFollow(const PvRxObject& view) const override { return served<Record>(view).isGridFollow(); }
    void setGridFollow(PvRxObject& view, bool on) const override { served<Record>(view).setGridFollow(on); }
    std::int16_t gridMajor(const PvRxObject& view) const override { return served<Record>(view).gridMajor(); }
    void setGridMajor(PvRxObject& view, std::int16_t lines) const override { served<Record>(view).setGridMajor(lines); }
    bool isUcsIconVisible(const PvRxObject& view) const override { return served<Record>(view).isUcsIconVisible(); }
    void setUcsIconVisible(PvRxObject& view, bool on) const override { served<Record>(view).setUcsIconVisible(on); }
    bool isUcsIconAtOrigin(const PvRxObject& view) const override { return served<Record>(view).isUcsIconAtOrigin(); }
    void setUcsIconAtOrigin(PvRxObject& view, bool on) const override { served<Record>(view).setUcsIconAtOrigin(on); }
    bool isSnapOn(const PvRxObject& view) const override { return served<Record>(view).snapEnabled(); }
    void setSnapOn(PvRxObject& view, bool on) const override { served<Record>(view).setSnapEnabled(on); }
    bool isSnapIsometric(const PvRxObject& view) const override { return served<Record>(view).isometricSnap(); }
    void setSnapIsometric(PvRxObject& view, bool on) const override { served<Record>(view).setIsometricSnap(on); }
    double snapAngle(const PvRxObject& view) const override { return served<Record>(view).snapAngle(); }
    void setSnapAngle(PvRxObject& view, double angle) const override { served<Record>(view).setSnapAngle(angle); }
    PvGePoint2d snapBase(const PvRxObject& view) const override { return served<Record>(view).snapBase(); }
    void setSnapBase(PvRxObject& view, const PvGePoint2d& base) const override
    {
        served<Record>(view).setSnapBase(base);
    }
    PvGeVector2d snapIncrement(const PvRxObject& view) const override { return served<Record>(view).snapIncrements(); }
    void setSnapIncrement(PvRxObject& view, const PvGeVector2d& spacing) const override
    {
        served<Record>(view).setSnapIncrements(spacing);
    }
    std::int16_t snapIsoPair(const PvRxObject& view) const override { return served<Record>(view).snapIsoPair(); }
    void setSnapIsoPair(PvRxObject& view, std::int16_t pair) const override
    {
        served<Record>(view).setSnapIsoPair(pair);
    }
    PvGsView* gsView(const PvRxObject& view) const override { return served<Record>(view).gsView(); }
    void setGsView(PvRxObject& view, PvGsView* gsView) const override { served<Record>(view).setGsView(gsView); }

    /// Nothing when the drawing shows nothing and has no limits either.
    std::optional<PvGeBoundBlock3d> viewExtents(PvRxObject& view) const override
    {
        const auto& record = served<PvDbViewportTableRecord>(view);
        std::optional<PvGeBoundBlock3d> extents = measuredExtents(view, record, PvDbSpace::Model);
        const PvDbHeader& header = record.database()->header();
        const bool isEmpty = extents && pvGeIsOnePoint(extents->extents().minPoint(), extents->extents().maxPoint());
        if (isEmpty && header.getLIMMIN().isEqualTo(header.getLIMMAX()))
            return std::nullopt;
        return extents;
    }
    /// A tiled viewport plots by the page setup of the model layout.
    PvDbObjectPtr plotDataObject(const PvRxObject& view, PvDbOpenMode mode) const override
    {
        const PvDbDatabase* database = served<PvDbViewportTableRecord>(view).database();
        if (!database)
            pvThrowError(PvResult::NoDatabase);
        const auto modelSpace = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        return modelSpace->getLayoutId().openObject<PvDbObject>(mode);
    }

protected:
    UcsReading readUcs(const PvRxObject& view) const override
    {
        const auto& record = served<PvDbViewportTableRecord>(view);
        const PvDbDatabase* database = record.database();
        if (record.isUcsSavedWithViewport() || !database)
            return ownUcs(record);
        return headerUcs(*database, PvDbSpace::Model);
    }
};

/// A named view is not on any device, and keeps no drawing aids: it answers the defaults and takes nothing but the
/// loss of its UCS.
class PvDbAbstractViewportDataForDbViewTabRec final
    : public PvDbAbstractViewportDataForAbstractViewTabRec<PvDbViewTableRecord>
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject&) const override { return kWholeDeviceLowerLeft; }
    PvGePoint2d upperRightCorner(const PvRxObject&) const override { return kWholeDeviceUpperRight; }
    void setViewport(PvRxObject&, const PvGePoint2d&, const PvGePoint2d&) const override {}

    bool isUcsPerViewport(const PvRxObject& view) const override { return served<PvDbViewTableRecord>(view).hasUcs(); }
    void setUcsPerViewport(PvRxObject& view, bool on) const override
    {
        if (!on)
            served<PvDbViewTableRecord>(view).disassociateUcsFromView();
    }
    bool isUcsFollow(const PvRxObject&) const override { return false; }
    void setUcsFollow(PvRxObject&, bool) const override {}
    std::int16_t circleSides(const PvRxObject&) const override { return kDefaultCircleSides; }
    void setCircleSides(PvRxObject&, std::int16_t) const override {}
    bool isGridOn(const PvRxObject&) const override { return false; }
    void setGridOn(PvRxObject&, bool) const override {}
    PvGeVector2d gridIncrement(const PvRxObject&) const override { return {}; }
    void setGridIncrement(PvRxObject&, const PvGeVector2d&) const override {}
    bool isGridBoundToLimits(const PvRxObject&) const override { return true; }
    void setGridBoundToLimits(PvRxObject&, bool) const override {}
    bool isGridAdaptive(const PvRxObject&) const override { return true; }
    void setGridAdaptive(PvRxObject&, bool) const override {}
    bool isGridSubdivisionRestricted(const PvRxObject&) const override { return true; }
    void setGridSubdivisionRestricted(PvRxObject&, bool) const override {}
    bool isGridFollow(const PvRxObject&) const override { return false; }
    void setGridFollow(PvRxObject&, bool) const override {}
    std::int16_t gridMajor(const PvRxObject&) const override { return kDefaultGridMajor; }
    void setGridMajor(PvRxObject&, std::int16_t) const override {}
    bool isUcsIconVisible(const PvRxObject&) const override { return true; }
    void setUcsIconVisible(PvRxObject&, bool) const override {}
    bool isUcsIconAtOrigin(const PvRxObject&) const override { return true; }
    void setUcsIconAtOrigin(PvRxObject&, bool) const override {}
    bool isSnapOn(const PvRxObject&) const override { return false; }
    void setSnapOn(PvRxObject&, bool) const override {}
    bool isSnapIsometric(const PvRxObject&) const override { return false; }
    void setSnapIsometric(PvRxObject&, bool) const override {}
    double snapAngle(const PvRxObject&) const override { return 0; }
    void setSnapAngle(PvRxObject&, double) const override {}
    PvGePoint2d snapBase(const PvRxObject&) const override { return PvGePoint2d::kOrigin; }
    void setSnapBase(PvRxObject&, const PvGePoint2d&) const override {}
    PvGeVector2d snapIncrement(const PvRxObject&) const override { return kDefaultSnapIncrement; }
    void setSnapIncrement(PvRxObject&, const PvGeVector2d&) const override {}
    std::int16_t snapIsoPair(const PvRxObject&) const override { return 0; }
    void setSnapIsoPair(PvRxObject&, std::int16_t) const override {}
    PvGsView* gsView(const PvRxObject&) const override { return nullptr; }
    void setGsView(PvRxObject&, PvGsView*) const override {}

protected:
    bool keepsDeviceRectangle() const override { return false; }
};

/// A graphics-system view keeps its camera as an eye, a target and an up vector, with no pan apart from the target.
class PvAbstractViewPeForGsView final : public PvAbstractViewPE
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject& view) const override { return served<PvGsView>(view).viewport().min; }
    PvGePoint2d upperRightCorner(const PvRxObject& view) const override
    {
        return served<PvGsView>(view).viewport().max;
    }
    void setViewport(PvRxObject& view, const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight) const override
    {
        served<PvGsView>(view).setViewport(lowerLeft, upperRight);
    }
    PvGePoint3d target(const PvRxObject& view) const override { return served<PvGsView>(view).target(); }
    PvGeVector3d direction(const PvRxObject& view) const override
    {
        const auto& gsView = served<PvGsView>(view);
        const PvGeVector3d direction = gsView.position() - gsView.target();
        return isNone(direction) ? PvGeVector3d::kZAxis : direction;
    }
    PvGeVector3d upVector(const PvRxObject& view) const override { return served<PvGsView>(view).upVector(); }
    double fieldWidth(const PvRxObject& view) const override { return served<PvGsView>(view).fieldWidth(); }
    double fieldHeight(const PvRxObject& view) const override { return served<PvGsView>(view).fieldHeight(); }
    bool isPerspective(const PvRxObject& view) const override { return served<PvGsView>(view).isPerspective(); }
    PvGeVector2d viewOffset(const PvRxObject&) const override { return {}; }
    double viewTwist(const PvRxObject& view) const override
    {
        const PvGeVector3d forward = direction(view);
        return twistOf(upVector(view).crossProduct(unitDirection(forward)).normal(), forward);
    }

    /// An eye very close to a target far from the origin is moved back along the direction, so that adding the
    /// direction to the target does not round it away.
    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d*) const override
    {
        const double eyeDistance = direction.length();
        const double targetDistance = (target - PvGePoint3d::kOrigin).length();
        const bool isLost = targetDistance > 1 && std::abs(eyeDistance / targetDistance) <= kFarTargetRatio;
        const PvGePoint3d eye = isLost ? target + direction * (targetDistance / eyeDistance) : target + direction;
        served<PvGsView>(view).setView(eye, target, up, fieldWidth, fieldHeight,
                                       isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    }

    double lensLength(const PvRxObject& view) const override { return served<PvGsView>(view).lensLength(); }
    void setLensLength(PvRxObject& view, double length) const override { served<PvGsView>(view).setLensLength(length); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<PvGsView>(view).isFrontClipped(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<PvGsView>(view).setEnableFrontClip(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<PvGsView>(view).isBackClipped(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<PvGsView>(view).setEnableBackClip(on); }
    /// The graphics system clips at the distance it is given; at the eye is where the source says the eye is.
    bool isFrontClipAtEye(const PvRxObject&) const override { return false; }
    void setFrontClipAtEye(PvRxObject&, bool) const override {}
    double frontClipDistance(const PvRxObject& view) const override { return served<PvGsView>(view).frontClip(); }
    void setFrontClipDistance(PvRxObject& view, double distance) const override
    {
        served<PvGsView>(view).setFrontClip(distance);
    }
    double backClipDistance(const PvRxObject& view) const override { return served<PvGsView>(view).backClip(); }
    void setBackClipDistance(PvRxObject& view, double distance) const override
    {
        served<PvGsView>(view).setBackClip(distance);
    }
    PvGiRenderMode renderMode(const PvRxObject& view) const override
    {
        const PvGiRenderMode mode = served<PvGsView>(view).mode();
        return isRenderMode(mode) ? mode : PvGiRenderMode::Optimized2d;
    }
    /// A number that names no render mode is ignored.
    void setRenderMode(PvRxObject& view, PvGiRenderMode mode) const override
    {
        if (isRenderMode(mode))
            served<PvGsView>(view).setMode(mode);
    }
    PvDbObjectId visualStyle(const PvRxObject& view) const override { return served<PvGsView>(view).visualStyleId(); }
    void setVisualStyle(PvRxObject& view, PvDbObjectId style) const override
    {
        served<PvGsView>(view).setVisualStyle(style.stub());
    }
    void setFrozenLayers(PvRxObject& view, std::span<const PvDbObjectId> layers) const override
    {
        auto& gsView = served<PvGsView>(view);
        gsView.clearFrozenLayers();
        for (const PvDbObjectId id : layers)
            gsView.freezeLayer(id.stub());
    }

    std::optional<PvGeBoundBlock3d> viewExtents(PvRxObject& view) const override
    {
        return served<PvGsView>(view).viewExtents();
    }
    /// A view of a layout's sheet plots the frames of the sheet's floating viewports.
    std::optional<PvGeBoundBlock3d> plotExtents(PvRxObject& view) const override
    {
        std::optional<PvGeBoundBlock3d> extents = viewExtents(view);
        if (!extents)
            return extents;
        const auto viewport =
            PvDbObjectId(served<PvGsView>(view).clientViewInfo().viewportObjectId).openObject<PvDbViewport>();
        if (viewport)
            coverFloatingViewports(*viewport, worldToEye(view), *extents);
        return extents;
    }
    PvGeMatrix3d worldToEye(const PvRxObject& view) const override { return served<PvGsView>(view).viewingMatrix(); }

    /// A plot draws the way the source's plot data asks, unless they ask for the way it is displayed.
    void setView(PvRxObject& view, const PvRxObject& source) const override
    {
        const PvAbstractViewPE& from = of(source);
        if (!served<PvGsView>(view).userGiContext().isPlotGeneration() || !shadeAsPlotted(view, from, source)) {
            setRenderMode(view, from.renderMode(source));
            setVisualStyle(view, from.visualStyle(source));
        }
        PvAbstractViewPE::setView(view, source);
        // The front plane at the eye lies as far from the target as the eye does. A perspective's eye lies its focal
        // length from the target, whatever the length of the direction, and nothing nearer than its own near plane
        // shows: a plane at the eye cuts no more.
        if (from.isFrontClipOn(source) && from.isFrontClipAtEye(source)) {
            if (from.isPerspective(source))
                setFrontClipOn(view, false);
            else
                setFrontClipDistance(view, from.direction(source).length());
        }
    }

protected:
    bool isGraphicsSystemView() const override { return true; }

private:
    /// Gives the view the render mode and visual style of the source's shade plot; false when the plot is to look as
    /// displayed, or the source names no plot data. The flag of the plot data for removing hidden lines (the
    /// page's, or a floating viewport's own) is left to the plot, which removes them only where anything can hide
    /// anything: a flat drawing costs no more for it.
    bool shadeAsPlotted(PvRxObject& view, const PvAbstractViewPE& from, const PvRxObject& source) const
    {
        const PvDbObjectPtr holder = from.plotDataObject(source, PvDbOpenMode::Read);
        if (!holder)
            return false;
        const PvDbAbstractPlotData& plotData = PvDbAbstractPlotData::of(*holder);
        const PvShadePlot shading = plotData.shadePlot(*holder);
        const auto styleNamed = [&source](PvStringView name) {
            PvDbDatabase* database = databaseOf(source);
            if (!database)
                return PvDbObjectId();
            const auto styles = database->getVisualStyleDictionaryId(true).openObject<PvDbDictionary>();
            return styles ? styles->getAt(name) : PvDbObjectId();
        };
        switch (shading) {
        case PvShadePlot::AsDisplayed: return false;
        case PvShadePlot::Wireframe:
            setRenderMode(view, PvGiRenderMode::Wireframe);
            setVisualStyle(view, styleNamed(u"Wireframe"));
            return true;
        case PvShadePlot::Hidden:
            setRenderMode(view, PvGiRenderMode::HiddenLine);
            setVisualStyle(view, styleNamed(u"Hidden"));
            return true;
        case PvShadePlot::Rendered:
        case PvShadePlot::RenderPreset:
            setRenderMode(view, PvGiRenderMode::GouraudShaded);
            setVisualStyle(view, styleNamed(u"Gouraud"));
            return true;
        case PvShadePlot::VisualStyle: {
            const PvDbObjectId style = plotData.shadePlotId(*holder);
            setRenderMode(view, renderModeOfStyle(style));
            setVisualStyle(view, style);
            return true;
        }
        }
        return true;
    }
};

/// The extensions hold nothing of their own: one of each serves every object of its class, for as long as the
/// program runs.
void attachExtensions()
{
    const auto attach = [](const PvRxClass* served, const PvSmartPtr<PvRxObject>& extension) {
        served->addExtension(PvAbstractViewPE::classDescriptor(), extension);
    };
    // A database object answers both protocols with one extension.
    const auto attachWithData = [&attach](const PvRxClass* served, const PvSmartPtr<PvRxObject>& extension) {
        attach(served, extension);
        served->addExtension(PvDbAbstractViewportData::classDescriptor(), extension);
    };
    attachWithData(PvDbViewport::classDescriptor(), pvCreate<PvDbAbstractViewportDataForDbViewport>());
    attachWithData(PvDbViewportTableRecord::classDescriptor(), pvCreate<PvDbAbstractViewportDataForDbVpTabRec>());
    attachWithData(PvDbViewTableRecord::classDescriptor(), pvCreate<PvDbAbstractViewportDataForDbViewTabRec>());
    attach(PvGsView::classDescriptor(), pvCreate<PvAbstractViewPeForGsView>());
}

void attachExtensionsOnce()
{
    static std::once_flag attached;
    std::call_once(attached, attachExtensions);
}

} // namespace

namespace {

/// Where, in one plane through the line of sight, an eye whose view widens by `slope` either side sees all the
/// points (across, along the direction) from as near as it can: the apex of the two edges of the view that touch them.
PvGePoint2d apexOver(std::span<const PvGePoint2d> points, double slope)
{
    const auto leftmost = [slope](const PvGePoint2d& p) { return p.x - slope * p.y; };
    const auto rightmost = [slope](const PvGePoint2d& p) { return -p.x - slope * p.y; };
    const PvGePoint2d left = *std::ranges::min_element(points, {}, leftmost);
    const PvGePoint2d right = *std::ranges::min_element(points, {}, rightmost);
    // left + s(-slope, -1) meets right + r(slope, -1).
    const double s = (left.x - right.x - slope * (right.y - left.y)) / (2 * slope);
    return {left.x - s * slope, left.y - s};
}

/// The field whose proportions a fit keeps: the one given, a side below zero taken as its size; where that has no
/// width or no height, as a damaged or hand-written view may keep it, the box across and up; where that has neither,
/// a square.
PvGeVector2d fittedField(const PvGeBoundBlock3d& extents, double width, double height)
{
    const auto hasArea = [](double across, double up) {
        return across > 0 && up > 0 && std::isfinite(across) && std::isfinite(up);
    };
    if (hasArea(std::abs(width), std::abs(height)))
        return {std::abs(width), std::abs(height)};
    const PvGeExtents3d box = extents.extents();
    const PvGeVector3d size = box.maxPoint() - box.minPoint();
    if (hasArea(size.x, size.y))
        return {size.x, size.y};
    const double side = std::max(size.x, size.y);
    return hasArea(side, side) ? PvGeVector2d(side, side) : PvGeVector2d(1, 1);
}

} // namespace

PvPerspectiveFit pvFitPerspective(const PvGeBoundBlock3d& extents, double lens, double fieldWidth, double fieldHeight)
{
    const PvGeVector2d field = fittedField(extents, fieldWidth, fieldHeight);
    const double width = field.x, height = field.y;
    const double focalLength = lens / kPvFrameDiagonal * std::hypot(width, height);
    std::array<PvGePoint2d, 8> across;
    std::array<PvGePoint2d, 8> upward;
    const auto& sides = extents.sides();
    for (std::size_t corner = 0; corner < across.size(); ++corner) {
        PvGePoint3d point = extents.basePoint();
        for (std::size_t side = 0; side < sides.size(); ++side) {
            if (corner & (std::size_t{1} << side))
                point += sides[side];
        }
        across[corner] = {point.x, point.z};
        upward[corner] = {point.y, point.z};
    }
    const PvGePoint2d horizontal = apexOver(across, width / (2 * focalLength));
    const PvGePoint2d vertical = apexOver(upward, height / (2 * focalLength));
    return {{horizontal.x, vertical.x, std::max(horizontal.y, vertical.y)}, field, focalLength};
}

const PvAbstractViewPE& PvAbstractViewPE::of(const PvRxObject& view)
{
    attachExtensionsOnce();
    const auto* extension = pvQuery<PvAbstractViewPE>(&view);
    if (!extension)
        pvThrowNotThatKindOfClass(view, classDescriptor());
    return *extension;
}

const PvDbAbstractViewportData& PvDbAbstractViewportData::of(const PvRxObject& view)
{
    attachExtensionsOnce();
    const auto* extension = pvQuery<PvDbAbstractViewportData>(&view);
    if (!extension)
        pvThrowNotThatKindOfClass(view, classDescriptor());
    return *extension;
}

void PvDbAbstractViewportData::copyViewportData(PvRxObject& view, const PvRxObject& source) const
{
    const PvDbAbstractViewportData& from = of(source);
    setUcsPerViewport(view, from.isUcsPerViewport(source));
    setUcsFollow(view, from.isUcsFollow(source));
    setUcsIconVisible(view, from.isUcsIconVisible(source));
    setUcsIconAtOrigin(view, from.isUcsIconAtOrigin(source));
    setCircleSides(view, from.circleSides(source));
    setSnapOn(view, from.isSnapOn(source));
    setSnapIsometric(view, from.isSnapIsometric(source));
    setSnapAngle(view, from.snapAngle(source));
    setSnapBase(view, from.snapBase(source));
    setSnapIncrement(view, from.snapIncrement(source));
    setSnapIsoPair(view, from.snapIsoPair(source));
    setGridOn(view, from.isGridOn(source));
    setGridIncrement(view, from.gridIncrement(source));
    setGridBoundToLimits(view, from.isGridBoundToLimits(source));
    setGridAdaptive(view, from.isGridAdaptive(source));
    setGridSubdivisionRestricted(view, from.isGridSubdivisionRestricted(source));
    setGridFollow(view, from.isGridFollow(source));
    setGridMajor(view, from.gridMajor(source));
}

void PvAbstractViewPE::setView(PvRxObject& view, const PvRxObject& source) const
{
    const PvAbstractViewPE& from = of(source);
    if (!isGraphicsSystemView()) {
        setRenderMode(view, from.renderMode(source));
        setVisualStyle(view, from.visualStyle(source));
    }
    PvGeVector2d offset = from.viewOffset(source);
    if (from.isGraphicsSystemView() && !isGraphicsSystemView() && !from.isPerspective(source) && !isPerspective(view)) {
        if (const std::optional<PvGeVector2d> pan = panOver(view, from, source))
            offset = *pan;
    }
    setView(view, from.target(source), from.direction(source), from.upVector(source), from.fieldWidth(source),
            from.fieldHeight(source), from.isPerspective(source), &offset);
    setLensLength(view, from.lensLength(source));
    if (from.keepsDeviceRectangle())
        setViewport(view, from.lowerLeftCorner(source), from.upperRightCorner(source));
    setFrontClipOn(view, from.isFrontClipOn(source));
    setBackClipOn(view, from.isBackClipOn(source));
    setFrontClipAtEye(view, from.isFrontClipAtEye(source));
    const double front = from.frontClipDistance(source);
    double back = from.backClipDistance(source);
    // Two planes at one distance would clip everything: the back plane is then taken as none.
    if (std::abs(back - front) <= PvGeTolerance().equalVector * std::max(front, back))
        back = 0;
    setFrontClipDistance(view, front);
    setBackClipDistance(view, back);
    setElevation(view, from.elevation(source));
}

std::optional<PvGeVector2d> PvAbstractViewPE::panOver(const PvRxObject& view, const PvAbstractViewPE& from,
                                                      const PvRxObject& source) const
{
    const PvGePoint3d panned = from.target(source);
    PvGeVector3d forward = from.direction(source);
    const PvGeVector3d up = from.upVector(source);
    if (isNone(forward)) {
        forward = from.eyeToWorld(source).getCsZAxis();
        forward = isNone(forward) ? PvGeVector3d::kZAxis : unitDirection(forward);
    }
    // The same direction is as long, within a share of its length.
    if (!direction(view).isEqualTo(forward, PvGeTolerance(kPvEpsilon * forward.length())) ||
        !upVector(view).isEqualTo(up))
        return std::nullopt;
    const PvGeVector3d xAxis = up.crossProduct(unitDirection(forward)).normal();
    const PvGeVector2d kept = viewOffset(view);
    const PvGePoint3d stored = target(view) - xAxis * kept.x - up * kept.y;
    const PvGeVector3d toPanned = panned - stored;
    const PvGeVector2d pan{toPanned.dotProduct(xAxis), toPanned.dotProduct(up)};
    // A pan so small beside the target that taking it away leaves the target as it was is no pan.
    const double keptX = panned.x - pan.x * xAxis.x - pan.y * up.x;
    const double keptY = panned.y - pan.x * xAxis.y - pan.y * up.y;
    const bool isLostX = !isNone(pan.x) && keptX - panned.x == keptX;
    const bool isLostY = !isNone(pan.y) && keptY - panned.y == keptY;
    if (isNone(pan) || isLostX || isLostY)
        return PvGeVector2d{};
    return pan;
}

void PvAbstractViewPE::frozenLayers(const PvRxObject&, PvDbObjectIdArray&) const {}

void PvAbstractViewPE::setFrozenLayers(PvRxObject&, std::span<const PvDbObjectId>) const {}

bool PvAbstractViewPE::hasUcs(const PvRxObject&) const
{
    return false;
}

PvDbOrthographicView PvAbstractViewPE::orthographicUcs(const PvRxObject&, const PvDbDatabase*) const
{
    return PvDbOrthographicView::None;
}

void PvAbstractViewPE::setUcs(PvRxObject&, const PvUcsAxes&) const {}

void PvAbstractViewPE::setUcs(PvRxObject&, PvDbObjectId) const {}

void PvAbstractViewPE::setUcs(PvRxObject&, PvDbOrthographicView, const PvDbDatabase*) const {}

PvDbObjectId PvAbstractViewPE::ucsName(const PvRxObject&) const
{
    return {};
}

PvUcsAxes PvAbstractViewPE::getUcs(const PvRxObject&) const
{
    return {};
}

double PvAbstractViewPE::elevation(const PvRxObject&) const
{
    return 0;
}

void PvAbstractViewPE::setElevation(PvRxObject&, double) const {}

void PvAbstractViewPE::setUcs(PvRxObject& view, const PvRxObject& source) const
{
    const PvAbstractViewPE& from = of(source);
    if (!from.hasUcs(source))
        return;
    const PvDbDatabase* database = databaseOf(source);
    if (!database)
        database = databaseOf(view);
    const PvDbOrthographicView side = from.orthographicUcs(source, database);
    const PvDbObjectId record = from.ucsName(source);
    if (side != PvDbOrthographicView::None)
        setUcs(view, side, database);
    else if (record.isErased())
        setUcs(view, from.getUcs(source));
    else
        setUcs(view, record);
    setElevation(view, from.elevation(source));
}

std::optional<PvGeBoundBlock3d> PvAbstractViewPE::viewExtents(PvRxObject&) const
{
    return std::nullopt;
}

PvDbObjectPtr PvAbstractViewPE::plotDataObject(const PvRxObject&, PvDbOpenMode) const
{
    return nullptr;
}

bool PvAbstractViewPE::zoomExtents(PvRxObject& view, const PvGeBoundBlock3d* given, double factor) const
{
    const bool isPerspectiveView = isPerspective(view);
    std::optional<PvGeBoundBlock3d> extents = given ? std::optional(*given) : viewExtents(view);
    if (!extents)
        return false;
    if (!isPerspectiveView)
        extents->setToBox(true);
    const PvGePoint3d target = this->target(view);
    const PvGeVector3d forward = direction(view);
    const PvGeMatrix3d toWorld = eyeToWorld(view);
    const PvGePlane through(target, forward);
    PvGePoint3d middle;
    double width = 0;
    double height = 0;
    if (!isPerspectiveView) {
        PvGePoint3d low = extents->minPoint();
        PvGePoint3d high = extents->maxPoint();
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::max(low[axis], -kFarthestExtent);
            high[axis] = std::min(high[axis], kFarthestExtent);
        }
        middle = (low + (high - low) / 2).transformBy(toWorld).orthoProject(through);
        width = high.x - low.x;
        height = high.y - low.y;
        if (std::abs(factor - 1) > kSameFactor) {
            width *= factor;
            height *= factor;
        }
    } else {
        const PvPerspectiveFit fit = pvFitPerspective(*extents, lensLength(view), fieldWidth(view), fieldHeight(view));
        const PvGePoint3d eye = toWorld * fit.eye;
        middle = eye.orthoProject(through);
        const double distance = (middle - eye).length();
        width = distance * fit.field.x / fit.focalLength;
        height = distance * fit.field.y / fit.focalLength;
    }
    const PvGeVector3d up = upVector(view);
    const PvGeVector3d xAxis = up.crossProduct(forward);
    const PvGeVector3d fromOrigin = middle - PvGePoint3d::kOrigin;
    const PvGeVector2d offset{xAxis.dotProduct(fromOrigin), up.dotProduct(fromOrigin)};
    setView(view, middle, forward, up, width, height, isPerspectiveView, &offset);
    return true;
}

void pvDbViewportZoomExtents(PvDbViewport& viewport)
{
    PvDbAbstractViewportData::of(viewport).zoomExtents(viewport, nullptr, kPvZoomExtentsMargin);
}

PvGeMatrix3d PvAbstractViewPE::eyeToWorld(const PvRxObject& view) const
{
    const PvGeVector3d forward = unitDirection(direction(view));
    const PvGeVector3d up = upVector(view);
    return PvGeMatrix3d().setCoordSystem(target(view), up.crossProduct(forward).normal(), up, forward);
}
