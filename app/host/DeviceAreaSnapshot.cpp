#include "app/host/DeviceAreaSnapshot.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

namespace {

/// From 0 to the size of the area on each axis, running the way that the area runs.
PvGsDCRect sizeOf(const PvGsDCRect& area)
{
    const std::int32_t width = std::abs(area.max.x - area.min.x);
    const std::int32_t height = std::abs(area.max.y - area.min.y);
    return {{area.min.x < area.max.x ? 0 : width, area.min.y < area.max.y ? 0 : height},
            {area.min.x < area.max.x ? width : 0, area.min.y < area.max.y ? height : 0}};
}

} // namespace

DeviceAreaSnapshot::DeviceAreaSnapshot(PvGsDevice& device, const PvGsDCRect& outputRect)
    : m_device(&device), m_outputRect(outputRect)
{}

PvSmartPtr<PvGiRasterImage> DeviceAreaSnapshot::takeSnapshot(const PvGsDCRect& area)
{
    const PvGsDCPoint shift{std::min(area.min.x, area.max.x), std::min(area.min.y, area.max.y)};
    const PvGsDCRectDouble viewRect{
        {static_cast<double>(m_outputRect.min.x - shift.x), static_cast<double>(m_outputRect.min.y - shift.y)},
        {static_cast<double>(m_outputRect.max.x - shift.x), static_cast<double>(m_outputRect.max.y - shift.y)}};

    m_device->onSize(sizeOf(area));
    for (std::size_t i = 0; i < m_device->numViews(); ++i)
        m_device->viewAt(i)->setScreenRect(viewRect);
    m_device->update();

    const PvSmartPtr<PvRxDictionary> properties = m_device->properties();
    return properties ? pvStrictCast<PvGiRasterImage>(properties->getAt(u"RasterImage")) : nullptr;
}
