// A hidden-line picture of a solid whose drawing asks for silhouettes (DISPSILH) shows its edges and outlines as a
// draughtsman would draw them, and nothing of the facets that its curved faces are shaded with; without them it shows
// the lines between those facets too.
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr PixelSize kPictureSize{400, 400};

int piecesOf(const PictureInk& picture);
int inkCount(const PictureInk& picture);
/// The outline of a facetted surface strays from the true one by a pixel or so: 15-degree facets of a circle 150
/// pixels across fall short of it by 150 (1 - cos 7.5 degrees), about 1.3 pixels.
constexpr double kLeastLikeness = 0.95;
/// Of the ink of the lines drawn by hand, the share that a picture which shows each of them whole has near its own: a
/// gap of a few pixels in one line of a picture 400 pixels across takes more.
constexpr double kLeastShareShown = 0.99;

/// One picture of a drawing made in the test: the solid alone with hidden lines removed, or the lines that a
/// draughtsman would draw for it, as they stand.
class SolidPicture
{
public:
    SolidPicture(ApplicationHost& host, const PvGeVector3d& viewDirection) : m_drawing(pvCreate<PvDbDatabase>(&host))
    {
        m_drawing->initialize(true);
        const auto table = m_drawing->getViewportTableId().safeOpenObject<PvDbViewportTable>();
        table->getActiveViewportId()
            .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)
            ->setViewDirection(viewDirection);
    }

    void addSolid(std::string_view sat, const PvGeMatrix3d& placement = {})
    {
        const auto solid = pvCreate<PvDb3dSolid>();
        m_drawing->addPvDbObject(solid.get());
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        ASSERT_EQ(solid->acisIn(text), PvResult::Ok);
        if (!placement.isIdentity()) {
            ASSERT_EQ(solid->transformBy(placement), PvResult::Ok);
        }
        append(solid);
    }
    /// The solid in a block of its own, which a reference places; gives the reference's transform.
    PvGeMatrix3d addSolidInBlock(std::string_view sat, const PvGeScale3d& scale, double rotation,
                                 const PvGePoint3d& position)
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"Solid");
        m_drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        const auto solid = pvCreate<PvDb3dSolid>();
        m_drawing->addPvDbObject(solid.get());
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        EXPECT_EQ(solid->acisIn(text), PvResult::Ok);
        solid->applyDatabaseDefaults(m_drawing.get());
        block->appendEntity(solid);
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block->objectId());
        reference->setScaleFactors(scale);
        reference->setRotation(rotation);
        reference->setPosition(position);
        append(reference);
        return reference->blockTransform();
    }
    /// DISPSILH.
    void showSilhouettes() { m_drawing->header().setDISPSILH(true); }
    /// ISOLINES.
    void setIsolines(int count) { m_drawing->header().setISOLINES(static_cast<std::int16_t>(count)); }
    /// The picture fits the drawing's box, whose corners these points hold.
    void addFrame(const PvGePoint3d& low, const PvGePoint3d& high)
    {
        for (const PvGePoint3d& corner : {low, high}) {
            const auto point = pvCreate<PvDbPoint>();
            point->setPosition(corner);
            append(point);
        }
    }
    void addLine(const PvGePoint3d& from, const PvGePoint3d& to) { append(pvCreate<PvDbLine>(from, to)); }
    void addPolyline(std::span<const PvGePoint3d> points)
    {
        const auto polyline = pvCreate<PvDb3dPolyline>();
        for (const PvGePoint3d& point : points)
            polyline->appendVertexAt(point);
        append(polyline);
    }
    /// The outline of a cylinder about the Z axis from the origin up, seen from the front: a rectangle across y = 0.
    void addRectangle(double radius, double height)
    {
        const PvGePoint3d corners[] = {{-radius, 0, 0}, {radius, 0, 0}, {radius, 0, height}, {-radius, 0, height}};
        for (int i = 0; i < 4; ++i)
            addLine(corners[i], corners[(i + 1) % 4]);
    }
    void addCircle(const PvGePoint3d& centre, const PvGeVector3d& normal, double radius)
    {
        const auto circle = pvCreate<PvDbCircle>();
        circle->setNormal(normal);
        circle->setCenter(centre);
        circle->setRadius(radius);
        append(circle);
    }

    PictureInk take(bool removeHiddenLines, PixelSize size = kPictureSize)
    {
        ConversionOptions options;
        options.size = size;
        options.removeHiddenLines = removeHiddenLines;
        prepareLayoutForExport(*m_drawing, pvDbGetLayoutIdOfBlock(m_drawing->getModelSpaceId()), options);
        return PictureInk::of(*renderCurrentLayout(*m_drawing, options));
    }

