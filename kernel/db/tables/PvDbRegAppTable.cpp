#include "kernel/db/tables/PvDbRegAppTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbRegAppTable, .name = u"AcDbRegAppTable", .dxfName = u"TABLE", .appName = kCoreAppName,
                .dwgType = 66, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRegAppTableRecord, .name = u"AcDbRegAppTableRecord", .dxfName = u"APPID", .appName = kCoreAppName,
                .dwgType = 67, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbRegAppTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_appIdByte = filer.readUInt8();
}

void PvDbRegAppTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writeUInt8(m_appIdByte);
}

void PvDbRegAppTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    for (const int code : filer.groups(s_class.name())) {
        if (code == 70)
            setFlags(filer.readUInt8());
    }
}

/// Every drawing has "ACAD", whose extended data describes the objects themselves.
PvResult PvDbRegAppTableRecord::doErase(bool erasing)
{
    if (erasing && isDBRO() && objectId() == database()->getRegAppAcadId())
        return PvResult::ObjectCantBeErased;
    return PvDbSymbolTableRecord::doErase(erasing);
}

void PvDbRegAppTable::checkAcadRecord(PvDbAuditInfo* info)
{
    const auto report = [&](PvStringView value, PvStringView validation, PvStringView repair) {
        return !info || info->report(this, value, validation, repair);
    };
    if (!has(PvDbSymbolName::kAcadApp) &&
        report(pvMessageText(PvMessage::RegAppAcadMissing), pvMessageText(PvMessage::Invalid),
               pvMessageText(PvMessage::Created))) {
        upgradeToWrite();
        const auto record = pvCreate<PvDbRegAppTableRecord>();
        record->setName(PvString(PvDbSymbolName::kAcadApp));
        add(record.get());
        database()->storeId(PvDbWellKnown::RegAppAcad, record->objectId());
    }
    const int index = indexOf(PvDbSymbolName::kAcadApp);
    if (index > 0 && report(pvFormatMessage(PvMessage::RegAppAcadHasInvalidIndex, index),
                            pvFormatMessage(PvMessage::NotInteger, 0), pvFormatMessage(PvMessage::SetToInteger, 0))) {
        upgradeToWrite();
        moveToFront(idAt(index));
    }
}

void PvDbRegAppTable::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTable::doAudit(info);
    checkAcadRecord(&info);
}

PvDbObjectId pvDbNewRegApp(PvDbDatabase& database, const PvString& name)
{
    const auto table = database.getRegAppTableId().openObject<PvDbRegAppTable>();
    if (!table)
        throw PvError(PvResult::MissingSymbolTable);
    if (const PvDbObjectId existing = table->getAt(PvStringView(name)))
        return existing;
    table->upgradeToWrite();
    const auto record = pvCreate<PvDbRegAppTableRecord>();
    record->setName(name);
    return table->add(record.get());
}

void pvDbSetAppXData(PvDbObject& object, const PvString& appName, PvSmartPtr<PvResBuf> items)
{
    if (PvDbDatabase* database = object.database())
        pvDbNewRegApp(*database, appName);
    PvResBufPtr chain = PvResBuf::create(1001, appName.view());
    chain->setNext(std::move(items));
    object.setXData(chain);
}

void pvDbRemoveAppXData(PvDbObject& object, const PvString& appName)
{
    if (object.xData(appName))
        object.setXData(PvResBuf::create(1001, appName.view()));
}

void pvDbAppendXDataToApp(PvDbObject& object, PvSmartPtr<PvResBuf> items)
{
    const PvString appName(PvDbSymbolName::kAcadApp);
    PvResBufPtr chain = object.xData(appName);
    if (!chain) {
        pvDbSetAppXData(object, appName, std::move(items));
        return;
    }
    PvResBuf* last = chain.get();
    while (last->next())
        last = last->next().get();
    last->setNext(std::move(items));
    object.setXData(chain);
}

namespace {

constexpr PvStringView kSavedByVersionStamp = u"AcDbSavedByObjectVersion";

} // namespace

void pvDbStampSavedByOlderVersion(PvDbObject& object)
{
    pvDbAppendXDataToApp(
        object, PvResBufChain().append(1000, PvString(kSavedByVersionStamp)).append(1070, std::int16_t{0}).head());
}

void pvDbRemoveSavedByOlderVersionStamp(PvDbObject& object)
{
    const PvResBufPtr data = object.xData(PvString(PvDbSymbolName::kAcadApp));
    for (PvResBuf* item = data.get(); item && item->next(); item = item->next().get()) {
        const PvResBufPtr& stamp = item->next();
        if (stamp->restype() != 1000 || stamp->getString() != kSavedByVersionStamp)
            continue;
        // The stamp and the value after it.
        item->setNext(stamp->next() ? stamp->next()->next() : PvResBufPtr());
        object.setXData(data);
        return;
    }
}
