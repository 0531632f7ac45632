#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLBackgroundTextures.h"
#include "devices/opengl/PvOpenGLTexturePool.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "platform/PvOffscreenGLContext.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <memory>

namespace {

/// A red line at the height 0, and a white face across the lower half behind it.
void drawLineBeforeAFace(OffscreenPicture& picture)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array line{picture.at(0, 10.5), picture.at(20, 10.5)};
        draw.geometry().polyline(line);
        setPen(draw, kWhite, PvLineWeight::W000, true);
        const PvGeVector3d behind(0, 0, -5);
        const std::array face{picture.at(10, 0) + behind, picture.at(20, 0) + behind, picture.at(20, 20) + behind,
                              picture.at(10, 20) + behind};
        const std::int32_t faces[] = {4, 0, 1, 2, 3};
        draw.geometry().shell({.vertices = face, .faceList = faces});
    });
}

/// A white face raised 5 above the picture's plane, over its right half from x = 10.5 and past its edges.
void drawRaisedFace(PvGiWorldDraw& draw, const OffscreenPicture& picture)
{
    setPen(draw, kWhite, PvLineWeight::W000, true);
    const PvGeVector3d raised(0, 0, 5);
    const std::array face{picture.at(10.5, -5) + raised, picture.at(30, -5) + raised, picture.at(30, 30) + raised,
                          picture.at(10.5, 30) + raised};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    draw.geometry().shell({.vertices = face, .faceList = faces});
}

/// The flat mode shows no background; the others show it behind everything, unlit, and hiding nothing behind it.
TEST(OpenGLScene, ShowsTheBackgroundOfItsViewportOutsideTheFlatMode)
{
    const struct {
        PvGiRenderMode mode;
        std::uint32_t shown;
        bool showsFaces;
    } cases[] = {
        {PvGiRenderMode::Optimized2d, kBlack, true},
        {PvGiRenderMode::Wireframe, kGreen, false},
        {PvGiRenderMode::HiddenLine, kGreen, false},
        {PvGiRenderMode::GouraudShaded, kGreen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const GreenBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20);
        picture.showViewportObject(viewport.id());
        picture.view().setMode(c.mode);
        drawLineBeforeAFace(picture);
        picture.render();
        EXPECT_EQ(picture.pixel(5, 3), c.shown);
        EXPECT_EQ(picture.pixel(5, 10), kRed);
        if (c.showsFaces)
            EXPECT_NE(picture.pixel(15, 3), c.shown) << "the face behind the background's plane shows";
        else
            EXPECT_EQ(picture.pixel(15, 3), c.shown);
    }
}

/// In the hidden-line mode a face hides the line behind it, whichever is drawn first, and the viewport's background
/// shows where it lies, as around it; its edge and the lines in front of it show.
TEST(OpenGLScene, ShowsTheBackgroundOfItsViewportOnTheFacesThatHideLines)
{
    for (const bool isLineFirst : {true, false}) {
        SCOPED_TRACE(isLineFirst);
        const GreenBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20);
        picture.showViewportObject(viewport.id());
        picture.view().setMode(PvGiRenderMode::HiddenLine);
        picture.add([&](PvGiWorldDraw& draw) {
            const auto drawLines = [&] {
                setPen(draw, kRed);
                const std::array behind{picture.at(0, 10.5), picture.at(20, 10.5)};
                draw.geometry().polyline(behind);
                setPen(draw, kBlue);
                const PvGeVector3d nearer(0, 0, 10);
                const std::array inFront{picture.at(0, 5.5) + nearer, picture.at(20, 5.5) + nearer};
                draw.geometry().polyline(inFront);
            };
            if (isLineFirst)
                drawLines();
            drawRaisedFace(draw, picture);
            if (!isLineFirst)
                drawLines();
        });
        picture.render();
        EXPECT_EQ(picture.pixel(5, 10), kRed);
        EXPECT_EQ(picture.pixel(15, 10), kGreen) << "the line behind the face shows";
        EXPECT_EQ(picture.pixel(15, 15), kGreen);
        EXPECT_EQ(picture.pixel(10, 15), kWhite);
        EXPECT_EQ(picture.pixel(15, 5), kBlue);
    }
}

