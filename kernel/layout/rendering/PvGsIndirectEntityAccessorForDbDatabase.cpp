#include "kernel/layout/rendering/PvGsIndirectEntityAccessorForDbDatabase.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"

#include <algorithm>
#include <array>

PV_DEFINE_CLASS(PvGsXrefUnloadReactor);

namespace {

template <class T>
const T& objectOf(const PvGiDrawable& drawable)
{
    return *pvStrictCast<T>(&drawable);
}

/// Null for no database; another class than a database is refused.
const PvDbDatabase* databaseOf(const PvRxObject* database)
{
    return pvStrictCast<PvDbDatabase>(database);
}

PvDbDatabase& databaseOf(PvRxObject& database)
{
    return *pvStrictCast<PvDbDatabase>(&database);
}

/// The class of each kind, in the order of PvGiIndirectKind. Null where no such object can exist here.
constexpr std::array<const PvRxClass*, 7> kKindClasses = {
    PvDbLayout::classDescriptor(),
    PvDbBlockTableRecord::classDescriptor(),
    PvDbBlockReference::classDescriptor(),
    PvDbSortentsTable::classDescriptor(),
    nullptr, // long transactions are read as placeholders only
    PvDbAttribute::classDescriptor(),
    nullptr, // no underlays
};

const PvRxClass* classOfKind(PvGiIndirectKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    return index < kKindClasses.size() ? kKindClasses[index] : nullptr;
}

/// The nearest of `stops` on the class chain of the object, null when none is.
const PvRxClass* firstOnChain(const PvRxObject& object, std::initializer_list<const PvRxClass*> stops)
{
    for (const PvRxClass* type = object.rxClass(); type; type = type->parent()) {
        if (std::ranges::find(stops, type) != stops.end())
            return type;
    }
    return nullptr;
}

class AttributeIterator final : public PvGiIndirectEntityDataForBlockRef::AttribIterator
{
public:
    AttributeIterator(PvDbObjectIterator inner, bool skipErased) : m_inner(std::move(inner)), m_skipErased(skipErased)
    {}

    void start() override { m_inner.start(true, m_skipErased); }
    bool done() const override { return m_inner.done(); }
    void step() override { m_inner.step(true, m_skipErased); }
    PvDbStub* objectId() const override { return m_inner.objectId().stub(); }

    PvSmartPtr<PvGiDrawable> entity() const override
    {
        PvSmartPtr<PvRxObject> attribute = m_inner.entity();
        return pvStrictCast<PvGiDrawable>(attribute);
    }

private:
    PvDbObjectIterator m_inner;
    bool m_skipErased;
};

} // namespace

PvDbStub* PvGsIndirectEntityDataForLayout::blockId(const PvGiDrawable* layout) const
{
    return layout ? objectOf<PvDbLayout>(*layout).getBlockTableRecordId().stub() : nullptr;
}

bool PvGsIndirectEntityDataForLayout::isModelLayout(const PvGiDrawable* layout) const
{
    if (!layout)
        return false;
    const PvDbLayout& sheet = objectOf<PvDbLayout>(*layout);
    const PvDbDatabase* database = sheet.database();
    return database && sheet.getBlockTableRecordId() == database->getModelSpaceId();
}

bool PvGsIndirectEntityDataForLayout::psltscale(const PvGiDrawable* layout) const
{
    return layout && objectOf<PvDbLayout>(*layout).getPSLTSCALE();
}

bool PvGsIndirectEntityDataForBlock::referencesAdded(const PvGiDrawable& block) const
{
    return objectOf<PvDbBlockTableRecord>(block).hasBlockReferences();
}

bool PvGsIndirectEntityDataForBlock::isFromExternalReference(const PvGiDrawable& block) const
{
    return objectOf<PvDbBlockTableRecord>(block).isFromExternalReference();
}

PvRxObject* PvGsIndirectEntityDataForBlock::xrefDatabase(const PvGiDrawable& block) const
{
    return objectOf<PvDbBlockTableRecord>(block).xrefDatabase();
}

bool PvGsIndirectEntityDataForBlock::isLayoutBlock(const PvGiDrawable& block) const
{
    return objectOf<PvDbBlockTableRecord>(block).isLayout();
}

PvDbStub* PvGsIndirectEntityDataForBlockRef::blockId(const PvGiDrawable& reference) const
{
    return objectOf<PvDbBlockReference>(reference).blockTableRecord().stub();
}

void PvGsIndirectEntityDataForBlockRef::blockTransform(PvGeMatrix3d& transform, const PvGiDrawable& reference) const
{
    transform = objectOf<PvDbBlockReference>(reference).blockTransform();
}

void PvGsIndirectEntityDataForBlockRef::newAttributeIterator(std::shared_ptr<AttribIterator>& iterator,
                                                             const PvGiDrawable& reference, bool skipErased) const
{
    iterator =
        std::make_shared<AttributeIterator>(objectOf<PvDbBlockReference>(reference).attributeIterator(), skipErased);
}

PvDbStub* PvGsIndirectEntityDataForSortents::blockId(const PvGiDrawable& table) const
{
    return objectOf<PvDbSortentsTable>(table).blockId().stub();
}

