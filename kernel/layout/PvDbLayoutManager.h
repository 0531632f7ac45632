/// Tells its reactors what happens to the layouts of a host's databases.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/reactors/PvReactorList.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

class PvDbLayoutManagerReactor : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbLayoutManagerReactor, PvRxObject);

    /// With the name that was asked for, which the layout may not have got.
    virtual void onLayoutCreated(PvStringView /*name*/, PvDbObjectId) {}

    virtual void onLayoutRemoving(PvStringView /*name*/, PvDbObjectId) {}
    virtual void onLayoutRemoved(PvStringView /*name*/, PvDbObjectId) {}
    virtual void onLayoutRemoveAborted(PvStringView /*name*/, PvDbObjectId) {}

    virtual void onLayoutRenaming(PvStringView /*oldName*/, PvStringView /*newName*/, PvDbObjectId) {}
    virtual void onLayoutRenamed(PvStringView /*oldName*/, PvStringView /*newName*/, PvDbObjectId) {}
    virtual void onLayoutRenameAborted(PvStringView /*oldName*/, PvStringView /*newName*/, PvDbObjectId) {}

    virtual void onLayoutCopying(PvStringView /*name*/, PvDbObjectId) {}
    virtual void onLayoutCopied(PvStringView /*name*/, PvDbObjectId, PvStringView /*newName*/, PvDbObjectId /*copy*/) {}
    virtual void onLayoutCopyAborted(PvStringView /*name*/, PvDbObjectId) {}

    virtual void onLayoutDeactivating(PvStringView /*name*/, PvDbObjectId) {}
    /// Sent when the newly current layout closes.
    virtual void onLayoutActivated(PvStringView /*name*/, PvDbObjectId) {}
};

/// The host keeps one. The operations themselves are in PvDbLayouts.h.
class PvDbLayoutManager : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbLayoutManager, PvRxObject);

    /// Does nothing for a reactor that is already there.
    void addReactor(const PvSmartPtr<PvDbLayoutManagerReactor>& reactor);
    void removeReactor(const PvSmartPtr<PvDbLayoutManagerReactor>& reactor) { m_reactors.remove(reactor); }

    /// Tells the reactors of the database's host, if it has one.
    template <class... Parameters, class... Arguments>
    static void fire(const PvDbDatabase& database, void (PvDbLayoutManagerReactor::*event)(Parameters...),
                     const Arguments&... arguments)
    {
        if (const PvDbLayoutManager* manager = of(database))
            manager->m_reactors.notify([&](PvDbLayoutManagerReactor& reactor) { (reactor.*event)(arguments...); });
    }

private:
    static const PvDbLayoutManager* of(const PvDbDatabase& database);

    PvReactorList<PvSmartPtr<PvDbLayoutManagerReactor>> m_reactors;
};
