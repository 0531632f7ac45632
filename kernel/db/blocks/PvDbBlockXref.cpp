// The part of PvDbBlockTableRecord that stands for another drawing, and that is cloned into one.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"

PvDbObjectId pvDbXrefPlaceholderBlockId(PvDbDatabase& database)
{
    struct Placeholder {
        PvDbObjectId block;
    };
    PvDbObjectId& id = database.feature<Placeholder>().block;
    if (id.isErased()) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"*U");
        id = database.getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(block.get());
    }
    return id;
}

PvDbDatabase* PvDbBlockTableRecord::xrefDatabase() const
{
    return checked(m_xrefDatabase).get();
}

void PvDbBlockTableRecord::resolveXrefAsDrawn() const
{
    // A reference is resolved when it is first drawn. That fills only the fields that stand for the drawing it names,
    // which reading the block may do, as setXrefDatabase says. Each draw tells again what the resolution warned of.
    if (isXrefOrOverlay() && isDBRO())
        pvDbResolveXrefOnDemand(const_cast<PvDbBlockTableRecord&>(*this));
}

PvDbBlockTableRecordPtr PvDbBlockTableRecord::xrefModelSpace() const
{
    resolveXrefAsDrawn();
    return xrefDatabase() ? m_xrefDatabase->getModelSpaceId().openObject<PvDbBlockTableRecord>() : nullptr;
}

PvDbXrefStatus PvDbBlockTableRecord::xrefStatus() const
{
    if (!isFromExternalReference())
        return PvDbXrefStatus::NotAnXref;
    if (isXrefUnloaded())
        return PvDbXrefStatus::Unloaded;
    if (isResolved())
        return PvDbXrefStatus::Resolved;
    if (!m_flags.has(Flag::Referenced) && collectBlockReferenceIds().empty())
        return PvDbXrefStatus::Unreferenced;
    return m_xrefState.has(XrefState::FileNotFound) ? PvDbXrefStatus::FileNotFound : PvDbXrefStatus::Unresolved;
}

bool PvDbBlockTableRecord::awaitsXrefResolution() const
{
    return isXrefOrOverlay() && !isResolved() && m_xrefState.none();
}

void PvDbBlockTableRecord::setXrefPath(const PvString& path)
{
    checkWriteAccess();
    if (path != m_xrefPath)
        m_xrefState.clear(XrefState::FileNotFound);
    m_xrefPath = path;
}

void PvDbBlockTableRecord::setXrefUnloaded(bool unloaded)
{
    checkWriteAccess();
    m_xrefState.set(XrefState::Unloaded, unloaded);
}

void PvDbBlockTableRecord::markXrefUnresolved()
{
    m_flags.clear(Flag::Resolved);
    m_xrefState.clear(XrefState::ResolutionAttempted);
}

void PvDbBlockTableRecord::setXrefDatabase(PvDbDatabase* drawing)
{
    checkReadAccess();
    m_xrefDatabase = drawing;
    markXrefUnresolved();
    if (!drawing)
        return;
    if (database() && database()->multiThreadedMode() == PvDbThreadingMode::Reading)
        drawing->setMultiThreadedMode(PvDbThreadingMode::Reading);
    m_basePoint = drawing->header().getINSBASE();
    m_insertUnits = static_cast<std::int16_t>(drawing->header().getINSUNITS());
    m_flags.set(Flag::Resolved);
}

void PvDbBlockTableRecord::addNestedXref(PvDbObjectId id)
{
    checkWriteAccess();
    m_nestedXrefIds.push_back(id);
}

void PvDbBlockTableRecord::setNestedXrefsOfBinding(const PvDbObjectIdArray& ids)
{
    if (isWriteEnabled())
        checkWriteAccess();
    else
        checkReadAccess();
    m_nestedXrefIds = ids;
}

void PvDbBlockTableRecord::setXrefNestingCount(std::int32_t count)
{
    checkWriteAccess();
    m_xrefNestingCount = count;
}

// Cloning

bool PvDbBlockTableRecord::makeDependentName(CloneNaming naming, const PvString& sourceName, int count,
                                             const PvString& prefix)
{
    if (isXrefOrOverlay() && !(isOverlaidReference() && naming == CloneNaming::Mangled))
        return false;

    if (!isAnonymous() && !m_name.startsWith(u"*"))
        PvDbSymbolTableRecord::makeDependentName(naming, sourceName, count, prefix);
    else if (naming == CloneNaming::Attached)
        m_name += u"|REF";
    setNames(m_name, m_name);
    return true;
}

void PvDbBlockTableRecord::appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping)
{
    PvDbSymbolTableRecord::appendClonedRecord(pair, table, mapping);
    if (!isXrefOrOverlay())
        return;
    const auto parent = mapping.auxiliaryId().safeOpenObject<PvDbBlockTableRecord>();
    PvDbObjectIdArray nested = parent->getNestedXrefIds();
    nested.push_back(pair.value);
    parent->setNestedXrefsOfBinding(nested);
}

PvDbObjectPtr PvDbBlockTableRecord::doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    if (mapping.valueOf(objectId()))
        return nullptr;
    PvDbDatabase& destination = *mapping.destinationDatabase();
    if (mapping.auxiliaryId() && isOverlaidReference()) {
        mapping.assign({.key = objectId(),
                        .value = pvDbXrefPlaceholderBlockId(destination),
                        .isCloned = true,
                        .isOwnerTranslated = true});
        return nullptr;
    }

    const bool clonesWholeTable = mapping.lookup(database()->getBlockTableId()).value_or(PvDbIdMapPair()).isCloned;
    if (!clonesWholeTable && isXrefOrOverlay()) {
        const PvDbObjectId existing = pvDbFindSymbol(destination.getBlockTableId(), getName());
        if (existing.database() == &destination) {
            // A reference may share its record with another that names it, but not with an ordinary block.
            const auto block = existing.safeOpenObject<PvDbBlockTableRecord>();
            if (!block->isFromExternalReference())
                throw PvError_DuplicateRecordName(existing);
            mapping.assign({.key = objectId(), .value = existing, .isOwnerTranslated = true});
            return nullptr;
        }
    }

    const auto clone = pvCast<PvDbBlockTableRecord>(PvDbSymbolTableRecord::doWblockClone(mapping, owner));
    if (clone && clonesWholeTable)
        clone->setNames(clone->m_name, m_storedName);
    return clone;
}
