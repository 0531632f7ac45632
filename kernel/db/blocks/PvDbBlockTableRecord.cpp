#include "kernel/db/blocks/PvDbBlockTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockReach.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbLastInkPlan.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRecursionGuard.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

PV_DEFINE_CLASS(PvDbBlockTableRecord, .name = u"AcDbBlockTableRecord", .dxfName = u"BLOCK_RECORD",
                .appName = kCoreAppName, .dwgType = 49, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

struct LastAppended {
    PvDbObjectId entity;
};

/// Whether a drawing has been told that its blocks nest too deep, or in a cycle.
struct NestingCutReport {
    std::atomic<bool> isReported = false;
};

bool mayLieInBlock(const PvDbEntity& entity)
{
    using enum PvDbEntityRole;
    const PvDbEntityRole role = entity.role();
    return role == Ordinary || role == AttributeDefinition || role == Viewport;
}

} // namespace

PvDbBlockTableRecord::PvDbBlockTableRecord() : m_entities(*this, mayLieInBlock) {}

// Entities

PvDbObjectId PvDbBlockTableRecord::appendEntity(PvDbEntity* entity)
{
    // Only refused here: the change is recorded once the entity is in.
    if (!isWriteEnabled())
        throw PvError_WithId(PvResult::NotOpenedForWrite, objectId(), rxClass()->name());
    const bool isNew = entity && !entity->isDBRO();
    const PvDbObjectId id = m_entities.appendEntity(entity);

    // Recorded only now, so that a refused entity leaves nothing to undo. A block of no database records nothing; nor
    // does one where undo records nothing, as while a file is read or imported into a new drawing, whose write check
    // lets no partial record follow it: there is no record to begin, and a whole drawing's entities ask for none. There
    // a block that has changed already has nothing to record of a new entity: the entity's joining the database ended
    // its write check as the block's would.
    if (isDBRO()) {
        if (!database()->undoState().recordsNothing())
            recordAppendForUndo(id);
        else if (!isNew || !hasState(State::Modified))
            checkWriteAccess(false);
    }

    noteAppended(*entity, id);
    return id;
}

void PvDbBlockTableRecord::noteAppended(const PvDbEntity& entity, PvDbObjectId id)
{
    if (!m_layoutId && entity.role() == PvDbEntityRole::AttributeDefinition)
        m_flags.set(kHasAttributeDefinitions);
    if (m_layoutId && id && !database()->isDatabaseLoading())
        database()->feature<LastAppended>().entity = id;
}

void PvDbBlockTableRecord::appendEntities(std::span<const PvDbEntityPtr> entities)
{
    if (!takesTogether(entities)) {
        for (const PvDbEntityPtr& entity : entities)
            appendEntity(entity.get());
        return;
    }
    // The block's write check follows the first entity that changes it, as one by one.
    if (!hasState(State::Modified)) {
        appendEntity(entities.front().get());
        entities = entities.subspan(1);
        if (entities.empty())
            return;
    }
    m_entities.appendNewEntities(entities);
    if (!m_layoutId) {
        for (const PvDbEntityPtr& entity : entities)
            noteAppended(*entity, entity->objectId());
    } else {
        noteAppended(*entities.back(), entities.back()->objectId());
    }
}

/// Whether `appendEntities` may take the entities together: each of them new, none that the block refuses, and
/// nothing for undo to record.
bool PvDbBlockTableRecord::takesTogether(std::span<const PvDbEntityPtr> entities) const
{
    if (entities.empty() || !isWriteEnabled() || !isDBRO() || !database()->undoState().recordsNothing())
        return false;
    return std::all_of(entities.begin(), entities.end(), [&](const PvDbEntityPtr& entity) {
        return entity && !entity->isDBRO() && m_entities.accepts(*entity);
    });
}

void PvDbBlockTableRecord::recordAppendForUndo(PvDbObjectId id)
{
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::Remove)) {
        undo->writeSoftPointerId(id);
        undo->writeBool(hasAttributeDefinitions());
    }
}

