#include "kernel/db/values/PvResBuf.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvResBuf);

namespace {

using PvDxfCode::Type;

void require(bool fits)
{
    if (!fits)
        throw PvError(PvResult::InvalidResBuf);
}

/// The value, which must be a T.
template <class T, class Variant>
auto& as(Variant& value, PvResult error = PvResult::InvalidResBuf)
{
    auto* held = std::get_if<T>(&value);
    if (!held)
        throw PvError(error);
    return *held;
}

bool isShortInteger(Type type)
{
    return type == Type::Integer8 || type == Type::Integer16;
}

bool isHandleText(Type type)
{
    return type == Type::LayerName || type == Type::Handle;
}

} // namespace

PvResBuf::PvResBuf(int restype) : m_restype(restype), m_value(emptyValue(restype)) {}

/// Unlinks the buffers that only this chain holds one by one: their destructors would recurse as deep as it is long.
PvResBuf::~PvResBuf()
{
    PvResBufPtr rest = std::move(m_next);
    while (rest && rest->numRefs() == 1)
        rest = std::move(rest->m_next);
}

PvResBufPtr PvResBuf::create(int restype)
{
    return pvCreate<PvResBuf>(restype);
}

PvResBuf::Value PvResBuf::emptyValue(int restype)
{
    if (restype == kColor)
        return PvCmColor();
    if (restype == kObject || restype == kResBuf)
        return PvSmartPtr<PvRxObject>();
    if (restype == kEntityReference || restype == kEntityName || restype == kObjectId)
        return PvDbObjectId();

    const Type type = PvDxfCode::getType(restype);
    if (PvDxfCode::isText(type))
        return PvString();
    if (PvDxfCode::isInteger(type))
        return std::int64_t{0};
    if (PvDxfCode::isReal(type))
        return 0.0;
    if (PvDxfCode::isId(type))
        return PvDbHandle();
    if (type == Type::Point)
        return PvGePoint3d();
    if (type == Type::BinaryChunk)
        return PvBinaryData();
    return std::monostate();
}

void PvResBuf::setRestype(int restype)
{
    m_restype = restype;
    if (Value empty = emptyValue(restype); empty.index() != m_value.index())
        m_value = std::move(empty);
}

const PvResBufPtr& PvResBuf::setNext(PvResBufPtr next)
{
    return m_next = std::move(next);
}

PvResBufPtr PvResBuf::last()
{
    PvResBuf* item = this;
    while (item->m_next)
        item = item->m_next.get();
    return item;
}

PvResBufPtr PvResBuf::insert(PvResBufPtr chain)
{
    if (!chain)
        throw PvError(PvResult::NullObjectPointer);
    chain->last()->setNext(std::move(m_next));
    return setNext(std::move(chain));
}

void PvResBuf::copyFrom(const PvRxObject& source)
{
    const PvResBuf& other = *pvStrictCast<PvResBuf>(&source);
    m_restype = other.m_restype;
    m_value = other.m_value;
}

std::int64_t PvResBuf::getInteger() const
{
    return as<std::int64_t>(m_value);
}

void PvResBuf::setInteger(std::int64_t value)
{
    std::int64_t& stored = as<std::int64_t>(m_value);
    switch (type()) {
    case Type::Bool: stored = value != 0; break;
    case Type::Integer8: stored = static_cast<std::int8_t>(value); break;
    case Type::Integer16: stored = static_cast<std::int16_t>(value); break;
    case Type::Integer32: stored = static_cast<std::int32_t>(value); break;
    default: stored = value;
    }
}

PvDbHandle PvResBuf::getHandle() const
{
    if (type() == Type::String || isHandleText(type()))
        return PvDbHandle::fromString(getString().view()).value_or(PvDbHandle());
    if (const auto* id = std::get_if<PvDbObjectId>(&m_value))
        return id->getHandle();
    return as<PvDbHandle>(m_value);
}

void PvResBuf::setHandle(PvDbHandle handle)
{
    if (isHandleText(type()))
        setString(handle.toString());
    else
        as<PvDbHandle>(m_value) = handle;
}

