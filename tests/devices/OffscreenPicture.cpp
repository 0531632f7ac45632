#include "tests/devices/OffscreenPicture.h"

#include "devices/bitmap/BitmapModule.h"
#include "devices/bitmap/ExBitmapDevice.h"
#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/gs/PvGsModule.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <array>

namespace {

PvSmartPtr<PvRxModule> loadModule(OffscreenPicture::Device kind)
{
    if (kind == OffscreenPicture::Device::Software)
        return pvDynamicLinker().loadOrCreateModule(BitmapModule::kName, pvModuleEntry<BitmapModule>);
    if (kind == OffscreenPicture::Device::GDI)
        return pvDynamicLinker().loadOrCreateModule(WinGDIModule::kName, pvModuleEntry<WinGDIModule>);
    return pvDynamicLinker().loadOrCreateModule(WinOpenGLModule::kName, pvModuleEntry<WinOpenGLModule>);
}

} // namespace

OffscreenPicture::OffscreenPicture(int width, int height, bool yDown, const PvGePoint3d& origin, PvGiContext* context,
                                   Device kind)
    : m_module(loadModule(kind)), m_origin(origin), m_width(width), m_height(height)
{
    m_device = pvStrictCast<PvGsModule>(m_module)->createBitmapDevice();
    m_device->setUserGiContext(context ? context : &m_context);
    m_device->setBackgroundColor(pvColorRef(0, 0, 0));
    m_device->setLogicalPalette(pvBackgroundPalette(pvColorRef(0, 0, 0)));
    m_view = m_device->createView();
    m_device->addView(*m_view);
    m_device->onSize(yDown ? PvGsDCRect{{0, height}, {width, 0}} : PvGsDCRect{{0, 0}, {width, height}});

    const PvGePoint3d center = origin + PvGeVector3d(width / 2.0, height / 2.0, 0.0);
    m_view->setView(center + PvGeVector3d::kZAxis, center, PvGeVector3d::kYAxis, width, height);
    m_view->setLineweightToDcScale(0.0);
}

OffscreenPicture::~OffscreenPicture()
{
    m_view = nullptr;
    m_device = nullptr;
}

void OffscreenPicture::showViewportObject(PvDbStub* viewportObjectId)
{
    const PvSmartPtr<PvGsView> view = m_device->createView({.viewportObjectId = viewportObjectId});
    view->setView(m_view->position(), m_view->target(), m_view->upVector(), m_view->fieldWidth(),
                  m_view->fieldHeight());
    view->setLineweightToDcScale(0.0);
    m_device->eraseView(*m_view);
    m_device->addView(*view);
    m_view = view;
    m_device->onSize(m_device->deviceRect());
}

TestDrawable& OffscreenPicture::add(TestDrawable::Draw draw, PvGsModel* model)
{
    TestDrawable& drawable = *m_drawables.emplace_back(std::make_unique<TestDrawable>(std::move(draw)));
    m_view->add(drawable, model);
    m_view->invalidate();
    return drawable;
}

void OffscreenPicture::render()
{
    m_device->update();
}

PvSmartPtr<GsDIBSection> OffscreenPicture::picture() const
{
    if (const auto* software = pvCast<ExBitmapDevice>(m_device.get()))
        return software->picture();
    if (const auto* gdi = pvCast<ExGsGDIBitmapVectorizeDevice>(m_device.get()))
        return gdi->rasterImage();
    return device().rasterImage();
}

std::vector<std::uint32_t> OffscreenPicture::pixels() const
{
    std::vector<std::uint32_t> all;
    all.reserve(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x)
            all.push_back(pixel(x, y));
    }
    return all;
}

std::uint32_t OffscreenPicture::pixel(int x, int y) const
{
    const PvSmartPtr<GsDIBSection> image = picture();
    const std::span<const std::uint8_t> row =
        image->bits().subspan(static_cast<std::size_t>(y) * image->scanLineBytes(), image->scanLineBytes());
    const std::size_t bytes = image->bitsPerPixel() / 8;
    const std::uint8_t* const bgr = row.data() + static_cast<std::size_t>(x) * bytes;
    return static_cast<std::uint32_t>(bgr[2]) << 16 | static_cast<std::uint32_t>(bgr[1]) << 8 | bgr[0];
}

int OffscreenPicture::countInColumn(int x, std::uint32_t color) const
{
    int count = 0;
    for (int y = 0; y < static_cast<int>(picture()->heightInPixels()); ++y)
        count += pixel(x, y) == color ? 1 : 0;
    return count;
}

int OffscreenPicture::countInRow(int y, std::uint32_t color) const
{
    int count = 0;
    for (int x = 0; x < static_cast<int>(picture()->widthInPixels()); ++x)
        count += pixel(x, y) == color ? 1 : 0;
    return count;
}

std::string deviceName(const testing::TestParamInfo<OffscreenPicture::Device>& info)
{
    constexpr const char* kNames[] = {"OpenGL", "Software", "GDI"};
    return kNames[static_cast<int>(info.param)];
}

void setPen(PvGiCommonDraw& draw, std::uint32_t rgb, PvLineWeight weight, bool filled)
{
    draw.subEntityTraits().setTrueColor(PvCmEntityColor::fromRgb(rgb));
    draw.subEntityTraits().setLineWeight(weight);
    draw.subEntityTraits().setFillType(filled ? PvGiFillType::Always : PvGiFillType::Never);
}

/// Pixel (x, y) from the bottom left of a 2 by 2 image: red, green along the bottom row, blue, white above.
void addLine(OffscreenPicture& picture, std::uint32_t rgb, PvLineWeight weight, PvGePoint3d from, PvGePoint3d to)
{
    picture.add([rgb, weight, from, to](PvGiWorldDraw& draw) {
        setPen(draw, rgb, weight);
        const std::array line{from, to};
        draw.geometry().polyline(line);
    });
}

PvSmartPtr<PvGiMemoryImage> fourColorImage()
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2, .height = 2});
    constexpr std::uint32_t kColors[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (std::uint32_t y = 0; y < 2; ++y) {
        const std::span<std::uint8_t> row = image->scanLine(y);
        for (std::uint32_t x = 0; x < 2; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(kColors[y][x]);
            row[x * 3 + 1] = static_cast<std::uint8_t>(kColors[y][x] >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(kColors[y][x] >> 16);
        }
    }
    return image;
}

void placeImage(OffscreenPicture& picture, const PvGiRasterImage& image, PvGePoint3d origin, double scale)
{
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&image, origin, scale](PvGiViewportDraw& draw) {
        draw.geometry().rasterImageDc({.origin = origin, .u = {scale, 0, 0}, .v = {0, scale, 0}, .image = &image});
    };
}