PvDbObjectId pvDbLastAppendedEntity(const PvDbDatabase& database)
{
    return database.feature<LastAppended>().entity;
}

PvDbObjectIterator PvDbBlockTableRecord::newIterator(bool atBeginning, bool skipErased, bool sorted) const
{
    if (const PvDbBlockTableRecordPtr modelSpace = xrefModelSpace())
        return modelSpace->newIterator(atBeginning, skipErased, sorted);
    if (const auto table = sorted ? sortentsId().openObject<PvDbSortentsTable>() : nullptr)
        return PvDbObjectIterator(table->drawOrderOf(m_entities), atBeginning, skipErased);
    return m_entities.newIterator(atBeginning, skipErased);
}

void PvDbBlockTableRecord::sortBeforeDrawing() const
{
    if (const auto table = sortentsId().openObject<PvDbSortentsTable>())
        table->drawOrderOf(m_entities);
}

void PvDbBlockTableRecord::clearEntities()
{
    checkWriteAccess();
    m_entities.clear();
}

PvResult PvDbBlockTableRecord::takeOverEntities(std::span<const PvDbObjectId> entitiesToMove)
{
    if (!isDBRO())
        return PvResult::BlockNotDatabaseResident;

    PvArray<Move> moves;
    PvDbIdList listed;
    for (const PvDbObjectId id : entitiesToMove) {
        const auto entity = id.openObject<PvDbEntity>(PvDbOpenMode::Write);
        if (!entity)
            return PvResult::NotAnEntity;
        if (entity->database() != database())
            return PvResult::WrongDatabase;
        if (entity->role() == PvDbEntityRole::Viewport || entity->role() == PvDbEntityRole::Marker)
            return PvResult::IllegalEntityType;
        const auto from = entity->ownerId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        if (!from)
            return PvResult::NotInBlock;
        if (!listed.contains(id)) {
            listed.append(id);
            moves.push_back({from, entity});
        }
    }
    moveEntities(moves, false);
    return PvResult::Ok;
}

void PvDbBlockTableRecord::moveEntities(std::span<const Move> moves, bool back)
{
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), back ? UndoCode::MoveHere : UndoCode::MoveBack)) {
        undo->writeCount(moves.size());
        for (const Move& move : moves) {
            undo->writeSoftPointerId(move.from->objectId());
            undo->writeSoftPointerId(move.entity->objectId());
        }
    }

    for (const Move& move : moves) {
        PvDbBlockTableRecord& source = back ? *this : *move.from;
        PvDbBlockTableRecord& target = back ? *move.from : *this;
        // The record above is all that undo needs: a state of the entity's own would restore its owner twice.
        move.from->setModified();
        move.entity->setGraphicsModified();
        source.m_entities.removeEntity(move.entity->objectId());
        move.entity->id()->setOwner(target.id());
        target.m_entities.appendEntity(move.entity.get());
    }
}

PvDbObjectId PvDbBlockTableRecord::sortentsId() const
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>();
    return dictionary ? dictionary->getAt(PvDbSortentsTable::kKey) : PvDbObjectId();
}

PvSmartPtr<PvDbSortentsTable> PvDbBlockTableRecord::sortentsTable(bool createIfNotFound)
{
    auto table = sortentsId().openObject<PvDbSortentsTable>(PvDbOpenMode::Write);
    if (table || !createIfNotFound)
        return table;

    upgradeToWrite();
    const auto dictionary = createExtensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!dictionary)
        return nullptr;
    table = pvCreate<PvDbSortentsTable>();
    dictionary->setAt(PvDbSortentsTable::kKey, table.get());
    table->setBlockId(objectId());
    return table;
}

// Markers

void PvDbBlockTableRecord::adoptMarker(PvDbEntity& marker, PvDbObjectId& slot)
{
    if (!isDBRO())
        throw PvError(PvResult::OwnerNotInDatabase);
    checkWriteAccess();
    if (!marker.isDBRO())
        database()->addPvDbObject(&marker, objectId());
    marker.id()->setOwner(id());
    slot = marker.objectId();
}

