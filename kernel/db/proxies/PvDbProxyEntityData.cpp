#include "kernel/db/proxies/PvDbProxyEntityData.h"

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbProxyEntityData, .name = u"AcDbProxyEntityData", .dxfName = u"ACDB_PROXY_ENTITY_DATA",
                .appName = u"AutoCAD 2000", .version = DwgVersion::R2000, .customFlags = 128);

namespace {

constexpr PvStringView kSubclass = u"AcDbProxyEntityData";
/// The sixteen entries, row by row, are groups 41 to 56; those from 50 on are angles to a DXF filer.
constexpr int kFirstCode = 41;
constexpr int kEntryCount = 16;
constexpr int kFirstAngleCode = 50;

double& entryOf(PvGeMatrix3d& matrix, int index)
{
    return matrix.entry[index / 4][index % 4];
}

} // namespace

void PvDbProxyEntityData::setTransform(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_transform = matrix;
}

void PvDbProxyEntityData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    for (int i = 0; i < kEntryCount; ++i)
        entryOf(m_transform, i) = filer.readDouble();
}

void PvDbProxyEntityData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    PvGeMatrix3d matrix = m_transform;
    for (int i = 0; i < kEntryCount; ++i)
        filer.writeDouble(entryOf(matrix, i));
}

void PvDbProxyEntityData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.atSubclassData(kSubclass))
        return;
    for (const int code : filer.groups()) {
        if (code < kFirstCode || code >= kFirstCode + kEntryCount)
            continue;
        entryOf(m_transform, code - kFirstCode) = code >= kFirstAngleCode ? filer.readAngle() : filer.readDouble();
    }
}

void PvDbProxyEntityData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    PvGeMatrix3d matrix = m_transform;
    for (int i = 0; i < kEntryCount; ++i) {
        const int code = kFirstCode + i;
        if (code >= kFirstAngleCode)
            filer.writeAngle(code, entryOf(matrix, i));
        else
            filer.writeDouble(code, entryOf(matrix, i));
    }
}

namespace {

/// Applies and erases the record of the extension dictionary, if it holds one.
void applyRecordOf(PvDbEntity& entity, PvDbObjectId dictionaryId)
{
    const auto dictionary = dictionaryId.openObject(PvDbOpenMode::Read);
    const auto* entries = pvCast<PvDbDictionary>(dictionary.get());
    if (!entries)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvDbObjectId entryId = entries->getAt(PvDbProxyEntityData::kEntryName);
    if (!entryId)
        return;
    const auto record = entryId.openObject(PvDbOpenMode::Write);
    const auto* data = pvCast<PvDbProxyEntityData>(record.get());
    if (!data)
        throw PvError(PvResult::NotThatKindOfClass);
    entity.transformBy(data->transform());
    record->erase();
}

} // namespace

void pvDbApplyProxyEntityData(PvDbEntity& entity)
{
    if (entity.isKindOf<PvDbProxyEntity>())
        return;
    const PvDbObjectId dictionaryId = entity.extensionDictionary();
    if (!dictionaryId)
        return;
    applyRecordOf(entity, dictionaryId);
    // A dictionary that held only the record goes with it.
    entity.releaseExtensionDictionary();
}
