/// The graphics system's answers about drawables of drawing databases.
#pragma once

#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/gi/PvGiIndirectEntityAccessor.h"

#include <vector>

class PvDbDatabase;

class PvGsIndirectEntityDataForLayout final : public PvGiIndirectEntityDataForLayout
{
public:
    PvDbStub* blockId(const PvGiDrawable* layout) const override;
    bool isModelLayout(const PvGiDrawable* layout) const override;
    bool psltscale(const PvGiDrawable* layout) const override;
};

class PvGsIndirectEntityDataForBlock final : public PvGiIndirectEntityDataForBlock
{
public:
    bool referencesAdded(const PvGiDrawable& block) const override;
    bool isFromExternalReference(const PvGiDrawable& block) const override;
    PvRxObject* xrefDatabase(const PvGiDrawable& block) const override;
    bool isLayoutBlock(const PvGiDrawable& block) const override;
};

class PvGsIndirectEntityDataForBlockRef final : public PvGiIndirectEntityDataForBlockRef
{
public:
    PvDbStub* blockId(const PvGiDrawable& reference) const override;
    void blockTransform(PvGeMatrix3d& transform, const PvGiDrawable& reference) const override;
    void newAttributeIterator(std::shared_ptr<AttribIterator>& iterator, const PvGiDrawable& reference,
                              bool skipErased) const override;
};

class PvGsIndirectEntityDataForSortents final : public PvGiIndirectEntityDataForSortents
{
public:
    PvDbStub* blockId(const PvGiDrawable& table) const override;
};

class PvGsIndirectEntityDataForLongTransaction final : public PvGiIndirectEntityDataForLongTransaction
{
public:
    PvDbStub* transactionBlockId(const PvGiDrawable& transaction) const override;
    bool isInWorkSet(const PvGiDrawable& transaction, PvDbStub* id) const override;
    void newWorkSetIterator(std::shared_ptr<WorkSetIterator>& iterator, const PvGiDrawable& transaction,
                            bool includeRemoved, bool includeSecondary) const override;
    /// Null without a database, or while the long transaction service is not running.
    PvDbStub* currentLongTransactionId(const PvRxObject* database) const override;
};

/// Holds no state of its own, so one serves every view and thread: see pvGsIndirectEntityAccessorForDbDatabase.
class PvGsIndirectEntityAccessorForDbDatabase final : public PvGiIndirectEntityAccessor
{
public:
    bool hasIndirectData(const PvGiDrawable* drawable, PvGiIndirectKind kind) const override;
    bool isBlockReference(const PvGiDrawable& drawable, bool* multipleInsert) const override;
    const PvGiIndirectEntityDataBase* indirectData(const PvGiDrawable* drawable, PvGiIndirectKind kind) const override;
    using PvGiIndirectEntityAccessor::indirectData;

    PvSmartPtr<PvRxObject> addDatabaseUnloadReactor(PvRxObject& database, PvRxObject* registration,
                                                    DatabaseUnloadReactor& reactor) const override;
    void removeDatabaseUnloadReactor(PvRxObject& database, PvRxObject& registration) const override;
    void setMultithreadedAccess(PvRxObject* database, bool on) const override;

    PvDbStub* modelSpaceBlockId(const PvRxObject* database) const override;
    PvDbStub* paperSpaceBlockId(const PvRxObject* database) const override;
    PvDbStub* currentLayoutId(const PvRxObject* database) const override;
    PvDbStub* xrefBlockId(const PvRxObject* database) const override;
    bool objectStateFlag(const PvGiDrawable& drawable) const override;
    PvRxObject* databaseOfObject(PvDbStub* id) const override;

    // Live sections. The map of section geometry is the base's, bound to this accessor, whose sectionGeometry cuts.

    bool isLiveSection(const PvGiDrawable& drawable) const override;
    bool isSection(const PvGiDrawable& drawable) const override;
    /// The live section of the drawing when it lies in the block and has a plane to cut with; its settings are made
    /// when it has none. Null, leaving `settingsId` as it is, otherwise.
    PvDbStub* liveSectionOfBlock(PvDbStub* blockId, PvDbStub*& settingsId) const override;
    PvGiSectionSide boxSideOfSection(const PvGiDrawable& section, const PvGePoint3d& min,
                                     const PvGePoint3d& max) const override;
    /// What the section makes of an entity drawn through `modelToWorld`, in the entity's own coordinates, with the
    /// properties that it draws with; the foreground's transparencies are the live section's settings for it, 50 and
    /// 50 without settings. Nothing for a drawable that is no section or no entity, for a transform that the entity
    /// cannot be copied through, and when the section cannot cut it.
    std::optional<PvGiSectionGeometry> sectionGeometry(const PvGiDrawable& section, const PvGiDrawable& drawable,
                                                       const PvGeMatrix3d& modelToWorld) override;

private:
    PvGsIndirectEntityDataForLayout m_layout;
    PvGsIndirectEntityDataForBlock m_block;
    PvGsIndirectEntityDataForBlockRef m_blockReference;
    PvGsIndirectEntityDataForSortents m_drawOrder;
    PvGsIndirectEntityDataForLongTransaction m_longTransaction;
};

/// The one accessor of the process, which the database module adds to the drawing context's class. It is never freed.
PvGsIndirectEntityAccessorForDbDatabase& pvGsIndirectEntityAccessorForDbDatabase();

/// Tells its reactor when a database that it is registered with goes away. It leaves the reactor lists of the
/// databases that still have it when it is freed.
class PvGsXrefUnloadReactor final : public PvRxObject, public PvDbDatabaseReactor
{
    PV_DECLARE_CLASS(PvGsXrefUnloadReactor, PvRxObject);

public:
    explicit PvGsXrefUnloadReactor(PvGiIndirectEntityAccessor::DatabaseUnloadReactor& reactor) : m_reactor(reactor) {}
    PvGsXrefUnloadReactor(const PvGsXrefUnloadReactor&) = delete;
    PvGsXrefUnloadReactor& operator=(const PvGsXrefUnloadReactor&) = delete;
    ~PvGsXrefUnloadReactor() override;

    void addTo(PvDbDatabase& database);
    void removeFrom(PvDbDatabase& database);

    void goodbye(PvDbDatabase& database) override;
    bool hearsObjectEvents() const override { return false; }

private:
    PvGiIndirectEntityAccessor::DatabaseUnloadReactor& m_reactor;
    std::vector<PvDbDatabase*> m_databases;
};
