#include "kernel/runtime/editor/PvEdCommandStack.h"

#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/support/ExpectError.h"

namespace {

struct NamedCommand final : PvEdCommand {
    NamedCommand(PvStringView group, PvStringView name) : group(group), name(name) {}
    PvStringView groupName() const override { return group; }
    PvStringView globalName() const override { return name; }
    void execute(PvEdCommandContext&) override {}

    PvString group;
    PvString name;
};

/// Commands are found by name without case, the first group added first; each group holds a name once, and a
/// command leaves its own group only.
TEST(PvEdCommandStack, FindsCommandsByNameAndRemovesThemByGroupAndName)
{
    PvEdCommandStack stack;
    NamedCommand imports(u"IMPORTS", u"dwfIn");
    NamedCommand other(u"OTHER", u"DWFIN");
    NamedCommand again(u"imports", u"DwfIn");
    stack.addCommand(imports);
    stack.addCommand(other);
    EXPECT_PV_ERROR(stack.addCommand(again), PvResult::DuplicateKey);

    EXPECT_EQ(stack.lookupCommand(u"DWFIN"), &imports);
    EXPECT_EQ(stack.lookupCommand(u"dwfOut"), nullptr);
    EXPECT_FALSE(stack.removeCommand(u"EXPORTS", u"dwfIn"));
    EXPECT_TRUE(stack.removeCommand(u"Imports", u"dwfin"));
    EXPECT_EQ(stack.lookupCommand(u"dwfIn"), &other);
    EXPECT_FALSE(stack.removeCommand(u"IMPORTS", u"dwfIn"));
    EXPECT_TRUE(stack.removeCommand(u"OTHER", u"dwfIn"));
    EXPECT_EQ(stack.lookupCommand(u"dwfIn"), nullptr);
}

TEST(PvEdCommandStack, TheRegisteredCommandsAreOneStackInTheSystemRegistry)
{
    PvEdCommandStack& registered = pvRegisteredCommands();
    EXPECT_EQ(&registered, &pvRegisteredCommands());
    EXPECT_EQ(pvSystemRegistry().getAt(PvEdCommandStack::kRegistryName).get(), &registered);
}

} // namespace
