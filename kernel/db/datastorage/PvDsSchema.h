/// The schemas and records of a drawing's data storage, where the 2013 format keeps the solid models of 3D entities.
#pragma once

#include "kernel/db/values/PvResBuf.h"

#include <string>
#include <vector>

class PvDbDatabase;
class PvDbDxfFiler;
class PvStreamBuf;

namespace PvDs {

/// The kind of a value of a schema's property or of a record's item.
enum class DataType : std::uint8_t {
    None = 0,
    Bool = 1,
    AnyInt16 = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    UInt8 = 7,
    UInt16 = 8,
    UInt32 = 9,
    Handle = 10,
    Real = 11,
    Double = 12,
    Unused = 13,
    FixedBinary = 14,
    Binary = 15,
};

/// The bytes of one value in a schema's file form; a fixed binary value takes its size from the property.
std::size_t fileSizeOf(DataType type);

/// A named, typed value. Types None, Unused and FixedBinary read no value from DXF.
struct DataItem {
    PvString name;
    DataType type = DataType::None;
    PvResBufPtr value;

    /// DXF groups 2 and 280, then the value in the group of its type; a binary value is a byte count and chunks, which
    /// must run to the end of the subclass.
    void readDxfFields(PvDbDxfFiler& filer);
    /// Groups 2 and 280, then the value in the group of its type; binary values as a byte count and chunks.
    void writeDxfFields(PvDbDxfFiler& filer) const;
};

struct SchemaProperty {
    /// Bit 2 set: the property has no type and its values no bytes.
    static constexpr std::int32_t kUntyped = 4;
    static constexpr std::int32_t kHasExtra1 = 1;
    static constexpr std::int32_t kHasExtra8 = 8;

    std::int32_t flags = 0;
    /// Into the property names of the schema's segment; -1 once `name` is set.
    std::int32_t nameIndex = 0;
    DataType type = DataType::None;
    std::int32_t size = 0;
    std::int32_t extra1 = 0;
    std::int32_t extra8 = 0;
    std::vector<PvBinaryData> values;
    PvString name;

    void read(PvStreamBuf& stream);
};

/// A property named by its index or by its name, with a value; only DXF files hold them.
struct SchemaAttribute {
    std::int32_t propertyIndex = -1;
    PvString propertyName;
    std::int32_t number = 0;
    DataItem item;
};

struct Schema {
    std::int32_t index = 0;
    std::string name;
    std::vector<SchemaProperty> properties;
    std::vector<SchemaAttribute> attributes;
    std::vector<std::uint64_t> ids;

    /// The file form: ids, then properties, each list after a 16-bit count.
    void read(PvStreamBuf& stream);
    void readDxfFields(PvDbDxfFiler& filer);
    /// Index, name, the properties, then each attribute behind a 101.
    void writeDxfFields(PvDbDxfFiler& filer) const;
};

/// A record holds two items: the handle of the entity that owns it, and its data.
struct Record {
    std::int32_t index = 0;
    std::vector<DataItem> items;

    void readDxfFields(PvDbDxfFiler& filer);
    void writeDxfFields(PvDbDxfFiler& filer) const;
    /// A record of a solid model, "ASM_Data", hands its bytes to the database under its entity's handle.
    void afterDxfIn(PvDbDatabase* database) const;
};

} // namespace PvDs
