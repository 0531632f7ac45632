#include "kernel/gs/model/PvGsViewSnapshot.h"

#include "kernel/gs/PvGsModule.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsIndirectEntityAccessorStubImpl.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using Fact = PvGiViewDependency;

struct ViewChange {
    const char* what;
    std::function<void(PvGsView&)> change;
    PvGiViewDependencies facts;
};

class PvGsViewSnapshotTest : public testing::Test
{
protected:
    PvGsViewSnapshotTest() { pvRuntimeInitialize(services); }
    ~PvGsViewSnapshotTest() override
    {
        device.reset();
        pvRuntimeUninitialize();
    }

    PvRxSystemServices services;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
};

TEST_F(PvGsViewSnapshotTest, TellsTheFactsOfTheViewThatChangedAndOnlyThose)
{
    const std::vector<ViewChange> changes{
        {"nothing", [](PvGsView&) {}, {}},
        {"a pan",
         [](PvGsView& v) {
             v.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kYAxis, v.fieldWidth(), v.fieldHeight());
         },
         {Fact::EyeTransform, Fact::CameraPosition, Fact::CameraTarget}},
        {"a zoom, which steps the deviations",
         [](PvGsView& v) { v.zoom(2); },
         {Fact::ViewportCorners, Fact::CircleDeviation, Fact::CurveDeviation, Fact::BoundaryDeviation,
          Fact::IsolineDeviation, Fact::FacetDeviation}},
        {"turned up",
         [](PvGsView& v) {
             v.setView({0, 0, 1}, {}, PvGeVector3d::kXAxis, v.fieldWidth(), v.fieldHeight());
         },
         {Fact::EyeTransform, Fact::CameraUpVector}},
        {"a front clip",
         [](PvGsView& v) {
             v.setEnableFrontClip(true);
             v.setFrontClip(0.5);
         },
         Fact::FrontAndBackClip},
        {"the middle of the picture moved in the eye",
         [](PvGsView& v) {
             v.setFieldCentre({0.125, 0});
         },
         Fact::ViewportCorners},
        {"a frozen layer", [](PvGsView& v) { v.freezeLayer(reinterpret_cast<PvDbStub*>(&v)); }, Fact::FrozenLayers},
        {"a background", [](PvGsView& v) { v.device()->setBackgroundColor(0xFFFFFF); }, Fact::BackgroundColor},
        {"a linetype scale", [](PvGsView& v) { v.setLinetypeScaleMultiplier(2); }, Fact::Linetypes},
        {"a shaded mode, which regenerates to render",
         [](PvGsView& v) { v.setMode(PvGiRenderMode::FlatShaded); },
         {Fact::RenderMode, Fact::RegenType}},
    };
    for (const ViewChange& change : changes) {
        const PvSmartPtr<RecordingDevice> own = pvCreate<RecordingDevice>();
        RecordingView& fresh = own->addTopView();
        const PvGsViewSnapshot before(fresh);
        change.change(fresh);
        EXPECT_EQ(before.compare(PvGsViewSnapshot(fresh)), change.facts) << change.what;
    }
}

/// A pan by half a field moves the eye and the camera's points in a view of any size, and one by a hundred-billionth of
/// the field moves nothing: a view is compared by the lengths of its field. In a view a trillionth across a pan by five
/// trillionths was taken for none, and in one a trillion across a pan by a hundred units for one.
TEST_F(PvGsViewSnapshotTest, APanIsTakenForOneInAViewOfAnySize)
{
    const PvGiViewDependencies panned{Fact::EyeTransform, Fact::CameraPosition, Fact::CameraTarget};
    for (const double size : {1e-12, 1.0, 1e12}) {
        for (const auto& [shareOfField, facts] : {std::pair(0.5, panned), {1e-11, PvGiViewDependencies()}}) {
            SCOPED_TRACE(testing::Message() << "a view " << size << " across, panned by " << shareOfField);
            const PvGeVector3d up = PvGeVector3d(1, 2, 0).normal();
            view.setView({3 * size, 2 * size, 7 * size}, {3 * size, 2 * size, 0}, up, 10 * size, 10 * size);
            const PvGsViewSnapshot before(view);
            const PvGeVector3d pan = up * (10 * size * shareOfField);
            view.setView(PvGePoint3d(3 * size, 2 * size, 7 * size) + pan, PvGePoint3d(3 * size, 2 * size, 0) + pan, up,
                         10 * size, 10 * size);
            const PvGsViewSnapshot after(view);
            EXPECT_EQ(before.compare(after), facts);
            EXPECT_EQ(after.agreesWith(before, panned), facts.none());
        }
    }
}

