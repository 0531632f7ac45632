/// A named list of entities: model space, a layout's paper space, a block definition or an external reference.
#pragma once

#include "kernel/db/dependencies/PvFileDependencyRef.h"
#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/values/PvDbIdList.h"

class PvDbBlockBegin;
class PvDbBlockReach;
class PvDbBlockEnd;
class PvDbSortentsTable;

enum class PvDbXrefStatus { NotAnXref, Resolved, Unloaded, Unreferenced, FileNotFound, Unresolved };
enum class PvDbBlockScaling : std::uint8_t { Any, Uniform };

/// A block has two names. `getName` is the one in files and in the table, "*U12" or "*Paper_Space3"; `baseName` is
/// that without the number, which is no part of the block's identity.
class PvDbBlockTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbBlockTableRecord, PvDbSymbolTableRecord);

    static constexpr PvStringView kModelSpaceName = u"*Model_Space";
    static constexpr PvStringView kPaperSpaceName = u"*Paper_Space";
    static constexpr Flag kAnonymous = Flag::Own1;
    static constexpr Flag kHasAttributeDefinitions = Flag::Own2;
    static constexpr Flag kXref = Flag::Own4;
    static constexpr Flag kOverlay = Flag::Own8;

    PvDbBlockTableRecord();

    // Entities

    /// Answers the entity's id, which is null while the block is not resident.
    PvDbObjectId appendEntity(PvDbEntity* entity);
    template <class Entity>
    PvDbObjectId appendEntity(const PvSmartPtr<Entity>& entity)
    {
        return appendEntity(entity.get());
    }
    /// Appends the entities in their order, as `appendEntity` would one after another, for less where each is new to
    /// the database, the block takes it and undo records nothing: the block is then checked once for all of them and
    /// its list grows once. Otherwise they go one by one. A refusal throws, as `appendEntity` does: those before the
    /// refused entity stay appended, and it and those after it stay out.
    void appendEntities(std::span<const PvDbEntityPtr> entities);
    /// In stored order, or with `sorted` in draw order. A resolved external reference gives its model space.
    PvDbObjectIterator newIterator(bool atBeginning = true, bool skipErased = true, bool sorted = false) const;
    /// `for (const auto& line : block.entities<PvDbLine>())`, in stored order.
    template <class T = PvDbEntity>
    PvDbEntityRange<T> entities(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        return PvDbEntityRange<T>(newIterator(true, false), mode);
    }
    /// Moves entities here from their blocks: all of them or, when the answer is not Ok, none.
    PvResult takeOverEntities(std::span<const PvDbObjectId> entitiesToMove);
    /// Forgets the entities without erasing them.
    void clearEntities();
    PvEntityContainer* entityContainer() override { return &m_entities; }
    /// The draw order, open for write.
    PvSmartPtr<PvDbSortentsTable> sortentsTable(bool createIfNotFound = true);

    /// These create a marker that is missing. Null while the block is not resident.
    PvSmartPtr<PvDbBlockBegin> openBlockBegin(PvDbOpenMode mode = PvDbOpenMode::Read);
    PvSmartPtr<PvDbBlockEnd> openBlockEnd(PvDbOpenMode mode = PvDbOpenMode::Read);
    /// For loaders: adopts a marker that was read on its own, making it resident.
    void setBlockBegin(PvDbBlockBegin& marker);
    void setBlockEnd(PvDbBlockEnd& marker);

    /// Relative to the base point.
    std::optional<PvGeExtents3d> getGeomExtents() const override;

    /// While one lives on a thread, each block that is measured on it keeps its extents for the rest of the
    /// measure: a block that references nest many times over is measured once, not once for each way down to it.
    /// Nothing may change a block meanwhile. getGeomExtents opens one of its own; a caller that measures many blocks
    /// in one query opens one around them all. What a thread keeps is its own, so threads measure the same blocks at
    /// once freely.
    class MeasureScope
    {
    public:
        MeasureScope();
        ~MeasureScope();
        MeasureScope(const MeasureScope&) = delete;
        MeasureScope& operator=(const MeasureScope&) = delete;
    };
    PvGiDrawable* drawable() override { return this; }
    /// Tells the drawing, once in its life, that its blocks nest too deep to draw, or in a cycle, and are cut at this
    /// block: every reference to it is cut again, in every pass.
    void reportCutNesting(bool isCycle) const;

    // Properties

    PvDbObjectId getLayoutId() const { return checked(m_layoutId); }
    bool isLayout() const { return !getLayoutId().isNull(); }
    const PvGePoint3d& basePoint() const { return checked(m_basePoint); }
    const PvString& description() const { return checked(m_description); }
    const PvBinaryData& previewBitmap() const { return checked(m_previewBitmap); }
    /// Numbered as PvDbUnits.
    std::int16_t insertUnits() const { return checked(m_insertUnits); }
    PvDbBlockScaling scaleMode() const { return checked(m_scaleMode); }
    bool isExplodable() const { return checked(m_isExplodable); }
    bool isAnonymous() const { return checked(m_flags).has(kAnonymous); }
    bool hasAttributeDefinitions() const { return checked(m_flags).has(kHasAttributeDefinitions); }
    /// The anonymous form of a dynamic block answers for the block's definition.
    bool isAnnotative() const;

    void setLayoutId(PvDbObjectId id);
    void setBasePoint(const PvGePoint3d& point);
    void setDescription(const PvString& description);
    void setPreviewBitmap(PvBinaryData bitmap);
    void setInsertUnits(std::int16_t units);
    void setScaleMode(PvDbBlockScaling mode);
    void setExplodable(bool explodable);

    // Names

    const PvString& getName() const override { return checked(m_storedName); }
    const PvString& baseName() const { return checked(m_name); }
    void setNameInternal(const PvString& name) override;
    void setNameFromFile(const PvString& name, DwgVersion version) override;
    /// Whether a name that starts with an asterisk has yet to get its number.
    bool needsNumber() const { return m_needsNumber; }
    /// Numbers such a name by the record's position in its table, which -1 looks up. The two spaces stay as they are.
    void decorateAnonymousName(int position = -1);
    /// "$MODEL_SPACE" and "$PAPER_SPACE" up to R12.
    static PvStringView modelSpaceName(DwgVersion version);
    static PvStringView paperSpaceName(DwgVersion version);
    static bool isModelSpaceName(PvStringView name, DwgVersion version = DwgVersion::Current);
    static bool isPaperSpaceName(PvStringView name, DwgVersion version = DwgVersion::Current);
    /// After a load on several threads: claims the begin marker, and takes an anonymous name from it.
    void fixBlockBeginAfterLoad(DwgVersion version);

    // The block references that insert this block. They enter and remove themselves.

    void addBlockReference(PvDbObjectId referenceId);
    void removeBlockReference(PvDbObjectId referenceId);
    /// Unless it is listed already; not recorded for undo. False when either id is null or the block is erased.
    static bool addBlockReferenceById(PvDbObjectId blockId, PvDbObjectId referenceId);
    static void removeBlockReferenceById(PvDbObjectId blockId, PvDbObjectId referenceId);
    void clearBlockReferences();
    bool hasBlockReferences() const { return !checked(m_references).ids().empty(); }
    /// Those not erased; unless `directOnly`, also the references to the blocks that hold them, and so on.
    PvDbObjectIdArray collectBlockReferenceIds(bool directOnly = true, bool forceValidity = false) const;
    bool isAnnotativeDecompositionBlock() const;

    // External references

    bool isFromExternalReference() const { return checked(m_flags).has(kXref); }
    bool isOverlaidReference() const { return checked(m_flags).has(kOverlay); }
    PvDbXrefStatus xrefStatus() const;
    const PvString& xrefPath() const { return checked(m_xrefPath); }
    void setXrefPath(const PvString& path);
    bool isXrefUnloaded() const { return checked(m_xrefState).has(XrefState::Unloaded); }
    void setXrefUnloaded(bool unloaded);
    PvDbDatabase* xrefDatabase() const;
    /// These record how loading the file went, for which read access is enough. Null unbinds.
    void setXrefDatabase(PvDbDatabase* database);
    void setXrefResolutionAttempted(bool attempted) { m_xrefState.set(XrefState::ResolutionAttempted, attempted); }
    void setXrefFileNotFound(bool notFound) { m_xrefState.set(XrefState::FileNotFound, notFound); }
    /// Whether the file is still to be looked for.
    bool awaitsXrefResolution() const;
    /// Binds the drawing that the reference names, where that is still to be done, as drawing the block does. The
    /// binding gives the block that drawing's base point, so that a reference places the block after this.
    void resolveXrefAsDrawn() const;
    /// Whether a reference that is not erased inserts the block, or a referenced block that does nests it. The graph
    /// of references (`PvDbXrefGraph`) brings it up to date, for which read access is enough; a file filer clears it.
    bool isReferenced() const { return checked(m_flags).has(Flag::Referenced); }
    void setReferenced(bool referenced) { m_flags.set(Flag::Referenced, referenced); }
    const PvDbObjectIdArray& getNestedXrefIds() const { return checked(m_nestedXrefIds); }
    void addNestedXref(PvDbObjectId id);
    /// The list as the binding of the reference's drawing builds it. A reference is bound when it is first drawn,
    /// open for read, so that this needs read access only, as `setXrefDatabase` does; open for write, the change is
    /// recorded as `addNestedXref` records it.
    void setNestedXrefsOfBinding(const PvDbObjectIdArray& ids);
    /// How many referenced drawings nest this reference; not filed.
    std::int32_t xrefNestingCount() const { return checked(m_xrefNestingCount); }
    void setXrefNestingCount(std::int32_t count);

    // Filing

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    /// The BLOCK_RECORD alone: the markers and the entities have a section of their own.
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder) override;
    void copyFrom(const PvRxObject& source) override;
    void composeEntitiesForLoad(const PvDbConversion& from) { m_entities.composeForLoad(from); }
    void auditName(PvDbAuditInfo& info) override;
    void auditXrefDependence(PvDbAuditInfo&) override {}

    /// Sorts the entities into the order of the block's sort table, kept for the draws, as threads are about to draw
    /// the block.
    void sortBeforeDrawing() const;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits*) const override { return PvGiAttribute::Container; }
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doClose() override;
    void doSetName(const PvString& name) override;
    bool writesDxfFlags() const override { return false; }
    bool makeDependentName(CloneNaming naming, const PvString& sourceName, int count, const PvString& prefix) override;
    void appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping) override;
    PvDbObjectPtr doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;
    void makeOwnedEntitiesResident() override { m_entities.makeEntitiesResident(); }
    void writeOwnedEntityIds(PvDbDwgFiler& filer) const override { m_entities.writeEntitiesForUndo(filer); }
    void readOwnedEntityIds(PvDbDwgFiler& filer) override;

