#include "kernel/db/datastorage/PvDsSchema.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/datastorage/PvDbDataStorage.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

namespace PvDs {

namespace {

/// The bytes of one value of each type code, in the schema's file form.
constexpr std::size_t kFileSizes[] = {0, 0, 2, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 0, 0, 0};

constexpr int kNameGroup = 2;
constexpr int kIndexGroup = 90;
constexpr int kAttributeGroup = 101;
constexpr int kPropertyIndexGroup = 95;
constexpr int kInt64HandleGroup = 161;
constexpr int kTypeGroup = 280;
constexpr int kFlagsGroup = 91;
constexpr int kByteCountGroup = 94;
constexpr int kPropertyNameGroup = 1;
constexpr PvStringView kAttributeMarker = u"ACDSRECORD";
constexpr int kBinaryChunkGroup = 310;
/// The name of the item that holds a solid model; letter case counts.
constexpr PvStringView kSolidModelItem = u"ASM_Data";

/// A count of the file form, which must be no more than the bytes left could hold.
std::size_t checkedCount(PvStreamBuf& stream, std::int64_t count, std::size_t itemSize)
{
    if (count < 0 || (itemSize && static_cast<std::uint64_t>(count) > stream.remaining() / itemSize))
        throw PvError(PvResult::InvalidInput);
    return static_cast<std::size_t>(count);
}

PvResBufPtr readValue(PvDbDxfFiler& filer, DataType type)
{
    const int code = filer.nextItem();
    PvResBufPtr value = PvResBuf::create(code);
    switch (type) {
    case DataType::Bool: value->setBool(filer.readBool()); break;
    case DataType::Int8:
    case DataType::UInt8: value->setInteger(filer.readInt8()); break;
    case DataType::AnyInt16:
    case DataType::Int16:
    case DataType::UInt16: value->setInteger(filer.readInt16()); break;
    case DataType::Int32:
    case DataType::UInt32: value->setInteger(filer.readInt32()); break;
    case DataType::Int64: value->setInteger(filer.readInt64()); break;
    case DataType::Handle:
        if (code == kInt64HandleGroup)
            value->setInteger(filer.readInt64());
        else
            value->setHandle(filer.readHandle());
        break;
    case DataType::Real:
    case DataType::Double: value->setDouble(filer.readDouble()); break;
    default: break;
    }
    return value;
}

/// A byte count, then chunks up to the end of the subclass. Whatever else ends the run is taken, and makes the
/// value one that cannot hold bytes.
PvResBufPtr readBinaryValue(PvDbDxfFiler& filer)
{
    filer.nextItem(); // the byte count, which the chunks make
    PvBinaryData bytes;
    bool hasChunks = false;
    while (!filer.atEndOfSubclass()) {
        if (filer.nextItem() != kBinaryChunkGroup)
            throw PvError(PvResult::InvalidResBuf);
        const PvBinaryData chunk = filer.readBinaryChunk();
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        hasChunks = true;
    }
    if (!hasChunks)
        throw PvError(PvResult::InvalidResBuf);
    PvResBufPtr value = PvResBuf::create(kBinaryChunkGroup);
    value->setBinaryChunk(bytes);
    return value;
}

/// The group in which a value of each type code is written; 0 for the types that write none. Both binary types
/// write a byte count and chunks instead.
constexpr int kValueGroups[] = {0, 291, 70, 281, 70, 92, 160, 282, 71, 93, 320, 41, 40, 0, 0, 0};

void writeValue(PvDbDxfFiler& filer, DataType type, const PvResBuf& value)
{
    const auto code = static_cast<std::size_t>(type);
    if (type == DataType::Binary || type == DataType::FixedBinary) {
        const PvBinaryData& bytes = value.getBinaryChunk();
        filer.writeInt32(kByteCountGroup, static_cast<std::int32_t>(bytes.size()));
        filer.writeBinaryChunk(kBinaryChunkGroup, bytes);
        return;
    }
    if (code >= std::size(kValueGroups) || kValueGroups[code] == 0)
        return;
    const int group = kValueGroups[code];
    switch (type) {
    case DataType::Handle:
        // A value read from a 64-bit group is the same number written as a handle.
        filer.writeHandle(group, value.restype() == kInt64HandleGroup
                                     ? PvDbHandle(static_cast<std::uint64_t>(value.getInt64()))
                                     : value.getHandle());
        break;
    case DataType::Real:
    case DataType::Double: filer.writeDouble(group, value.getDouble()); break;
    default: filer.writeInt64(group, value.getInteger()); break;
    }
}

} // namespace

std::size_t fileSizeOf(DataType type)
{
    const auto code = static_cast<std::size_t>(type);
    return code < std::size(kFileSizes) ? kFileSizes[code] : 0;
}

void DataItem::readDxfFields(PvDbDxfFiler& filer)
{
    filer.nextItem();
    name = filer.readString();
    filer.nextItem();
    type = static_cast<DataType>(filer.readUInt8());
    switch (type) {
    case DataType::None:
    case DataType::Unused:
    case DataType::FixedBinary: value.reset(); break;
    case DataType::Binary: value = readBinaryValue(filer); break;
    default: value = readValue(filer, type); break;
    }
}

void DataItem::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writeString(kNameGroup, name);
    filer.writeUInt8(kTypeGroup, static_cast<std::uint8_t>(type));
    if (value)
        writeValue(filer, type, *value);
}

