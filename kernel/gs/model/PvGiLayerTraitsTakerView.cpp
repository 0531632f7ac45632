#include "kernel/gs/model/PvGiLayerTraitsTakerView.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"

PvGiLayerTraitsTakerView::PvGiLayerTraitsTakerView(const PvGsView& view)
    : m_view(view), m_viewport(view, m_spaces, *this)
{
    setGiContext(&view.userGiContext());
    m_spaces.setWorldToEyeMatrix(view.viewingMatrix());
}

PvGiRegenType PvGiLayerTraitsTakerView::regenType() const
{
    return m_view.regenType();
}

double PvGiLayerTraitsTakerView::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_view.computeDeviation(kind, near);
}

PvDbStub* PvGiLayerTraitsTakerView::viewportObjectId() const
{
    return m_view.clientViewInfo().viewportObjectId;
}

bool PvGiLayerTraitsTakerView::isValidId(std::int32_t viewportNumber) const
{
    return m_view.device() && m_view.device()->isViewportNumberInUse(viewportNumber);
}
