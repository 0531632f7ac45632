#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

using Mode = PvGiSelectionMode;

struct Taking : SelectionReactor {
    std::vector<const PvGiDrawable*> taken;
    std::uint32_t selected(const PvGiPathNode& path, const PvGiViewport&) override
    {
        if (path.drawable())
            taken.push_back(path.drawable());
        return kContinue;
    }
};

/// A view of a device without a model, whose selection draws each drawable whole through the selection stage.
class SelectionPass : public testing::Test
{
protected:
    SelectionPass()
    {
        if (!pvClassDictionary().has(PvGiSelectProc::kClassName)) {
            pvClassDictionary().add(PvGiSelectProc::classDescriptor());
            m_registered = true;
        }
        view.add(line);
        view.add(aside);
    }
    ~SelectionPass() override
    {
        if (m_registered)
            pvClassDictionary().remove(PvGiSelectProc::classDescriptor());
    }

    /// Where a point of the world stands on the device.
    PvGePoint2d onDevice(const PvGePoint3d& point) const
    {
        const PvGePoint3d device = view.worldToDeviceMatrix() * point;
        return {device.x, device.y};
    }
    std::vector<const PvGiDrawable*> select(std::vector<PvGePoint2d> points, Mode mode)
    {
        Taking reactor;
        view.select(points, reactor, mode);
        return reactor.taken;
    }

    // Before the device, whose view holds them until it goes.
    TestDrawable line{[](PvGiWorldDraw& draw) {
        draw.geometry().polyline(std::vector<PvGePoint3d>{{-10, 5, 0}, {10, 5, 0}});
    }};
    TestDrawable aside{[](PvGiWorldDraw& draw) {
        draw.geometry().polyline(std::vector<PvGePoint3d>{{-10, -20, 0}, {10, -20, 0}});
    }};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView(100, 100);

private:
    bool m_registered = false;
};

/// One point picks through a box one device unit across: a line under it is taken, one three units away is not.
TEST_F(SelectionPass, APointPicksThroughABoxOfOneDeviceUnit)
{
    const PvGePoint2d onLine = onDevice({0, 5, 0});
    EXPECT_THAT(select({onLine}, Mode::Point), testing::ElementsAre(&line));
    const PvGePoint2d beside = onDevice({0, 8, 0});
    EXPECT_THAT(select({beside}, Mode::Point), testing::IsEmpty());
}

/// A window of device points takes what lies inside it on the device, whichever way the device's axes run.
TEST_F(SelectionPass, AWindowOfDevicePointsTakesWhatItHolds)
{
    EXPECT_THAT(select({onDevice({-15, 0, 0}), onDevice({15, 10, 0})}, Mode::Window), testing::ElementsAre(&line));
    EXPECT_THAT(select({onDevice({-15, -30, 0}), onDevice({15, 10, 0})}, Mode::Crossing),
                testing::ElementsAre(&line, &aside));
}

/// With a selection under way, what only exists to be picked is taken, and what says it cannot be picked is not; each
/// drawable routes its own geometry.
TEST_F(SelectionPass, GeometryThatCannotBeSelectedIsNotTakenAndThatWhichIsOnlyForSelectionIs)
{
    const std::vector<PvGePoint2d> both{onDevice({-15, -30, 0}), onDevice({15, 10, 0})};
    line.traits = PvGiSubEntityTraitsData{.selectionFlags = PvGiSubEntityTraitsData::kUnselectable};
    EXPECT_THAT(select(both, Mode::Crossing), testing::ElementsAre(&aside));

    line.traits = PvGiSubEntityTraitsData{.selectionGeom = true};
    EXPECT_THAT(select(both, Mode::Crossing), testing::ElementsAre(&line, &aside));
}

} // namespace