private:
    void append(const PvSmartPtr<PvDbEntity>& entity)
    {
        entity->applyDatabaseDefaults(m_drawing.get());
        m_drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(entity);
    }

    PvDbDatabasePtr m_drawing;
};

struct SolidCase {
    const char* name;
    PvGeVector3d viewDirection;
    std::string sat;
    /// Round the solid, so that both pictures fit the same box.
    PvGePoint3d frameLow, frameHigh;
    /// The lines that show the solid from there, each seen whole.
    std::function<void(SolidPicture&)> drawnByHand;
};

const PvGeVector3d kFromAbove(0, 0, 1);
/// The front view looks along +y.
const PvGeVector3d kFromFront(0, -1, 0);

const SolidCase kCases[] = {
    // Of a box of side 2 seen from (1, 1, 1), the three edges at the origin lie behind it.
    {"box seen from a corner",
     {1, 1, 1},
     TestSolids::box({0, 0, 0}, 2, 2, 2),
     {-1, -1, -1},
     {3, 3, 3},
     [](SolidPicture& p) {
         const PvGePoint3d near(2, 2, 2);
         for (const PvGeVector3d& back : {PvGeVector3d(2, 0, 0), PvGeVector3d(0, 2, 0), PvGeVector3d(0, 0, 2)}) {
             p.addLine(near, near - back);
             // From each of those corners run the two edges that do not return to the nearest one.
             for (const PvGeVector3d& other : {PvGeVector3d(2, 0, 0), PvGeVector3d(0, 2, 0), PvGeVector3d(0, 0, 2)}) {
                 if (!other.isEqualTo(back))
                     p.addLine(near - back, near - back - other);
             }
         }
     }},
    // Seen from above, a torus is its outer and inner equators.
    {"torus seen from above",
     kFromAbove,
     TestSolids::torus(10, 3),
     {-14, -14, -4},
     {14, 14, 4},
     [](SolidPicture& p) {
         p.addCircle({0, 0, 0}, kFromAbove, 13);
         p.addCircle({0, 0, 0}, kFromAbove, 7);
     }},
    // A sphere is its outline from anywhere.
    {"sphere seen askew",
     {1, -2, 3},
     TestSolids::sphere({1, 2, 3}, 5),
     {-5, -4, -3},
     {7, 8, 9},
     [](SolidPicture& p) {
         p.addCircle({1, 2, 3}, PvGeVector3d(1, -2, 3).normal(), 5);
     }},
    // From the front the cone of radius 5 from z = 0 to its apex at z = 15, about (10, 10), is a triangle.
    {"cone seen from the front",
     kFromFront,
     TestSolids::cone(),
     {4, 4, -1},
     {16, 16, 16},
     [](SolidPicture& p) {
         const PvGePoint3d apex(10, 10, 15), left(5, 10, 0), right(15, 10, 0);
         p.addLine(left, right);
         p.addLine(left, apex);
         p.addLine(right, apex);
     }},
    // From the front a cylinder is a rectangle.
    {"cylinder seen from the front",
     kFromFront,
     TestSolids::cylinder(4, 10),
     {-5, -5, -1},
     {5, 5, 11},
     [](SolidPicture& p) { p.addRectangle(4, 10); }},
    // Its caps, seen edge-on, run away behind the middle of their edges, which stay whole: ten and a thousand times
    // as large, and seen from a ten-thousandth above the cap. The frame lies in the plane of the axis, so that the
    // depth of the scene is the cylinder's own.
    {"cylinder ten times as large seen from the front",
     kFromFront,
     TestSolids::cylinder(40, 100),
     {-50, 0, -10},
     {50, 0, 110},
     [](SolidPicture& p) { p.addRectangle(40, 100); }},
    {"cylinder a thousand times as large seen from the front",
     kFromFront,
     TestSolids::cylinder(4000, 10000),
     {-5000, 0, -1000},
     {5000, 0, 11000},
     [](SolidPicture& p) { p.addRectangle(4000, 10000); }},
    {"cylinder ten times as large seen from just above the front",
     {0, -1, 1e-4},
     TestSolids::cylinder(40, 100),
     {-50, 0, -10},
     {50, 0, 110},
     [](SolidPicture& p) { p.addRectangle(40, 100); }},
    // Along their axes, and a thousandth of a turn off them, a cone and a sphere hide nothing of their outlines and
    // show none of the lines between their facets, whose normals all lean towards the viewer: a circle.
    {"cone seen from above",
     kFromAbove,
     TestSolids::cone(),
     {4, 4, -1},
     {16, 16, 16},
     [](SolidPicture& p) {
         p.addCircle({10, 10, 0}, kFromAbove, 5);
     }},
    {"cone seen nearly from above",
     {1e-3, 0, 1},
     TestSolids::cone(),
     {4, 4, -1},
     {16, 16, 16},
     [](SolidPicture& p) {
         p.addCircle({10, 10, 0}, kFromAbove, 5);
     }},
    {"sphere seen from above",
     kFromAbove,
     TestSolids::sphere({1, 2, 3}, 5),
     {-5, -4, -3},
     {7, 8, 9},
     [](SolidPicture& p) {
         p.addCircle({1, 2, 3}, kFromAbove, 5);
     }},
    {"sphere seen nearly from above",
     {1e-3, 1e-3, 1},
     TestSolids::sphere({1, 2, 3}, 5),
     {-5, -4, -3},
     {7, 8, 9},
     [](SolidPicture& p) {
         p.addCircle({1, 2, 3}, kFromAbove, 5);
     }},
};

