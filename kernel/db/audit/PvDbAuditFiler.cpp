#include "kernel/db/audit/PvDbAuditFiler.h"

#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvMessage.h"

#include <cmath>

namespace {

using StubFlag = PvDbStub::Flag;

/// No drawing holds a coordinate, offset or factor this large; infinities count, a value that is no number does not.
constexpr double kLargestSoundMagnitude = 1e100;

bool isBadDouble(double value)
{
    return std::abs(value) >= kLargestSoundMagnitude;
}

constexpr PvStringView kCoordinateFields[] = {u"X coordinate", u"Y coordinate", u"Z coordinate"};
constexpr PvStringView kOffsetFields[] = {u"X offset", u"Y offset", u"Z offset"};
constexpr PvStringView kScaleFields[] = {u"X scale", u"Y scale", u"Z scale"};

bool isOwnership(PvDbReferenceType type)
{
    return type == PvDbReferenceType::SoftOwnership || type == PvDbReferenceType::HardOwnership;
}

/// Only the classes of the drawing's own kind ("AcDb...", in any case) are held to the limit of values: another
/// application's class may file numbers of its own meaning.
bool checksDoublesOf(const PvDbObject& object)
{
    constexpr PvStringView kCoreClassPrefix = u"AcDb";
    const PvStringView name = object.rxClass()->name();
    return name.size() >= kCoreClassPrefix.size() &&
           pvEqualsNoCase(name.substr(0, kCoreClassPrefix.size()), kCoreClassPrefix);
}

} // namespace

// An id filer rather than a copy filer: a copy leaves out what only an object's identity needs, such as the sequence
// end of a polyline, which the walk would then never reach.
PvDbAuditFiler::PvDbAuditFiler(PvDbDatabase& database, PvDbAuditInfo& info, Claim claim)
    : PvDbIdFiler(&database), m_info(info), m_claim(std::move(claim))
{}

PvDbAuditFiler::~PvDbAuditFiler()
{
    for (PvDbStub* stub : m_claimed) {
        stub->set(StubFlag::Visited, false);
        stub->set(StubFlag::HardReferenced, false);
    }
}

void PvDbAuditFiler::auditObject(PvDbObject& object)
{
    if (object.database() != database())
        return;
    try {
        object.audit(m_info);
    } catch (const PvError&) {
        reportAuditFailure(object);
    }
    if (!object.isDBRO() || object.isErased())
        return;
    startObject(object);
    // The object's fields, then its extended data, as it files itself out. The values of the extended data are
    // checked by its own audit, which has reported them already.
    object.writeDwgFields(*this);
    m_checksDoubles = false;
    if (const PvDbXData* xData = object.findXData())
        xData->dwgOut(*this);
    if (m_info.fixErrors())
        repair(object);
    endObject();
}

void PvDbAuditFiler::reportAuditFailure(PvDbObject& object)
{
    m_info.errorsFound(1);
    m_info.printError(pvDbObjectName(&object), pvMessageText(PvMessage::AuditFailed), pvMessageText(PvMessage::Invalid),
                      pvMessageText(PvMessage::Removed));
    if (!m_info.fixErrors())
        return;
    object.erase();
    m_info.errorsFixed(1);
}

void PvDbAuditFiler::startObject(const PvDbObject& object)
{
    m_currentObjectId = object.objectId();
    m_duplicateOwnedIds.clear();
    m_wrongOwnerIds.clear();
    m_badDoubleCount = 0;
    m_checksDoubles = checksDoublesOf(object);
}

void PvDbAuditFiler::endObject()
{
    m_currentObjectId = {};
    m_duplicateOwnedIds.clear();
    m_wrongOwnerIds.clear();
    m_badDoubleCount = 0;
    m_checksDoubles = true;
}

// Values

void PvDbAuditFiler::writeDouble(double value)
{
    reportBadDouble(u"Double", value, 0);
}

void PvDbAuditFiler::writePoint2d(const PvGePoint2d& point)
{
    reportBadComponents(kCoordinateFields, {point.x, point.y}, 0);
}

