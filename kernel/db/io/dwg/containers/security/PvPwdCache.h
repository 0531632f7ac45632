/// The passwords that have opened a drawing, kept in memory so that later drawings need not ask again.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

class PvPwdCache
{
public:
    void add(PvString password) { m_passwords.push_back(std::move(password)); }

    /// In the order in which they were added.
    std::span<const PvString> passwords() const { return m_passwords; }

private:
    PvArray<PvString> m_passwords;
};
