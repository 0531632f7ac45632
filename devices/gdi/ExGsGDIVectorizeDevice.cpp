#include "devices/gdi/ExGsGDIVectorizeDevice.h"

#include "devices/gdi/ExGDIVectorizeView.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

PV_DEFINE_CLASS(ExGsGDIVectorizeDevice);

namespace {

constexpr PvColorRef kRgbOnly = 0x00FFFFFF;

const PvDevicePropertyDesc kGDIProperties[] = {
    pvBoolProperty<ExGsGDIVectorizeDevice, &ExGsGDIVectorizeDevice::clearScreen>(u"ClearScreen"),
    pvBoolProperty<ExGsGDIVectorizeDevice, &ExGsGDIVectorizeDevice::enableSoftwareHLR>(u"EnableSoftwareHLR"),
    pvBoolProperty<ExGsGDIVectorizeDevice, &ExGsGDIVectorizeDevice::useTextOut>(u"UseTextOut"),
};

} // namespace

ExGsGDIVectorizeDevice::ExGsGDIVectorizeDevice() = default;

ExGsGDIVectorizeDevice::~ExGsGDIVectorizeDevice()
{
    endFrame();
    releaseDeviceContext();
}

const PvDevicePropertyList& ExGsGDIVectorizeDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&ExGsWin32Device::descriptorDictionary(), kGDIProperties);
    return list;
}

PvSmartPtr<PvGsView> ExGsGDIVectorizeDevice::createViewObject()
{
    return pvCreate<ExGDIVectorizeView>();
}

void ExGsGDIVectorizeDevice::setBackgroundColor(PvColorRef color)
{
    PvGsDevice::setBackgroundColor(color & kRgbOnly);
}

/// The device keeps only the red, green and blue of each entry, as its colour tables take them.
void ExGsGDIVectorizeDevice::setLogicalPalette(std::span<const PvColorRef> palette)
{
    PvArray<PvColorRef> rgbOnly(palette.begin(), palette.end());
    for (PvColorRef& entry : rgbOnly)
        entry &= kRgbOnly;
    PvGsDevice::setLogicalPalette(rgbOnly);
    m_geometry.setPalette(logicalPalette());
}

/// The canvas is the double buffer; a palette serves the depths below true colour.
/// A new surface to draw into: the next update makes the context again and draws a whole frame.
void ExGsGDIVectorizeDevice::onWindowDcChanged()
{
    m_isContextReady = false;
    m_hasFrame = false;
}

void ExGsGDIVectorizeDevice::createDeviceContext()
{
    releaseDeviceContext();
    needsPalette = colorDepth < kLeastTrueColorDepth;
    createWindowsPalette(logicalPalette());
    m_isContextReady = true;
}

std::optional<PvGsDCRect> ExGsGDIVectorizeDevice::update()
{
    if (width() <= 0 || height() <= 0)
        pvThrowError(PvResult::InvalidInput);
    if (m_canvas.width() != width() || m_canvas.height() != height())
        m_hasFrame = false;
    // A frame is drawn whole: the canvas keeps nothing of an earlier frame apart by view.
    if (m_hasFrame && isValid() && !isWhollyInvalid())
        return PvGsDCRect::null();
    if (!prepareCanvas(m_hasFrame))
        pvThrowError(PvResult::OutOfMemory);
    if (!m_isContextReady)
        createDeviceContext();
    m_hasFrame = false;
    invalidate();
    setOptions(Option::BlocksCache, blocksCache);
    setRegenerationFlags(decideRegeneration(userGiContext()));
    std::optional<PvGsDCRect> updated;
    {
        const PvScopeExit ending([this] { endFrame(); });
        beginFrame();
        updated = PvGsDevice::update();
    }
    if (updated) {
        presentFrame();
        m_hasFrame = true;
    } else {
        abandonFrame();
    }
    return updated;
}

void ExGsGDIVectorizeDevice::beginFrame()
{
    m_canvas.beginFrame();
    m_geometry.setDragging(drawDragging);
    m_geometry.setDrawingSelection(drawSelection);
    m_geometry.setFading(false);
    m_geometry.setColor(getBackgroundColor());
    m_geometry.attachCanvas(m_canvas);
    if (startsFromBackground())
        m_canvas.fillRect(0, 0, m_canvas.width(), m_canvas.height(), getBackgroundColor());
}

void ExGsGDIVectorizeDevice::endFrame()
{
    m_geometry.detachCanvas();
    m_canvas.endFrame();
}
