// A view that is shown as it records, on one thread, plays a drawable of many children in pieces as its recording
// grows, rather than holding the recording of all of them before it plays: the picture is the same, in the same order.
// So it does within one child of many of its own, as a grid of a block's cells or a referenced drawing is. A view whose
// projection needs its scene keeps the scene in such pieces until its frame is set up.
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using Points = std::vector<PvGePoint3d>;

constexpr std::size_t kEntities = 600;
/// Where the view looks: eye coordinates are the world's, moved by it.
constexpr double kTargetX = 300;
/// Where a container's own line starts: among the lines of the entities, which start one unit apart.
constexpr double kHalfWay = kEntities / 2 - 0.5;
/// The size of a recording beyond which the view plays it, and of the recordings of a scene beyond which a view whose
/// projection needs the scene records it twice, as the vectorizer has them.
constexpr std::size_t kLargestRecordingShown = std::size_t{4} << 20;
constexpr std::size_t kLargestSceneHeld = std::size_t{256} << 20;

class PvGsShownInPiecesTest : public testing::Test
{
protected:
    PvGsShownInPiecesTest()
    {
        pvRuntimeInitialize(services);
        for (std::size_t at = 0; at < kEntities; ++at) {
            const auto x = static_cast<double>(at);
            entities.push_back(pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
                draw.geometry().polyline(Points{{x, 0, 0}, {x + 0.5, 0, 0}});
            }));
        }
        space = pvCreate<TestDrawable>(
            [this](PvGiWorldDraw& draw) {
                for (const PvSmartPtr<TestDrawable>& entity : entities)
                    draw.geometry().draw(*entity);
            },
            PvGiAttribute::Container);
    }
    ~PvGsShownInPiecesTest() override { pvRuntimeUninitialize(); }

    /// The model space becomes one entity that nests the entities `depth` containers deep, as a reference places a
    /// block. The innermost draws a line of its own among its children, as a block reference draws its block and then
    /// its attributes: half way through them, where it lies among their lines.
    void nestEntities(int depth)
    {
        std::function<void(PvGiWorldDraw&)> drawEntities = [this](PvGiWorldDraw& draw) {
            for (std::size_t at = 0; at < entities.size(); ++at) {
                draw.geometry().draw(*entities[at]);
                if (at + 1 == entities.size() / 2)
                    draw.geometry().polyline(Points{{kHalfWay, 1, 0}, {kHalfWay + 0.25, 1, 0}});
            }
        };
        for (int level = 0; level < depth; ++level) {
            containers.push_back(pvCreate<TestDrawable>(drawEntities, PvGiAttribute::Container));
            drawEntities = [container = containers.back()](PvGiWorldDraw& draw) { draw.geometry().draw(*container); };
        }
        space = pvCreate<TestDrawable>(drawEntities, PvGiAttribute::Container);
    }

    /// The view of the model space, drawn once in `mode` on a device whose recordings count each primitive for that
    /// many bytes.
    RecordingView& draw(std::size_t bytesPerPrimitive, std::optional<PvGiRenderMode> mode = std::nullopt)
    {
        device->hasMetafiles = true;
        device->hasOwnDepthRange = true;
        device->bytesPerRecordedPrimitive = bytesPerPrimitive;
        RecordingView& view = device->addTopView();
        view.setView({kTargetX, 0, 1}, {kTargetX, 0, 0}, PvGeVector3d::kYAxis, 1000, 1000);
        if (mode)
            view.setMode(*mode);
        view.add(*space, nullptr);
        device->update();
        return view;
    }

    /// The starts of the lines drawn in eye coordinates, in the order drawn.
    static std::vector<double> lineStarts(const RecordingView& view)
    {
        std::vector<double> starts;
        for (const RecordedPrimitive& primitive : view.drawn.primitives)
            starts.push_back(primitive.points.front().x);
        return starts;
    }

    /// With the line of a container half way through, where they are nested.
    static std::vector<double> drawingOrder(bool isNested = false)
    {
        std::vector<double> starts;
        for (std::size_t at = 0; at < kEntities; ++at) {
            starts.push_back(static_cast<double>(at) - kTargetX);
            if (isNested && at + 1 == kEntities / 2)
                starts.push_back(kHalfWay - kTargetX);
        }
        return starts;
    }

    PvRxSystemServices services;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    std::vector<PvSmartPtr<TestDrawable>> entities;
    std::vector<PvSmartPtr<TestDrawable>> containers;
    PvSmartPtr<TestDrawable> space;
};

