#include "kernel/db/fields/PvFieldVariant.h"

namespace {

const std::shared_ptr<const PvBinaryData>& sharedEmptyBytes()
{
    static const auto empty = std::make_shared<const PvBinaryData>();
    return empty;
}

} // namespace

PvSharedBuffer::PvSharedBuffer() : m_bytes(sharedEmptyBytes()) {}

PvSharedBuffer::PvSharedBuffer(PvBinaryData bytes) : m_bytes(std::make_shared<const PvBinaryData>(std::move(bytes))) {}

PvVariant pvEmptyVariant(int type)
{
    using Type = PvVariant::Type;
    PvVariant value;
    switch (static_cast<Type>(type)) {
    case Type::Void: break;
    case Type::String: value.setString({}); break;
    case Type::Bool: value.setBool(false); break;
    case Type::Int8: value.setInt8(0); break;
    case Type::Int16: value.setInt16(0); break;
    case Type::Int32: value.setInt32(0); break;
    case Type::Int64: value.setInt64(0); break;
    case Type::Double: value.setDouble(0.0); break;
    case Type::Object: value.setObject(nullptr); break;
    default: throw PvError(PvResult::InvalidInput);
    }
    return value;
}
