#include "kernel/runtime/editor/PvEdCommandStack.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"

#include <algorithm>

PV_DEFINE_CLASS(PvEdCommandStack);

namespace {

bool isCommand(const PvEdCommand& command, PvStringView groupName, PvStringView globalName)
{
    return pvEqualsNoCase(command.groupName(), groupName) && pvEqualsNoCase(command.globalName(), globalName);
}

} // namespace

void PvEdCommandStack::addCommand(PvEdCommand& command)
{
    const bool taken = std::any_of(m_commands.begin(), m_commands.end(), [&command](const auto& added) {
        return isCommand(*added, command.groupName(), command.globalName());
    });
    if (taken)
        throw PvError(PvResult::DuplicateKey);
    m_commands.emplace_back(&command);
}

bool PvEdCommandStack::removeCommand(PvStringView groupName, PvStringView globalName)
{
    const auto found = std::find_if(m_commands.begin(), m_commands.end(),
                                    [&](const auto& added) { return isCommand(*added, groupName, globalName); });
    if (found == m_commands.end())
        return false;
    m_commands.erase(found);
    return true;
}

PvEdCommand* PvEdCommandStack::lookupCommand(PvStringView globalName) const
{
    const auto found = std::find_if(m_commands.begin(), m_commands.end(), [globalName](const auto& added) {
        return pvEqualsNoCase(added->globalName(), globalName);
    });
    return found == m_commands.end() ? nullptr : found->get();
}

PvEdCommandStack& pvRegisteredCommands()
{
    PvRxDictionary& registry = pvSystemRegistry();
    if (auto* const stack = pvCast<PvEdCommandStack>(registry.getAt(PvEdCommandStack::kRegistryName).get()))
        return *stack;
    const PvSmartPtr<PvEdCommandStack> stack = pvCreate<PvEdCommandStack>();
    registry.putAt(PvEdCommandStack::kRegistryName, stack);
    return *stack;
}
