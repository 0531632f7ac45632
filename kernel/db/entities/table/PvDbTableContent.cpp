#include "kernel/db/entities/table/PvDbTableContent.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbTableContent, .name = u"AcDbTableContent", .dxfName = u"TABLECONTENT", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .maintenanceVersion = 21, .proxyFlags = 0x480,
                .customFlags = PvRxClassFlag::kThreadedLoading);

void PvDbTableContent::setTableStyleId(PvDbObjectId id)
{
    checkWriteAccess();
    setTableStyle(id);
}

double PvDbTableContent::rowHeight(std::int32_t row) const
{
    checkReadAccess();
    const PvLinkedRow* record = row >= 0 ? rowAt(row) : nullptr;
    return record ? record->height : 0.0;
}

double PvDbTableContent::columnWidth(std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedColumn* record = column >= 0 ? columnAt(column) : nullptr;
    return record ? record->width : 0.0;
}

void PvDbTableContent::setRowHeight(std::int32_t row, double height)
{
    checkWriteAccess();
    PvLinkedRow* record = row >= 0 ? rowAt(row) : nullptr;
    if (!record)
        pvThrowError(PvResult::InvalidIndex);
    record->height = height;
}

void PvDbTableContent::setColumnWidth(std::int32_t column, double width)
{
    checkWriteAccess();
    PvLinkedColumn* record = column >= 0 ? columnAt(column) : nullptr;
    if (!record)
        pvThrowError(PvResult::InvalidIndex);
    record->width = width;
}

void PvDbTableContent::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbFormattedTableData::readDwgFields(filer);
    setTableStyle(filer.readHardPointerId());
}

void PvDbTableContent::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbFormattedTableData::writeDwgFields(filer);
    filer.writeHardPointerId(tableStyle());
}

void PvDbTableContent::readDwgEmbedded(PvDbDwgFiler& filer, bool withData)
{
    if (withData) {
        readDwgData(filer, true);
        readDwgFormats(filer);
    }
    setTableStyle(filer.readHardPointerId());
}

void PvDbTableContent::writeDwgEmbedded(PvDbDwgFiler& filer, bool withData) const
{
    if (withData) {
        writeDwgData(filer, true);
        writeDwgFormats(filer);
    }
    filer.writeHardPointerId(tableStyle());
}

void PvDbTableContent::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbFormattedTableData::readDxfFields(filer);
    if (!filer.enterSubclass(s_class.name()))
        return;
    if (filer.nextIs(340))
        setTableStyle(filer.readObjectId());
}

void PvDbTableContent::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbFormattedTableData::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeObjectId(340, tableStyle());
}
