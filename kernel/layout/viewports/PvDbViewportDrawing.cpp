#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvViewSun.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/layout/viewports/PvDbViewportUcs.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

/// A side no longer than this leaves no rectangle: one of a sheet a trillionth across is a side.
constexpr double kLeastSide = kPvTiny;
/// The viewport activated last is first in its layout's stack; the sheet's own viewport is first in its list.
constexpr int kCurrentStackNumber = 1;
constexpr int kOverallViewportNumber = 1;

} // namespace

bool PvDbViewport::doWorldDraw(PvGiWorldDraw& draw) const
{
    if ((isNonRectClipOn() && nonRectClipEntityId().isValid()) || pvDbIsOverallViewport(*this))
        return true;
    const PvDbDatabase* database = this->database();
    if (const PvRxObject* drawn = draw.context().database()) {
        database = pvCast<PvDbDatabase>(drawn);
        if (!database)
            throw PvError(PvResult::NotThatKindOfClass);
    }
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setLineType(database ? database->getLinetypeContinuousId().stub() : nullptr);
    traits.setLineWeight(PvLineWeight::W000);
    traits.setFillType(PvGiFillType::Never);

    const PvGePoint3d center(centerPoint().x, centerPoint().y, 0.0);
    const double halfWidth = width() / 2;
    const double halfHeight = height() / 2;
    const PvGePoint3d corners[] = {
        center + PvGeVector3d(-halfWidth, -halfHeight, 0.0),
        center + PvGeVector3d(-halfWidth, halfHeight, 0.0),
        center + PvGeVector3d(halfWidth, halfHeight, 0.0),
        center + PvGeVector3d(halfWidth, -halfHeight, 0.0),
    };
    draw.geometry().polygon(corners);
    return true;
}

/// The viewport traits hold no sun: the sun lights the viewport's view through the layout helpers.
PvGiAttributes PvDbViewport::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes attributes = PvDbEntity::doSetAttributes(traits);
    auto* viewport = pvGiTraitsCast<PvGiViewportTraits>(traits);
    if (!viewport)
        return attributes;
    const PvDbObjectId ownSettings = shadePlotId();
    const bool plotsWithOwnSettings =
        ownSettings.isValid() && ownSettings.openObject<PvDbRenderSettings>(PvDbOpenMode::Read);
    pvDbReportViewScene(*this, viewInfo(), plotsWithOwnSettings ? ownSettings : PvDbObjectId(), viewport->data);
    return attributes;
}

std::optional<PvGeExtents3d> PvDbViewport::doGetGeomExtents() const
{
    if (pvDbIsOverallViewport(*this))
        return std::nullopt;
    const PvGeVector3d half(width() / 2, height() / 2, 0.0);
    return PvGeExtents3d(centerPoint() - half, centerPoint() + half);
}

PvResult PvDbViewport::doTransformBy(const PvGeMatrix3d& matrix)
{
    const double newWidth = PvGeVector3d(width(), 0.0, 0.0).transformBy(matrix).length();
    const double newHeight = PvGeVector3d(0.0, height(), 0.0).transformBy(matrix).length();
    if (newWidth <= kLeastSide || newHeight <= kLeastSide)
        return PvResult::InvalidInput;
    PvGePoint3d center = centerPoint();
    setCenterPoint(center.transformBy(matrix));
    setHeight(newHeight);
    setWidth(newWidth);
    return PvResult::Ok;
}

void PvDbViewport::doClose()
{
    PvDbObject::doClose();
    if (!database() || database()->isDatabaseLoading())
        return;
    // A copy whose ids are yet to be translated names the block that it was copied from, and that block's layout.
    if (!isCloned() && (isNewObject() || (isModified() && m_onPending))) {
        if (const auto layout = pvDbViewportLayoutId(*this).openObject<PvDbLayout>(PvDbOpenMode::Write)) {
            layout->addViewport(*this);
            m_onPending = false;
        }
    }
    if (!isModified() || isUndoing())
        return;
    if (isOnActiveSheet() && isCurrentOnItsSheet())
        syncDrawingUcs();
    else if (isOnActiveSheet() && isNewObject())
        pvEnsureViewportSun(this);
    if (isEraseStatusToggled() && nonRectClipEntityId().isValid()) {
        const auto boundary = nonRectClipEntityId().openObject<PvDbEntity>(PvDbOpenMode::Write, true);
        if (boundary && boundary->isErased() != isErased())
            boundary->erase(isErased());
    }
}