void PrintTo(const SolidCase& c, std::ostream* out)
{
    *out << c.name;
}

class SolidHiddenLines : public testing::TestWithParam<SolidCase>
{
protected:
    ApplicationHost host;
};

/// With silhouettes the hidden-line picture is the hand-drawn one, every line of which it shows; the wireframe of the
/// same view shows more, which the hidden-line picture leaves out.
TEST_P(SolidHiddenLines, WithSilhouettesShowOnlyTheEdgesAndOutlines)
{
    const SolidCase& c = GetParam();
    SolidPicture solid(host, c.viewDirection), byHand(host, c.viewDirection);
    solid.addSolid(c.sat);
    solid.showSilhouettes();
    c.drawnByHand(byHand);
    for (SolidPicture* picture : {&solid, &byHand})
        picture->addFrame(c.frameLow, c.frameHigh);

    const PictureInk hidden = solid.take(true);
    const PictureInk expected = byHand.take(false);
    const PictureInk wireframe = solid.take(false);
    EXPECT_GE(hidden.likeness(expected), kLeastLikeness);
    EXPECT_GE(expected.shareNear(hidden), kLeastShareShown) << "each line is whole";
    EXPECT_LT(hidden.likeness(wireframe), hidden.likeness(expected));
}

INSTANTIATE_TEST_SUITE_P(, SolidHiddenLines, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    std::ranges::replace(name, ' ', '_');
    return name;
});

/// A solid ten million and a hundred million units along the line of sight from the view's target hides what lies
/// behind it as it does at the target: the picture is the same, and unlike its wireframe.
TEST_F(SolidHiddenLines, FarAlongTheLineOfSightHideAsAtTheTarget)
{
    const struct {
        const char* name;
        PvGeVector3d viewDirection;
        std::function<std::string(const PvGeVector3d& offset)> sat;
        PvGePoint3d frameLow, frameHigh;
    } kFar[] = {
        {"box seen from a corner",
         {1, 1, 1},
         [](const PvGeVector3d& offset) { return TestSolids::box(PvGePoint3d::kOrigin + offset, 2, 2, 2); },
         {-1, -1, -1},
         {3, 3, 3}},
        {"sphere seen askew",
         {1, -2, 3},
         [](const PvGeVector3d& offset) { return TestSolids::sphere(PvGePoint3d(1, 2, 3) + offset, 5); },
         {-5, -4, -3},
         {7, 8, 9}},
    };
    for (const auto& [name, viewDirection, sat, frameLow, frameHigh] : kFar) {
        const auto pictureAt = [&](const PvGeVector3d& offset, bool removeHiddenLines) {
            SolidPicture picture(host, viewDirection);
            picture.addSolid(sat(offset));
            picture.addFrame(frameLow + offset, frameHigh + offset);
            return picture.take(removeHiddenLines);
        };
        const PictureInk atTarget = pictureAt({}, true);
        for (const double distance : {1e7, 1e8}) {
            SCOPED_TRACE(testing::Message() << name << " at " << distance);
            const PvGeVector3d offset = viewDirection.normal() * distance;
            const PictureInk far = pictureAt(offset, true);
            EXPECT_GE(far.likeness(atTarget), kLeastLikeness);
            EXPECT_LT(far.likeness(pictureAt(offset, false)), far.likeness(atTarget));
        }
    }
}