/// Pieces of a few primitives each play as soon as they pass the size, among the view's own children or those that
/// one of them nests, however deep; the lines come out all and in order.
TEST_F(PvGsShownInPiecesTest, LargeRecordingPlaysInPiecesInDrawingOrder)
{
    constexpr std::size_t kPrimitivesPerPiece = 5;
    for (const int depth : {0, 1, 3}) {
        SCOPED_TRACE(depth);
        device = pvCreate<RecordingDevice>();
        if (depth > 0)
            nestEntities(depth);
        const RecordingView& view = draw(kLargestRecordingShown / (kPrimitivesPerPiece - 1));
        EXPECT_EQ(lineStarts(view), drawingOrder(depth > 0));
        // A piece is played before the drawable that would take it past the size; the last holds the rest.
        EXPECT_GE(view.playedSizes.size(), kEntities / kPrimitivesPerPiece);
        EXPECT_LE(std::ranges::max(view.playedSizes), kPrimitivesPerPiece + 1);
    }
}

/// A recording that stays small, and one whose size the device does not tell, play once, whole.
TEST_F(PvGsShownInPiecesTest, SmallOrUntoldRecordingPlaysWhole)
{
    for (const std::size_t bytes : {kLargestRecordingShown / (2 * kEntities), std::size_t{0}}) {
        device = pvCreate<RecordingDevice>();
        const RecordingView& view = draw(bytes);
        EXPECT_EQ(lineStarts(view), drawingOrder());
        EXPECT_THAT(view.playedSizes, testing::ElementsAre(kEntities)) << bytes;
    }
}

/// A scene that a view whose projection needs it can hold is recorded once, in pieces that it keeps, all of them at
/// once, and plays them in order once its frame is set up.
TEST_F(PvGsShownInPiecesTest, SceneThatCanBeHeldIsKeptInPiecesUntilItsFrameIsSetUp)
{
    constexpr std::size_t kBytesPerLine = kLargestSceneHeld / (2 * kEntities);
    device->needsScene = true;
    const RecordingView& view = draw(kBytesPerLine);
    EXPECT_EQ(lineStarts(view), drawingOrder());
    EXPECT_EQ(view.held->most.load(), kEntities);
    EXPECT_GT(view.playedSizes.size(), 1U);
    EXPECT_LE(std::ranges::max(view.playedSizes), kLargestRecordingShown / kBytesPerLine + 1);
    ASSERT_EQ(view.extentsOfFrames.size(), 1U);
    EXPECT_THAT(view.playedBeforeFrames, testing::ElementsAre(0));
}

/// A scene too large to hold, in a view whose projection needs it, is measured first by recordings that are dropped,
/// then recorded again and played in pieces once its extents are known: every line once, in order. So it is in the
/// shaded modes: what draws no drawable through a node takes up no light of the scene in either recording.
TEST_F(PvGsShownInPiecesTest, SceneTooLargeToHoldIsMeasuredAndThenPlayedInPieces)
{
    constexpr std::size_t kPrimitivesPerPiece = 5;
    nestEntities(1);
    for (const PvGiRenderMode mode :
         {PvGiRenderMode::HiddenLine, PvGiRenderMode::FlatShaded, PvGiRenderMode::GouraudShadedWithWireframe}) {
        SCOPED_TRACE(static_cast<int>(mode));
        device = pvCreate<RecordingDevice>();
        device->needsScene = true;
        const RecordingView& view = draw(kLargestRecordingShown / (kPrimitivesPerPiece - 1), mode);
        ASSERT_EQ(view.mode(), mode);
        EXPECT_EQ(lineStarts(view), drawingOrder(true));
        EXPECT_LE(std::ranges::max(view.playedSizes), kPrimitivesPerPiece + 1);
        // The frame is set up from the whole scene before anything plays: the lines span x from 0 to the end of the
        // last one, kEntities - 0.5, in the world, and the container's lies at y 1.
        const PvGeExtents3d scene({0, 0, 0}, {kEntities - 0.5, 1, 0});
        ASSERT_EQ(view.extentsOfFrames.size(), 1U);
        EXPECT_TRUE(view.extentsOfFrames[0] == scene);
        EXPECT_THAT(view.playedBeforeFrames, testing::ElementsAre(0));
    }
}

} // namespace
