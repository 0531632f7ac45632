#include "kernel/layout/viewports/PvDbViewport.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/views/PvToneOperatorRecord.h"
#include "kernel/db/values/PvSafeDivide.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/plot/PvDbPlotSettings.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <unordered_set>

PV_DEFINE_CLASS(PvDbViewport, .name = u"AcDbViewport", .dxfName = u"VIEWPORT", .appName = kCoreAppName, .dwgType = 34,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr int kNotListed = -1;

PvDbLayoutPtr layoutOf(const PvDbViewport& viewport)
{
    return pvDbViewportLayoutId(viewport).openObject<PvDbLayout>();
}

int placeInLayout(const PvDbViewport& viewport, bool skipErased)
{
    const PvDbLayoutPtr layout = layoutOf(viewport);
    return layout ? layout->viewportNumber(viewport.objectId(), skipErased) : kNotListed;
}

} // namespace

PvDbObjectId pvDbViewportLayoutId(const PvDbViewport& viewport)
{
    const auto block = pvStrictCast<PvDbBlockTableRecord>(viewport.ownerId().openObject());
    return block ? block->getLayoutId() : PvDbObjectId();
}

bool pvDbIsOverallViewport(const PvDbViewport& viewport)
{
    const PvDbLayoutPtr layout = layoutOf(viewport);
    return layout && layout->overallVportId() == viewport.objectId();
}

PvDbViewport::PvDbViewport()
{
    // No view has been chosen yet.
    m_view.viewHeight = -1;
}

void PvDbViewport::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    checkWriteAccess();
    m_aids.setDefaultIncrements(database.header().isMetric());
}

void PvDbViewport::setStatus(Status bit, bool on)
{
    checkWriteAccess();
    m_status.set(bit, on);
}

void PvDbViewport::setNonRectClipEntityId(PvDbObjectId id)
{
    if (id == nonRectClipEntityId())
        return;
    checkWriteAccess();
    if (const PvDbObjectPtr former = m_clipEntityId.openObject(PvDbOpenMode::Write, true))
        former->removePersistentReactor(objectId());
    const PvDbObjectPtr outline = id.openObject(PvDbOpenMode::Read, true);
    if (outline && isDBRO() && !outline->hasPersistentReactor(objectId())) {
        outline->upgradeToWrite();
        outline->addPersistentReactor(objectId());
    }
    m_clipEntityId = id;
    m_status.set(Status::NonRectClip, !id.isNull());
}

// The place in the layout

std::int16_t PvDbViewport::number() const
{
    return static_cast<std::int16_t>(hasStatus(Status::Off) ? kNotListed : placeInLayout(*this, false));
}

std::int16_t PvDbViewport::stackNumber() const
{
    const PvDbLayoutPtr layout = layoutOf(*this);
    return static_cast<std::int16_t>(layout ? layout->viewportStackNumber(*this) : 0);
}

bool PvDbViewport::isOn() const
{
    return !hasStatus(Status::Off) && placeInLayout(*this, true) > 0;
}

void PvDbViewport::setOn()
{
    if (!hasStatus(Status::Off))
        return;
    setStatus(Status::Off, false);
    if (placeInLayout(*this, true) == kNotListed)
        m_onPending = true;
    if (m_gsView)
        m_gsView->show();
}

void PvDbViewport::setOff()
{
    if (hasStatus(Status::Off))
        return;
    setStatus(Status::Off, true);
    if (m_gsView)
        m_gsView->hide();
}

void PvDbViewport::setGsView(PvGsView* view) const
{
    checkReadAccess();
    m_gsView = view;
}

PvDbSpace PvDbViewport::ucsSpace() const
{
    return pvDbIsOverallViewport(*this) ? PvDbSpace::Paper : PvDbSpace::Model;
}

// Scale

double PvDbViewport::customScale() const
{
    return pvSafeDivide(height(), viewHeight());
}

void PvDbViewport::setCustomScale(double scale)
{
    checkWriteAccess();
    m_view.viewHeight = m_height / PvViInfo::checkedSize(scale);
}

