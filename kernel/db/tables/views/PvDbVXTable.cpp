#include "kernel/db/tables/views/PvDbVXTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbVXTable, .name = u"AcDbVXTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 70,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbVXTableRecord, .name = u"AcDbVXTableRecord", .dxfName = u"VX_TABLE_RECORD", .appName = kCoreAppName,
                .dwgType = 71, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbVXTableRecord::setIsOn(bool on)
{
    checkWriteAccess();
    m_flags.set(kOn, on);
}

void PvDbVXTableRecord::setViewportId(PvDbObjectId id)
{
    checkWriteAccess();
    m_viewportId = id;
}

void PvDbVXTableRecord::setNextRecordId(PvDbObjectId id)
{
    checkWriteAccess();
    m_nextRecordId = id;
}

void PvDbVXTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_flags.set(kOn, filer.readBool());
    m_viewportId = filer.readSoftPointerId();
    m_nextRecordId = filer.readHardPointerId();
}

void PvDbVXTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writeBool(isOn());
    filer.writeSoftPointerId(m_viewportId);
    filer.writeHardPointerId(m_nextRecordId);
}

void PvDbVXTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    filer.writeBool(290, isOn());
    filer.writeObjectId(338, m_viewportId);
    filer.writeObjectId(348, m_nextRecordId);
}

void PvDbVXTableRecord::readDxfFieldsR12(PvDbDxfFiler&)
{
    throw PvError(PvResult::NotApplicable);
}

void PvDbVXTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSymbolTableRecord::doComposeForLoad(from);
    if (from.format != PvDbFileType::Dwg || m_viewportId.isErased())
        return;

    const auto viewport = m_viewportId.openObject<PvDbViewport>(PvDbOpenMode::Write);
    if (!viewport)
        database()->warning(pvDbObjectName(this) + u": " + pvMessageText(PvResult::NotThatKindOfClass));
    else if (isOn())
        viewport->setOn();
    else
        viewport->setOff();
}

PvDbObjectId PvDbVXTable::add(PvDbSymbolTableRecord* record)
{
    checkRecordClass(record);
    checkWriteAccess(false, false);
    if (items().size() == 1)
        record->setName(u"1");
    return addUnchecked(*record);
}
