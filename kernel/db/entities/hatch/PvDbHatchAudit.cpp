// What an audit checks and mends in a hatch: the entities it follows, its pattern and its loops.

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// The first vertex of a polyline loop that the next one repeats; the closing pair is not looked at.
std::optional<std::size_t> firstRepeatedVertex(const PvDbHatchLoop& loop)
{
    for (std::size_t i = 0; i + 1 < loop.vertices.size(); ++i) {
        if (loop.vertices[i].isEqualTo(loop.vertices[i + 1]))
            return i;
    }
    return std::nullopt;
}

/// Of a run of equal vertices the last stays, with its bulge.
void removeRepeatedVertices(PvDbHatchLoop& loop, std::size_t from)
{
    for (std::size_t i = from; i + 1 < loop.vertices.size();) {
        if (!loop.vertices[i].isEqualTo(loop.vertices[i + 1])) {
            ++i;
            continue;
        }
        loop.vertices.erase(loop.vertices.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < loop.bulges.size())
            loop.bulges.erase(loop.bulges.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace

void PvDbHatch::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    if (m_associative)
        auditAssociativity(info);
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    const PvString removed = pvMessageText(PvMessage::Removed);
    const auto eraseHatch = [&] {
        upgradeToWrite();
        erase();
    };
    // A pattern that its name builds again is no fault.
    if (!m_solidFill && patternLinesForDraw().empty() &&
        info.report(this, pvMessageText(PvMessage::NoHatchPatternDefinition), invalid, removed)) {
        eraseHatch();
        return;
    }
    if (m_loops.empty()) {
        if (info.report(this, pvMessageText(PvMessage::NoClosedHatchBoundaryLoops), invalid, removed))
            eraseHatch();
        return;
    }
    for (std::size_t index = 0; index < m_loops.size(); ++index) {
        if (!m_loops[index].isPolyline())
            continue;
        const std::optional<std::size_t> repeated = firstRepeatedVertex(m_loops[index]);
        if (repeated && info.report(this, pvMessageText(PvMessage::HatchHasInvalidBoundaryData),
                                    pvMessageText(PvMessage::PolylineHatchBoundaryHasDuplicatedVertices), removed)) {
            upgradeToWrite();
            checkWriteAccessForShape();
            removeRepeatedVertices(m_loops[index], *repeated);
        }
    }
}

/// A hatch follows entities that know it as one of their reactors; any other source is dropped.
void PvDbHatch::auditAssociativity(PvDbAuditInfo& info)
{
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    const PvString dropped = pvMessageText(PvMessage::AssociativityRemoved);
    bool hasSources = false;
    for (std::size_t index = 0; index < m_loops.size(); ++index) {
        for (std::size_t i = 0; i < m_loops[index].sourceIds.size();) {
            const PvDbObjectId source = m_loops[index].sourceIds[i];
            const auto object = source.openObject<PvDbObject>();
            PvString problem;
            if (!object)
                problem = pvFormatMessage(PvMessage::AssociativeEntity, pvDbObjectIdName(source));
            else if (object->rxClass() == PvDbHatch::classDescriptor())
                problem = pvFormatMessage(PvMessage::AssociativeEntityIsHatch, pvDbObjectName(object.get()));
            else if (!object->hasPersistentReactor(objectId()))
                problem =
                    pvFormatMessage(PvMessage::AssociativeEntityMissingHatchAsReactor, pvDbObjectName(object.get()));
            if (problem.isEmpty() || !info.report(this, problem, invalid, dropped)) {
                ++i;
                hasSources = true;
                continue;
            }
            upgradeToWrite();
            checkWriteAccess();
            m_loops[index].sourceIds.erase(m_loops[index].sourceIds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (!hasSources && info.report(this, pvMessageText(PvMessage::AssociativeEntitiesMissing), invalid,
                                   pvMessageText(PvMessage::SetToFalse))) {
        upgradeToWrite();
        checkWriteAccess();
        m_associative = false;
    }
}
