#include "kernel/gs/vectorizer/PvGsExtAccum.h"

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class PvGsExtAccumTest : public testing::Test
{
protected:
    PvGsExtAccumTest()
    {
        pvRuntimeInitialize(services);
        device->setUserGiContext(&context);
    }
    ~PvGsExtAccumTest() override
    {
        device.reset();
        pvRuntimeUninitialize();
    }

    void drawWith(PvLineWeight weight, auto draw)
    {
        vectorizer.subEntityTraits().setLineWeight(weight);
        vectorizer.onTraitsModified();
        draw();
    }
    void line(PvLineWeight weight, double x)
    {
        const PvGePoint3d points[] = {{0, 0, 0}, {x, 1, 0}};
        drawWith(weight, [&] { measure.polylineProc(points, nullptr, nullptr, kPvGiNoMarker); });
    }

    PvRxSystemServices services;
    TestContext context;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvGsBaseVectorizer vectorizer{view};
    PvGsExtAccum measure;
};

TEST_F(PvGsExtAccumTest, KeepsTheWidestStandardWeightOfWhatItMeasures)
{
    const struct {
        PvLineWeight weight;
        PvLineWeight widest;
    } cases[] = {
        {PvLineWeight::ByLayer, PvLineWeight::W000},
        {PvLineWeight::ByBlock, PvLineWeight::W000},
        {PvLineWeight::ByDefault, PvLineWeight::W000},
        {PvLineWeight::W000, PvLineWeight::W000},
        {PvLineWeight::W211, PvLineWeight::W211},
        {static_cast<PvLineWeight>(212), PvLineWeight::W211}, // not a standard weight: drawn as the one it stands for
    };
    for (const auto& test : cases) {
        measure.restart(&vectorizer);
        line(test.weight, 2);
        EXPECT_EQ(measure.maxLineweight(), test.widest) << static_cast<int>(test.weight);
    }

    measure.restart(&vectorizer);
    line(PvLineWeight::W050, 2);
    line(PvLineWeight::W030, 3);
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W050);
}

TEST_F(PvGsExtAccumTest, WeighsNeitherEndlessLinesNorTrueTypeTextAndNothingWithoutASource)
{
    measure.restart(&vectorizer);
    drawWith(PvLineWeight::W100, [&] {
        measure.xlineProc({0, 0, 0}, {1, 0, 0});
        measure.rayProc({0, 0, 0}, {0, 1, 0});
    });
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W000);

    PvGiTextStyle trueType;
    PvGiTextStyle shapes;
    shapes.setShxFont(true);
    for (const PvGiTextStyle* style : {&trueType, &shapes}) {
        measure.restart(&vectorizer);
        const PvGiText text{.position = {}, .u = {1, 0, 0}, .v = {0, 1, 0}, .characters = u"A", .style = style};
        drawWith(PvLineWeight::W100, [&] { measure.textProc(text); });
        EXPECT_EQ(measure.maxLineweight(), style == &shapes ? PvLineWeight::W100 : PvLineWeight::W000);
    }

    measure.restart(nullptr);
    line(PvLineWeight::W211, 7);
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W000);
    const std::optional<PvGeExtents3d> box = measure.getExtents();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->maxPoint(), PvGePoint3d(7, 1, 0)) << "the box still grows";
}

