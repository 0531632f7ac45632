#include "kernel/runtime/PvWarningHold.h"

namespace {

thread_local PvWarningHold* t_innermost = nullptr;

/// The key of the last warning that the thread gave, where it was kept or shown; a sequel of it follows it.
struct LastGiven {
    const PvWarnedOnce* set = nullptr;
    PvString key;
};
thread_local LastGiven t_lastGiven;

bool isSequelOfLastGiven(const PvWarningKey& once)
{
    return once.set == t_lastGiven.set && once.key == t_lastGiven.key;
}

/// Whether the warning goes on: a sequel where the warning before it went, any other unless its key was shown.
bool goesOn(const PvWarningKey& once)
{
    if (once.isSequel)
        return isSequelOfLastGiven(once);
    t_lastGiven = {};
    return !(once && once.set->isShown(once.key));
}

} // namespace

bool PvWarnedOnce::isShown(PvStringView key) const
{
    const std::lock_guard lock(m_lock);
    return m_shown.contains(PvString(key));
}

bool PvWarnedOnce::noteShown(PvStringView key)
{
    const std::lock_guard lock(m_lock);
    return m_shown.emplace(key).second;
}

void PvWarnedOnce::clear()
{
    const std::lock_guard lock(m_lock);
    m_shown.clear();
}

void pvGiveWarning(PvWarningOutput& output, PvStringView message, const PvWarningKey& once)
{
    if (!goesOn(once))
        return;
    const auto given = [&] {
        if (once && !once.isSequel)
            t_lastGiven = {once.set, once.key};
    };
    for (PvWarningHold* hold = t_innermost; hold; hold = hold->m_outer) {
        if (hold->keeps(output)) {
            if (hold->keep({&output, PvString(message), once}))
                given();
            return;
        }
    }
    if (once && !once.isSequel && !once.set->noteShown(once.key))
        return;
    given();
    output.showHeldWarning(message);
}

PvWarningHold* PvWarningHold::innermost()
{
    return t_innermost;
}

PvWarningHold::PvWarningHold() : m_outer(std::exchange(t_innermost, this)) {}

PvWarningHold::~PvWarningHold() noexcept(false)
{
    leave();
}

void PvWarningHold::leave()
{
    if (!std::exchange(m_hasLeft, true))
        t_innermost = m_outer;
}

PvWarningHold::Lent::Lent(PvWarningHold* holds) : m_saved(std::exchange(t_innermost, holds)) {}

PvWarningHold::Lent::~Lent()
{
    t_innermost = m_saved;
}

bool PvHeldWarnings::keep(PvHeldWarning warning)
{
    if (warning.once && !warning.once.isSequel && !m_keys.emplace(warning.once.set, warning.once.key).second)
        return false;
    m_warnings.push_back(std::move(warning));
    return true;
}

std::vector<PvHeldWarning> PvHeldWarnings::take()
{
    m_keys.clear();
    return std::exchange(m_warnings, {});
}

void PvHeldWarnings::giveOn()
{
    const std::vector<PvHeldWarning> warnings = take();
    for (const PvHeldWarning& warning : warnings)
        pvGiveWarning(*warning.output, warning.message, warning.once);
}

void PvHeldWarnings::clear()
{
    m_warnings.clear();
    m_keys.clear();
}

void PvRetoldWarnings::keep(std::vector<PvHeldWarning> warnings)
{
    m_warnings = std::move(warnings);
    for (std::size_t index = 0; index < m_warnings.size(); ++index) {
        if (m_warnings[index].once)
            continue;
        if (!m_shown)
            m_shown = std::make_shared<PvWarnedOnce>();
        m_warnings[index].once = {m_shown.get(), pvFormat(u"%d", static_cast<int>(index))};
    }
}

void PvRetoldWarnings::tellAgain() const
{
    for (const PvHeldWarning& warning : m_warnings)
        pvGiveWarning(*warning.output, warning.message, warning.once);
}