void PvDbBlockTableRecord::setBlockBegin(PvDbBlockBegin& marker)
{
    adoptMarker(marker, m_blockBeginId);
}

void PvDbBlockTableRecord::setBlockEnd(PvDbBlockEnd& marker)
{
    adoptMarker(marker, m_blockEndId);
}

void PvDbBlockTableRecord::createMissingMarkers()
{
    if (!isDBRO() || (m_blockBeginId && m_blockEndId))
        return;
    upgradeToWrite();
    if (!m_blockBeginId)
        setBlockBegin(*pvCreate<PvDbBlockBegin>());
    if (!m_blockEndId)
        setBlockEnd(*pvCreate<PvDbBlockEnd>());
}

PvSmartPtr<PvDbBlockBegin> PvDbBlockTableRecord::openBlockBegin(PvDbOpenMode mode)
{
    if (!checked(m_blockBeginId))
        createMissingMarkers();
    return pvStrictCast<PvDbBlockBegin>(m_blockBeginId.openObject(mode));
}

PvSmartPtr<PvDbBlockEnd> PvDbBlockTableRecord::openBlockEnd(PvDbOpenMode mode)
{
    if (!checked(m_blockEndId))
        createMissingMarkers();
    return pvStrictCast<PvDbBlockEnd>(m_blockEndId.openObject(mode));
}

void PvDbBlockTableRecord::doClose()
{
    PvDbSymbolTableRecord::doClose();
    if (isModified() && !isUndoing() && !isErased() && !database()->isDatabaseLoading())
        createMissingMarkers();
    if (isDBRO()) {
        const bool isReference = m_flags.has(kXref) && !isErased();
        m_xrefFile.update(database(), isReference ? m_xrefPath.view() : PvStringView());
    }
}

// Drawing

bool PvDbBlockTableRecord::doWorldDraw(PvGiWorldDraw& draw) const
{
    // A geometry that keeps a path finds cycles there, and may be measuring this block while another draws it.
    PvGiWorldGeometry& geometry = draw.geometry();
    const PvRecursionGuard guard("draw block", geometry.currentPath() ? nullptr : this);
    if (!guard) {
        reportCutNesting(guard.isCycle());
        return true;
    }

    const bool needsNoLock = isDBRO() && id()->has(PvDbStub::Flag::NeedsNoLock);
    const bool sorted = draw.regenType() != PvGiRegenType::Explode;
    // Only the entities of a resident block have stubs that an earlier view may have measured.
    const bool mayPassOver = isDBRO() && geometry.mayPassOverChildren();
    // A layout's block is drawn once, and its entities drawn one by one by its views.
    const std::uint64_t picture = sorted && !isLayout() ? geometry.pictureNumber() : 0;
    PvDbBlockReach* const reach = picture ? PvDbBlockReach::ofRedrawn(*this, picture) : nullptr;
    if (addsNothingToExtents(draw, reach))
        return true;
    const std::vector<bool>* const drawnOver = entitiesDrawnOver(draw, reach);
    const std::vector<bool>* const repeated = entitiesRepeatedInPlace(draw, reach);
    PvDbLastInkPlan::Walk planned(reach, draw);
    std::size_t order = 0;
    for (PvDbObjectIterator walk = newIterator(true, false, sorted); !walk.done() && !draw.regenAbort();) {
        if (PvDbStub* stub = needsNoLock && walk.objectId() ? walk.objectId().stub()->resolved() : nullptr)
            stub->set(PvDbStub::Flag::NeedsNoLock);
        if (const std::size_t passed = geometry.childrenToPass()) {
            walk.skip(passed);
            order += passed;
            continue;
        }
        const bool isDrawnOver = (drawnOver && order < drawnOver->size() && (*drawnOver)[order]) ||
                                 (repeated && order < repeated->size() && (*repeated)[order]) ||
                                 planned.leavesOut(order);
        if (!isDrawnOver && (!mayPassOver || !geometry.passesOver(walk.objectId().stub()))) {
            if (const PvDbEntityPtr entity = walk.entity()) {
                planned.enter(order);
                geometry.draw(*entity);
                planned.leave();
            }
        }
        walk.step(true, false);
        ++order;
    }
    return true;
}