bool PvGsIndirectEntityAccessorForDbDatabase::hasIndirectData(const PvGiDrawable* drawable, PvGiIndirectKind kind) const
{
    const PvRxClass* type = classOfKind(kind);
    return drawable && type && drawable->isKindOf(type);
}

bool PvGsIndirectEntityAccessorForDbDatabase::isBlockReference(const PvGiDrawable& drawable, bool* multipleInsert) const
{
    const PvRxClass* reference = PvDbBlockReference::classDescriptor();
    if (firstOnChain(drawable, {reference, PvDbEntity::classDescriptor(), PvGiDrawable::classDescriptor()}) !=
        reference)
        return false;
    if (multipleInsert)
        *multipleInsert = firstOnChain(drawable, {PvDbMInsertBlock::classDescriptor(), reference}) != reference;
    return true;
}

const PvGiIndirectEntityDataBase* PvGsIndirectEntityAccessorForDbDatabase::indirectData(const PvGiDrawable* drawable,
                                                                                        PvGiIndirectKind kind) const
{
    if (drawable && !hasIndirectData(drawable, kind))
        return nullptr;
    switch (kind) {
    case PvGiIndirectKind::Layout: return &m_layout;
    case PvGiIndirectKind::Block: return &m_block;
    case PvGiIndirectKind::BlockReference: return &m_blockReference;
    case PvGiIndirectKind::DrawOrder: return &m_drawOrder;
    default: return nullptr;
    }
}

PvSmartPtr<PvRxObject>
PvGsIndirectEntityAccessorForDbDatabase::addDatabaseUnloadReactor(PvRxObject& database, PvRxObject* registration,
                                                                  DatabaseUnloadReactor& reactor) const
{
    PvDbDatabase& drawing = databaseOf(database);
    PvSmartPtr<PvGsXrefUnloadReactor> result = registration
                                                   ? PvSmartPtr(pvStrictCast<PvGsXrefUnloadReactor>(registration))
                                                   : pvCreate<PvGsXrefUnloadReactor>(reactor);
    result->addTo(drawing);
    return result;
}

void PvGsIndirectEntityAccessorForDbDatabase::removeDatabaseUnloadReactor(PvRxObject& database,
                                                                          PvRxObject& registration) const
{
    PvDbDatabase& drawing = databaseOf(database);
    pvStrictCast<PvGsXrefUnloadReactor>(&registration)->removeFrom(drawing);
}

void PvGsIndirectEntityAccessorForDbDatabase::setMultithreadedAccess(PvRxObject* database, bool on) const
{
    if (database)
        databaseOf(*database).setMultiThreadedMode(on ? PvDbThreadingMode::Reading : PvDbThreadingMode::None);
}

PvDbStub* PvGsIndirectEntityAccessorForDbDatabase::modelSpaceBlockId(const PvRxObject* database) const
{
    const PvDbDatabase* drawing = databaseOf(database);
    return drawing ? drawing->getModelSpaceId().stub() : nullptr;
}

PvDbStub* PvGsIndirectEntityAccessorForDbDatabase::paperSpaceBlockId(const PvRxObject* database) const
{
    const PvDbDatabase* drawing = databaseOf(database);
    return drawing ? drawing->getPaperSpaceId().stub() : nullptr;
}

PvDbStub* PvGsIndirectEntityAccessorForDbDatabase::currentLayoutId(const PvRxObject* database) const
{
    const PvDbDatabase* drawing = databaseOf(database);
    return drawing ? pvDbCurrentLayoutId(*drawing).stub() : nullptr;
}

PvDbStub* PvGsIndirectEntityAccessorForDbDatabase::xrefBlockId(const PvRxObject* database) const
{
    const PvDbDatabase* drawing = databaseOf(database);
    return drawing ? drawing->xrefBlockId().stub() : nullptr;
}

bool PvGsIndirectEntityAccessorForDbDatabase::objectStateFlag(const PvGiDrawable& drawable) const
{
    const auto* object = pvCast<PvDbObject>(&drawable);
    return object && object->hasState(PvDbObject::State::Proxy);
}

PvRxObject* PvGsIndirectEntityAccessorForDbDatabase::databaseOfObject(PvDbStub* id) const
{
    return id ? id->database() : nullptr;
}

PvGsIndirectEntityAccessorForDbDatabase& pvGsIndirectEntityAccessorForDbDatabase()
{
    // Keeps the reference it is born with, so the pointers that the class extension holds never free it.
    static PvGsIndirectEntityAccessorForDbDatabase accessor;
    return accessor;
}

PvGsXrefUnloadReactor::~PvGsXrefUnloadReactor()
{
    for (PvDbDatabase* database : m_databases)
        database->removeReactor(this);
}

void PvGsXrefUnloadReactor::addTo(PvDbDatabase& database)
{
    if (std::ranges::find(m_databases, &database) != m_databases.end())
        return;
    database.addReactor(this);
    m_databases.push_back(&database);
}

void PvGsXrefUnloadReactor::removeFrom(PvDbDatabase& database)
{
    database.removeReactor(this);
    std::erase(m_databases, &database);
}

void PvGsXrefUnloadReactor::goodbye(PvDbDatabase& database)
{
    std::erase(m_databases, &database);
    m_reactor.databaseUnloaded(database);
}
