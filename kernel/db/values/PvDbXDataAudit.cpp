// The audit of extended data: each application's record, and values that no drawing can hold.
#include "kernel/db/values/PvDbXData.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvMessage.h"

#include <cmath>

namespace {

/// The group codes of extended data that the audit looks into.
constexpr int kControlString = 1002;
constexpr int kLayerName = 1003;
constexpr int kHandle = 1005;
constexpr int kFirstPoint = 1010;
constexpr int kLastPoint = 1013;
constexpr int kFirstReal = 1040; ///< a real, a distance and a scale factor, to 1042
constexpr int kLastReal = 1042;

/// A coordinate or real of this size or more is no value that a drawing uses, but damage.
constexpr double kLargestValue = 1e100;

bool isTooLarge(double value)
{
    return !(std::abs(value) < kLargestValue);
}

/// The items of one application's list, checked in order; a fixing audit builds the list again from what passes.
class ItemsAudit
{
public:
    ItemsAudit(PvDbAuditInfo& info, const PvDbObject& owner, const PvDbDataItems& items)
        : m_info(info), m_owner(owner), m_items(items), m_rebuilt(PvDbDataItems::Kind::XData, items.form())
    {}

    /// Whether the list stays; false when fixing removes it.
    bool run()
    {
        for (PvDbDataItems::Iterator item(m_items); !item.done() && m_level >= 0; item.next()) {
            const int code = item.curRestype();
            PvSmartPtr<PvResBuf> value;
            try {
                value = item.getCurResbuf();
            } catch (const PvError&) {
                // Nothing after an item of an unknown type can be read.
                return !report(pvFormatMessage(PvMessage::XDataContainsInvalidGroupcode, code), PvMessage::Removed);
            }
            check(*value);
            m_rebuilt.append(*value);
        }
        if (m_level != 0)
            return !report(pvMessageText(PvMessage::XDataContainsUnpairedBrackets), PvMessage::Removed);
        return true;
    }

    bool isChanged() const { return m_isChanged; }
    PvDbDataItems rebuilt() const { return m_rebuilt; }

private:
    void check(PvResBuf& value)
    {
        const int code = value.restype();
        if (code == kControlString)
            m_level += value.getString() == u"{" ? 1 : -1;
        else if (code >= kFirstReal && code <= kLastReal)
            checkReal(value);
        else if (code >= kFirstPoint && code <= kLastPoint)
            checkPoint(value);
        else if (code == kLayerName || code == kHandle)
            checkHandle(value);
    }

    void checkReal(PvResBuf& value)
    {
        const double real = value.getDouble();
        if (!isTooLarge(real) || !report(pvFormatMessage(PvMessage::XDataReal, value.restype(), real),
                                         pvFormatMessage(PvMessage::SetToReal, 0.0)))
            return;
        value.setDouble(0);
        m_isChanged = true;
    }

    void checkPoint(PvResBuf& value)
    {
        PvGePoint3d point = value.getPoint3d();
        if ((!isTooLarge(point.x) && !isTooLarge(point.y) && !isTooLarge(point.z)) ||
            !report(pvFormatMessage(PvMessage::XDataPoint, value.restype(), point.x, point.y, point.z),
                    pvFormatMessage(PvMessage::SetToReal, 0.0)))
            return;
        for (double* coordinate : {&point.x, &point.y, &point.z}) {
            if (isTooLarge(*coordinate))
                *coordinate = 0;
        }
        value.setPoint3d(point);
        m_isChanged = true;
    }

    /// Erased objects count as present, and so do those open elsewhere.
    void checkHandle(PvResBuf& value)
    {
        const PvDbHandle handle = value.getHandle();
        if (handle.isNull())
            return;
        if (m_owner.database()->getObjectId(handle).isValid())
            return;
        if (!report(pvFormatMessage(PvMessage::XDataHandle, handle.toString()), pvMessageText(PvMessage::SetToNull)))
            return;
        value.setHandle({});
        m_isChanged = true;
    }

    bool report(PvStringView problem, PvMessage repair) { return report(problem, pvMessageText(repair)); }
    bool report(PvStringView problem, PvStringView repair)
    {
        return m_info.report(&m_owner, problem, pvMessageText(PvMessage::Invalid), repair);
    }

    PvDbAuditInfo& m_info;
    const PvDbObject& m_owner;
    const PvDbDataItems& m_items;
    PvDbDataItems m_rebuilt;
    int m_level = 0;
    bool m_isChanged = false;
};

} // namespace

void PvDbXData::audit(PvDbAuditInfo& info, const PvDbObject& owner)
{
    PvDbDatabase* database = owner.database();
    if (!database)
        return;
    for (std::size_t i = 0; i < m_entries.size();) {
        Entry& entry = m_entries[i];
        if (!auditApplication(entry, info, owner, *database)) {
            m_entries.removeAt(i);
            continue;
        }
        ItemsAudit items(info, owner, entry.items);
        if (!items.run()) {
            m_entries.removeAt(i);
            continue;
        }
        if (items.isChanged())
            entry.items = items.rebuilt();
        ++i;
    }
}

/// The application's record must be the table's record of its name. Returns false when fixing removes the list.
bool PvDbXData::auditApplication(Entry& entry, PvDbAuditInfo& info, const PvDbObject& owner, PvDbDatabase& database)
{
    const PvDbObjectId id = entry.id(&database);
    const auto record = id.openObject<PvDbRegAppTableRecord>(PvDbOpenMode::Read, true);
    const auto table = database.getRegAppTableId().openObject<PvDbRegAppTable>();
    if (record && table && !record->isErased() && table->getAt(record->getName()) == id)
        return true;
    if (!info.report(&owner, pvFormatMessage(PvMessage::XDataItemRegApp, pvDbObjectIdName(id)),
                     pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created)))
        return true;
    PvString name = record ? record->getName() : entry.appName;
    if (name.isEmpty() && !id)
        return false;
    if (name.isEmpty())
        name = pvDbAuditGeneratedName(id);
    entry.appId = pvDbNewRegApp(database, name);
    entry.appName = name;
    return true;
}
