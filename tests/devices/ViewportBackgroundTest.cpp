// A viewport's background on the devices that draw in software, and an image background on every device.

#include "devices/opengl/PvOpenGL.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "tests/devices/OffscreenPicture.h"

#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

class ViewportBackground : public testing::TestWithParam<Device>
{};

/// A flat view shows no background of its viewport. Any other shows it beneath its lines, filled as a flat view
/// fills, and not hidden by the faces in a hidden-line view.
TEST_P(ViewportBackground, ShowsOutsideTheFlatMode)
{
    const struct {
        PvGiRenderMode mode;
        bool removesHiddenLines;
        std::uint32_t shown;
    } cases[] = {
        {PvGiRenderMode::Optimized2d, false, kBlack},
        {PvGiRenderMode::Wireframe, false, kGreen},
        {PvGiRenderMode::HiddenLine, true, kGreen},
        {PvGiRenderMode::GouraudShaded, false, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const GreenBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
        picture.showViewportObject(viewport.id());
        picture.view().setMode(c.mode);
        addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 10.5), picture.at(20, 10.5));
        picture.render();
        EXPECT_EQ(picture.pixel(5, 3), c.shown);
        EXPECT_EQ(picture.pixel(5, 10), kRed);
    }
}

INSTANTIATE_TEST_SUITE_P(SoftwareDevices, ViewportBackground, testing::Values(Device::Software, Device::GDI),
                         deviceName);

/// Gives the four-colour image for every name.
struct FourColorLoader final : PvGiRasterImageLoaderPE {
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString&, PvRxObject*, int) override { return fourColorImage(); }
};

/// Whether each channel lies within a sixth of its range of the other's: OpenGL filters a texture linearly, which
/// blends the image's pixels between their middles.
bool isNear(std::uint32_t rgb, std::uint32_t other)
{
    constexpr int kSixth = 255 / 6;
    for (const int shift : {0, 8, 16}) {
        if (std::abs(int((rgb >> shift) & 0xFF) - int((other >> shift) & 0xFF)) > kSixth)
            return false;
    }
    return true;
}

/// An image background, fitted to the screen, and a viewport that shows it.
struct FittedImageBackground final : TestDrawable {
    FittedImageBackground()
    {
        type = PvGiDrawableType::ImageBackground;
        persistent = true;
    }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* image = pvGiTraitsCast<PvGiImageBackgroundTraits>(target)) {
            image->data.imageFileName = u"four.png";
            image->data.fitToScreen = true;
        }
        return {};
    }
};

/// Loads the four-colour image for every background image while it lives.
class FourColorImages
{
public:
    FourColorImages()
    {
        PvGiRasterImageLoader::classDescriptor()->addExtension(PvGiRasterImageLoaderPE::classDescriptor(), m_loader);
    }
    ~FourColorImages()
    {
        PvGiRasterImageLoader::classDescriptor()->removeExtension(PvGiRasterImageLoaderPE::classDescriptor());
    }
    FourColorImages(const FourColorImages&) = delete;
    FourColorImages& operator=(const FourColorImages&) = delete;

private:
    PvSmartPtr<FourColorLoader> m_loader = pvCreate<FourColorLoader>();
};

class ImageBackground : public testing::TestWithParam<Device>
{
protected:
    const FourColorImages images;
};

/// An image fitted to the screen covers the view as the screen shows it, its first row at the bottom, however the view
/// looks at the world and wherever its target lies: each quarter of the picture shows one pixel of the image.
TEST_P(ImageBackground, FittedToTheScreenCoversTheViewWhereverItLooks)
{
    const struct {
        const char* name;
        PvGeVector3d direction;
        PvGeVector3d up;
    } cases[] = {
        {"plan", PvGeVector3d::kZAxis, PvGeVector3d::kYAxis},
        {"isometric", PvGeVector3d(1, -1, 1), PvGeVector3d(-1, 1, 2)},
        {"from below, turned", PvGeVector3d(0.3, 0.2, -1), PvGeVector3d(1, 0, 0.3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedImageBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        picture.showViewportObject(viewport.id());
        const PvGePoint3d target(500, -300, 40);
        picture.view().setView(target + c.direction * 50, target, c.up, 20, 20);
        picture.view().setMode(PvGiRenderMode::GouraudShaded);
        picture.render();
        for (const auto& [x, y, color] : {std::tuple{5, 5, kRed}, {15, 5, kGreen}, {5, 15, kBlue}, {15, 15, kWhite}})
            EXPECT_PRED2(isNear, picture.pixel(x, y), color) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, ImageBackground, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);

/// How many texture names the current context knows, of the first few thousand that it may have given.
int texturesInContext()
{
    constexpr GLuint kNamesLookedAt = 4096;
    int count = 0;
    for (GLuint name = 1; name <= kNamesLookedAt; ++name)
        count += glIsTexture(name) == GL_TRUE ? 1 : 0;
    return count;
}

/// A batch draws each layout on a device of its own, on the context that the device before it let go: the texture of
/// a layout's background image goes back to the context's pool with its device, and the next background image of its
/// shape takes it, so that the textures of the context do not grow from layout to layout.
TEST(ImageBackgroundOnOpenGl, TheBackgroundImagesOfABatchTakeTheTexturesOfTheLayoutsBefore)
{
    const FourColorImages images;
    constexpr int kLayouts = 4;
    std::vector<int> textures;
    for (int layout = 0; layout < kLayouts; ++layout) {
        const FittedImageBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20);
        picture.showViewportObject(viewport.id());
        picture.view().setMode(PvGiRenderMode::GouraudShaded);
        picture.render();
        EXPECT_PRED2(isNear, picture.pixel(5, 5), kRed) << layout;
        EXPECT_PRED2(isNear, picture.pixel(15, 15), kWhite) << layout;
        const auto current = picture.device().makeContextCurrent();
        ASSERT_TRUE(picture.device().isContextCurrent());
        textures.push_back(texturesInContext());
    }
    EXPECT_EQ(textures.back(), textures.front()) << testing::PrintToString(textures);
}

} // namespace