/// A block that lies within one pixel of a picture which shows only the last ink of each pixel need not draw a
/// reference that a later one of its references repeats: the later lights the same pixel, and hides what the earlier
/// drew. Of a block that nests two references to another, each nesting two more, so only one is drawn at each level.
const std::vector<bool>* PvDbBlockTableRecord::entitiesDrawnOver(PvGiWorldDraw& draw, PvDbBlockReach* reach) const
{
    if (!reach || !reach->drawnOver() || !reach->isOpaque() ||
        draw.subEntityTraits().transparency().alpha() != PvCmTransparency::kOpaqueAlpha)
        return nullptr;
    const std::optional<PvGeExtents3d>& box = reach->box();
    return box && draw.geometry().showsLastInkOnly(*box) ? reach->drawnOver() : nullptr;
}

/// A reference that the next entity repeats in the same place draws the same pixels, which the repeat draws over.
const std::vector<bool>* PvDbBlockTableRecord::entitiesRepeatedInPlace(PvGiWorldDraw& draw, PvDbBlockReach* reach) const
{
    if (!reach || !reach->repeatedInPlace() || !reach->isOpaque() ||
        draw.subEntityTraits().transparency().alpha() != PvCmTransparency::kOpaqueAlpha ||
        !draw.geometry().showsRepeatsOnce())
        return nullptr;
    return reach->repeatedInPlace();
}

/// What a block nests within the box measured so far of a drawable that holds it adds nothing to the box: of copies
/// that a fan of nested references spreads, only those along the edges are measured.
bool PvDbBlockTableRecord::addsNothingToExtents(PvGiWorldDraw& draw, PvDbBlockReach* reach) const
{
    if (!reach || !reach->nestsReferences())
        return false;
    const std::optional<PvGeExtents3d>& box = reach->box();
    return box && draw.geometry().addsNothingToExtents(*box);
}

namespace {

/// What the measure scopes of a thread keep, until the outermost ends.
struct MeasuredBlocks {
    std::size_t scopes = 0;
    /// Of each block measured whole, by its stub; by itself where it is not in a drawing.
    std::unordered_map<const void*, std::optional<PvGeExtents3d>> extents;
    /// How many times a measure was cut for nesting too deep or in a cycle: a block whose measure met a cut is not
    /// kept, since the cut falls by the depth at which it was reached, and the same block reached higher reaches
    /// further down.
    std::size_t cuts = 0;
};

thread_local MeasuredBlocks t_measured;

const void* measureKeyOf(const PvDbBlockTableRecord& block)
{
    const PvDbObjectId id = block.objectId();
    return id ? static_cast<const void*>(id.stub()) : static_cast<const void*>(&block);
}

} // namespace

PvDbBlockTableRecord::MeasureScope::MeasureScope()
{
    ++t_measured.scopes;
}

PvDbBlockTableRecord::MeasureScope::~MeasureScope()
{
    if (--t_measured.scopes == 0) {
        t_measured.extents.clear();
        t_measured.cuts = 0;
    }
}

std::optional<PvGeExtents3d> PvDbBlockTableRecord::getGeomExtents() const
{
    const MeasureScope scope;
    const void* const key = measureKeyOf(*this);
    if (const auto known = t_measured.extents.find(key); known != t_measured.extents.end())
        return known->second;

    const PvRecursionGuard guard("measure block", this);
    if (!guard) {
        ++t_measured.cuts;
        reportCutNesting(guard.isCycle());
        return std::nullopt;
    }

    const std::size_t cutsBefore = t_measured.cuts;
    PvGeExtents3d box;
    for (const PvDbEntityPtr& entity : entities()) {
        if (const std::optional<PvGeExtents3d> extents = entity->getGeomExtents())
            box.addExt(*extents);
    }
    const std::optional<PvGeExtents3d> measured =
        box.isValidExtents() ? std::optional(PvGeExtents3d(box.minPoint() - m_basePoint.asVector(),
                                                           box.maxPoint() - m_basePoint.asVector()))
                             : std::nullopt;
    if (t_measured.cuts == cutsBefore)
        t_measured.extents.emplace(key, measured);
    return measured;
}