/// Seen from above, along +z: what may hide what lies behind it is a face turned from the eye, slanting or edge on, and
/// the sides of a thickness not seen along it; lines, open arcs, faces square to the eye at any height and the sides
/// of a thickness along the eye, which stand edge on over the outline that they rise from, are not.
TEST_F(PvGsExtAccumTest, NotesTheFacesTurnedFromTheEye)
{
    using Points = std::vector<PvGePoint3d>;
    // Through its base, whose operations give the defaults.
    PvGiExtAccum& primitives = measure;
    const PvGeVector3d up(0, 0, 1);
    const PvGeVector3d down(0, 0, -1);
    const PvGeVector3d leaning(1, 0, 1);
    const Points square = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    const Points slanting = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    const Points edgeOn = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    const std::int32_t twoFaces[] = {3, 0, 1, 2, 3, 0, 2, 3};
    const Points squareThenSlanting = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 4}};
    const Points squareThenSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const auto text = [&](const PvGeVector3d& v) { return PvGiText{.u = {1, 0, 0}, .v = v, .characters = u"A"}; };
    const auto shell = [&](const Points& vertices) { measure.shellProc({.vertices = vertices, .faceList = twoFaces}); };
    const auto mesh = [&](const Points& vertices) {
        measure.meshProc({.rows = 2, .columns = 2, .vertices = vertices});
    };
    const Points meshSquare = {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {1, 1, 3}};
    const Points meshSlanting = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1}};
    const struct {
        const char* what;
        std::function<void()> draw;
        bool isTurned;
    } cases[] = {
        {"a slanting line", [&] { primitives.polylineProc(slanting); }, false},
        {"a line with a thickness along the eye",
         [&] { primitives.polylineProc(std::span(slanting).first(2), nullptr, &up); }, false},
        {"a line with a thickness away from the eye",
         [&] { primitives.polylineProc(std::span(slanting).first(2), nullptr, &down); }, false},
        {"a line with a leaning thickness",
         [&] { primitives.polylineProc(std::span(slanting).first(2), nullptr, &leaning); }, true},
        {"a square face, high up", [&] { primitives.polygonProc(square); }, false},
        {"a square face, its normal away from the eye", [&] { primitives.polygonProc(square, &down); }, false},
        {"a slanting face", [&] { primitives.polygonProc(slanting); }, true},
        {"a face edge on", [&] { primitives.polygonProc(edgeOn); }, true},
        {"a face of no area", [&] { primitives.polygonProc(std::span(edgeOn).first(2)); }, false},
        {"a square circle",
         [&] {
             primitives.circleProc({0, 0, 7}, 1, up);
         },
         false},
        {"a leaning circle",
         [&] {
             primitives.circleProc({0, 0, 0}, 1, leaning);
         },
         true},
        {"a square circle with a thickness",
         [&] {
             primitives.circleProc({0, 0, 0}, 1, up, &up);
         },
         false},
        {"a square face with a leaning thickness", [&] { primitives.polygonProc(square, &up, &leaning); }, true},
        {"a leaning open arc",
         [&] {
             primitives.circularArcProc({}, 1, leaning, {0, 1, 0}, 1);
         },
         false},
        {"a leaning sector",
         [&] {
             primitives.circularArcProc({}, 1, leaning, {0, 1, 0}, 1, PvGiArcType::Sector);
         },
         true},
        {"a square text",
         [&] {
             measure.textProc(text({0, 1, 0}));
         },
         false},
        {"a standing text",
         [&] {
             measure.textProc(text({0, 0, 1}));
         },
         true},
        {"a shell of square faces", [&] { shell(squareThenSquare); }, false},
        {"a shell with one slanting face", [&] { shell(squareThenSlanting); }, true},
        {"a square mesh", [&] { mesh(meshSquare); }, false},
        {"a slanting mesh", [&] { mesh(meshSlanting); }, true},
        {"a turned face measured elsewhere",
         [&] { measure.addMeasured(PvGeExtents3d(), PvLineWeight::W000, {.turned = true}); }, true},
    };
    for (const auto& [what, draw, isTurned] : cases) {
        measure.restart(nullptr);
        measure.noteFacesTurnedFrom(up, false);
        draw();
        EXPECT_EQ(measure.notedFaces().turned, isTurned) << what;
    }

    measure.restart(nullptr);
    primitives.polygonProc(slanting);
    EXPECT_FALSE(measure.notedFaces().turned) << "unless asked";
    measure.noteFacesTurnedFrom(leaning.normal(), false);
    primitives.polygonProc(square);
    EXPECT_TRUE(measure.notedFaces().turned) << "square to the eye along +z, not to this one";
    measure.restart(nullptr);
    EXPECT_FALSE(measure.notedFaces().turned) << "after a restart";

    // The sides of a thickness along the line of sight are edge on in a parallel view; in perspective they are noted
    // apart, for the view to ask whether it shows the depth of all that it measured, also where it was measured in
    // pieces on several threads.
    for (const bool isPerspective : {false, true}) {
        measure.restart(nullptr);
        measure.noteFacesTurnedFrom(up, isPerspective);
        primitives.polygonProc(square, &up, &up);
        EXPECT_FALSE(measure.notedFaces().turned);
        EXPECT_EQ(measure.notedFaces().sidesAlongEye, isPerspective) << "the sides of a thickness along the eye";
    }
    measure.restart(nullptr);
    measure.noteFacesTurnedFrom(up, true);
    measure.addMeasured(PvGeExtents3d(), PvLineWeight::W000, {.sidesAlongEye = true});
    EXPECT_TRUE(measure.notedFaces().sidesAlongEye) << "measured elsewhere";
}

} // namespace
