/// How an object that depends on others is brought up to date when one of them changes.
#pragma once

#include "kernel/runtime/PvRxObject.h"

class PvDbObject;

/// Attached to the class of the dependent object: the object hands it what it hears from the objects it watches.
class PvDbEvalWatcherPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbEvalWatcherPE, PvRxObject);

    /// The watcher of the object's class, found through its parents; null when it has none.
    static PvDbEvalWatcherPE* cast(const PvRxObject& object);

    virtual void modified(PvDbObject& watcher, const PvDbObject& changed) const;
    virtual void openedForModify(PvDbObject& watcher, const PvDbObject& changing) const;
    virtual void copied(PvDbObject& watcher, const PvDbObject& object, const PvDbObject& copy) const;
    virtual void erased(PvDbObject& watcher, const PvDbObject& object, bool erasing) const;
};

/// These pass the notification to the watcher of the object's class, and leave an object without one alone.
void pvDbEvalWatcherModified(PvDbObject& watcher, const PvDbObject& changed);
void pvDbEvalWatcherOpenedForModify(PvDbObject& watcher, const PvDbObject& changing);
void pvDbEvalWatcherCopied(PvDbObject& watcher, const PvDbObject& object, const PvDbObject& copy);
void pvDbEvalWatcherErased(PvDbObject& watcher, const PvDbObject& object, bool erasing);
