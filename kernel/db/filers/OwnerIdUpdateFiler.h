/// Gives every object that another one owns a new owner, as the owner files its fields out.
#pragma once

#include "kernel/db/PvDbStub.h"
#include "kernel/db/filers/PvDbIdFiler.h"

/// Only ownership references count; a null owner leaves the owned objects without one. An object owns only objects of
/// its own database: an id of another one (a clone's, before its ids are translated) is left alone.
class OwnerIdUpdateFiler : public PvDbIdFiler
{
public:
    OwnerIdUpdateFiler(PvDbDatabase* database, PvDbObjectId owner) : PvDbIdFiler(database), m_owner(owner) {}

    void addReference(PvDbObjectId id, PvDbReferenceType type) override
    {
        if (!id || (type != PvDbReferenceType::SoftOwnership && type != PvDbReferenceType::HardOwnership))
            return;
        if (id.homeDatabase() != database())
            return;
        // Loading it later would bring the old owner back.
        if (id.isPagedOut())
            id.openObject();
        id.stub()->setOwner(m_owner.stub());
    }

private:
    PvDbObjectId m_owner;
};