/// Without silhouettes a hidden-line picture of a torus shows the lines between the facets of its tube, over what the
/// hand-drawn outline holds.
TEST_F(SolidHiddenLines, WithoutSilhouettesShowTheLinesBetweenFacets)
{
    const SolidCase& torus = kCases[1];
    ASSERT_EQ(std::string_view(torus.name), "torus seen from above");
    SolidPicture byHand(host, torus.viewDirection), solid(host, torus.viewDirection);
    torus.drawnByHand(byHand);
    solid.addSolid(torus.sat);
    for (SolidPicture* picture : {&solid, &byHand})
        picture->addFrame(torus.frameLow, torus.frameHigh);
    const PictureInk outline = byHand.take(false);
    const PictureInk hidden = solid.take(true);
    EXPECT_GE(outline.shareNear(hidden), kLeastLikeness);
    EXPECT_LT(hidden.shareNear(outline), 0.5);
}

/// A wireframe picture shows the isolines of a sphere; where the drawing asks for them, the outline that the view
/// sees as well.
TEST_F(SolidHiddenLines, AWireframeAddsTheOutlinesWhereTheDrawingAsks)
{
    const SolidCase& sphere = kCases[2];
    ASSERT_EQ(std::string_view(sphere.name), "sphere seen askew");
    SolidPicture byHand(host, sphere.viewDirection);
    sphere.drawnByHand(byHand);
    byHand.addFrame(sphere.frameLow, sphere.frameHigh);
    const PictureInk outline = byHand.take(false);
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        SolidPicture solid(host, sphere.viewDirection);
        solid.addSolid(sphere.sat);
        solid.addFrame(sphere.frameLow, sphere.frameHigh);
        if (asked)
            solid.showSilhouettes();
        const double shown = outline.shareNear(solid.take(false));
        if (asked)
            EXPECT_GE(shown, kLeastLikeness);
        else
            EXPECT_LT(shown, kLeastLikeness);
    }
}

/// A solid without edges in a drawing that asks for no isolines shows its outline when hidden lines are removed, though
/// its wireframe shows nothing of it: a drawing of it alone then has nothing to draw.
TEST_F(SolidHiddenLines, WithoutIsolinesShowTheirOutlinesWhereHiddenLinesAreRemoved)
{
    for (const SolidCase& c : {kCases[1], kCases[2]}) {
        SCOPED_TRACE(c.name);
        SolidPicture solid(host, c.viewDirection), byHand(host, c.viewDirection), alone(host, c.viewDirection);
        for (SolidPicture* picture : {&solid, &alone}) {
            picture->addSolid(c.sat);
            picture->setIsolines(0);
        }
        solid.showSilhouettes();
        c.drawnByHand(byHand);
        for (SolidPicture* picture : {&solid, &byHand})
            picture->addFrame(c.frameLow, c.frameHigh);
        const PictureInk hidden = solid.take(true);
        const PictureInk expected = byHand.take(false);
        EXPECT_GE(hidden.likeness(expected), kLeastLikeness);
        EXPECT_GE(expected.shareNear(hidden), kLeastShareShown) << "each line is whole";

        EXPECT_GT(inkCount(alone.take(true)), 0);
        try {
            alone.take(false);
            ADD_FAILURE() << "a wireframe drew";
        } catch (const PvError& error) {
            EXPECT_EQ(error.message().toUtf8(), "The drawing has nothing to draw");
        }
    }
}

