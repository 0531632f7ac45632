#include "kernel/runtime/modules/PvRxOverrule.h"

#include "kernel/runtime/PvArray.h"

#include <unordered_map>

PV_DEFINE_CLASS(PvRxOverrule);

namespace {

/// The overrules of all kinds for each class, in order of addition. Those of one kind make up its chain.
using Overrules = std::unordered_map<const PvRxClass*, PvArray<PvSmartPtr<PvRxOverrule>>>;

Overrules& overrules()
{
    static Overrules byClass;
    return byClass;
}

} // namespace

bool PvRxOverrule::addOverrule(const PvRxClass* subjectClass, PvSmartPtr<PvRxOverrule> overrule)
{
    if (!subjectClass || !overrule)
        pvThrowError(PvResult::NullObjectPointer);
    auto& listed = overrules()[subjectClass];
    if (listed.contains(overrule))
        return false;
    listed.push_back(std::move(overrule));
    return true;
}

bool PvRxOverrule::removeOverrule(const PvRxClass* subjectClass, const PvRxOverrule* overrule)
{
    const auto listed = overrules().find(subjectClass);
    return listed != overrules().end() && listed->second.remove(overrule);
}

PvRxOverrule* PvRxOverrule::find(const PvRxObject& subject, const PvRxClass* kind, const PvRxOverrule* after)
{
    const auto listed = overrules().find(subject.rxClass());
    if (listed == overrules().end())
        return nullptr;

    bool isPastStart = after == nullptr;
    for (const PvSmartPtr<PvRxOverrule>& overrule : listed->second) {
        if (isPastStart && overrule->isKindOf(kind))
            return overrule.get();
        isPastStart = isPastStart || overrule == after;
    }
    return nullptr;
}