/// A translucent line in front of a face that hides, thin or wide, drawn before the face or after it, shows over the
/// face as it shows beside it: the face hides in the colour of the viewport's background, which shows there whole, as
/// around the face, though the last thing drawn was translucent.
TEST(OpenGLScene, ATranslucentLineShowsOverAFaceThatHidesAndTheBackgroundThereWhole)
{
    for (const PvLineWeight weight : {PvLineWeight::W000, PvLineWeight::W050}) {
        for (const bool isLineFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << (isLineFirst ? "line first, " : "face first, ") << int(weight));
            const GreenBackground background;
            const ViewportShowing viewport(background);
            OffscreenPicture picture(20, 20);
            picture.showViewportObject(viewport.id());
            picture.view().setMode(PvGiRenderMode::HiddenLine);
            picture.add([&](PvGiWorldDraw& draw) {
                const auto drawLine = [&] {
                    setPen(draw, kBlue, weight);
                    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
                    const PvGeVector3d nearer(0, 0, 10);
                    const std::array inFront{picture.at(0, 5.5) + nearer, picture.at(20, 5.5) + nearer};
                    draw.geometry().polyline(inFront);
                };
                if (isLineFirst)
                    drawLine();
                drawRaisedFace(draw, picture);
                if (!isLineFirst)
                    drawLine();
            });
            picture.render();
            const std::uint32_t beside = picture.pixel(5, 5);
            EXPECT_NE(beside, kGreen);
            EXPECT_NE(beside, kBlue);
            EXPECT_EQ(picture.pixel(15, 5), beside);
            EXPECT_EQ(picture.pixel(15, 15), kGreen);
        }
    }
}

/// What lies outside the work set of a long transaction is faded halfway into the background.
TEST(OpenGLScene, ALongTransactionFadesWhatLiesOutsideItsWorkSet)
{
    for (const bool active : {false, true}) {
        OffscreenPicture picture(20, 20);
        const PvSmartPtr<PvGsModel> model = picture.gsDevice().createModel();
        auto* const base = pvCast<PvGsBaseModel>(model.get());
        ASSERT_TRUE(base);
        base->setLongTransactionActive(active);
        TestDrawable square([&picture](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W000, true);
            const std::array corners{picture.at(0, 0), picture.at(20, 0), picture.at(20, 20), picture.at(0, 20)};
            const std::int32_t faces[] = {4, 0, 1, 2, 3};
            draw.geometry().shell({.vertices = corners, .faceList = faces});
        });
        picture.add([&square](PvGiWorldDraw& draw) { draw.geometry().draw(square); }, model.get());
        picture.render();
        const std::uint32_t red = picture.pixel(10, 10) >> 16;
        EXPECT_NEAR(red, active ? 128 : 255, 3) << "half of white on black when faded";
    }
}

/// A context current for the test, and two images of one shape.
class OpenGLBackgroundTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        m_context = PvOffscreenGLContext::create(reason);
        ASSERT_TRUE(m_context) << reason;
        m_current = std::make_unique<PvOffscreenGLContext::CurrentScope>(*m_context);
    }

    const PvSmartPtr<PvGiMemoryImage> first = fourColorImage();
    const PvSmartPtr<PvGiMemoryImage> second = fourColorImage();

private:
    std::unique_ptr<PvOffscreenGLContext> m_context;
    std::unique_ptr<PvOffscreenGLContext::CurrentScope> m_current;
};

TEST_F(OpenGLBackgroundTextures, TheSameBackgroundImageKeepsItsTextureAndAnotherReplacesIt)
{
    PvOpenGLBackgroundTextures textures;
    const PvOpenGLBackgroundTextures::Key key{.image = first.get()};
    const std::uint32_t made = textures.textureFor(key, *first, {});
    EXPECT_NE(made, 0U);
    EXPECT_EQ(textures.textureFor(key, *first, {}), made);
    EXPECT_EQ(textures.size(), 1U);

    const std::uint32_t replacing = textures.textureFor({.image = second.get()}, *second, {});
    EXPECT_EQ(textures.size(), 1U);
    EXPECT_TRUE(glIsTexture(replacing));
    EXPECT_FALSE(glIsTexture(made)) << "deleted";

    textures.clear();
    EXPECT_FALSE(glIsTexture(replacing));
}

/// With the pool of the device's context, a replaced texture goes to the pool, and a background image of its shape
/// takes it from there; those left go back to the pool as the textures are cleared.
TEST_F(OpenGLBackgroundTextures, BackgroundImagesTakeTheirTexturesFromThePoolAndGiveThemBack)
{
    PvOpenGLTexturePool pool;
    {
        PvOpenGLBackgroundTextures textures(&pool);
        const std::uint32_t made = textures.textureFor({.image = first.get()}, *first, {});
        EXPECT_EQ(textures.textureFor({.image = second.get()}, *second, {}), made) << "the replaced one's, pooled";
        EXPECT_EQ(pool.kept(), 0U);
        textures.clear();
        EXPECT_EQ(pool.kept(), 1U);
        EXPECT_TRUE(glIsTexture(made));
        EXPECT_EQ(textures.textureFor({.image = first.get()}, *first, {}), made);
        textures.clear();
    }
    EXPECT_EQ(pool.kept(), 1U);
    pool.clear();
}

} // namespace