void PvDbViewport::doAudit(PvDbAuditInfo& info)
{
    PvDbViewHolder<PvDbEntity>::doAudit(info);
    const bool isFixing = info.fixErrors();
    if (isFixing)
        checkWriteAccess();
    PvViInfo::auditSize(m_width, PvMessage::ViewportWidth, 1, info, *this);
    PvViInfo::auditSize(m_height, PvMessage::ViewportHeight, 1, info, *this);
    m_aids.auditSnapIncrement(info, *this);

    const PvDbDatabase* drawing = database();
    if (drawing && pvDbIsOverallViewport(*this) && layerId() != drawing->getLayerZeroId()) {
        const PvString toLayerZero = pvFormatMessage(PvMessage::SetToDefaultLayer, u"0");
        if (info.report(this, pvFormatMessage(PvMessage::LayerId, pvDbObjectIdName(layerId())), toLayerZero,
                        toLayerZero))
            setLayer(drawing->getLayerZeroId());
    }

    PvUcsAxes& axes = m_view.ucs.axes;
    const bool hasNoX = axes.xAxis.isZeroLength();
    const bool hasNoY = axes.yAxis.isZeroLength();
    if (checked(m_ucsPerViewport) && (hasNoX || hasNoY) &&
        info.report(this, pvMessageText(PvMessage::ViewportSavedUcs), pvMessageText(PvMessage::Invalid), {})) {
        if (hasNoX && hasNoY) {
            axes.xAxis = PvGeVector3d::kXAxis;
            axes.yAxis = PvGeVector3d::kYAxis;
        } else if (hasNoX) {
            axes.xAxis = axes.yAxis.perpVector();
        } else {
            axes.yAxis = axes.xAxis.perpVector();
        }
    }
}

PvDbViewportScale PvDbViewport::standardScale() const
{
    return pvDbViewportScaleOf(customScale());
}

void PvDbViewport::setStandardScale(PvDbViewportScale scale)
{
    checkWriteAccess();
    if (scale == PvDbViewportScale::ScaledToFit) {
        pvDbViewportZoomExtents(*this);
        return;
    }
    const std::optional<double> ratio = pvDbViewportScaleRatio(scale);
    if (!ratio)
        throw PvError(PvResult::InvalidInput);
    setCustomScale(*ratio);
}

// Layers, plotting and aids

PvDbObjectIdArray PvDbViewport::getFrozenLayerList() const
{
    PvDbObjectIdArray ids = checked(m_frozenLayers);
    std::erase_if(ids, [](PvDbObjectId id) { return id.isErased(); });
    return ids;
}

void PvDbViewport::freezeLayersInViewport(std::span<const PvDbObjectId> layerIds)
{
    checkWriteAccess();
    std::unordered_set<PvDbObjectId> frozen(m_frozenLayers.begin(), m_frozenLayers.end());
    for (const PvDbObjectId id : layerIds) {
        if (frozen.insert(id).second)
            m_frozenLayers.push_back(id);
    }
}

void PvDbViewport::setShadePlot(std::int16_t mode, PvDbObjectId id)
{
    setShadePlot(mode);
    m_shadePlotId = id;
}

bool PvDbViewport::plotWireframe() const
{
    if (const std::optional<bool> styled = pvDbShadePlotObjectIsWireframe(shadePlotId()))
        return *styled;
    return renderMode() == PvGiRenderMode::Optimized2d || renderMode() == PvGiRenderMode::Wireframe;
}

PvGiToneOperatorParameters PvDbViewport::toneOperatorParameters() const
{
    checkReadAccess();
    PvGiToneOperatorParameters parameters;
    pvDbReadToneOperatorInfo(*this, parameters);
    return parameters;
}

void PvDbViewport::setSnapIncrement(const PvGeVector2d& spacing)
{
    if (spacing.x >= PvSnapAndGrid::kMinSnapIncrement && spacing.y >= PvSnapAndGrid::kMinSnapIncrement)
        change(m_aids.snapIncrement, spacing);
}
