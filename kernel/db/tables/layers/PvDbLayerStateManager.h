/// The layer state manager that every drawing database has: a runtime object, never filed, which holds the reactors
/// that clients register for layer states. Nothing here saves or restores layer states.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvDbDatabase;

/// What hears of layer states; no class of this system derives from it.
class PvDbLayerStateManagerReactor : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbLayerStateManagerReactor, PvRxObject);
};

class PvDbLayerStateManager : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbLayerStateManager, PvRxObject);

public:
    /// Through the class dictionary: NotInitializedYet while the class is not registered.
    static PvSmartPtr<PvDbLayerStateManager> createObject();

    PvDbDatabase* database() const { return m_database; }
    void setDatabase(PvDbDatabase* database) { m_database = database; }
    const PvArray<PvSmartPtr<PvDbLayerStateManagerReactor>>& reactors() const { return m_reactors; }

    /// NotApplicable: a manager belongs to its database.
    void copyFrom(const PvRxObject& source) override;

private:
    PvArray<PvSmartPtr<PvDbLayerStateManagerReactor>> m_reactors;
    PvDbDatabase* m_database = nullptr;
};

/// The database's manager, made the first time that it is asked for; NotInitializedYet while the kernel is not
/// running.
PvDbLayerStateManager& pvDbLayerStateManager(PvDbDatabase& database);