/// A sheet with two floating viewports side by side, each 100 millimetres square with a gap of 20 between them, that
/// look at a box and a torus from the same corner; the drawing asks for silhouettes.
class FloatingViewports : public testing::Test
{
protected:
    FloatingViewports()
    {
        drawing->initialize(true);
        drawing->header().setDISPSILH(true);
        addSolid(TestSolids::box({6, -5, -5}, 10, 10, 10));
        addSolid(TestSolids::torus(8, 3));
        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        pvDbSetCurrentLayout(*drawing, layoutId);
        const auto sheet = layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId();
        for (const double x : {50.0, 170.0}) {
            const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
            viewport->applyDatabaseDefaults(drawing.get());
            viewport->setCenterPoint({x, 50, 0});
            viewport->setWidth(100);
            viewport->setHeight(100);
            viewport->setViewTarget({3, 0, 0});
            viewport->setViewDirection({1, -1, 1});
            viewport->setViewHeight(40);
            sheet.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(viewport);
            viewports.push_back(viewport->objectId());
        }
    }

    void addSolid(std::string_view sat)
    {
        const auto solid = pvCreate<PvDb3dSolid>();
        drawing->addPvDbObject(solid.get());
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        ASSERT_EQ(solid->acisIn(text), PvResult::Ok);
        solid->applyDatabaseDefaults(drawing.get());
        drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(solid);
    }

    /// The ink of the left and of the right half of the sheet's picture, each viewport asking as given.
    std::pair<int, int> inkOfHalves(bool removeHiddenLines, bool leftAsks, bool rightAsks)
    {
        for (const auto& [id, asks] : {std::pair(viewports[0], leftAsks), std::pair(viewports[1], rightAsks)})
            id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setHiddenLinesRemoved(asks);
        ConversionOptions options;
        options.size = {440, 200};
        options.removeHiddenLines = removeHiddenLines;
        prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
        const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));
        std::pair<int, int> halves;
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                (2 * x < ink.width ? halves.first : halves.second) += ink.at(x, y);
        return halves;
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvDbObjectIdArray viewports;
};

/// A floating viewport plots with its hidden lines removed when it asks, and with them kept when it does not, whatever
/// its layout asks: of the box, three edges go, and of the torus, the far side of its tube.
TEST_F(FloatingViewports, RemoveHiddenLinesAsEachAsks)
{
    const auto [wireframe, sameWireframe] = inkOfHalves(true, false, false);
    ASSERT_GT(wireframe, 1000);
    EXPECT_NEAR(sameWireframe, wireframe, wireframe / 50) << "two viewports that show the same";
    for (const bool layoutAsks : {true, false}) {
        SCOPED_TRACE(layoutAsks ? "the layout removes hidden lines" : "the layout keeps them");
        EXPECT_EQ(inkOfHalves(layoutAsks, false, false), std::pair(wireframe, sameWireframe));
        const auto [hidden, kept] = inkOfHalves(layoutAsks, true, false);
        EXPECT_EQ(kept, sameWireframe);
        EXPECT_LT(hidden, wireframe * 9 / 10);
        EXPECT_GT(hidden, wireframe / 3);
        const auto [wireframeLeft, hiddenRight] = inkOfHalves(layoutAsks, false, true);
        EXPECT_EQ(wireframeLeft, wireframe) << "the other way round";
        EXPECT_NEAR(hiddenRight, hidden, hidden / 100) << "the other way round";
    }
}

/// On a sheet as in the model, the outlines of the torus that the viewports show are whole: each viewport shows at most
/// four pieces, its border, the box's edges and the torus's outer and inner outlines, where dashes made dozens.
TEST_F(FloatingViewports, DrawOutlinesWhole)
{
    for (const PvDbObjectId& id : viewports)
        id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setHiddenLinesRemoved(true);
    ConversionOptions options;
    options.size = {880, 400};
    prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
    const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));
    EXPECT_LE(piecesOf(ink), 2 * 4);
}

/// A viewport that saved shading and asks for its hidden lines removed plots as a wireframe one that asks.
TEST_F(FloatingViewports, RemoveHiddenLinesOfAViewportThatSavedShading)
{
    const int hidden = inkOfHalves(true, true, false).first;
    viewports[0].safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setRenderMode(PvGiRenderMode::GouraudShaded);
    EXPECT_GT(inkOfHalves(true, false, false).first, 3 * hidden) << "shaded as it saved";
    EXPECT_EQ(inkOfHalves(true, true, false).first, hidden);
}

