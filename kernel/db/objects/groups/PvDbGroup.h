/// A named or anonymous set of entities, held in the drawing's group dictionary.
#pragma once

#include "kernel/db/PvDbObject.h"

/// The group is a persistent reactor of each member, so that the members know their groups. Its name is its key in
/// the dictionary; an anonymous one starts with "*".
class PvDbGroup : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbGroup, PvDbObject);

    /// "*A" while the group is in no dictionary.
    PvString name() const;
    /// Throws InvalidOwnerObject for a group that is in no dictionary.
    void setName(const PvString& name);
    const PvString& description() const { return checked(m_description); }
    void setDescription(const PvString& text);
    bool isAnonymous() const { return checked(m_isAnonymous); }
    bool isSelectable() const { return checked(m_isSelectable); }
    void setSelectable(bool selectable);

    std::span<const PvDbObjectId> entityIds() const { return checked(m_entityIds); }
    bool has(PvDbObjectId entityId) const;
    /// Throws EntityAlreadyInGroup.
    void append(PvDbObjectId entityId);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;
    /// A copy of a member, while it is open for write, takes no part in the group.
    void copied(const PvDbObject& member, const PvDbObject& copy) override;

protected:
    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    void tellMembers(bool joining);
    void becomeReactorOf(PvDbObjectId entityId);

    PvString m_description;
    PvDbObjectIdArray m_entityIds;
    bool m_isAnonymous = false;
    bool m_isSelectable = true;
};

using PvDbGroupPtr = PvSmartPtr<PvDbGroup>;
