/// The kind of value that each DXF group code carries.
#pragma once

#include <cstdint>

namespace PvDxfCode {

enum class Type : std::uint8_t {
    Unknown,
    Name,
    String,
    Bool,
    Integer8,
    Integer16,
    Integer32,
    Double,
    Angle,
    Point,
    BinaryChunk,
    LayerName,
    Handle,
    ObjectId,
    SoftPointerId,
    HardPointerId,
    SoftOwnershipId,
    HardOwnershipId,
    Integer64,
};

Type getType(int code);

constexpr bool isText(Type type)
{
    return type == Type::Name || type == Type::String || type == Type::LayerName || type == Type::Handle;
}

constexpr bool isInteger(Type type)
{
    return (type >= Type::Bool && type <= Type::Integer32) || type == Type::Integer64;
}

constexpr bool isReal(Type type)
{
    return type == Type::Double || type == Type::Angle;
}

constexpr bool isId(Type type)
{
    return type >= Type::ObjectId && type <= Type::HardOwnershipId;
}

constexpr bool isOwnership(Type type)
{
    return type == Type::SoftOwnershipId || type == Type::HardOwnershipId;
}

} // namespace PvDxfCode
