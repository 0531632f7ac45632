#include "kernel/db/annotation/PvDbAnnotativeObjectPE.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbObjectContextPE.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"

PV_DEFINE_CLASS(PvDbAnnotativeObjectPE);
PV_DEFINE_CLASS(PvDbAnnotativeObjectPEImpl);
PV_DEFINE_CLASS(PvDbAnnotativeStylePE);
PV_DEFINE_CLASS(PvDbAnnotativeMLeaderPEImpl);
PV_DEFINE_CLASS(PvDbPaperOrientationPE);

namespace {

constexpr PvStringView kAnnotativeApplication = u"AcadAnnotative";
constexpr PvStringView kRecordName = u"AnnotativeData";
constexpr PvStringView kOpenBrace = u"{";
constexpr PvStringView kCloseBrace = u"}";
constexpr int kApplicationCode = 1001;
constexpr int kStringCode = 1000;
constexpr int kControlCode = 1002;
constexpr int kInteger16Code = 1070;
constexpr std::int16_t kRecordVersion = 1;

/// Walks the record from its head, keeping each item that fits the canonical form; at the first that does not, the
/// rest of the record gives way to the canonical item.
class CanonicalRecord
{
public:
    explicit CanonicalRecord(PvResBufPtr head) : m_head(std::move(head)), m_current(m_head.get()) {}

    const PvResBufPtr& head() const { return m_head; }

    void expectString(int code, PvStringView text)
    {
        PvResBuf* next = m_current->next().get();
        if (next && next->restype() == code && next->getString() == text)
            m_current = next;
        else
            replaceRest(PvResBuf::create(code, text));
    }

    void expectInteger(std::int16_t value)
    {
        PvResBuf* next = m_current->next().get();
        if (next && next->restype() == kInteger16Code && next->getInt16() == value)
            m_current = next;
        else
            replaceRest(PvResBuf::create(kInteger16Code, value));
    }

    /// A 16-bit item set to the value, in place of the next one if that is one, else of the rest.
    void setInteger(std::int16_t value)
    {
        if (PvResBuf* next = m_current->next().get(); next && next->restype() == kInteger16Code) {
            next->setInt16(value);
            m_current = next;
        } else {
            replaceRest(PvResBuf::create(kInteger16Code, value));
        }
    }

    /// The next item as it is if it is a 16-bit one; with `fallback`, a new one of that value in place of the rest.
    void keepInteger(std::optional<std::int16_t> fallback)
    {
        if (PvResBuf* next = m_current->next().get(); next && next->restype() == kInteger16Code)
            m_current = next;
        else if (fallback)
            replaceRest(PvResBuf::create(kInteger16Code, *fallback));
    }

private:
    void replaceRest(PvResBufPtr item)
    {
        m_current->setNext(item);
        m_current = item.get();
    }

    PvResBufPtr m_head;
    PvResBuf* m_current;
};

/// The record's opening: its name, the brace and the version.
CanonicalRecord openRecord(const PvDbObject& object)
{
    PvResBufPtr head = object.xData(kAnnotativeApplication);
    if (!head)
        head = PvResBuf::create(kApplicationCode, kAnnotativeApplication);
    CanonicalRecord record(std::move(head));
    record.expectString(kStringCode, kRecordName);
    record.expectString(kControlCode, kOpenBrace);
    record.expectInteger(kRecordVersion);
    return record;
}

} // namespace

void pvDbWriteAnnotativeXData(PvDbObject& object, bool annotative)
{
    CanonicalRecord record = openRecord(object);
    record.setInteger(annotative ? 1 : 0);
    record.keepInteger(std::nullopt);
    record.expectString(kControlCode, kCloseBrace);
    if (PvDbDatabase* database = object.database())
        pvDbNewRegApp(*database, PvString(kAnnotativeApplication));
    object.setXData(record.head());
}

// The protocol

PvDbAnnotativeObjectPE* PvDbAnnotativeObjectPE::castFrom(const PvRxObject* object)
{
    if (!object)
        return nullptr;
    PvDbAnnotativeObjectPE* extension = pvQuery<PvDbAnnotativeObjectPE>(object);
    if (!extension)
        pvThrowNotThatKindOfClass(*object, classDescriptor());
    return extension;
}

PvResult PvDbAnnotativeObjectPE::reservedUpdate(PvDbObject&, bool& updated) const
{
    updated = false;
    return PvResult::NotImplementedYet;
}

PvResult PvDbAnnotativeObjectPE::reservedReset(PvDbObject&) const
{
    return PvResult::NotImplementedYet;
}

// Entities and styles

bool PvDbAnnotativeObjectPEImpl::isAnnotative(const PvDbObject& object) const
{
    if (const auto* reference = pvCast<PvDbBlockReference>(&object))
        return reference->isAnnotative();
    if (const auto* block = pvCast<PvDbBlockTableRecord>(&object))
        return block->isAnnotative();
    if (const auto* entity = pvCast<PvDbEntity>(&object))
        return entity->isAnnotative();
    return object.isAnnotativeByXData();
}

PvResult PvDbAnnotativeObjectPEImpl::makeAnnotative(PvDbObject& object, bool annotative) const
{
    if (object.isKindOf<PvDbBlockReference>())
        return PvResult::Ok;
    auto* entity = pvCast<PvDbEntity>(&object);
    PvDbContextDataManager* manager = entity ? entity->ensureContextDataManager() : nullptr;
    if (!manager)
        return PvResult::NotImplementedYet;
    PvDbContextDataSubManager& scales = manager->ensureSubManager(kAnnotationScalesCollection);
    pvDbWriteAnnotativeXData(object, annotative);
    if (!annotative) {
        scales.removeAllContextData(true);
        return PvResult::Ok;
    }
    if (!scales.isEmpty())
        return PvResult::Ok;
    PvDbDatabase* database = object.database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    const PvDbObjectContextPE& contexts = PvDbObjectContextPE::of(object);
    if (const PvDbAnnotationScalePtr scale = pvDbModelCannoscale(*database))
        contexts.attachContext(object, *scale);
    return PvResult::Ok;
}

bool PvDbAnnotativeObjectPEImpl::annoAllVisible(const PvDbObject& object) const
{
    return object.isAnnoAllVisibleByXData();
}

PvResult PvDbAnnotativeObjectPEImpl::setAnnoAllVisible(PvDbObject& object, bool visible) const
{
    CanonicalRecord record = openRecord(object);
    record.keepInteger(std::int16_t{1});
    record.setInteger(visible ? 1 : 0);
    record.expectString(kControlCode, kCloseBrace);
    object.setXData(record.head());
    return PvResult::Ok;
}

PvResult PvDbAnnotativeStylePE::makeAnnotative(PvDbObject& object, bool annotative) const
{
    pvDbWriteAnnotativeXData(object, annotative);
    return PvResult::Ok;
}

// Multileaders

bool PvDbAnnotativeMLeaderPEImpl::isAnnotative(const PvDbObject& object) const
{
    return pvStrictCast<PvDbMLeader>(&object)->isAnnotative();
}

PvResult PvDbAnnotativeMLeaderPEImpl::makeAnnotative(PvDbObject& object, bool annotative) const
{
    pvStrictCast<PvDbMLeader>(&object)->setAnnotativeFlag(annotative);
    return PvResult::Ok;
}
