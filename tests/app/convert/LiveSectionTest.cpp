// A live section cuts the solids of the block that holds it, whether the picture is drawn through the node cache or
// not.

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kRed = 1;
constexpr int kBlue = 5;
constexpr int kGreen = 3;
constexpr std::uint32_t kRedRgb = 0xFF0000;
constexpr std::uint32_t kBlueRgb = 0x0000FF;
constexpr std::uint32_t kGreenRgb = 0x00FF00;

/// How the box is drawn: through the node cache or not; from the front, where the plane's normal points to the eye
/// and the section cuts away the half nearer it, or from the back; shaded or as the conversion draws it.
struct BoxPicture {
    bool live = true;
    bool throughCache = false;
    bool fromTheFront = false;
    bool shaded = false;
    bool removeHiddenLines = true;
    /// A red line inside the half in front of the plane, a blue one inside the half behind it.
    bool linesInside = false;
    /// The drawing's own view is a wireframe, in which the section shows its plane, and a green line lies beside the
    /// box behind the plane.
    bool planeShows = false;
    /// Drawn for the screen on this device, which removes hidden lines in software there; else exported on OpenGL.
    const char16_t* screenDevice = nullptr;
};

/// A box of side 2 seen askew, and a section through its middle, live or not.
PvSmartPtr<PvGiRasterImage> pictureOfSectionedBox(const BoxPicture& picture)
{
    ApplicationHost host;
    const auto drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    const auto activeViewport = [&] {
        return drawing->getViewportTableId()
            .safeOpenObject<PvDbViewportTable>()
            ->getActiveViewportId()
            .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
    };
    activeViewport()->setViewDirection({1, picture.fromTheFront ? 2.0 : -2.0, 1.5});
    if (picture.shaded)
        activeViewport()->setRenderMode(PvGiRenderMode::GouraudShaded);
    if (picture.planeShows)
        activeViewport()->setRenderMode(PvGiRenderMode::Wireframe);
    const auto append = [&](const PvSmartPtr<PvDbEntity>& entity) {
        entity->applyDatabaseDefaults(drawing.get());
        drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(entity);
    };
    {
        const std::string sat = TestSolids::box({0, 0, 0}, 2, 2, 2);
        const auto solid = pvCreate<PvDb3dSolid>();
        drawing->addPvDbObject(solid.get());
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        EXPECT_EQ(solid->acisIn(text), PvResult::Ok);
        append(solid);
        // The plane y = 1, which the section's manager learns of as the section closes.
        const auto section = pvCreate<PvDbSection>();
        section->setVertices({PvGePoint3d(-1, 1, 1), PvGePoint3d(3, 1, 1)}, 2);
        section->setVerticalDirection({0, 0, 1});
        section->setLive(picture.live);
        if (picture.shaded)
            section->setHeights(1, 1);
        append(section);
    }
    if (picture.linesInside) {
        for (const auto& [y, color] : {std::pair{1.5, kRed}, std::pair{0.5, kBlue}}) {
            const auto line = pvCreate<PvDbLine>(PvGePoint3d(0.4, y, 0.4), PvGePoint3d(1.6, y, 1.6));
            append(line);
            line->setColorIndex(color);
        }
    }
    if (picture.planeShows) {
        // Aslant across the picture's columns: the screen of a plane as clear as this one lights at most every other
        // pixel of every other column, which would hide half of a line straight up the picture, or none of it.
        const auto line = pvCreate<PvDbLine>(PvGePoint3d(-0.6, 0.5, 2.5), PvGePoint3d(-0.2, 0.5, 5.8));
        append(line);
        line->setColorIndex(kGreen);
    }
    ConversionOptions options;
    options.size = {300, 300};
    options.removeHiddenLines = picture.removeHiddenLines;
    options.drawsThroughCache = picture.throughCache;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    if (!picture.screenDevice)
        return renderCurrentLayout(*drawing, options);
    options.deviceModule = picture.screenDevice;
    LayoutPicture screen(*drawing, options, PictureUse::Screen);
    screen.fit(options.size);
    return screen.take();
}

std::size_t inkOfSectionedBox(bool live, bool throughCache)
{
    const PictureInk ink = PictureInk::of(*pictureOfSectionedBox({.live = live, .throughCache = throughCache}));
    return static_cast<std::size_t>(std::ranges::count(ink.pixels, true));
}

/// How many pixels of two pictures of one size differ.
std::size_t differingPixels(const PvGiRasterImage& one, const PvGiRasterImage& other)
{
    std::vector<std::uint8_t> a(one.scanLineBytes());
    std::vector<std::uint8_t> b(other.scanLineBytes());
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < one.heightInPixels(); ++y) {
        one.copyScanLines(a, y, 1);
        other.copyScanLines(b, y, 1);
        for (std::uint32_t x = 0; x < one.widthInPixels(); ++x)
            count += !std::equal(&a[3 * std::size_t(x)], &a[3 * std::size_t(x) + 3], &b[3 * std::size_t(x)]);
    }
    return count;
}

/// The cut adds the outline of the section and its fill to the box's edges, which its two halves still show.
TEST(LiveSection, CutsTheSolidsOfItsBlock)
{
    for (const bool throughCache : {true, false}) {
        SCOPED_TRACE(throughCache ? "through the node cache" : "without it");
        EXPECT_GT(inkOfSectionedBox(true, throughCache), inkOfSectionedBox(false, throughCache) + 100);
    }
}