void PvDbBlockTableRecord::reportCutNesting(bool isCycle) const
{
    PvDbDatabase* const drawing = database();
    if (!drawing || drawing->feature<NestingCutReport>().isReported.exchange(true))
        return;
    drawing->warning(isCycle ? pvFormatMessage(PvMessage::ReferenceToBlockIsCyclic, getName())
                             : pvFormat(u"Blocks nest too deep to draw: the nesting is cut at block %ls", getName()));
}

// Properties

bool PvDbBlockTableRecord::isAnnotative() const
{
    const PvResBufPtr tag = isAnonymous() && isDBRO() ? xData(u"AcDbBlockRepBTag") : nullptr;
    for (const PvResBuf& item : PvResBufChain(tag)) {
        if (item.restype() != 1005)
            continue;
        if (const auto definition = pvStrictCast<PvDbBlockTableRecord>(item.getObjectId(database()).openObject()))
            return definition->isAnnotativeByXData();
    }
    return isAnnotativeByXData();
}

void PvDbBlockTableRecord::setLayoutId(PvDbObjectId id)
{
    checkWriteAccess();
    m_layoutId = id;
}

void PvDbBlockTableRecord::setBasePoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_basePoint = point;
}

void PvDbBlockTableRecord::setDescription(const PvString& description)
{
    checkWriteAccess();
    m_description = description;
}

void PvDbBlockTableRecord::setPreviewBitmap(PvBinaryData bitmap)
{
    checkWriteAccess();
    m_previewBitmap = std::move(bitmap);
}

void PvDbBlockTableRecord::setInsertUnits(std::int16_t units)
{
    checkWriteAccess();
    m_insertUnits = units;
}

void PvDbBlockTableRecord::setScaleMode(PvDbBlockScaling mode)
{
    checkWriteAccess();
    m_scaleMode = mode;
}

void PvDbBlockTableRecord::setExplodable(bool explodable)
{
    checkWriteAccess();
    m_isExplodable = explodable;
}

// Block references

void PvDbBlockTableRecord::addBlockReference(PvDbObjectId referenceId)
{
    if (!referenceId)
        return;
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::RemoveReference))
        undo->writeSoftPointerId(referenceId);
    m_references.append(referenceId);
}

void PvDbBlockTableRecord::removeBlockReference(PvDbObjectId referenceId)
{
    if (!checked(m_references).contains(referenceId))
        return;
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::AddReference))
        undo->writeSoftPointerId(referenceId);
    m_references.remove(referenceId);
}

// The list only mirrors what the references say, and undoing them restores it: these two need no write access.

bool PvDbBlockTableRecord::addBlockReferenceById(PvDbObjectId blockId, PvDbObjectId referenceId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block || !referenceId) {
        removeBlockReferenceById(blockId, referenceId);
        return false;
    }
    if (!block->m_references.contains(referenceId))
        block->m_references.append(referenceId);
    return true;
}

void PvDbBlockTableRecord::removeBlockReferenceById(PvDbObjectId blockId, PvDbObjectId referenceId)
{
    if (const auto block = blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Read, true))
        block->m_references.remove(referenceId);
}

void PvDbBlockTableRecord::clearBlockReferences()
{
    checkWriteAccess();
    m_references.clear();
}

