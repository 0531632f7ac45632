#include "kernel/runtime/modules/PvRuntime.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/ExpectError.h"

namespace {

PvString g_events;

struct Leaf : PvRxModule {
    void initApp() override { g_events += u"+" + moduleName(); }
    void uninitApp() override { g_events += u"-" + moduleName(); }
};

struct Root : Leaf {
    void initApp() override
    {
        pvDynamicLinker().loadModule(u"Leaf");
        pvDynamicLinker().loadModule(u"Root");
        Leaf::initApp();
    }
};

struct Broken : Leaf {
    void initApp() override { throw PvError(PvResult::LoadFailed); }
};

constexpr PvRxStaticModule kModules[] = {
    {u"Root", pvModuleEntry<Root>}, {u"Leaf", pvModuleEntry<Leaf>}, {u"Broken", pvModuleEntry<Broken>}};

PvString keysOf(const PvRxDictionary& dictionary, PvRxDictionary::Order order)
{
    PvString keys;
    for (const PvRxDictionary::Entry& entry : dictionary.entries(order))
        keys += entry.key;
    return keys;
}

} // namespace

TEST(PvRuntime, StartsModulesOnceAndStopsThemBeforeWhatTheyNeed)
{
    PvRxSystemServices services;
    PvRxDynamicLinker& linker = pvDynamicLinker();
    g_events.clear();
    linker.setStaticModuleMap(kModules);
    pvRuntimeInitialize(services);
    pvRuntimeInitialize(services);

    PvSmartPtr<PvRxModule> root = linker.loadModule(u" root.pvm");
    EXPECT_EQ(linker.loadOrCreateModule(u"Alias", pvModuleEntry<Root>), root);
    EXPECT_FALSE(linker.loadModule(u"ThreadPool"));
    EXPECT_PV_ERROR(linker.loadModule(u"ThreadPool", false), PvResult::FileNotFound);
    EXPECT_PV_ERROR(linker.loadModule(u"Broken"), PvResult::LoadFailed);
    EXPECT_FALSE(linker.findModule(u"Broken"));
    EXPECT_FALSE(linker.unloadModule(u"Root"));
    root.reset();

    pvRuntimeUninitialize();
    EXPECT_EQ(&pvSystemServices(), &services);
    pvRuntimeUninitialize();
    EXPECT_EQ(g_events, u"+Leaf+Root-Root-Leaf");
    EXPECT_NE(&pvSystemServices(), &services);
    EXPECT_PV_ERROR(pvRuntimeUninitialize(), PvResult::NotInitializedYet);
    linker.setStaticModuleMap({});
}

TEST(PvRuntime, CannotEndWhileAModuleIsHeld)
{
    PvRxSystemServices services;
    pvRuntimeInitialize(services);
    PvSmartPtr<PvRxModule> held = pvDynamicLinker().loadOrCreateModule(u"Unlisted", pvModuleEntry<Leaf>);
    EXPECT_PV_ERROR(pvRuntimeUninitialize(), PvResult::ExtendedError);
    held.reset();
    pvRuntimeUninitialize();
    EXPECT_FALSE(pvDynamicLinker().findModule(u"Unlisted"));
}

TEST(PvRxDictionary, KeepsIdsAndUsesFreedOnesAgain)
{
    using Order = PvRxDictionary::Order;
    const auto first = pvCreate<PvRxVariant>(1), second = pvCreate<PvRxVariant>(2);
    PvRxDictionary dictionary(PvRxDictionary::Keys::IgnoreCase);
    for (const PvStringView key : {u"c", u"x", u"a"})
        dictionary.putAt(key, first);

    EXPECT_EQ(dictionary.putAt(u"X", second), first);
    EXPECT_EQ(dictionary.getAt(1), second);
    EXPECT_EQ(dictionary.remove(u"x"), second);
    EXPECT_FALSE(dictionary.getAt(1));
    EXPECT_PV_ERROR(dictionary.putAt(1, first), PvResult::KeyNotFound);

    dictionary.putAt(u"D", second);
    EXPECT_EQ(keysOf(dictionary, Order::ByKey), u"acD");
    EXPECT_EQ(keysOf(dictionary, Order::ById), u"cDa");
    EXPECT_EQ(keysOf(dictionary, Order::ByIdReversed), u"aDc");
}