PvDbObjectId PvResBuf::getObjectId(PvDbDatabase* database) const
{
    if (const auto* id = std::get_if<PvDbObjectId>(&m_value))
        return *id;
    const PvDbHandle handle = getHandle();
    if (handle.isNull())
        return {};
    if (!database)
        throw PvError(PvResult::NoDatabase);
    return database->getObjectId(handle);
}

void PvResBuf::setObjectId(PvDbObjectId id)
{
    if (auto* stored = std::get_if<PvDbObjectId>(&m_value))
        *stored = id;
    else
        setHandle(id.getHandle());
}

const PvString& PvResBuf::getString() const
{
    return as<PvString>(m_value);
}

bool PvResBuf::getBool() const
{
    require(type() == Type::Bool || type() == Type::Integer16);
    return getInteger() != 0;
}

std::int8_t PvResBuf::getInt8() const
{
    require(isShortInteger(type()));
    return static_cast<std::int8_t>(getInteger());
}

std::int16_t PvResBuf::getInt16() const
{
    require(isShortInteger(type()));
    return static_cast<std::int16_t>(getInteger());
}

std::int32_t PvResBuf::getInt32() const
{
    require(isShortInteger(type()) || type() == Type::Integer32);
    return static_cast<std::int32_t>(getInteger());
}

std::int64_t PvResBuf::getInt64() const
{
    require(type() != Type::Bool);
    return getInteger();
}

double PvResBuf::getDouble() const
{
    return as<double>(m_value);
}

const PvGePoint3d& PvResBuf::getPoint3d() const
{
    return as<PvGePoint3d>(m_value, PvResult::InvalidGroupCode);
}

PvGePoint2d PvResBuf::getPoint2d() const
{
    return getPoint3d().convert2d();
}

PvGeVector3d PvResBuf::getVector3d() const
{
    return getPoint3d().asVector();
}

const PvBinaryData& PvResBuf::getBinaryChunk() const
{
    return as<PvBinaryData>(m_value, PvResult::InvalidGroupCode);
}

const PvCmColor& PvResBuf::getColor() const
{
    return as<PvCmColor>(m_value);
}

PvResBufPtr PvResBuf::getResBuf() const
{
    require(m_restype == kResBuf);
    return pvStrictCast<PvResBuf>(as<PvSmartPtr<PvRxObject>>(m_value));
}

PvSmartPtr<PvRxObject> PvResBuf::getObject() const
{
    require(m_restype == kObject);
    return as<PvSmartPtr<PvRxObject>>(m_value);
}

void PvResBuf::setString(PvStringView text)
{
    as<PvString>(m_value) = text;
}

void PvResBuf::setBool(bool value)
{
    require(type() == Type::Bool);
    setInteger(value);
}

void PvResBuf::setInt8(std::int8_t value)
{
    require(type() == Type::Integer8);
    setInteger(value);
}

void PvResBuf::setInt16(std::int16_t value)
{
    require(type() == Type::Integer16);
    setInteger(value);
}

void PvResBuf::setInt32(std::int32_t value)
{
    require(type() == Type::Integer32);
    setInteger(value);
}

void PvResBuf::setInt64(std::int64_t value)
{
    require(type() == Type::Integer64);
    setInteger(value);
}

void PvResBuf::setDouble(double value)
{
    as<double>(m_value) = value;
}

void PvResBuf::setPoint3d(const PvGePoint3d& point)
{
    as<PvGePoint3d>(m_value) = point;
}

void PvResBuf::setPoint2d(const PvGePoint2d& point)
{
    setPoint3d(PvGePoint3d(point, as<PvGePoint3d>(m_value).z));
}

void PvResBuf::setVector3d(const PvGeVector3d& vector)
{
    setPoint3d({vector.x, vector.y, vector.z});
}

void PvResBuf::setVector2d(const PvGeVector2d& vector)
{
    setPoint2d({vector.x, vector.y});
}

void PvResBuf::setBinaryChunk(std::span<const std::uint8_t> bytes)
{
    as<PvBinaryData>(m_value) = PvBinaryData(bytes);
}

void PvResBuf::setColor(const PvCmColor& color)
{
    as<PvCmColor>(m_value) = color;
}

void PvResBuf::setResBuf(PvResBufPtr chain)
{
    require(m_restype == kResBuf);
    m_value = PvSmartPtr<PvRxObject>(std::move(chain));
}

