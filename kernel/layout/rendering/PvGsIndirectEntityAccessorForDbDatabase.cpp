#include "kernel/layout/rendering/PvGsIndirectEntityAccessorForDbDatabase.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/sections/PvDbSectionManager.h"
#include "kernel/db/entities/sections/PvDbSectionSettings.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/underlays/PvDbUnderlay.h"
#include "kernel/db/services/PvDbLongTransaction.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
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

/// The class of each kind, in the order of PvGiIndirectKind.
constexpr std::array<const PvRxClass*, 7> kKindClasses = {
    PvDbLayout::classDescriptor(),
    PvDbBlockTableRecord::classDescriptor(),
    PvDbBlockReference::classDescriptor(),
    PvDbSortentsTable::classDescriptor(),
    PvDbLongTransaction::classDescriptor(),
    PvDbAttribute::classDescriptor(),
    PvDbUnderlayReference::classDescriptor(),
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

class WorkSetIterator final : public PvGiIndirectEntityDataForLongTransaction::WorkSetIterator
{
public:
    explicit WorkSetIterator(PvDbLongTransWorkSetIterator inner) : m_inner(std::move(inner)) {}

    bool done() const override { return m_inner.done(); }
    void step() override { m_inner.advance(); }
    PvDbStub* objectId() const override { return m_inner.objectId().stub(); }

private:
    PvDbLongTransWorkSetIterator m_inner;
};

/// Corners nearer to a section's plane than this lie in it.
constexpr double kOnPlane = 1e-10;

int sideOfPlane(const PvGePlane& plane, const PvGePoint3d& corner)
{
    const double distance = plane.signedDistanceTo(corner);
    return distance < -kOnPlane ? -1 : distance > kOnPlane ? 1 : 0;
}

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

PvDbStub* PvGsIndirectEntityDataForLongTransaction::transactionBlockId(const PvGiDrawable& transaction) const
{
    return objectOf<PvDbLongTransaction>(transaction).destinationBlockId().stub();
}

bool PvGsIndirectEntityDataForLongTransaction::isInWorkSet(const PvGiDrawable& transaction, PvDbStub* id) const
{
    return objectOf<PvDbLongTransaction>(transaction).workSetContains(PvDbObjectId(id));
}

void PvGsIndirectEntityDataForLongTransaction::newWorkSetIterator(std::shared_ptr<WorkSetIterator>& iterator,
                                                                  const PvGiDrawable& transaction, bool includeRemoved,
                                                                  bool includeSecondary) const
{
    iterator = std::make_shared<::WorkSetIterator>(
        objectOf<PvDbLongTransaction>(transaction).makeWorkSetIterator(includeRemoved, includeSecondary));
}

PvDbStub* PvGsIndirectEntityDataForLongTransaction::currentLongTransactionId(const PvRxObject* database) const
{
    const PvDbDatabase* drawing = databaseOf(database);
    const PvSmartPtr<PvApLongTransactionManager> manager = pvLongTransactionManager();
    return drawing && manager ? manager->refEditOf(*drawing).stub() : nullptr;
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
    case PvGiIndirectKind::LongTransaction: return &m_longTransaction;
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
    if (!database)
        return;
    PvDbDatabase& drawing = databaseOf(*database);
    if (on)
        drawing.beginSharedReading();
    else
        drawing.endSharedReading();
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

bool PvGsIndirectEntityAccessorForDbDatabase::isLiveSection(const PvGiDrawable& drawable) const
{
    const auto* section = pvCast<PvDbSection>(&drawable);
    return section && section->isLive();
}

bool PvGsIndirectEntityAccessorForDbDatabase::isSection(const PvGiDrawable& drawable) const
{
    return pvCast<PvDbSection>(&drawable) != nullptr;
}

PvDbStub* PvGsIndirectEntityAccessorForDbDatabase::liveSectionOfBlock(PvDbStub* blockId, PvDbStub*& settingsId) const
{
    if (!blockId)
        return nullptr;
    const PvDbDatabase* drawing = databaseOf(blockId->database());
    const auto manager = drawing ? drawing->getSectionManagerId().openObject<PvDbSectionManager>() : nullptr;
    const PvDbObjectId liveId = manager ? manager->getLiveSection() : PvDbObjectId();
    const auto section = liveId.openObject<PvDbSection>();
    if (!section || section->ownerId().stub() != blockId)
        return nullptr;
    constexpr std::size_t kLeastVertices = 2;
    if (section->vertexCount() < kLeastVertices || section->verticalDirection().isZeroLength())
        return nullptr;
    settingsId = section->settingsId().stub();
    return liveId.stub();
}

std::optional<PvGiSectionGeometry>
PvGsIndirectEntityAccessorForDbDatabase::sectionGeometry(const PvGiDrawable& sectionDrawable,
                                                         const PvGiDrawable& drawable, const PvGeMatrix3d& modelToWorld)
{
    const auto* section = pvCast<PvDbSection>(&sectionDrawable);
    const auto* entity = pvCast<PvDbEntity>(&drawable);
    if (!section || !entity)
        return std::nullopt;
    const bool isPlaced = !modelToWorld.isEqualTo(PvGeMatrix3d::kIdentity);
    PvDbEntityPtr copy;
    if (isPlaced && (entity->getTransformedCopy(modelToWorld, copy) != PvResult::Ok || !copy))
        return std::nullopt;
    PvDbSectionGeometryLists lists;
    if (section->makeSectionGeometry(isPlaced ? *copy : *entity, lists, true) != PvResult::Ok)
        return std::nullopt;
    if (isPlaced) {
        const PvGeMatrix3d worldToModel = modelToWorld.inverse();
        for (PvDbEntityPtrArray* list : {&lists.boundaries, &lists.fills, &lists.background, &lists.foreground})
            for (const PvDbEntityPtr& made : *list)
                made->transformBy(worldToModel);
    }
    PvGiSectionGeometry geometry;
    const auto take = [](const PvDbEntityPtrArray& from, PvGiSectionGeometry::Drawables& to) {
        for (const PvDbEntityPtr& made : from)
            to.push_back(made);
    };
    take(lists.boundaries, geometry.boundaries);
    take(lists.fills, geometry.fills);
    take(lists.background, geometry.background);
    take(lists.foreground, geometry.foreground);
    if (!lists.foreground.empty()) {
        if (const PvSmartPtr<PvDbSectionSettings> settings = section->openSettings()) {
            geometry.faceTransparency =
                settings->geometryFaceTransparency(PvDbSectionSettings::kLiveSection, PvDbSectionSettings::kForeground);
            geometry.edgeTransparency =
                settings->geometryEdgeTransparency(PvDbSectionSettings::kLiveSection, PvDbSectionSettings::kForeground);
        }
    }
    return geometry;
}

PvGiSectionSide PvGsIndirectEntityAccessorForDbDatabase::boxSideOfSection(const PvGiDrawable& drawable,
                                                                          const PvGePoint3d& min,
                                                                          const PvGePoint3d& max) const
{
    const auto* section = pvCast<PvDbSection>(&drawable);
    if (!section || section->state() != PvDbSection::State::Plane)
        return PvGiSectionSide::NoPlane;
    const PvGePlane plane(section->vertexAt(0).value_or(PvGePoint3d::kOrigin), section->planeNormal());
    const int first = sideOfPlane(plane, min);
    for (const double x : {min.x, max.x})
        for (const double y : {min.y, max.y})
            for (const double z : {min.z, max.z})
                if (sideOfPlane(plane, {x, y, z}) != first)
                    return PvGiSectionSide::Across;
    // The sides are numbered against the normal.
    return PvGiSectionSide{-first};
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
