// The repairs that follow the checks of the audit filer, when the audit fixes errors: ownership references to what
// another owner claimed are dropped, owned objects get their owner back, and values too large for any drawing are
// replaced.
#include "kernel/db/audit/PvDbAuditFiler.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/geometry/PvGeScale3d.h"

#include <cmath>

namespace {

/// No drawing holds a value this large; a scale factor this close to 0 scales nothing.
constexpr double kLargestSoundMagnitude = 1e100;
constexpr double kSmallestSoundScale = 1e-10;

/// Reads back the object's ownership references, but for those to one id, which come back null.
class IdRemoveFiler : public PvDbDwgCopyFiler
{
public:
    IdRemoveFiler(PvDbDatabase* database, PvDbObjectId removed)
        : PvDbDwgCopyFiler(database, kIdXlateFiler), m_removed(removed)
    {}

    PvDbObjectId readId(PvDbReferenceType type) override
    {
        const PvDbObjectId id = PvDbDwgCopyFiler::readId(type);
        const bool isOwnership = type == PvDbReferenceType::SoftOwnership || type == PvDbReferenceType::HardOwnership;
        return isOwnership && id == m_removed ? PvDbObjectId() : id;
    }

private:
    PvDbObjectId m_removed;
};

/// Reads back 0 for each value too large for a drawing, and 1 for such a scale factor, one near 0, or no number.
class DoubleFixFiler : public PvDbDwgCopyFiler
{
public:
    using PvDbDwgCopyFiler::PvDbDwgCopyFiler;

    double readDouble() override
    {
        const double value = PvDbDwgCopyFiler::readDouble();
        return std::abs(value) >= kLargestSoundMagnitude ? 0 : value;
    }

    PvGeScale3d readScale3d() override
    {
        PvGeScale3d scale = PvDbDwgCopyFiler::readScale3d();
        for (double* factor : {&scale.sx, &scale.sy, &scale.sz}) {
            if (!(std::abs(*factor) > kSmallestSoundScale))
                *factor = 1;
        }
        return scale;
    }
};

/// The object writes itself out and reads itself back through `repairing`. A read that fails halfway puts the
/// object back as it was, from a plain copy of what it wrote, before the error goes on. A repair alone does not mark
/// the object's graphics as changed.
void refile(PvDbObject& object, PvDbDwgCopyFiler& repairing)
{
    const bool wasGraphicsModified = object.isModifiedGraphics();
    object.dwgOut(repairing);
    PvDbDwgCopyFiler original(repairing.database());
    object.dwgOut(original);
    repairing.seek(0);
    try {
        object.dwgIn(repairing);
    } catch (...) {
        original.seek(0);
        object.dwgIn(original);
        object.setGraphicsModified(wasGraphicsModified);
        throw;
    }
    object.setGraphicsModified(wasGraphicsModified);
}

} // namespace

void PvDbAuditFiler::repair(PvDbObject& object)
{
    removeDuplicateOwnerships(object);
    repairOwnerIds();
    repairBadDoubles(object);
}

void PvDbAuditFiler::removeDuplicateOwnerships(PvDbObject& object)
{
    for (const PvDbObjectId id : m_duplicateOwnedIds) {
        IdRemoveFiler filer(database(), id);
        refile(object, filer);
        m_info.errorsFixed(1);
    }
}

/// Only an owned object that opens is given its owner, and counted.
void PvDbAuditFiler::repairOwnerIds()
{
    for (const PvDbObjectId id : m_wrongOwnerIds) {
        if (const PvDbObjectPtr owned = id.openObject(PvDbOpenMode::Write)) {
            owned->setOwnerId(m_currentObjectId);
            m_info.errorsFixed(1);
        }
    }
}

void PvDbAuditFiler::repairBadDoubles(PvDbObject& object)
{
    if (m_badDoubleCount == 0)
        return;
    object.upgradeToWrite();
    DoubleFixFiler filer(database());
    refile(object, filer);
    m_info.errorsFixed(m_badDoubleCount);
}
