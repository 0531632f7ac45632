#include "kernel/db/loading/PvDbConversionMeter.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/host/PvDbHostAppProgressMeter.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "kernel/db/saving/PvDbSaveConversion.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// Keeps what the database shows: the texts it starts with, and the ticks between.
class CountingMeter : public PvDbHostAppProgressMeter
{
public:
    void start(PvStringView message) override { events.push_back("start " + PvString(message).toUtf8()); }
    void setLimit(std::size_t steps) override { limit = steps; }
    void meterProgress() override { ++ticks; }
    void stop() override { events.push_back("stop"); }

    std::vector<std::string> events;
    std::size_t limit = 0;
    int ticks = 0;
};

class MeteredHost : public RecordingHost
{
public:
    PvDbHostAppProgressMeter& progressMeter() override { return meter; }
    CountingMeter meter;
};

struct MeteredDatabase {
    /// With that many objects in its handle map.
    explicit MeteredDatabase(std::size_t objects)
    {
        while (database->approxNumObjects() < objects)
            database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get());
    }

    RunningKernel kernel;
    MeteredHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbConversionMeter& meter = database->feature<PvDbConversionMeter>();
};

} // namespace

// The first phase shows 66 of 100 ticks over as many steps as the database has objects; each later one 66 per cent
// of what is left (22, 7, 3, 1), over as many steps again, or over one once the steps have passed the objects.
TEST(ConversionMeter, ShowsTwoThirdsOfItsTicksOverTheFirstPassThroughTheObjects)
{
    MeteredDatabase drawing(10);
    drawing.meter.start();
    EXPECT_EQ(drawing.host.meter.limit, 100u);
    std::vector<int> ticks;
    for (int step = 0; step < 20; ++step) {
        drawing.meter.step();
        ticks.push_back(drawing.host.meter.ticks);
    }
    // After step k of 10 the first phase has shown floor(66 k / 10); each later phase is one step long.
    EXPECT_EQ(ticks, (std::vector<int>{6, 13, 19, 26, 33, 39, 46, 52, 59, 66, 88, 95, 98, 99, 99, 99, 99, 99, 99, 99}));
    drawing.meter.stop();
    EXPECT_EQ(drawing.host.meter.events, (std::vector<std::string>{"start Database conversion : ", "stop"}));
    EXPECT_FALSE(drawing.meter.isActive());
}

TEST(ConversionMeter, APhaseOverNoObjectsEndsAtTheNextStep)
{
    MeteredDatabase drawing(0);
    ASSERT_EQ(drawing.database->approxNumObjects(), 0u);
    drawing.meter.start();
    std::vector<int> ticks;
    for (int step = 0; step < 6; ++step) {
        drawing.meter.step();
        ticks.push_back(drawing.host.meter.ticks);
    }
    // Each phase is one step long, and shows its whole share at it: 0, 22, 7, 3, 1, then nothing.
    EXPECT_EQ(ticks, (std::vector<int>{0, 22, 29, 32, 33, 33}));
}

TEST(ConversionMeter, ALoadShowsTheMeterOfItsLoaderAndTheVbaProjectIsListed)
{
    const std::string roundTrip = "start Resolving header round trip...";
    const std::string conversion = "start Database conversion : ";
    const struct {
        PvDbLoaderKind kind;
        bool onThreads;
        std::vector<std::string> events;
        bool listsVbaProject;
    } cases[] = {
        {PvDbLoaderKind::Dwg, false, {roundTrip, "stop"}, false},
        // Records read on several threads: the round trip first, then the conversion of the whole drawing.
        {PvDbLoaderKind::Dwg, true, {roundTrip, "stop", conversion, "stop"}, true},
        {PvDbLoaderKind::Dxf, false, {conversion, "stop"}, true},
        {PvDbLoaderKind::R12, false, {conversion, "stop"}, true},
    };
    for (const auto& test : cases) {
        MeteredDatabase drawing(0);
        PvDbDatabase& database = *drawing.database;
        database.file().isLoading = true;
        database.file().loadedOnThreads = test.onThreads;
        database.file().loadedVersion.version = test.kind == PvDbLoaderKind::R12 ? DwgVersion::R12 : DwgVersion::R2004;
        database.initialize();
        database.getNamedObjectsDictionaryId()
            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
            ->setAt(kVbaProjectKey, pvCreate<PvDbVbaProject>());
        pvDbFinishLoad(database, test.kind);
        EXPECT_EQ(drawing.host.meter.events, test.events);
        const PvDbClassList& classes = database.feature<PvDbClassList>();
        EXPECT_EQ(classes.classByName(PvDbVbaProject::classDescriptor()->name()) != nullptr, test.listsVbaProject);
        EXPECT_FALSE(drawing.meter.isActive());
    }
}

TEST(ConversionMeter, ASaveConversionStepsOnceForEveryObjectItTakesApart)
{
    MeteredDatabase drawing(0);
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    const std::size_t objects = database.approxNumObjects();
    // A save in the current version adds no round-trip records, so the walk stays within the first phase.
    pvDbConvertForSave(database, DwgVersion::R2013, false);
    std::size_t visited = 0;
    for (PvDbStub& stub : database.stubs())
        visited += stub.has(PvDbStub::Flag::Visited) ? 1 : 0;
    ASSERT_GT(visited, 10u) << "the tables, their records and the dictionaries";
    ASSERT_LE(visited, objects);
    EXPECT_EQ(drawing.host.meter.ticks, static_cast<int>(PvDbConversionMeter::kFirstShare * visited / objects));
    EXPECT_EQ(drawing.host.meter.events, (std::vector<std::string>{"start Database conversion : ", "stop"}));
}