/// A longer lens moves a perspective view's eye, with the camera's points and field where they were, and means
/// nothing to a parallel view: what a perspective recorded for one lens is drawn again for another.
TEST_F(PvGsViewSnapshotTest, ALensChangesAPerspectiveViewOnly)
{
    for (const auto projection : {PvGsProjection::Parallel, PvGsProjection::Perspective}) {
        const bool isPerspective = projection == PvGsProjection::Perspective;
        SCOPED_TRACE(isPerspective ? "in perspective" : "in parallel");
        view.setView({0, -20, 5}, {}, PvGeVector3d::kZAxis, 10, 10, projection);
        const PvGsViewSnapshot before(view);
        view.setLensLength(view.lensLength() * 2);
        const PvGsViewSnapshot after(view);
        const PvGiViewDependencies changed =
            isPerspective ? PvGiViewDependencies(Fact::Perspective) : PvGiViewDependencies();
        EXPECT_EQ(before.compare(after), changed);
        EXPECT_EQ(after.agreesWith(before, Fact::Perspective), !isPerspective);
    }
}

TEST_F(PvGsViewSnapshotTest, AnEmptySnapshotDiffersInEveryFact)
{
    PvGsViewSnapshot snapshot(view);
    const PvGsViewSnapshot same(view);
    snapshot.reset();
    EXPECT_TRUE(snapshot.isEmpty());
    EXPECT_EQ(snapshot.compare(same), PvGiViewDependencies::fromBits(0x1FFFFFF));
    EXPECT_EQ(same.compare(snapshot), PvGiViewDependencies::fromBits(0x1FFFFFF));
}

} // namespace

namespace {

/// Makes recording devices, and registers nothing.
struct RecordingModule : PvGsModule {
    void initApp() override {}
    void uninitApp() override {}

protected:
    PvSmartPtr<PvGsDevice> createDeviceObject() override { return pvCreate<RecordingDevice>(); }
};

} // namespace

TEST_F(PvGsViewSnapshotTest, ViewsOfTwoModulesDifferInTheirModuleAndTheModelCountsBoth)
{
    const PvSmartPtr<RecordingModule> first = pvCreate<RecordingModule>();
    const PvSmartPtr<RecordingModule> second = pvCreate<RecordingModule>();
    PvSmartPtr<PvGsDevice> one = first->createDevice();
    PvSmartPtr<PvGsDevice> other = second->createDevice();
    RecordingView& oneView = static_cast<RecordingDevice&>(*one).addTopView();
    RecordingView& otherView = static_cast<RecordingDevice&>(*other).addTopView();
    EXPECT_EQ(PvGsViewSnapshot(oneView).compare(PvGsViewSnapshot(otherView)), PvGiViewDependency::GraphicsModule);

    const PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    model->attachView(oneView);
    model->attachView(oneView);
    EXPECT_EQ(model->graphicsModuleCount(), 1u);
    model->attachView(otherView);
    EXPECT_EQ(model->graphicsModuleCount(), 2u);
    EXPECT_EQ(model->moduleUseCount(oneView.graphicsModule()), 2);
    model->detachView(otherView);
    EXPECT_EQ(model->graphicsModuleCount(), 1u) << "a module goes with its last view";
    model->detachView(oneView);
    model->detachView(oneView);
    EXPECT_TRUE(model->views().empty());
    one.reset();
    other.reset();
}

/// Until a view gives it one, a model asks the one accessor that knows nothing: no drawable is a block reference,
/// and a caller that asks whether one is a multiple one is told that it is not.
TEST_F(PvGsViewSnapshotTest, AModelWithoutAViewAsksTheAccessorThatKnowsNothing)
{
    const PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    const PvGiIndirectEntityAccessor& accessor = model->indirectEntityAccessor();
    EXPECT_EQ(&accessor, &PvGsIndirectEntityAccessorStubImpl::instance());
    const PvSmartPtr<TestDrawable> drawable = pvCreate<TestDrawable>();
    bool multipleInsert = true;
    EXPECT_FALSE(accessor.isBlockReference(*drawable, &multipleInsert));
    EXPECT_FALSE(multipleInsert);
    PvDbStub* settings = drawable->id();
    EXPECT_EQ(accessor.liveSectionOfBlock(drawable->id(), settings), nullptr);
    EXPECT_EQ(settings, nullptr);
    EXPECT_FALSE(accessor.isLiveSection(*drawable));
    EXPECT_EQ(accessor.indirectData(drawable.get(), PvGiIndirectKind::BlockReference), nullptr);
    EXPECT_EQ(accessor.databaseOfObject(drawable->id()), nullptr);
}