void PvResBuf::setObject(PvSmartPtr<PvRxObject> object)
{
    require(m_restype == kObject);
    m_value = std::move(object);
}

PvResBufChain& PvResBufChain::append(PvResBufPtr chain)
{
    if (!m_head) {
        m_head = std::move(chain);
        return *this;
    }
    m_tail = (m_tail ? m_tail : m_head.get())->last().get();
    m_tail->setNext(std::move(chain));
    return *this;
}

PvDbReferenceType pvDbReferenceTypeOf(Type type)
{
    switch (type) {
    case Type::HardPointerId: return PvDbReferenceType::HardPointer;
    case Type::SoftOwnershipId: return PvDbReferenceType::SoftOwnership;
    case Type::HardOwnershipId: return PvDbReferenceType::HardOwnership;
    default: return PvDbReferenceType::SoftPointer;
    }
}

void pvDbWriteResBuf(PvDbDwgFiler& filer, const PvResBuf& item)
{
    filer.writeInt16(static_cast<std::int16_t>(item.restype()));
    switch (item.type()) {
    case Type::Unknown:
        if (item.restype() == PvResBuf::kColor)
            item.getColor().dwgOut(filer);
        break;
    case Type::Name:
    case Type::String:
    case Type::LayerName: filer.writeString(item.getString()); break;
    case Type::Bool: filer.writeBool(item.getBool()); break;
    case Type::Integer8: filer.writeInt8(item.getInt8()); break;
    case Type::Integer16: filer.writeInt16(item.getInt16()); break;
    case Type::Integer32: filer.writeInt32(item.getInt32()); break;
    case Type::Integer64: filer.writeInt64(item.getInt64()); break;
    case Type::Double:
    case Type::Angle: filer.writeDouble(item.getDouble()); break;
    case Type::Point: filer.writePoint3d(item.getPoint3d()); break;
    case Type::BinaryChunk:
        filer.writeCount(item.getBinaryChunk().size());
        filer.writeBytes(item.getBinaryChunk());
        break;
    case Type::ObjectId: filer.writeHandle(item.getHandle()); break;
    default: filer.writeId(pvDbReferenceTypeOf(item.type()), item.getObjectId(filer.database()));
    }
}

PvResBufPtr pvDbReadResBuf(PvDbDwgFiler& filer)
{
    constexpr int kLowestMarker = -6;
    PvResBufPtr item = PvResBuf::create(filer.readInt16());
    switch (item->type()) {
    case Type::Unknown:
        if (item->restype() == PvResBuf::kColor) {
            PvCmColor color;
            color.dwgIn(filer);
            item->setColor(color);
        } else if (item->restype() < kLowestMarker || item->restype() > 0) {
            throw PvError(PvResult::InvalidGroupCode);
        }
        break;
    case Type::Name:
    case Type::String:
    case Type::LayerName: item->setString(filer.readString()); break;
    case Type::Bool: item->setBool(filer.readBool()); break;
    case Type::Integer8: item->setInt8(filer.readInt8()); break;
    case Type::Integer16: item->setInt16(filer.readInt16()); break;
    case Type::Integer32: item->setInt32(filer.readInt32()); break;
    case Type::Integer64: item->setInt64(filer.readInt64()); break;
    case Type::Double:
    case Type::Angle: item->setDouble(filer.readDouble()); break;
    case Type::Point: item->setPoint3d(filer.readPoint3d()); break;
    case Type::BinaryChunk: item->setBinaryChunk(filer.readBinary(filer.readInt32())); break;
    case Type::ObjectId: item->setHandle(filer.readHandle()); break;
    default: item->setObjectId(filer.readId(pvDbReferenceTypeOf(item->type())));
    }
    return item;
}

void pvDbWriteResBufChain(PvDbDwgFiler& filer, const PvResBufPtr& chain)
{
    for (const PvResBuf& item : PvResBufChain(chain)) {
        filer.writeBool(true);
        pvDbWriteResBuf(filer, item);
    }
    filer.writeBool(false);
}

PvResBufPtr pvDbReadResBufChain(PvDbDwgFiler& filer)
{
    PvResBufChain chain;
    while (filer.readBool())
        chain.append(pvDbReadResBuf(filer));
    return chain.head();
}
