#include "kernel/db/host/PvDbRegistryVars.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "tests/kernel/db/variables/VariablesFixture.h"

namespace {

/// The settings of the host are shared by every test: each test puts back what it changed.
class PvDbRegistryVarsTest : public VariablesFixture
{
protected:
    ~PvDbRegistryVarsTest() override { host = saved; }

    /// The description of the error with which the variable refuses the item, or "accepted".
    std::string trySet(PvStringView name, const PvResBufPtr& item)
    {
        try {
            pvDbSetRegistryVar(database.get(), name, *item);
            return "accepted";
        } catch (const PvError_InvalidSysvarValue& error) {
            EXPECT_EQ(error.name(), name);
            return error.what();
        }
    }

    PvDbHostVariables& host = *database->appServices();
    const PvDbHostVariables saved = host;
};

PvResBufPtr int16(int value)
{
    return PvResBuf::create(PvResBuf::kInt16, static_cast<std::int16_t>(value));
}

TEST_F(PvDbRegistryVarsTest, EachSettingTakesWhatItsRangeAllowsAndRefusesTheRestUnannounced)
{
    // The ranges and messages as the settings of a host define them.
    const struct {
        PvStringView name;
        PvResBufPtr item;
        const char* outcome;
    } cases[] = {
        {u"PICKBOX", int16(50), "accepted"},
        {u"PICKBOX", int16(51), "Requires an integer between 0 and 50."},
        {u"PICKBOX", int16(-1), "Requires an integer between 0 and 50."},
        {u"GRIPCOLOR", int16(0), "Requires an integer between 1 and 255."},
        {u"GRIPCOLOR", int16(255), "accepted"},
        {u"OSMODE", int16(32767), "accepted"},
        {u"OSMODE", int16(-2), "Requires an integer between 0 and 32767."},
        {u"GRIPS", int16(2), "Requires 0 or 1 only."},
        {u"AcisProxyMode", PvResBuf::create(280, std::int8_t{2}), "Requires 0 or 1 only."},
        {u"LWDISPSCALE", PvResBuf::create(PvResBuf::kDouble, 0.1), "accepted"},
        {u"LWDISPSCALE", PvResBuf::create(PvResBuf::kDouble, 1.0), "accepted"},
        {u"LWDISPSCALE", PvResBuf::create(PvResBuf::kDouble, 0.09), "Requires a real between 0.1 and 1."},
        {u"LWDISPSCALE", PvResBuf::create(PvResBuf::kDouble, 1.01), "Requires a real between 0.1 and 1."},
        {u"LWDEFAULT", int16(-3), "accepted"},
        {u"LWDEFAULT", int16(26), "Cannot set LWDEFAULT to that value."},
        {u"MtMode", int16(-5), "accepted"},
        {u"FONTALT", PvResBuf::create(PvResBuf::kString, PvString()), "accepted"},
    };
    for (const auto& c : cases) {
        heard.clear();
        const std::string outcome = trySet(c.name, c.item);
        EXPECT_EQ(outcome, c.outcome) << PvString(c.name).toUtf8();
        if (outcome != "accepted") {
            EXPECT_TRUE(heard.empty()) << PvString(c.name).toUtf8();
        }
    }
    EXPECT_EQ(host.getPICKBOX(), 50);
    EXPECT_EQ(host.getGRIPCOLOR(), 255);
    EXPECT_EQ(host.getLWDEFAULT(), PvLineWeight::ByDefault);
    EXPECT_EQ(host.getMtMode(), -5);
    EXPECT_TRUE(host.getFONTALT().isEmpty());
    EXPECT_PV_ERROR(pvDbSetRegistryVar(database.get(), u"PICKBOX", *PvResBuf::create(PvResBuf::kDouble, 3.0)),
                    PvResult::InvalidResBuf);
    EXPECT_PV_ERROR(pvDbSetRegistryVar(database.get(), u"NOSUCHVAR", *int16(1)), PvResult::InvalidInput);
}

TEST_F(PvDbRegistryVarsTest, ASwitchTakesAnyIntegerAsOnAndEveryChangeIsAnnouncedInCapitals)
{
    host.setATTREQ(false);
    pvDbSetRegistryVar(database.get(), u"attreq", *int16(7));
    EXPECT_TRUE(host.getATTREQ());

    heard.clear();
    pvDbSetRegistryVar(database.get(), u"R12SaveDeviation", *PvResBuf::create(PvResBuf::kDouble, 0.0));
    pvDbSetRegistryVar(database.get(), u"R12SaveDeviation", *PvResBuf::create(PvResBuf::kDouble, 0.0));
    EXPECT_EQ(heard, (std::vector<PvString>{u"app will R12SAVEDEVIATION", u"app did R12SAVEDEVIATION",
                                            u"app will R12SAVEDEVIATION", u"app did R12SAVEDEVIATION"}));

    // The host's settings are every drawing's.
    pvDbSetRegistryVar(database.get(), u"SAVEROUNDTRIP", *PvResBuf::create(290, false));
    EXPECT_FALSE(pvCreate<PvDbDatabase>()->appServices()->getSAVEROUNDTRIP());

    heard.clear();
    pvDbSetRegistryVar(nullptr, u"PICKBOX", *int16(9));
    EXPECT_TRUE(heard.empty());
}

TEST_F(PvDbRegistryVarsTest, TheDatabasesOwnStringsAndBindTypeAreUndone)
{
    beginUndoStep();
    heard.clear();
    pvDbSetRegistryVar(database.get(), u"USERS1", *PvResBuf::create(PvResBuf::kString, PvString(u"abc")));
    pvDbSetRegistryVar(database.get(), u"BINDTYPE", *int16(1));
    EXPECT_EQ(heard, (std::vector<PvString>{u"app will *USERS1", u"app did *USERS1", u"app will BINDTYPE",
                                            u"app did BINDTYPE"}));
    EXPECT_EQ(header.stored().userStrings[0], u"abc");
    EXPECT_EQ(header.stored().bindType, 1);
    EXPECT_EQ(trySet(u"BINDTYPE", int16(2)), "Requires 0 or 1 only.");

    undo();
    EXPECT_TRUE(header.stored().userStrings[0].isEmpty());
    EXPECT_EQ(header.stored().bindType, 0);

    // A string is read only once the change is announced.
    heard.clear();
    EXPECT_PV_ERROR(pvDbSetRegistryVar(database.get(), u"USERS3", *int16(1)), PvResult::InvalidResBuf);
    EXPECT_EQ(heard, std::vector<PvString>{u"app will *USERS3"});
}

} // namespace
