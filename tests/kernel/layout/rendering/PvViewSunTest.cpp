#include "kernel/layout/rendering/PvViewSun.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/layout/rendering/PvRenderEnvironment.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

class ViewSuns : public testing::Test, public TestDatabase
{
protected:
    ViewSuns()
    {
        database->initialize(true);
        layoutId = pvDbFindLayoutNamed(*database, u"Layout1");
    }

    PvSmartPtr<PvDbViewportTableRecord> modelRecord(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        return database->getViewportTableId()
            .safeOpenObject<PvDbViewportTable>()
            ->getActiveViewportId()
            .safeOpenObject<PvDbViewportTableRecord>(mode);
    }

    /// A viewport of the layout's sheet with no sun yet.
    PvDbObjectId addViewport() const
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const auto viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(database.get());
        viewport->setWidth(10);
        viewport->setHeight(10);
        viewport->setViewHeight(10);
        return sheet->appendEntity(viewport);
    }

    PvSmartPtr<PvDbSun> sunOf(PvDbObjectId viewportId) const
    {
        return viewportId.safeOpenObject<PvDbViewport>()->sunId().openObject<PvDbSun>();
    }

    PvDbObjectId layoutId;
};

TEST_F(ViewSuns, ARecordWithoutASunGetsANewOne)
{
    ASSERT_TRUE(modelRecord()->sunId().isNull());
    pvEnsureViewportSun(modelRecord().get());
    const auto sun = modelRecord()->sunId().openObject<PvDbSun>();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->ownerId(), modelRecord()->objectId());
    EXPECT_EQ(sun->dateTime(), PvDbSun::kDefaultDateTime);
}

/// Viewports light the model as the model's own view does; the sheet's own viewport shows no model.
TEST_F(ViewSuns, AViewportCopiesTheModelsSunButTheSheetsOwnViewportGetsANewOne)
{
    pvEnsureViewportSun(modelRecord().get());
    modelRecord()->sunId().safeOpenObject<PvDbSun>(PvDbOpenMode::Write)->setIntensity(0.25);
    pvDbSetCurrentLayout(*database, layoutId);
    const PvDbObjectId overallId = layoutId.safeOpenObject<PvDbLayout>()->overallVportId();
    ASSERT_TRUE(overallId.isValid());
    const PvDbObjectId other = addViewport();

    for (const PvDbObjectId id : {overallId, other})
        pvEnsureViewportSun(id.safeOpenObject<PvDbViewport>().get());
    ASSERT_NE(sunOf(overallId), nullptr);
    EXPECT_EQ(sunOf(overallId)->intensity(), 1.0);
    ASSERT_NE(sunOf(other), nullptr);
    EXPECT_EQ(sunOf(other)->intensity(), 0.25);
    EXPECT_NE(sunOf(other)->objectId(), modelRecord()->sunId()) << "a copy of its own";
    EXPECT_EQ(sunOf(other)->ownerId(), other);
}

TEST_F(ViewSuns, TheActiveViewportOfALayoutHasASunOnceItsViewsAreSetUp)
{
    PvGiContextForDbDatabase context(database.get());
    const auto device = pvCreate<RecordingDevice>();
    pvSetupPaperLayoutViews(*device, layoutId, context);
    const PvDbObjectId activeId = layoutId.safeOpenObject<PvDbLayout>()->activeViewportId();
    ASSERT_TRUE(activeId.isValid());
    EXPECT_NE(sunOf(activeId), nullptr);

    pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context);
    EXPECT_NE(modelRecord()->sunId().openObject<PvDbSun>(), nullptr);
}

/// A view record of a damaged file may fail as it closes, when it fits its view again: the sun is set all the same,
/// and the failure is the drawing's warning, not the end of the process.
TEST_F(ViewSuns, ARecordThatFailsAsItClosesKeepsItsNewSunAndWarns)
{
    struct FailingClose : PvDbObjectOverrule {
        void close(PvDbObject&) override { throw PvError(PvResult::InvalidInput); }
    } failing;
    const PvRxClass* subject = PvDbViewportTableRecord::classDescriptor();
    PvRxOverrule::addOverrule(subject, &failing);
    PvRxOverrule::setIsOverruling(true);
    const PvSmartPtr<PvDbViewportTableRecord> record = modelRecord();
    pvEnsureViewportSun(record.get());
    PvRxOverrule::setIsOverruling(false);
    PvRxOverrule::removeOverrule(subject, &failing);

    EXPECT_FALSE(record->sunId().isNull());
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_THAT(host.warnings.front(), testing::HasSubstr(PvError(PvResult::InvalidInput).what()));
}

/// A render environment module of an application, which knows two objects for any drawing.
class TwoLights : public PvAveModule
{
    PV_DECLARE_CLASS(TwoLights, PvAveModule);

public:
    void initApp() override {}
    void uninitApp() override {}
    void renderEnvironmentObjects(PvDbDatabase&, PvArray<PvSmartPtr<PvRxObject>>& objects) override
    {
        for (const PvSmartPtr<PvRxObject>& light : lights)
            objects.push_back(light);
    }

    PvArray<PvSmartPtr<PvRxObject>> lights;
};

PV_DEFINE_CLASS(TwoLights);

TEST_F(ViewSuns, TheRenderEnvironmentComesFromItsModuleWhenThereIsOne)
{
    EXPECT_EQ(pvRenderEnvironmentObjects(*database), nullptr) << "no module of that name is built in";

    PvSmartPtr<TwoLights> module =
        pvCast<TwoLights>(pvDynamicLinker().loadOrCreateModule(kRenderEnvironmentModule, pvModuleEntry<TwoLights>));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(pvRenderEnvironmentObjects(*database), nullptr) << "a module that knows none";
    module->lights = {pvCreate<PvDbSun>(), pvCreate<PvDbSun>()};
    const PvSmartPtr<PvRxIterator> walk = pvRenderEnvironmentObjects(*database);
    ASSERT_NE(walk, nullptr);
    PvArray<PvSmartPtr<PvRxObject>> walked;
    for (; !walk->done(); walk->next())
        walked.push_back(walk->object());
    EXPECT_EQ(walked, module->lights);
    EXPECT_EQ(walk->object(), nullptr);
    EXPECT_FALSE(walk->next());

    module.reset();
    EXPECT_TRUE(pvDynamicLinker().unloadModule(kRenderEnvironmentModule));
}

} // namespace