private:
    /// Null, or by the order in which it draws its entities, those that the draw need not draw.
    const std::vector<bool>* entitiesDrawnOver(PvGiWorldDraw& draw, PvDbBlockReach* reach) const;
    const std::vector<bool>* entitiesRepeatedInPlace(PvGiWorldDraw& draw, PvDbBlockReach* reach) const;
    bool addsNothingToExtents(PvGiWorldDraw& draw, PvDbBlockReach* reach) const;
    enum class XrefState : std::uint16_t { ResolutionAttempted = 0x1, Unloaded = 0x2, FileNotFound = 0x4 };
    enum class UndoCode : std::int16_t { Remove, Append, MoveBack, MoveHere, RemoveReference, AddReference };
    struct Move {
        PvSmartPtr<PvDbBlockTableRecord> from;
        PvDbEntityPtr entity;
    };

    bool isXrefOrOverlay() const { return m_flags.has({kXref, kOverlay}); }
    PvSmartPtr<PvDbBlockTableRecord> xrefModelSpace() const;
    void markXrefUnresolved();
    PvDbObjectId sortentsId() const;
    void createMissingMarkers();
    void adoptMarker(PvDbEntity& marker, PvDbObjectId& slot);
    void recordAppendForUndo(PvDbObjectId id);
    bool takesTogether(std::span<const PvDbEntityPtr> entities) const;
    void noteAppended(const PvDbEntity& entity, PvDbObjectId id);
    void moveEntities(std::span<const Move> moves, bool back);
    void undoAppend(PvDbDwgFiler& filer);

    void setNames(PvString name, PvString storedName);
    int positionInTable() const;

    void readDwgEntities(PvDbDwgFiler& filer);
    void writeDwgEntities(PvDbDwgFiler& filer) const;
    void readDwgReferences(PvDbDwgFiler& filer);
    void writeDwgReferences(PvDbDwgFiler& filer) const;
    void settleNameFromFile(DwgVersion version);
    void claimBlockBegin(const PvDbFiler& filer);

    void restoreR12Name();
    void restoreR14Entries();
    void restoreEditSettings();
    void restoreTrueName();
    void saveEditSettings();
    void saveTrueName();

    template <class Marker>
    void auditMarker(PvDbObjectId& id, PvDbAuditInfo& info);
    void auditAttributeFlag(PvDbAuditInfo& info);
    void auditDrawOrder(PvDbAuditInfo& info);
    void auditAnonymousFlag(PvDbAuditInfo& info);

    PvEntityContainer m_entities;
    PvDbObjectId m_blockBeginId;
    PvDbObjectId m_blockEndId;
    PvDbObjectId m_layoutId;
    PvGePoint3d m_basePoint;
    PvString m_storedName;
    PvString m_description;
    PvBinaryData m_previewBitmap;
    PvDbIdList m_references;
    PvString m_xrefPath;
    PvFileDependencyRef m_xrefFile{PvFileDependencyFeature::kXRef};
    PvDbObjectIdArray m_nestedXrefIds;
    PvSmartPtr<PvDbDatabase> m_xrefDatabase;
    PvFlags<XrefState> m_xrefState;
    std::int32_t m_xrefNestingCount = 0;
    std::int16_t m_insertUnits = 0;
    PvDbBlockScaling m_scaleMode = PvDbBlockScaling::Any;
    bool m_isExplodable = true;
    bool m_needsNumber = true;
};

using PvDbBlockTableRecordPtr = PvSmartPtr<PvDbBlockTableRecord>;

/// Enters every block reference of the drawing in the block that it inserts.
void pvDbUpdateBlockReferences(PvDbDatabase& database);
/// The entity last appended to model space or a paper space, other than by a loader.
PvDbObjectId pvDbLastAppendedEntity(const PvDbDatabase& database);