PvDbObjectIdArray PvDbBlockTableRecord::collectBlockReferenceIds(bool directOnly, bool forceValidity) const
{
    if (forceValidity && !isDBRO())
        throw PvError(PvResult::NoDatabase);
    if (forceValidity)
        pvDbUpdateBlockReferences(*database());

    PvDbObjectIdArray references;
    PvDbIdList blocks;
    const auto collectFrom = [&](const PvDbBlockTableRecord& block) {
        for (const PvDbObjectId id : block.m_references.ids()) {
            if (id.isErased())
                continue;
            references.push_back(id);
            const PvDbObjectPtr reference = directOnly ? nullptr : id.openObject();
            if (reference && reference->ownerId() != objectId() && !blocks.contains(reference->ownerId()))
                blocks.append(reference->ownerId());
        }
    };
    collectFrom(checked(*this));
    for (std::size_t i = 0; i < blocks.ids().size(); ++i) {
        if (const auto block = blocks.ids()[i].openObject<PvDbBlockTableRecord>())
            collectFrom(*block);
    }
    return references;
}

bool PvDbBlockTableRecord::isAnnotativeDecompositionBlock() const
{
    if (!hasBlockReferences())
        return true;
    const PvDbObjectPtr first = m_references.ids().front().openObject();
    return first &&
           (first->xData(u"AcadAnnotativeDecomposition") || first->xData(u"AcadAnnotativeMTextDecomposition") ||
            first->xData(u"AcadNonAnnoHatchDecomposition"));
}

void pvDbUpdateBlockReferences(PvDbDatabase& database)
{
    const auto table = database.getBlockTableId().openObject<PvDbSymbolTable>();
    for (const PvDbObjectId blockId : table ? table->recordIds() : PvDbObjectIdArray()) {
        const auto block = blockId.openObject<PvDbBlockTableRecord>();
        if (!block)
            continue;
        for (const auto& reference : block->entityContainer()->entities<PvDbBlockReference>())
            PvDbBlockTableRecord::addBlockReferenceById(reference->blockTableRecord(), reference->objectId());
    }
}

// Undo and copying

void PvDbBlockTableRecord::applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder)
{
    if (recorder != classDescriptor())
        return PvDbSymbolTableRecord::applyPartialUndo(filer, recorder);

    switch (const UndoCode code{filer.readInt16()}) {
    case UndoCode::Remove: undoAppend(filer); break;
    case UndoCode::Append:
        appendEntity(filer.readSoftPointerId().safeOpenObject<PvDbEntity>(PvDbOpenMode::Read, true));
        break;
    case UndoCode::MoveBack:
    case UndoCode::MoveHere: {
        PvArray<Move> moves(filer.readCount(2 * PvMinBits::Id));
        for (Move& move : moves) {
            move.from = filer.readSoftPointerId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Read, true);
            move.entity = filer.readSoftPointerId().safeOpenObject<PvDbEntity>(PvDbOpenMode::Read, true);
        }
        moveEntities(moves, code == UndoCode::MoveBack);
        break;
    }
    case UndoCode::RemoveReference: removeBlockReference(filer.readSoftPointerId()); break;
    case UndoCode::AddReference: addBlockReference(filer.readSoftPointerId()); break;
    }
}

void PvDbBlockTableRecord::undoAppend(PvDbDwgFiler& filer)
{
    const PvDbObjectId id = filer.readSoftPointerId();
    checkWriteAccess(false);
    m_entities.removeEntity(id);
    m_flags.set(kHasAttributeDefinitions, filer.readBool());
    if (pvDbLastAppendedEntity(*database()) == id)
        database()->feature<LastAppended>().entity = {};
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::Append))
        undo->writeSoftPointerId(id);
}

void PvDbBlockTableRecord::readOwnedEntityIds(PvDbDwgFiler& filer)
{
    m_entities.readEntitiesForUndo(filer);
    setXrefDatabase(nullptr);
}

void PvDbBlockTableRecord::copyFrom(const PvRxObject& source)
{
    PvDbSymbolTableRecord::copyFrom(source);
    m_entities.copyEntitiesFrom(pvStrictCast<PvDbBlockTableRecord>(&source)->m_entities);
}
