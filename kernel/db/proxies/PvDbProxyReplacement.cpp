#include "kernel/db/proxies/PvDbProxyReplacement.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDwgProxyFiler.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"

namespace {

/// The fields of a record as a file of the version writes them: their bits and the ids they name.
struct WrittenFields {
    PvBinaryData bytes;
    std::uint64_t bits = 0;
    /// From R2007 on, as a record's text stream holds them.
    PvBinaryData text;
    std::uint64_t textBits = 0;
    PvArray<PvDbObjectId> ids;
};

template <class WriteFields>
WrittenFields writeFields(PvDbDatabase* database, DwgVersion version, WriteFields write)
{
    WrittenFields fields;
    PvDwgProxyFiler filer(database, version, 0);
    filer.startWriting(fields.bytes, &fields.text);
    write(filer);
    fields.bits = filer.tell();
    fields.textBits = filer.writtenTextBits();
    fields.ids.assign(filer.writtenIds().begin(), filer.writtenIds().end());
    return fields;
}

/// The bits of `fields` from `first` on, from the start of a buffer of their own.
PvBinaryData bitsFrom(const WrittenFields& fields, std::uint64_t first)
{
    PvDwgStream reader(fields.bytes);
    reader.setEndBit(fields.bits);
    reader.seek(first);
    PvBinaryData tail;
    PvDwgStream writer;
    writer.attachForWriting(tail);
    while (reader.remainingBits() >= 8)
        writer.writeUInt8(reader.readUInt8());
    while (!reader.atEnd())
        writer.writeBool(reader.readBool());
    return tail;
}

} // namespace

/// An entity's proxy is an entity too, with the entity's properties and graphics.
PvDbObjectPtr pvCreateProxyReplacement(const PvDbObject& object, DwgVersion version)
{
    PvDbDatabase* database = object.database();
    const auto* entity = pvCast<PvDbEntity>(&object);
    // A proxy writes the fields of every object or entity itself; it keeps what follows them.
    const WrittenFields common = writeFields(database, version, [&](PvDbDwgFiler& filer) {
        if (entity)
            entity->PvDbEntity::writeDwgFields(filer);
        else
            object.PvDbObject::writeDwgFields(filer);
    });
    const WrittenFields all =
        writeFields(database, version, [&](PvDbDwgFiler& filer) { object.writeDwgFields(filer); });
    // The proxy's own fields, which it writes itself, would keep their texts in the same stream.
    if (common.textBits != 0)
        throw PvError(PvResult::NotApplicable);

    PvDbProxyData data;
    data.originalClass = object.rxClass();
    data.data = bitsFrom(all, common.bits);
    data.dataBits = all.bits - common.bits;
    data.text = all.text;
    data.textBits = all.textBits;
    data.references.assign(all.ids.begin() + static_cast<std::ptrdiff_t>(common.ids.size()), all.ids.end());
    data.dataFormat = static_cast<std::int32_t>(version);

    if (!entity) {
        const auto proxy = pvCreate<PvDbProxyObject>();
        proxy->setProxyData(std::move(data));
        return proxy;
    }
    const auto proxy = pvCreate<PvDbProxyEntity>();
    PvDbDwgCopyFiler properties(database);
    entity->PvDbEntity::writeDwgFields(properties);
    properties.seek(0);
    proxy->PvDbEntity::readDwgFields(properties);
    proxy->setProxyData(std::move(data));
    return proxy;
}

namespace {

/// The group of a proxy's class name, which a file gives as the class's number in its own group.
constexpr int kClassNameCode = 1;
constexpr int kClassNumberCode = 91;
constexpr int kPaperSpaceCode = 67;
/// Owners are followed this far up to find a paper space.
constexpr int kMaxOwnerDepth = 64;

/// The number that the drawing's class list gives the class of that name, matched without regard to case; the
/// first number for a class that it lacks.
std::int32_t fileClassNumber(const PvDbDatabase* database, PvStringView name)
{
    if (database) {
        const PvRxClassList classes = database->feature<PvDbClassList>().classes();
        for (std::size_t i = 0; i < classes.size(); ++i) {
            if (classes[i] && pvEqualsNoCase(classes[i]->name(), name))
                return static_cast<std::int32_t>(PvDbClassList::kFirstNumber + i);
        }
    }
    return PvDbClassList::kFirstNumber;
}

/// Whether the object's owner, or one reached from it by following owners, is a paper space block.
bool isOwnedByPaperSpace(const PvDbObject& object)
{
    PvDbObjectId owner = object.ownerId();
    for (int depth = 0; owner && depth < kMaxOwnerDepth; ++depth) {
        const PvDbObjectPtr next = owner.openObject<PvDbObject>();
        if (!next)
            return false;
        if (const auto* block = pvCast<PvDbBlockTableRecord>(next.get());
            block && PvDbBlockTableRecord::isPaperSpaceName(block->baseName()))
            return true;
        owner = next->ownerId();
    }
    return false;
}

} // namespace

void pvDbWriteDxfProxyInPlaceOf(PvDbDxfFiler& file, const PvResBuf& groups, const PvDbObject& object)
{
    file.writeString(0, groups.getString());
    object.PvDbObject::writeDxfFields(file);
    if (isOwnedByPaperSpace(object))
        file.writeInt16(kPaperSpaceCode, 1);
    for (const PvResBuf* item = groups.next().get(); item && item->restype() != PvResBuf::kXDataStart;
         item = item->next().get()) {
        if (item->restype() == kClassNameCode)
            file.writeInt32(kClassNumberCode, fileClassNumber(object.database(), item->getString()));
        else
            file.writeResBuf(*item);
    }
    if (const PvDbXData* data = object.findXData(); data && file.version() > DwgVersion::R10) {
        file.writeXDataStart();
        data->dxfOut(file, object.objectId());
    }
}

bool pvDbIsLostInOlderSave(const PvDbObject& object, const PvDbConversion& to)
{
    return to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && !object.database()->savesRoundTrip());
}

PvDbObject::Replacement pvDbProxyForOlderSave(const PvDbObject& object, const PvDbConversion& to)
{
    const bool keepsProxy = to.version > DwgVersion::R12 && to.version <= DwgVersion::R14 &&
                            to.format == PvDbFileType::Dxf && object.database()->savesRoundTrip();
    if (!keepsProxy)
        return {};
    return {.object = pvCreateProxyReplacement(object, to.version)};
}
