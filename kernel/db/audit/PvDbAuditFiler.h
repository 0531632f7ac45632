/// The filer into which each object that the audit of a drawing reaches writes its fields, and which checks them as
/// they come.
#pragma once

#include "kernel/db/filers/PvDbIdFiler.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <span>

class PvDbAuditInfo;

/// One filer serves a whole pass, whose walk reaches each object through the first ownership reference that claims
/// it. While an object files itself out, the filer reports values too large for any drawing, ownership references to
/// objects that were claimed before, and owned objects whose owner is another. When the audit fixes errors, the repairs
/// follow the filing (PvDbAuditRepairs.cpp), as the ids and the count that it keeps for the object tell them.
class PvDbAuditFiler : public PvDbIdFiler
{
public:
    /// Hears each object that is claimed for the first time in the pass, so that the walk can reach it.
    using Claim = std::function<void(PvDbObjectId id, PvDbReferenceType type)>;

    PvDbAuditFiler(PvDbDatabase& database, PvDbAuditInfo& info, Claim claim);
    /// Clears the marks of the objects that the pass claimed.
    ~PvDbAuditFiler() override;
    PvDbAuditFiler(const PvDbAuditFiler&) = delete;
    PvDbAuditFiler& operator=(const PvDbAuditFiler&) = delete;

    /// Runs the object's own audit, then has it file its fields through the checks. An error of its own audit is
    /// reported, and erases the object when the audit fixes errors. The object is open, for write when fixing.
    void auditObject(PvDbObject& object);

    // What was found for the object that is filing itself, for the repairs that follow it.

    PvDbObjectId currentObjectId() const { return m_currentObjectId; }
    const std::set<PvDbObjectId>& duplicateOwnedIds() const { return m_duplicateOwnedIds; }
    const std::set<PvDbObjectId>& wrongOwnerIds() const { return m_wrongOwnerIds; }
    int badDoubleCount() const { return m_badDoubleCount; }

    void writeDouble(double value) override;
    void writePoint2d(const PvGePoint2d& point) override;
    void writePoint3d(const PvGePoint3d& point) override;
    void writeVector2d(const PvGeVector2d& vector) override;
    void writeVector3d(const PvGeVector3d& vector) override;
    void writeScale3d(const PvGeScale3d& scale) override;
    /// Ownership references go through the checks; every reference marks its object for the pass.
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;
    void addReference(PvDbObjectId id, PvDbReferenceType type) override;

private:
    /// Whether the id is of an object of the audited drawing, which the audit walks.
    bool isAudited(PvDbObjectId id) const;
    void startObject(const PvDbObject& object);
    void endObject();
    void reportAuditFailure(PvDbObject& object);
    void reportBadComponents(std::span<const PvStringView> fields, std::initializer_list<double> values,
                             double defaultValue);
    void reportBadDouble(PvStringView field, double value, double defaultValue);
    void checkOwnershipId(PvDbObjectId id, PvDbReferenceType type);
    void reportDuplicateOwnership(PvDbObjectId id);
    void reportWrongOwner(const PvDbObject& owned);

    // The repairs, in PvDbAuditRepairs.cpp
    void repair(PvDbObject& object);
    void removeDuplicateOwnerships(PvDbObject& object);
    void repairOwnerIds();
    void repairBadDoubles(PvDbObject& object);

    PvDbAuditInfo& m_info;
    Claim m_claim;
    std::set<PvDbStub*> m_claimed;

    PvDbObjectId m_currentObjectId;
    std::set<PvDbObjectId> m_duplicateOwnedIds;
    std::set<PvDbObjectId> m_wrongOwnerIds;
    int m_badDoubleCount = 0;
    bool m_checksDoubles = true;
};