/// On the sheet that the drawing shows.
bool PvDbViewport::isOnActiveSheet() const
{
    const PvDbDatabase& drawing = *database();
    return !drawing.header().getTILEMODE() && ownerId() == drawing.getPaperSpaceId();
}

/// The viewport that was active last on its sheet.
bool PvDbViewport::isCurrentOnItsSheet() const
{
    const auto layout = pvDbViewportLayoutId(*this).openObject<PvDbLayout>();
    return layout && layout->viewportStackNumber(*this) == kCurrentStackNumber;
}

/// The sheet's own viewport gives the paper its UCS, any other the model.
void PvDbViewport::syncDrawingUcs()
{
    const auto layout = pvDbViewportLayoutId(*this).openObject<PvDbLayout>();
    if (layout && layout->viewportNumber(objectId(), true) == kOverallViewportNumber)
        pvDbSyncPaperUcsFromViewport(*this);
    else
        pvDbSyncModelUcsFromViewport(*this, false);
}

// The clip boundary entity

bool PvDbViewport::isFollowing(const PvDbObject& boundary) const
{
    return boundary.objectId() == nonRectClipEntityId() && !boundary.isUndoing();
}

void PvDbViewport::erased(const PvDbObject& boundary, bool erasing)
{
    if (isFollowing(boundary))
        erase(erasing);
}

void PvDbViewport::modified(const PvDbObject& boundary)
{
    const PvDbDatabase* drawing = database();
    if (!isFollowing(boundary) || !drawing || drawing->isDatabaseLoading() || drawing->isDatabaseConverting())
        return;
    const auto* entity = pvCast<PvDbEntity>(&boundary);
    const std::optional<PvGeExtents3d> extents = entity ? entity->getGeomExtents() : std::nullopt;
    if (!extents)
        return;
    const PvGeVector3d size = extents->maxPoint() - extents->minPoint();
    if (size.x <= kLeastSide || size.y <= kLeastSide)
        return;
    const PvGePoint3d center = extents->minPoint() + size / 2;
    // A boundary of the same size moves the viewport and the view with it; one resized keeps the model's scale. Sides
    // within a billionth of the larger are the same: a sheet is of any size, a trillionth across or a trillion.
    constexpr double kSameShareOfSide = 1e-9;
    const double sameSide = kSameShareOfSide * std::max(width(), height());
    if (!isPerspectiveOn() && (std::abs(size.x - width()) > sameSide || std::abs(size.y - height()) > sameSide))
        keepScaleWhenResizedTo(center, size.x, size.y);
    setCenterPoint(center);
    setHeight(size.y);
    setWidth(size.x);
}

/// The field grows with the rectangle, and the target moves with its middle, so that the model keeps its scale and
/// its place on the sheet.
void PvDbViewport::keepScaleWhenResizedTo(const PvGePoint3d& center, double newWidth, double newHeight)
{
    if (width() <= kLeastSide || height() <= kLeastSide) {
        if (width() > kLeastSide || height() > kLeastSide)
            throw PvError(PvResult::InvalidInput, u"A viewport with one side of no length");
        setHeight(newHeight);
        setWidth(newWidth);
    }
    const PvAbstractViewPE& view = PvAbstractViewPE::of(*this);
    const PvGePoint3d target = view.target(*this);
    const PvGeVector3d direction = view.direction(*this);
    const PvGeVector3d up = view.upVector(*this);
    const double field = view.fieldHeight(*this);
    const PvGeVector3d across = up.crossProduct(direction).normal();
    const double newField = field * newHeight / height();
    const double newFieldWidth = width() * newField / height();
    const double modelPerSheet = field / height();
    const PvGePoint3d moved = target + across * ((center.x - centerPoint().x) * modelPerSheet) +
                              up * ((center.y - centerPoint().y) * modelPerSheet);
    view.setView(*this, moved, direction, up, newFieldWidth, newField, false);
}