/// Shaded, what the section cuts away is seen through, and the cut behind it: much of the box's front changes. Were
/// it drawn opaque, only the cut's line across the box's top would.
TEST(LiveSection, ShowsTheCutThroughWhatItCutsAway)
{
    // Shaded faces show as such only where hidden lines are not removed.
    const BoxPicture shaded{.fromTheFront = true, .shaded = true, .removeHiddenLines = false};
    const PvSmartPtr<PvGiRasterImage> cut = pictureOfSectionedBox(shaded);
    BoxPicture uncut = shaded;
    uncut.live = false;
    const PvSmartPtr<PvGiRasterImage> whole = pictureOfSectionedBox(uncut);
    ASSERT_EQ(cut->widthInPixels(), whole->widthInPixels());
    ASSERT_EQ(cut->heightInPixels(), whole->heightInPixels());
    EXPECT_GT(differingPixels(*cut, *whole), 5000u);
}

/// With hidden lines removed, what the section cuts away hides what lies behind it only as far as its settings make
/// it opaque: half of a line inside it shows, as through its shaded faces. The cut still hides what lies behind it,
/// and the whole box hides both lines.
TEST(LiveSection, HiddenLinesShowWhatLiesBehindWhatItCutsAway)
{
    for (const bool throughCache : {true, false}) {
        SCOPED_TRACE(throughCache ? "through the node cache" : "without it");
        const BoxPicture wire{
            .throughCache = throughCache, .fromTheFront = true, .removeHiddenLines = false, .linesInside = true};
        const PvSmartPtr<PvGiRasterImage> whole = pictureOfSectionedBox(wire);
        const std::size_t red = pixelsOfColor(*whole, kRedRgb);
        ASSERT_GT(red, 50u);
        ASSERT_GT(pixelsOfColor(*whole, kBlueRgb), 50u);

        BoxPicture hidden = wire;
        hidden.removeHiddenLines = true;
        const PvSmartPtr<PvGiRasterImage> cut = pictureOfSectionedBox(hidden);
        const double seen = static_cast<double>(pixelsOfColor(*cut, kRedRgb)) / red;
        EXPECT_GT(seen, 0.3);
        EXPECT_LT(seen, 0.7);
        EXPECT_EQ(pixelsOfColor(*cut, kBlueRgb), 0u);

        hidden.live = false;
        const PvSmartPtr<PvGiRasterImage> uncut = pictureOfSectionedBox(hidden);
        EXPECT_EQ(pixelsOfColor(*uncut, kRedRgb), 0u);
        EXPECT_EQ(pixelsOfColor(*uncut, kBlueRgb), 0u);
    }
}

/// Where the drawing's own view shows a section's plane, live or not, with hidden lines removed the plane hides what
/// lies behind it, beside the box too, only as far as it is opaque.
TEST(LiveSection, HiddenLinesShowWhatLiesBehindItsPlane)
{
    for (const bool live : {true, false}) {
        for (const bool throughCache : {true, false}) {
            SCOPED_TRACE(testing::Message() << (live ? "live" : "not live") << ", "
                                            << (throughCache ? "through the node cache" : "without it"));
            BoxPicture picture{.live = live,
                               .throughCache = throughCache,
                               .fromTheFront = true,
                               .removeHiddenLines = false,
                               .planeShows = true};
            const std::size_t green = pixelsOfColor(*pictureOfSectionedBox(picture), kGreenRgb);
            ASSERT_GT(green, 50u);
            picture.removeHiddenLines = true;
            const double seen = static_cast<double>(pixelsOfColor(*pictureOfSectionedBox(picture), kGreenRgb)) / green;
            EXPECT_GT(seen, 0.3);
            EXPECT_LT(seen, 0.95);
        }
    }
}

/// The devices that remove hidden lines in software, for the screen, draw no face: there a section's plane, live or
/// not, and what the live section cuts away hide nothing, and their edges show; the cut and the box still hide.
TEST(LiveSection, HiddenLinesShowWhatLiesBehindItsPlaneOnTheSoftwareDevices)
{
    for (const char16_t* device : {u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(device == std::u16string_view(u"WinGDI.pvd") ? "GDI" : "software");
        for (const bool live : {true, false}) {
            SCOPED_TRACE(live ? "live" : "not live");
            BoxPicture plane{.live = live,
                             .fromTheFront = true,
                             .removeHiddenLines = false,
                             .planeShows = true,
                             .screenDevice = device};
            const std::size_t green = pixelsOfColor(*pictureOfSectionedBox(plane), kGreenRgb);
            ASSERT_GT(green, 50u);
            plane.removeHiddenLines = true;
            EXPECT_GT(pixelsOfColor(*pictureOfSectionedBox(plane), kGreenRgb), green * 9 / 10);
        }
        BoxPicture inside{.fromTheFront = true, .linesInside = true, .screenDevice = device};
        const PvSmartPtr<PvGiRasterImage> cut = pictureOfSectionedBox(inside);
        EXPECT_GT(pixelsOfColor(*cut, kRedRgb), 50u) << "in what the section cuts away";
        EXPECT_EQ(pixelsOfColor(*cut, kBlueRgb), 0u) << "behind the cut";
        inside.live = false;
        EXPECT_EQ(pixelsOfColor(*pictureOfSectionedBox(inside), kRedRgb), 0u) << "inside the box";
    }
}

} // namespace
