#include "kernel/db/filers/PvDbDwgCopyFiler.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>

template <class T>
T PvDbDwgCopyFiler::get()
{
    T value;
    readBytes({reinterpret_cast<std::uint8_t*>(&value), sizeof value});
    return value;
}

template <class T>
void PvDbDwgCopyFiler::put(const T& value)
{
    writeBytes({reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
}

void PvDbDwgCopyFiler::seek(std::uint64_t position)
{
    if (position > m_bytes.size())
        throw PvError(PvResult::UnexpectedEndOfFile);
    m_position = position;
}

std::uint64_t PvDbDwgCopyFiler::remainingBits() const
{
    return (m_bytes.size() - m_position) * PvMinBits::Byte;
}

void PvDbDwgCopyFiler::readBytes(std::span<std::uint8_t> bytes)
{
    if (bytes.size() > m_bytes.size() - m_position)
        throw PvError(PvResult::UnexpectedEndOfFile);
    std::copy_n(m_bytes.data() + m_position, bytes.size(), bytes.data());
    m_position += bytes.size();
}

void PvDbDwgCopyFiler::writeBytes(std::span<const std::uint8_t> bytes)
{
    m_bytes.resize(std::max(m_bytes.size(), m_position + bytes.size()));
    std::copy_n(bytes.data(), bytes.size(), m_bytes.data() + m_position);
    m_position += bytes.size();
}

PvString PvDbDwgCopyFiler::readString()
{
    std::u16string text(readCount(sizeof(PvChar) * PvMinBits::Byte), u'\0');
    readBytes({reinterpret_cast<std::uint8_t*>(text.data()), text.size() * sizeof(PvChar)});
    return text;
}

void PvDbDwgCopyFiler::writeString(PvStringView text)
{
    writeCount(text.size());
    writeBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size() * sizeof(PvChar)});
}

bool PvDbDwgCopyFiler::readBool()
{
    return get<std::uint8_t>() != 0;
}

std::uint8_t PvDbDwgCopyFiler::readUInt8()
{
    return get<std::uint8_t>();
}

std::int16_t PvDbDwgCopyFiler::readInt16()
{
    return get<std::int16_t>();
}

std::int32_t PvDbDwgCopyFiler::readInt32()
{
    return get<std::int32_t>();
}

std::int64_t PvDbDwgCopyFiler::readInt64()
{
    return get<std::int64_t>();
}

double PvDbDwgCopyFiler::readDouble()
{
    return get<double>();
}

PvDbHandle PvDbDwgCopyFiler::readHandle()
{
    return get<PvDbHandle>();
}

PvDbObjectId PvDbDwgCopyFiler::readId(PvDbReferenceType)
{
    return get<PvDbObjectId>();
}

void PvDbDwgCopyFiler::writeBool(bool value)
{
    put<std::uint8_t>(value);
}

void PvDbDwgCopyFiler::writeUInt8(std::uint8_t value)
{
    put(value);
}

void PvDbDwgCopyFiler::writeInt16(std::int16_t value)
{
    put(value);
}

void PvDbDwgCopyFiler::writeInt32(std::int32_t value)
{
    put(value);
}

void PvDbDwgCopyFiler::writeInt64(std::int64_t value)
{
    put(value);
}

void PvDbDwgCopyFiler::writeDouble(double value)
{
    put(value);
}

void PvDbDwgCopyFiler::writeHandle(PvDbHandle handle)
{
    put(handle);
}

void PvDbDwgCopyFiler::writeId(PvDbReferenceType, PvDbObjectId id)
{
    put(id);
}