/// A curved solid whose outline its own surface gives: the chains of points where the surface turns from a viewer, and
/// what lies inside it.
struct CurvedSolid {
    const char* name;
    std::string sat;
    PvGePoint3d frameLow, frameHigh;
    /// Negative inside the solid.
    std::function<double(const PvGePoint3d&)> inside;
    std::function<std::vector<std::vector<PvGePoint3d>>(const PvGeVector3d& towardsViewer)> contour;
};

constexpr double kTwoPi = 2 * 3.14159265358979323846;
constexpr int kContourSteps = 720;

std::vector<std::vector<PvGePoint3d>> torusContour(const PvGeVector3d& d)
{
    constexpr double R = 10, r = 3;
    std::vector<std::vector<PvGePoint3d>> chains(2);
    for (int i = 0; i <= kContourSteps; ++i) {
        const double u = kTwoPi * i / kContourSteps;
        // The normal (cos v cos u, cos v sin u, sin v) is across the line of sight at two v.
        const double v = std::atan2(-(std::cos(u) * d.x + std::sin(u) * d.y), d.z);
        for (int side = 0; side < 2; ++side) {
            const double w = v + side * kTwoPi / 2;
            chains[std::size_t(side)].emplace_back((R + r * std::cos(w)) * std::cos(u),
                                                   (R + r * std::cos(w)) * std::sin(u), r * std::sin(w));
        }
    }
    return chains;
}

const CurvedSolid kCurvedSolids[] = {
    {"cylinder",
     TestSolids::cylinder(4, 10),
     {-11, -11, -1},
     {11, 11, 11},
     [](const PvGePoint3d& p) {
         return std::max({p.x * p.x + p.y * p.y - 16, -p.z, p.z - 10});
     },
     [](const PvGeVector3d& d) {
         std::vector<std::vector<PvGePoint3d>> chains;
         const double side = std::atan2(-d.x, d.y);
         for (const double angle : {side, side + kTwoPi / 2}) {
             chains.emplace_back();
             for (int i = 0; i <= 100; ++i)
                 chains.back().emplace_back(4 * std::cos(angle), 4 * std::sin(angle), 0.1 * i);
         }
         for (const double z : {0.0, 10.0}) {
             chains.emplace_back();
             for (int i = 0; i <= kContourSteps; ++i)
                 chains.back().emplace_back(4 * std::cos(kTwoPi * i / kContourSteps),
                                            4 * std::sin(kTwoPi * i / kContourSteps), z);
         }
         return chains;
     }},
    {"torus",
     TestSolids::torus(10, 3),
     {-14, -14, -14},
     {14, 14, 14},
     [](const PvGePoint3d& p) { return std::pow(std::hypot(p.x, p.y) - 10, 2) + p.z * p.z - 9; },
     torusContour},
    {"sphere",
     TestSolids::sphere({1, 2, 3}, 5),
     {-5, -4, -3},
     {7, 8, 9},
     [](const PvGePoint3d& p) { return (p - PvGePoint3d(1, 2, 3)).lengthSqrd() - 25; },
     [](const PvGeVector3d& d) {
         const PvGeVector3d across = d.perpVector().normal(), up = d.normal().crossProduct(across);
         std::vector<std::vector<PvGePoint3d>> chains(1);
         for (int i = 0; i <= kContourSteps; ++i) {
             const double t = kTwoPi * i / kContourSteps;
             chains[0].push_back(PvGePoint3d(1, 2, 3) + 5 * (std::cos(t) * across + std::sin(t) * up));
         }
         return chains;
     }},
};

/// Large enough that a facet's outline strays from the true one by a few pixels, so that gaps in it show.
constexpr PixelSize kOutlinePictureSize{800, 800};
/// Where the outline of a torus's hole ends, behind its tube, the pictures part in a few short hooks, and a pixel may
/// go missing where two lines of a facetted outline meet: how many do hangs on where the facets fall on the pixels (the
/// torus in the turned block seen from (1, -2, 0.6) parts in 6 or 7 more pieces than its outline as the picture's rows
/// move by a fraction of a pixel). A dashed outline comes in dozens of pieces.
constexpr int kStrayPieces = 7;

