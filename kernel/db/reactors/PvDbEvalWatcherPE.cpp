#include "kernel/db/reactors/PvDbEvalWatcherPE.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"

#include <mutex>

PV_DEFINE_CLASS(PvDbEvalWatcherPE);

void PvDbEvalWatcherPE::modified(PvDbObject&, const PvDbObject&) const {}
void PvDbEvalWatcherPE::openedForModify(PvDbObject&, const PvDbObject&) const {}
void PvDbEvalWatcherPE::copied(PvDbObject&, const PvDbObject&, const PvDbObject&) const {}
void PvDbEvalWatcherPE::erased(PvDbObject&, const PvDbObject&, bool) const {}

namespace {

/// A dimension that the geometry it measures has changed under is marked as changed, so that it is evaluated anew.
class PvDbDimensionWatcherPE : public PvDbEvalWatcherPE
{
public:
    void modified(PvDbObject& watcher, const PvDbObject&) const override
    {
        pvStrictCast<PvDbDimension>(&watcher)->checkWriteAccess();
    }
};

/// A leader follows its annotation wherever that goes, but not into erasure.
class PvDbLeaderWatcherPE : public PvDbEvalWatcherPE
{
public:
    void modified(PvDbObject& watcher, const PvDbObject& changed) const override
    {
        if (!changed.isErased())
            pvStrictCast<PvDbLeader>(&watcher)->evaluateLeader();
    }
};

/// A tolerance frame whose dimension style has changed is marked as changed, so that it is drawn anew.
class PvDbFcfWatcherPE : public PvDbEvalWatcherPE
{
public:
    void modified(PvDbObject& watcher, const PvDbObject&) const override
    {
        pvStrictCast<PvDbFcf>(&watcher)->checkWriteAccess();
    }
};

void attachWatchers()
{
    PvDbDimension::classDescriptor()->addExtension(PvDbEvalWatcherPE::classDescriptor(),
                                                   pvCreate<PvDbDimensionWatcherPE>());
    PvDbLeader::classDescriptor()->addExtension(PvDbEvalWatcherPE::classDescriptor(), pvCreate<PvDbLeaderWatcherPE>());
    PvDbFcf::classDescriptor()->addExtension(PvDbEvalWatcherPE::classDescriptor(), pvCreate<PvDbFcfWatcherPE>());
}

/// A drawing being read or converted is as its file has it: nothing is evaluated anew then.
bool isSettled(const PvDbObject& watcher)
{
    const PvDbDatabase* drawing = watcher.database();
    return !drawing || (!drawing->isDatabaseLoading() && !drawing->isDatabaseConverting());
}

} // namespace

PvDbEvalWatcherPE* PvDbEvalWatcherPE::cast(const PvRxObject& object)
{
    static std::once_flag attached;
    std::call_once(attached, attachWatchers);
    return pvQuery<PvDbEvalWatcherPE>(&object);
}

void pvDbEvalWatcherModified(PvDbObject& watcher, const PvDbObject& changed)
{
    if (!isSettled(watcher))
        return;
    if (const PvDbEvalWatcherPE* evaluator = PvDbEvalWatcherPE::cast(watcher))
        evaluator->modified(watcher, changed);
}

void pvDbEvalWatcherOpenedForModify(PvDbObject& watcher, const PvDbObject& changing)
{
    if (!isSettled(watcher))
        return;
    if (const PvDbEvalWatcherPE* evaluator = PvDbEvalWatcherPE::cast(watcher))
        evaluator->openedForModify(watcher, changing);
}

void pvDbEvalWatcherCopied(PvDbObject& watcher, const PvDbObject& object, const PvDbObject& copy)
{
    if (!isSettled(watcher))
        return;
    if (const PvDbEvalWatcherPE* evaluator = PvDbEvalWatcherPE::cast(watcher))
        evaluator->copied(watcher, object, copy);
}

void pvDbEvalWatcherErased(PvDbObject& watcher, const PvDbObject& object, bool erasing)
{
    if (!isSettled(watcher))
        return;
    if (const PvDbEvalWatcherPE* evaluator = PvDbEvalWatcherPE::cast(watcher))
        evaluator->erased(watcher, object, erasing);
}
