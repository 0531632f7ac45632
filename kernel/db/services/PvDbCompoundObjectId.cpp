#include "kernel/db/services/PvDbCompoundObjectId.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbCompoundObjectIdImpl, .name = u"AcDbImpCompoundObjectId", .isAbstract = true);
PV_DEFINE_CLASS(PvDbImpBlockRefPathObjectId, .name = u"AcDbImpBlockRefPathObjectId");
PV_DEFINE_CLASS(PvDbCompoundObjectId);

namespace {

constexpr std::int16_t kPathVersion = 0;

constexpr int kVersionGroup = 90;
constexpr int kCountGroup = 91;
constexpr int kFlagsGroup = 281;
constexpr int kDatabaseGroup = 280;
constexpr int kIdGroup = 332;

constexpr const PvRxClass* kClasses[] = {PvDbCompoundObjectId::classDescriptor(),
                                         PvDbCompoundObjectIdImpl::classDescriptor(),
                                         PvDbImpBlockRefPathObjectId::classDescriptor()};

PvDbPathDatabase kindOf(PvDbObjectId id, const PvDbDatabase* database)
{
    return id.homeDatabase() == database ? PvDbPathDatabase::Own : PvDbPathDatabase::Other;
}

} // namespace

PvRxClassList pvDbCompoundObjectIdClasses()
{
    return kClasses;
}

void PvDbImpBlockRefPathObjectId::copyPath(const PvRxObject& source, PvDbDatabase* database)
{
    if (const auto* path = pvCast<PvDbImpBlockRefPathObjectId>(&source)) {
        m_path = path->m_path;
        return;
    }
    const auto* compound = pvStrictCast<PvDbCompoundObjectId>(&source);
    setFromIds(compound->impl() ? compound->impl()->allIds() : PvDbObjectIdArray(), database);
}

bool PvDbImpBlockRefPathObjectId::isEqualPath(const PvDbCompoundObjectIdImpl& other) const
{
    const auto* path = pvCast<PvDbImpBlockRefPathObjectId>(&other);
    return path && path->m_path == m_path;
}

PvDbObjectId PvDbImpBlockRefPathObjectId::firstId() const
{
    return m_path.empty() ? PvDbObjectId() : m_path.front().id;
}

PvDbObjectId PvDbImpBlockRefPathObjectId::lastId() const
{
    if (m_path.empty())
        throw PvError(PvResult::InvalidIndex);
    return m_path.back().id;
}

void PvDbImpBlockRefPathObjectId::readDwgPath(PvDbDwgFiler& filer)
{
    filer.readInt16();
    const std::int32_t count = filer.readInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        PvDbPathElement element;
        element.flags = filer.readUInt8();
        element.database = static_cast<PvDbPathDatabase>(filer.readUInt8());
        element.id = filer.readSoftPointerId();
        m_path.push_back(element);
    }
}

void PvDbImpBlockRefPathObjectId::writeDwgPath(PvDbDwgFiler& filer) const
{
    filer.writeInt16(kPathVersion);
    filer.writeInt32(static_cast<std::int32_t>(m_path.size()));
    for (const PvDbPathElement& element : m_path) {
        filer.writeUInt8(element.flags);
        filer.writeUInt8(static_cast<std::uint8_t>(element.database));
        filer.writeSoftPointerId(element.id);
    }
}

PvResult PvDbImpBlockRefPathObjectId::readDxfPath(PvDbDxfFiler& filer)
{
    if (filer.nextItem() != kVersionGroup)
        return PvResult::BadDxfSequence;
    filer.readInt32();
    if (filer.nextItem() != kCountGroup)
        return PvResult::BadDxfSequence;
    const std::int32_t count = filer.readInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        PvDbPathElement element;
        if (filer.nextItem() != kFlagsGroup)
            return PvResult::BadDxfSequence;
        element.flags = filer.readUInt8();
        if (filer.nextItem() != kDatabaseGroup)
            return PvResult::BadDxfSequence;
        element.database = static_cast<PvDbPathDatabase>(filer.readUInt8());
        if (filer.nextItem() != kIdGroup)
            return PvResult::BadDxfSequence;
        element.id = filer.readObjectId();
        m_path.push_back(element);
    }
    return PvResult::Ok;
}

void PvDbImpBlockRefPathObjectId::writeDxfPath(PvDbDxfFiler& filer) const
{
    filer.writeInt32(kVersionGroup, kPathVersion);
    filer.writeInt32(kCountGroup, static_cast<std::int32_t>(m_path.size()));
    for (const PvDbPathElement& element : m_path) {
        filer.writeUInt8(kFlagsGroup, element.flags);
        filer.writeUInt8(kDatabaseGroup, static_cast<std::uint8_t>(element.database));
        filer.writeObjectId(kIdGroup, element.id);
    }
}

void PvDbImpBlockRefPathObjectId::setSingleId(PvDbObjectId id)
{
    m_path = {{.id = id}};
}

void PvDbImpBlockRefPathObjectId::setLeafWithContainers(PvDbObjectId leaf, const PvDbObjectIdArray& containers,
                                                        PvDbDatabase* database)
{
    const PvDbDatabase* own = database ? database : leaf.homeDatabase();
    m_path.clear();
    for (const PvDbObjectId id : containers)
        m_path.push_back({.database = kindOf(id, own), .id = id});
    m_path.push_back({.id = leaf});
}

void PvDbImpBlockRefPathObjectId::setFromIds(const PvDbObjectIdArray& ids, PvDbDatabase* database)
{
    m_path.clear();
    if (ids.empty())
        return;
    const PvDbDatabase* own = database ? database : ids.front().database();
    for (const PvDbObjectId id : ids)
        m_path.push_back({.database = kindOf(id, own), .id = id});
}

PvDbObjectIdArray PvDbImpBlockRefPathObjectId::allIds() const
{
    PvDbObjectIdArray ids;
    for (const PvDbPathElement& element : m_path)
        ids.push_back(element.id);
    return ids;
}

PvDbObjectIdArray PvDbImpBlockRefPathObjectId::containerIds() const
{
    PvDbObjectIdArray ids = allIds();
    if (!ids.empty())
        ids.pop_back();
    return ids;
}

bool PvDbImpBlockRefPathObjectId::remapIds(const PvDbIdMapping& mapping)
{
    bool changed = false;
    for (PvDbPathElement& element : m_path) {
        const std::optional<PvDbIdMapPair> pair = mapping.lookup(element.id);
        if (pair && pair->value && pair->value != element.id) {
            element.id = pair->value;
            changed = true;
        }
    }
    return changed;
}

PvGeMatrix3d PvDbImpBlockRefPathObjectId::containerTransform() const
{
    // A point of the leaf's block goes through the innermost reference first: outer × ... × inner.
    PvGeMatrix3d transform;
    for (std::size_t i = 0; i + 1 < m_path.size(); ++i)
        transform.postMultBy(m_path[i].id.safeOpenObject<PvDbBlockReference>()->blockTransform());
    return transform;
}