/// Seen from above and from below, steep and shallow, from the front and from the side.
const PvGeVector3d kObliqueViews[] = {{1, -1, 1}, {1, -2, 0.6}, {-2, -1, 1.5}, {0.5, -1, -0.8}, {3, -1, 0.3}};

/// Whether nothing of the solid lies between the point and the viewer. The first step clears the surface that the
/// line of sight grazes there.
bool seen(const CurvedSolid& solid, const PvGePoint3d& point, const PvGeVector3d& towardsViewer)
{
    const PvGeVector3d step = towardsViewer.normal() * 0.05;
    for (int i = 1; i < 1000; ++i)
        if (solid.inside(point + double(i) * step) < 0)
            return false;
    return true;
}

int inkCount(const PictureInk& picture)
{
    return static_cast<int>(std::ranges::count(picture.pixels, true));
}

/// The runs of ink that touch no other, pixels that touch at a corner counted as touching.
int piecesOf(const PictureInk& picture)
{
    std::vector<bool> visited(picture.pixels.size());
    std::vector<std::pair<int, int>> todo;
    int pieces = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.at(x, y) || visited[std::size_t(y * picture.width + x)])
                continue;
            ++pieces;
            todo.assign(1, {x, y});
            visited[std::size_t(y * picture.width + x)] = true;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (picture.at(nx, ny) && !visited[std::size_t(ny * picture.width + nx)]) {
                            visited[std::size_t(ny * picture.width + nx)] = true;
                            todo.emplace_back(nx, ny);
                        }
                    }
            }
        }
    return pieces;
}

/// Where a solid lies: as drawn, placed by its own transform, or in a block that a reference places.
struct Placement {
    const char* name;
    PvGeMatrix3d matrix;
    bool inBlock = false;
};

const Placement kPlacements[] = {
    {"as drawn", PvGeMatrix3d()},
    {"a thousandth its size", PvGeMatrix3d::scaling(1e-3)},
    // Its facets' corners lie closer together than the vertices of neighbouring faces may differ in a solid of a unit.
    {"a ten-thousandth its size", PvGeMatrix3d::scaling(1e-4)},
    // Its facets span less than the tolerance of a vector.
    {"a millionth its size", PvGeMatrix3d::scaling(1e-6)},
    {"ten thousand times its size, far out", PvGeMatrix3d::translation({3e6, -2e6, 1e6}) * PvGeMatrix3d::scaling(1e4)},
    {"in a mirrored and turned block reference", PvGeMatrix3d(), true},
};

/// The outline of a curved solid in a hidden-line picture is whole wherever nothing hides it, in any view: it has about
/// as many pixels as the exact outline drawn alone, in as many pieces. Each gap of a pixel or two, which a reader sees
/// as a dash, makes one piece more.
TEST(CurvedOutlines, AreWholeInObliqueViews)
{
    ApplicationHost host;
    for (const CurvedSolid& solid : kCurvedSolids) {
        for (const Placement& placement : kPlacements) {
            for (const PvGeVector3d& view : kObliqueViews) {
                SCOPED_TRACE(testing::Message() << solid.name << " " << placement.name << " seen from " << view.x
                                                << ", " << view.y << ", " << view.z);
                SolidPicture picture(host, view), exact(host, view);
                PvGeMatrix3d toWorld = placement.matrix;
                if (placement.inBlock)
                    toWorld = picture.addSolidInBlock(solid.sat, {-1, 1, 1}, 0.7, {5, -3, 2});
                else
                    picture.addSolid(solid.sat, placement.matrix);
                picture.showSilhouettes();
                // The outline as the solid's own coordinates see it, placed as the solid is.
                const PvGeVector3d ownView = toWorld.inverse() * view;
                // Each run of seen segments is one polyline, as the solid's own outline is drawn.
                for (const auto& chain : solid.contour(ownView)) {
                    std::vector<PvGePoint3d> run;
                    for (std::size_t i = 1; i <= chain.size(); ++i) {
                        if (i < chain.size() && seen(solid, chain[i - 1], ownView) && seen(solid, chain[i], ownView)) {
                            if (run.empty())
                                run.push_back(toWorld * chain[i - 1]);
                            run.push_back(toWorld * chain[i]);
                        } else if (!run.empty()) {
                            exact.addPolyline(run);
                            run.clear();
                        }
                    }
                }
                // Each corner of the box, so that both pictures fit the box that the placed solid's extents make.
                for (SolidPicture* p : {&picture, &exact}) {
                    for (int corner = 0; corner < 8; ++corner) {
                        const PvGePoint3d point((corner & 1 ? solid.frameHigh : solid.frameLow).x,
                                                (corner & 2 ? solid.frameHigh : solid.frameLow).y,
                                                (corner & 4 ? solid.frameHigh : solid.frameLow).z);
                        p->addFrame(toWorld * point, toWorld * point);
                    }
                }
                const PictureInk outline = exact.take(false, kOutlinePictureSize);
                const PictureInk hidden = picture.take(true, kOutlinePictureSize);
                EXPECT_LE(piecesOf(hidden), piecesOf(outline) + kStrayPieces);
                EXPECT_GE(inkCount(hidden), 0.97 * inkCount(outline));
                EXPECT_LE(inkCount(hidden), 1.1 * inkCount(outline));
            }
        }
    }
}

