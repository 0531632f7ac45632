/// Lets a host take over operations of a class without deriving from it.
#pragma once

#include "kernel/runtime/PvRxObject.h"

/// A kind of overrule is a class derived directly from this one. Each class of subjects has one chain for each kind:
///
///     if (auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this))
///         return overrule->erase(*this, erasing);
///
/// Chains and the switch change only while one thread is in the kernel.
class PvRxOverrule : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxOverrule, PvRxObject);

    /// The process-wide switch, off at start.
    static bool isOverruling() { return s_isOverruling; }
    static void setIsOverruling(bool on) { s_isOverruling = on; }

    /// Appends to the class's chain of the overrule's kind; false if it is there already.
    static bool addOverrule(const PvRxClass* subjectClass, PvSmartPtr<PvRxOverrule> overrule);
    static bool removeOverrule(const PvRxClass* subjectClass, const PvRxOverrule* overrule);

    /// The overrule that gets the call, or null when the subject's own operation is to run.
    template <class Kind>
    static Kind* first(const PvRxObject& subject)
    {
        return s_isOverruling ? static_cast<Kind*>(find(subject, Kind::classDescriptor(), nullptr)) : nullptr;
    }

protected:
    PvRxOverrule() = default;

    /// The overrule to pass the call on to, or null at the end of the chain.
    template <class Kind>
    Kind* next(const PvRxObject& subject) const
    {
        return static_cast<Kind*>(find(subject, Kind::classDescriptor(), this));
    }

private:
    static PvRxOverrule* find(const PvRxObject& subject, const PvRxClass* kind, const PvRxOverrule* after);

    static inline bool s_isOverruling = false;
};
