#include "kernel/layout/viewports/PvDbViewportUcs.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvViewSun.h"
#include "kernel/layout/viewports/PvDbViewport.h"

#include <cmath>

namespace {

/// A twist within this of none is none.
constexpr double kNoTwist = 1e-10;

} // namespace

PvFlags<PvDbNonPlanView> pvDbOverallViewportNonPlanFlags(const PvDbViewport* viewport)
{
    PvFlags<PvDbNonPlanView> flags;
    if (!viewport || !pvDbIsOverallViewport(*viewport))
        return flags;
    const bool isTurned =
        !viewport->viewDirection().isEqualTo(PvGeVector3d::kZAxis) || std::abs(viewport->twistAngle()) > kNoTwist;
    flags.set(PvDbNonPlanView::Turned, isTurned);
    flags.set(PvDbNonPlanView::Shaded, viewport->renderMode() != PvGiRenderMode::Optimized2d);
    flags.set(PvDbNonPlanView::Perspective, viewport->isPerspectiveOn());
    return flags;
}

void pvDbViewportResetView(PvDbViewport* viewport, PvFlags<PvDbNonPlanView> flags)
{
    if (!viewport)
        return;
    if (flags.has(PvDbNonPlanView::Turned)) {
        viewport->setViewDirection(PvGeVector3d::kZAxis);
        viewport->setTwistAngle(0);
    }
    if (flags.has(PvDbNonPlanView::Shaded))
        viewport->setRenderMode(PvGiRenderMode::Optimized2d);
    if (flags.has(PvDbNonPlanView::Perspective))
        viewport->setPerspectiveOn(false);
}

void pvDbApplyPlanViewToGsView(PvGsView* view, const PvDbViewport& overall)
{
    const PvFlags<PvDbNonPlanView> flags = pvDbOverallViewportNonPlanFlags(&overall);
    if (!view || !flags.any())
        return;
    const PvAbstractViewPE& sheet = PvAbstractViewPE::of(overall);
    const PvAbstractViewPE& shown = PvAbstractViewPE::of(*view);
    if (flags.has({PvDbNonPlanView::Turned, PvDbNonPlanView::Perspective})) {
        const PvGePoint3d stored = overall.viewTarget();
        const PvGePoint2d centre = overall.viewCenter();
        shown.setView(*view, {stored.x + centre.x, stored.y + centre.y, stored.z}, PvGeVector3d::kZAxis,
                      PvGeVector3d::kYAxis, sheet.fieldWidth(overall), sheet.fieldHeight(overall), false);
    }
    if (flags.has(PvDbNonPlanView::Shaded))
        shown.setRenderMode(*view, PvGiRenderMode::Optimized2d);
}

namespace {

void syncPaperUcs(PvDbViewport& viewport)
{
    PvDbDatabase* database = viewport.database();
    if (!database || !viewport.isUcsSavedWithViewport())
        return;
    const PvUCSInfo& ucs = viewport.viewInfo().ucs;
    if (!ucs.makeCurrent(*database, PvDbSpace::Paper))
        return;
    if (const auto layout = pvDbViewportLayoutId(viewport).openObject<PvDbLayout>(PvDbOpenMode::Write))
        layout->setUcs(ucs);
}

/// The viewports of the sheet that follow the UCS look at the model straight along its new z axis.
void syncModelUcs(PvDbViewport& viewport, bool quiet)
{
    PvDbDatabase* database = viewport.database();
    if (!database || !viewport.isUcsSavedWithViewport())
        return;
    const PvUCSInfo ucs = viewport.viewInfo().ucs;
    if (!ucs.makeCurrent(*database, PvDbSpace::Model) || quiet)
        return;
    const auto layout = pvDbViewportLayoutId(viewport).openObject<PvDbLayout>();
    if (!layout)
        return;
    const PvGeVector3d normal = ucs.axes.xAxis.crossProduct(ucs.axes.yAxis);
    for (const PvDbObjectId id : layout->getViewportArray()) {
        const auto follower = id == viewport.objectId() ? PvSmartPtr<PvDbViewport>(&viewport)
                                                        : id.openObject<PvDbViewport>(PvDbOpenMode::Write);
        if (!follower || !follower->isUcsFollowModeOn() || follower->hasStatus(PvDbViewport::Status::Locked))
            continue;
        follower->setViewTarget(PvGePoint3d::kOrigin);
        follower->setViewCenter(PvGePoint2d::kOrigin);
        follower->setViewDirection(normal);
        follower->setTwistAngle(normal.perpVector().angleTo(ucs.axes.xAxis, normal));
        pvDbViewportZoomExtents(*follower);
    }
}

} // namespace

void pvDbSyncPaperUcsFromViewport(PvDbViewport& viewport)
{
    pvDbViewportResetView(&viewport, pvDbOverallViewportNonPlanFlags(&viewport));
    syncPaperUcs(viewport);
    pvEnsureViewportSun(&viewport);
}

void pvDbSyncModelUcsFromViewport(PvDbViewport& viewport, bool quiet)
{
    syncModelUcs(viewport, quiet);
    pvEnsureViewportSun(&viewport);
}
