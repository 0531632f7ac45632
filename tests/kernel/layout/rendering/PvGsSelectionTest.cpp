#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/drawing/PvDbBaseProtocols.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

using Mode = PvGiSelectionMode;

/// Notes each entity of model space that a selection takes: the first drawable of the path below the block.
struct EntityReactor : SelectionReactor {
    explicit EntityReactor(PvDbStub* block) : modelSpace(block) {}

    std::uint32_t selected(const PvGiPathNode& path, const PvGiViewport&) override
    {
        const PvGiPathNode* entity = nullptr;
        for (const PvGiPathNode* step = &path; step && step->drawableId() != modelSpace; step = step->parent())
            entity = step;
        // The stage's first call, which asks whether the reactor takes paths, names no drawable.
        if (entity && entity->drawableId())
            taken.insert(entity->drawableId());
        return kContinue;
    }

    PvDbStub* modelSpace;
    std::set<PvDbStub*> taken;
};

/// The model view of a drawing on a device of 400 by 300, zoomed to its extents, drawn once.
struct ModelView {
    ModelView(PvDbDatabase& drawing, bool throughCache) : context(&drawing)
    {
        context.setUseGsModel(throughCache);
        helper = pvSetupModelLayoutViews(*device, context);
        PvDbBaseDatabasePE::of(drawing)->zoomToExtents({{0, 0}, {400, 300}}, *helper, drawing, false);
        helper->update();
    }

    std::set<PvDbStub*> select(std::vector<PvGePoint2d> points, Mode mode, PvDbStub* modelSpace)
    {
        EntityReactor reactor(modelSpace);
        helper->activeView()->select(points, reactor, mode);
        return reactor.taken;
    }

    PvGiContextForDbDatabase context;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    PvSmartPtr<PvGsLayoutHelper> helper;
};

/// Each kind of selection takes the same entities of a real drawing whether the node cache's index chooses the
/// entities to test or every entity is drawn through the selection stage.
TEST(SelectionOfARealDrawing, TheIndexFindsWhatDrawingEveryEntityFinds)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    RecordingHost host;
    const auto drawing = pvCreate<PvDbDatabase>(&host);
    const auto path = realDrawingsFolder() / "dxf" / "annotated" / "floorplan.dxf";
    pvDbReadFile(*drawing, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    PvDbStub* const modelSpace = drawing->getModelSpaceId().stub();

    ModelView indexed(*drawing, true);
    ModelView whole(*drawing, false);

    // A pick at the middle of the first line of model space, where it lies on the device.
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    std::optional<PvGePoint3d> onALine;
    for (PvDbObjectIterator walk = model->newIterator(); !walk.done() && !onALine; walk.step()) {
        if (const auto line = pvCast<PvDbLine>(walk.entity()))
            onALine = line->startPoint() + (line->endPoint() - line->startPoint()) * 0.5;
    }
    ASSERT_TRUE(onALine);
    const PvGePoint3d onDevice = indexed.helper->activeView()->worldToDeviceMatrix() * *onALine;
    const struct {
        const char* name;
        std::vector<PvGePoint2d> points;
        Mode mode;
        bool empty;
    } cases[] = {
        {"window", {{100, 80}, {300, 220}}, Mode::Window, false},
        {"crossing", {{100, 80}, {300, 220}}, Mode::Crossing, false},
        {"small crossing", {{190, 140}, {210, 160}}, Mode::Crossing, false},
        {"fence", {{20, 20}, {200, 280}, {380, 40}}, Mode::Fence, false},
        {"window polygon", {{50, 50}, {350, 60}, {300, 250}, {80, 200}}, Mode::WindowPolygon, false},
        {"crossing polygon", {{50, 50}, {350, 60}, {300, 250}, {80, 200}}, Mode::CrossingPolygon, false},
        {"point", {{onDevice.x, onDevice.y}}, Mode::Point, false},
        {"point beside everything", {{200, 150}}, Mode::Point, true},
        {"outside", {{-50, -50}, {-10, -10}}, Mode::Crossing, true},
    };
    std::size_t picked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<PvDbStub*> byIndex = indexed.select(c.points, c.mode, modelSpace);
        EXPECT_EQ(byIndex, whole.select(c.points, c.mode, modelSpace));
        EXPECT_EQ(byIndex.empty(), c.empty);
        picked += byIndex.size();
    }
    EXPECT_GT(picked, 0u);
}

} // namespace
