// Objects that paint themselves, as each device draws them.

#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/runtime/PvVariant.h"
#include "platform/PvPlatformCanvas.h"
#include "tests/devices/OffscreenPicture.h"

#include <cmath>

namespace {

using Device = OffscreenPicture::Device;

/// Paints the left half of its rectangle red and the right half green, and notes what it was given.
class TwoHalves final : public PvGiSelfGdiDrawable
{
public:
    void draw(PvGiCommonDraw&, PvPlatformCanvas& canvas, const PvGiCanvasRect& rect) const override
    {
        ++paints;
        canvasWidth = canvas.width();
        canvasHeight = canvas.height();
        const int middle = (rect.left + rect.right) / 2;
        // The canvas's colours keep red in the low byte.
        canvas.fillRect(rect.left, rect.top, middle, rect.bottom, 0x0000FF);
        canvas.fillRect(middle, rect.top, rect.right, rect.bottom, 0x00FF00);
    }

    mutable int paints = 0;
    mutable int canvasWidth = 0;
    mutable int canvasHeight = 0;
};

struct OwnerDrawnCase {
    const char* name;
    Device device;
    bool cached;
    /// Whether the object paints on a canvas of the part that shows, and not on the device's own.
    bool paintsApart;
};

const OwnerDrawnCase kCases[] = {
    {"Software", Device::Software, false, true},  {"GDI", Device::GDI, false, false},
    {"GDICached", Device::GDI, true, false},      {"OpenGL", Device::OpenGL, false, true},
    {"OpenGLCached", Device::OpenGL, true, true},
};

class OwnerDrawn : public testing::TestWithParam<OwnerDrawnCase>
{
protected:
    /// Places the object over `width` by `height` world units from `origin`, its sides turned by `angle`.
    void place(const PvGePoint3d& origin, double width, double height, double angle = 0.0)
    {
        const PvGeVector3d u = PvGeVector3d(std::cos(angle), std::sin(angle), 0) * width;
        const PvGeVector3d v = PvGeVector3d(-std::sin(angle), std::cos(angle), 0) * height;
        TestDrawable& drawable = m_picture.add({}, m_cache.get());
        drawable.drawViewport = [this, origin, u, v](PvGiViewportDraw& draw) {
            draw.geometry().ownerDrawDc({.origin = origin, .u = u, .v = v, .object = m_object.get()});
        };
    }
    /// Twice, so that a cached drawable plays its recording.
    void render()
    {
        m_picture.render();
        m_picture.render();
    }