void SchemaProperty::read(PvStreamBuf& stream)
{
    constexpr std::int32_t kLastType = static_cast<std::int32_t>(DataType::Binary);
    flags = stream.read<std::int32_t>();
    nameIndex = stream.read<std::int32_t>();
    std::size_t valueSize = 0;
    if (!(flags & kUntyped)) {
        const std::int32_t code = stream.read<std::int32_t>();
        if (code < 0 || code > kLastType)
            throw PvError(PvResult::InvalidInput);
        type = static_cast<DataType>(code);
        if (type == DataType::FixedBinary) {
            size = stream.read<std::int32_t>();
            valueSize = static_cast<std::size_t>(checkedCount(stream, size, 1));
        } else {
            valueSize = fileSizeOf(type);
        }
    }
    if (flags == kHasExtra1)
        extra1 = stream.read<std::int32_t>();
    else if (flags == kHasExtra8)
        extra8 = stream.read<std::int32_t>();
    values.resize(checkedCount(stream, stream.read<std::int16_t>(), valueSize));
    if (valueSize == 0)
        return;
    for (PvBinaryData& value : values)
        value = stream.readBytes(valueSize);
}

void Schema::read(PvStreamBuf& stream)
{
    ids.resize(checkedCount(stream, stream.read<std::int16_t>(), sizeof(std::uint64_t)));
    for (std::uint64_t& id : ids)
        id = stream.read<std::uint64_t>();
    // A property takes at least its flags and name index.
    constexpr std::size_t kMinPropertySize = 2 * sizeof(std::int32_t);
    properties.resize(checkedCount(stream, stream.read<std::int16_t>(), kMinPropertySize));
    for (SchemaProperty& property : properties)
        property.read(stream);
}

void Schema::readDxfFields(PvDbDxfFiler& filer)
{
    filer.nextItem();
    index = filer.readInt32();
    filer.nextItem();
    name = filer.readString().toUtf8();
    while (!filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        if (code == kNameGroup) {
            SchemaProperty& property = properties.emplace_back();
            property.name = filer.readString();
            filer.nextItem();
            property.type = static_cast<DataType>(filer.readUInt8());
            filer.nextItem();
            property.flags = filer.readInt32();
        } else if (code == kAttributeGroup) {
            filer.readString();
            SchemaAttribute& attribute = attributes.emplace_back();
            if (filer.nextItem() == kPropertyIndexGroup)
                attribute.propertyIndex = filer.readInt32();
            else
                attribute.propertyName = filer.readString();
            if (filer.nextIs(kIndexGroup))
                attribute.number = filer.readInt32();
            attribute.item.readDxfFields(filer);
        }
    }
}

void Schema::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writeInt32(kIndexGroup, index);
    filer.writeString(kPropertyNameGroup, PvString::fromUtf8(name));
    for (const SchemaProperty& property : properties) {
        filer.writeString(kNameGroup, property.name);
        filer.writeUInt8(kTypeGroup, static_cast<std::uint8_t>(property.type));
        filer.writeInt32(kFlagsGroup, property.flags);
    }
    for (const SchemaAttribute& attribute : attributes) {
        filer.writeString(kAttributeGroup, kAttributeMarker);
        if (attribute.propertyIndex == -1)
            filer.writeString(kPropertyNameGroup, attribute.propertyName);
        else
            filer.writeInt32(kPropertyIndexGroup, attribute.propertyIndex);
        filer.writeInt32(kIndexGroup, attribute.number);
        attribute.item.writeDxfFields(filer);
    }
}

void Record::readDxfFields(PvDbDxfFiler& filer)
{
    constexpr std::size_t kItemCount = 2;
    filer.nextItem();
    index = filer.readInt32();
    items.assign(kItemCount, {});
    for (DataItem& item : items)
        item.readDxfFields(filer);
}

void Record::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writeInt32(kIndexGroup, index);
    for (const DataItem& item : items)
        item.writeDxfFields(filer);
}

void Record::afterDxfIn(PvDbDatabase* database) const
{
    constexpr std::size_t kItemCount = 2;
    if (items.size() != kItemCount || items[1].name != kSolidModelItem || !database)
        return;
    // Items of the types that hold no value hand nothing over.
    if (!items[0].value || !items[1].value)
        return;
    database->feature<PvDbDataStorage>().addData(items[0].value->getHandle(), items[1].value->getBinaryChunk());
}

} // namespace PvDs
