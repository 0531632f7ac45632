#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"

PV_DEFINE_CLASS(PvDbDimStyleTable, .name = u"AcDbDimStyleTable", .dxfName = u"TABLE", .appName = kCoreAppName,
                .dwgType = 68, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbDimStyleTable";

} // namespace

const PvRxClass* PvDbDimStyleTable::recordClass() const
{
    return PvDbDimStyleTableRecord::classDescriptor();
}

PvDbObjectId PvDbDimStyleTable::add(PvDbSymbolTableRecord* record)
{
    if (record && !record->isKindOf<PvDbDimStyleTableRecord>())
        throw PvError(PvResult::NotThatKindOfClass);
    const PvDbObjectId id = PvDbSymbolTable::add(record);
    m_listedIds.push_back(id);
    return id;
}

void PvDbDimStyleTable::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTable::readDwgFields(filer);
    m_listedIds.clear();
    if (filer.version() <= DwgVersion::R14)
        return;
    for (std::size_t count = filer.checkCount(filer.readUInt8(), PvMinBits::Id); count > 0; --count)
        m_listedIds.push_back(filer.readHardPointerId());
}

void PvDbDimStyleTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTable::writeDwgFields(filer);
    if (filer.version() > DwgVersion::R14)
        filer.writeUInt8(0);
}

void PvDbDimStyleTable::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTable::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        return;
    std::size_t next = 0;
    for (const int code : filer.groups(kSubclass)) {
        if (code == 71) {
            m_listedIds.resize(filer.readCount());
        } else if (code == 340) {
            if (next >= m_listedIds.size())
                m_listedIds.resize(next + 1);
            m_listedIds[next++] = filer.readObjectId();
        }
    }
}

void PvDbDimStyleTable::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTable::writeDxfFields(filer);
    if (filer.version() > DwgVersion::R14)
        filer.writeSubclassName(kSubclass);
}