void PvDbAuditFiler::writePoint3d(const PvGePoint3d& point)
{
    reportBadComponents(kCoordinateFields, {point.x, point.y, point.z}, 0);
}

void PvDbAuditFiler::writeVector2d(const PvGeVector2d& vector)
{
    reportBadComponents(kOffsetFields, {vector.x, vector.y}, 0);
}

void PvDbAuditFiler::writeVector3d(const PvGeVector3d& vector)
{
    reportBadComponents(kOffsetFields, {vector.x, vector.y, vector.z}, 0);
}

void PvDbAuditFiler::writeScale3d(const PvGeScale3d& scale)
{
    reportBadComponents(kScaleFields, {scale.sx, scale.sy, scale.sz}, 1);
}

/// Each component by itself, in the order x, y, z.
void PvDbAuditFiler::reportBadComponents(std::span<const PvStringView> fields, std::initializer_list<double> values,
                                         double defaultValue)
{
    std::size_t axis = 0;
    for (const double value : values)
        reportBadDouble(fields[axis++], value, defaultValue);
}

void PvDbAuditFiler::reportBadDouble(PvStringView field, double value, double defaultValue)
{
    if (!m_checksDoubles || !isBadDouble(value))
        return;
    ++m_badDoubleCount;
    m_info.errorsFound(1);
    const PvDbObjectPtr current = m_currentObjectId.openObject();
    m_info.printError(pvDbObjectName(current.get()), pvFormatMessage(PvMessage::NamedReal, PvString(field), value),
                      pvMessageText(PvMessage::Invalid), pvFormatMessage(PvMessage::SetToReal, defaultValue));
}

// References

bool PvDbAuditFiler::isAudited(PvDbObjectId id) const
{
    // The audit stays in its drawing: a host's external reference lists the entities of the referenced drawing, and a
    // bound referenced drawing's records stand for the host's.
    return id && id.homeDatabase() == database() && !id.stub()->has(StubFlag::Redirected);
}

void PvDbAuditFiler::writeId(PvDbReferenceType type, PvDbObjectId id)
{
    if (!isAudited(id))
        return;
    if (isOwnership(type))
        checkOwnershipId(id, type);
    else
        addReference(id, type);
}

void PvDbAuditFiler::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (!isAudited(id) || id.isErased())
        return;
    PvDbStub* stub = id.stub();
    if (type == PvDbReferenceType::HardPointer) {
        stub->set(StubFlag::HardReferenced);
        m_claimed.insert(stub);
    } else if (isOwnership(type) && !stub->has(StubFlag::Visited)) {
        stub->set(StubFlag::Visited);
        m_claimed.insert(stub);
        m_claim(id, type);
    }
}

void PvDbAuditFiler::checkOwnershipId(PvDbObjectId id, PvDbReferenceType type)
{
    if (!id || id.isErased())
        return;
    if (id.stub()->has(StubFlag::Visited)) {
        reportDuplicateOwnership(id);
        return;
    }
    addReference(id, type);
    if (const PvDbObjectPtr owned = id.openObject(); owned && owned->ownerId() != m_currentObjectId)
        reportWrongOwner(*owned);
}

void PvDbAuditFiler::reportDuplicateOwnership(PvDbObjectId id)
{
    if (!m_duplicateOwnedIds.insert(id).second)
        return;
    m_info.errorsFound(1);
    const PvDbObjectPtr current = m_currentObjectId.openObject();
    m_info.printError(pvDbObjectName(current.get()),
                      pvFormatMessage(PvMessage::DuplicateOwnershipOfReference, pvDbObjectIdName(id)),
                      pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed));
}

void PvDbAuditFiler::reportWrongOwner(const PvDbObject& owned)
{
    if (!m_wrongOwnerIds.insert(owned.objectId()).second)
        return;
    m_info.errorsFound(1);
    const PvDbObjectPtr current = m_currentObjectId.openObject();
    m_info.printError(pvDbObjectName(&owned), pvFormatMessage(PvMessage::OwnerId, pvDbObjectIdName(owned.ownerId())),
                      pvMessageText(PvMessage::Invalid),
                      pvFormatMessage(PvMessage::SetToText, pvDbObjectName(current.get())));
}
