/// The commands that modules offer an editor host: a module adds its commands as it loads and removes them as it
/// unloads. The application runs no commands itself.
#pragma once

#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/editor/PvEdCommand.h"

#include <vector>

class PvEdCommandStack final : public PvRxObject
{
    PV_DECLARE_CLASS(PvEdCommandStack, PvRxObject);

    /// Its name in the system registry.
    static constexpr PvStringView kRegistryName = u"PVRX_REGISTERED_COMMANDS";

    /// Adds the command to its group. DuplicateKey if the group already holds a command of its global name.
    void addCommand(PvEdCommand& command);
    /// Removes the command of the group with that global name; false if the group holds none.
    bool removeCommand(PvStringView groupName, PvStringView globalName);
    /// The command with that global name, of the group added first that has one; null if there is none. Names
    /// compare without case, as a user types them.
    PvEdCommand* lookupCommand(PvStringView globalName) const;

private:
    std::vector<PvSmartPtr<PvEdCommand>> m_commands; ///< In the order they were added.
};

/// The stack kept in the system registry, made there on first use; the runtime's end empties it.
PvEdCommandStack& pvRegisteredCommands();