/// Of the outline that a hidden-line picture shows where the drawing asks for silhouettes, the share that one without
/// them shows too: where the outline passes behind the sheet's far edge, the facets beside the lines between facets,
/// which are drawn nearer by less than an outline, hide a few pixels more of them. A cell's diagonal left out of it
/// leaves a gap of a cell's width in it.
constexpr double kLeastShareOfOutline = 0.97;

/// Where the drawing asks for no silhouettes, a hidden-line picture of a spline sheet shows the lines between the rows
/// and columns of its facets, but none across a cell; its outline is whole all the same, as where the drawing asks for
/// silhouettes, though it runs across cells from one corner to another. The sheet lies small, large and far, and
/// mirrored and turned in a block.
TEST(SplineSheetOutlines, AreWholeWithoutSilhouettes)
{
    ApplicationHost host;
    const struct {
        const char* name;
        std::string sat;
    } kSheets[] = {
        {"bump", TestSolids::splineSheet(3, 7, 10, [](double s, double t) { return 64 * s * (1 - s) * t * (1 - t); })},
        {"saddle", TestSolids::splineSheet(3, 7, 10, [](double s, double t) { return 8 * (s - 0.5) * (t - 0.5); })},
    };
    for (const auto& [name, sat] : kSheets) {
        for (const Placement& placement : kPlacements) {
            for (const PvGeVector3d& view :
                 {PvGeVector3d(1, -2, 1.5), PvGeVector3d(1, -2, 0.4), PvGeVector3d(2, -1, 0.25)}) {
                SCOPED_TRACE(testing::Message() << name << " " << placement.name << " seen from " << view.x << ", "
                                                << view.y << ", " << view.z);
                SolidPicture plain(host, view), outlined(host, view);
                for (SolidPicture* picture : {&plain, &outlined}) {
                    if (placement.inBlock)
                        picture->addSolidInBlock(sat, {-1, 1, 1}, 0.7, {5, -3, 2});
                    else
                        picture->addSolid(sat, placement.matrix);
                }
                outlined.showSilhouettes();
                const PictureInk lines = plain.take(true, kOutlinePictureSize);
                const PictureInk outline = outlined.take(true, kOutlinePictureSize);
                EXPECT_GE(outline.shareNear(lines), kLeastShareOfOutline);
            }
        }
    }
}

/// A tube on a spline surface closed round its axis, whose face lies in the period that starts at its seam and so
/// beyond the surface's knots, shows with hidden lines removed as the cylinder of the same size does.
TEST(SplineTubes, HideAsCylindersDo)
{
    ApplicationHost host;
    // Seen askew, its outline lies where the facets of its knots' grid, a twelfth of a turn each, put it, a few pixels
    // off the cylinder's finer one.
    for (const PvGeVector3d& view : {kFromFront, PvGeVector3d(0, -1, 0.2)}) {
        SCOPED_TRACE(testing::Message() << "seen from " << view.x << ", " << view.y << ", " << view.z);
        SolidPicture tube(host, view), cylinder(host, view);
        tube.addSolid(TestSolids::splineTube(4, 10));
        cylinder.addSolid(TestSolids::cylinder(4, 10));
        for (SolidPicture* picture : {&tube, &cylinder})
            picture->showSilhouettes();
        EXPECT_GE(tube.take(true).likeness(cylinder.take(true)), kLeastLikeness);
    }
}

} // namespace