    OffscreenPicture m_picture{40, 30, false, {}, nullptr, GetParam().device};
    PvSmartPtr<PvGsModel> m_cache = GetParam().cached ? m_picture.gsDevice().createModel() : nullptr;
    PvSmartPtr<TwoHalves> m_object = pvCreate<TwoHalves>();
};

TEST_P(OwnerDrawn, PaintWhereTheyArePlaced)
{
    place(m_picture.at(10, 10), 20, 10);
    render();
    EXPECT_EQ(m_picture.pixel(11, 15), kRed);
    EXPECT_EQ(m_picture.pixel(18, 11), kRed);
    EXPECT_EQ(m_picture.pixel(21, 15), kGreen);
    EXPECT_EQ(m_picture.pixel(29, 19), kGreen);
    EXPECT_EQ(m_picture.pixel(9, 15), kBlack);
    EXPECT_EQ(m_picture.pixel(30, 15), kBlack);
    EXPECT_EQ(m_picture.pixel(15, 20), kBlack);
}

/// Half off the picture, only the half that shows is painted apart, on a canvas of its size; it shows as it would
/// have shown of the whole.
TEST_P(OwnerDrawn, PaintOnlyWhatShowsOfThem)
{
    place(m_picture.at(-10, 10), 20, 10);
    render();
    EXPECT_NEAR(m_picture.countInRow(15, kGreen), 10, GetParam().device == Device::Software ? 1 : 0);
    EXPECT_EQ(m_picture.countInRow(15, kRed), 0);
    if (GetParam().paintsApart && !GetParam().cached) {
        EXPECT_EQ(m_object->canvasWidth, 10);
        EXPECT_EQ(m_object->canvasHeight, 10);
    }
}

TEST_P(OwnerDrawn, AreNotAskedToPaintWhereNothingShows)
{
    place(m_picture.at(50, 10), 20, 10);
    m_picture.render();
    EXPECT_EQ(m_object->paints, GetParam().cached && GetParam().paintsApart ? 1 : 0);
    EXPECT_EQ(m_picture.countInRow(15, kBlack), 40);
}

/// A selection asks where things lie, and no object paints for it. What is not cached is regenerated first, as for
/// the next frame, and an object painted apart paints for that recording.
TEST_P(OwnerDrawn, PaintNothingForASelection)
{
    struct Hits final : SelectionReactor {
        std::uint32_t selected(const PvGiPathNode&, const PvGiViewport&) override { return kContinue; }
    } hits;
    place(m_picture.at(10, 10), 20, 10);
    render();
    m_object->paints = 0;
    const PvGePoint2d around[] = {{5, 5}, {35, 25}};
    m_picture.view().select(around, hits, PvGiSelectionMode::Crossing);
    EXPECT_EQ(m_object->paints, GetParam().paintsApart && !GetParam().cached ? 1 : 0);
}

/// Turned, it is painted upright and the picture is turned with its sides; cut by the edge of the picture, it still
/// shows each half where it lies.
TEST_P(OwnerDrawn, TurnWithTheirSides)
{
    if (!GetParam().paintsApart)
        GTEST_SKIP() << "a canvas paints upright only";
    constexpr double kAngle = 0.5;
    const PvGePoint3d origin = m_picture.at(20, 2);
    place(origin, 40, 12, kAngle);
    render();
    const auto pixelAt = [&](double s, double t) {
        const PvGePoint3d at = origin + PvGeVector3d(std::cos(kAngle), std::sin(kAngle), 0) * (40 * s) +
                               PvGeVector3d(-std::sin(kAngle), std::cos(kAngle), 0) * (12 * t);
        return m_picture.pixel(int(std::floor(at.x)), int(std::floor(at.y)));
    };
    EXPECT_EQ(pixelAt(0.2, 0.5), kRed);
    EXPECT_EQ(pixelAt(0.45, 0.5), kRed);
    EXPECT_EQ(pixelAt(0.55, 0.5), kGreen);
    EXPECT_EQ(pixelAt(0.6, 0.5), kGreen);
    EXPECT_EQ(m_picture.pixel(39, 1), kBlack);
}

/// Seen so closely that what shows of it would be a million pixels long, it is painted smaller and stretched.
TEST_P(OwnerDrawn, PaintSmallerWhatWouldBeTooLargeToPaint)
{
    if (!GetParam().paintsApart)
        GTEST_SKIP() << "the device's own canvas takes any size";
    place(m_picture.at(20 - 1e6, 10), 2e6, 10);
    render();
    EXPECT_LE(m_object->canvasWidth, 4096);
    EXPECT_EQ(m_picture.countInRow(15, kRed), 20);
    EXPECT_EQ(m_picture.countInRow(15, kGreen), 20);

    // Seen from ten pixels to the right, another part shows: a cache that kept the first painted this one again.
    PvGsView& view = m_picture.view();
    const PvGeVector3d right(10, 0, 0);
    view.setView(view.position() + right, view.target() + right, view.upVector(), view.fieldWidth(),
                 view.fieldHeight());
    render();
    EXPECT_EQ(m_picture.countInRow(15, kRed), 10);
    EXPECT_EQ(m_picture.countInRow(15, kGreen), 30);
}

INSTANTIATE_TEST_SUITE_P(EachDevice, OwnerDrawn, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// How often an object placed in the middle of the picture paints as the picture is rendered once.
int paintsIn(OffscreenPicture& picture)
{
    const auto object = pvCreate<TwoHalves>();
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&](PvGiViewportDraw& draw) {
        draw.geometry().ownerDrawDc(
            {.origin = picture.at(10, 10), .u = {20, 0, 0}, .v = {0, 10, 0}, .object = object.get()});
    };
    picture.render();
    return object->paints;
}

/// What the software device draws in a shaded or hidden-line view is geometry only.
TEST(SoftwareOwnerDrawn, AreLeftOutOfHiddenLineViews)
{
    OffscreenPicture picture(40, 30, false, {}, nullptr, Device::Software);
    // Without the remover the view would draw in wireframe.
    picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(true));
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    EXPECT_EQ(paintsIn(picture), 0);
}

/// The selection overlay shows where things are picked, not what they paint.
TEST(GDIOwnerDrawn, AreLeftOutOfTheSelectionOverlay)
{
    OffscreenPicture picture(40, 30, false, {}, nullptr, Device::GDI);
    picture.gsDevice().properties()->putAt(u"DrawSelection", pvCreate<PvRxVariant>(true));
    EXPECT_EQ(paintsIn(picture), 0);
}

} // namespace
