#include "kernel/db/io/dwg/PvDwgStream.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/values/PvStoredDouble.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// What the two bits before a value announce.
enum IntegerForm : std::uint8_t { kFullInteger, kOneByte, kZeroInteger, kInteger256 };
/// What the form kInteger256 stands for.
constexpr std::int16_t kValueOfInteger256 = 256;
constexpr std::int32_t kLargestByte = std::numeric_limits<std::uint8_t>::max();
enum DoubleForm : std::uint8_t { kFullDouble, kOne, kZero };
enum PatchForm : std::uint8_t { kDefault, kFourBytes, kSixBytes, kNoDefault };

constexpr int kBitsPerByte = 8;
constexpr int kMaxHandleBytes = 8;
constexpr int kMaxInt64Bytes = 7;
constexpr std::uint64_t kLowFourBytes = 0xFFFF'FFFF;
constexpr std::uint64_t kLowSixBytes = 0xFFFF'FFFF'FFFF;

[[noreturn]] void fail()
{
    throw PvError(PvResult::ObjectImproperlyRead);
}

double limitCoordinate(double value)
{
    constexpr double kLimit = 1e100;
    return std::clamp(value, -kLimit, kLimit);
}

int significantBytes(std::uint64_t value)
{
    return (static_cast<int>(std::bit_width(value)) + kBitsPerByte - 1) / kBitsPerByte;
}

std::size_t bytesFor(std::uint64_t bits)
{
    return (bits + kBitsPerByte - 1) / kBitsPerByte;
}

} // namespace

PvDwgHandleRef PvDwgHandleRef::relativeTo(std::uint64_t base, std::uint64_t target)
{
    if (target == 0)
        return {kSoftPointer, 0};
    const bool isBackward = target <= base;
    const std::uint64_t distance = isBackward ? base - target : target - base;
    if (distance == 1)
        return {isBackward ? kPrevious : kNext, 0};
    if (significantBytes(distance) <= significantBytes(target))
        return {isBackward ? kBackward : kForward, distance};
    return {kSoftPointer, target};
}

PvDwgHandleRef::Code PvDwgHandleRef::codeOf(PvDbReferenceType type)
{
    switch (type) {
    case PvDbReferenceType::SoftOwnership: return kSoftOwnership;
    case PvDbReferenceType::HardOwnership: return kHardOwnership;
    case PvDbReferenceType::HardPointer: return kHardPointer;
    default: return kSoftPointer;
    }
}

void PvDwgStream::attachBytes(std::span<const std::uint8_t> bytes)
{
    m_bytes = bytes;
    m_output = nullptr;
    m_position = 0;
    m_endBit = bytes.size() * kBitsPerByte;
}

void PvDwgStream::attachBitBuffer(const PvDwgBitBuffer& buffer)
{
    attachBytes(buffer.bytes);
    setEndBit(buffer.bitLength);
}

void PvDwgStream::attachForWriting(PvBinaryData& bytes)
{
    bytes.clear();
    attachBytes(bytes);
    m_output = &bytes;
}

void PvDwgStream::setEndBit(std::uint64_t endBit)
{
    if (endBit > m_bytes.size() * kBitsPerByte)
        fail();
    m_endBit = endBit;
}

void PvDwgStream::seek(std::uint64_t position)
{
    if (static_cast<std::int64_t>(position) < 0)
        throw PvError(PvResult::OutOfRange);
    m_position = position;
}

// Reading

std::uint32_t PvDwgStream::readBits(int count)
{
    if (m_position + count > m_endBit) [[unlikely]]
        fail();
    const std::size_t first = m_position / kBitsPerByte;
    std::uint64_t window = 0;
    if (first + sizeof window <= m_bytes.size()) [[likely]]
        std::memcpy(&window, m_bytes.data() + first, sizeof window);
    else
        std::memcpy(&window, m_bytes.data() + first, m_bytes.size() - first);
    window = __builtin_bswap64(window) << m_position % kBitsPerByte;
    m_position += count;
    return static_cast<std::uint32_t>(window >> (64 - count));
}

void PvDwgStream::readBytes(std::span<std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    if (bytes.size() > bitsLeft() / kBitsPerByte)
        fail();
    const std::uint8_t* source = m_bytes.data() + m_position / kBitsPerByte;
    if (const int shift = m_position % kBitsPerByte; shift == 0) {
        std::memcpy(bytes.data(), source, bytes.size());
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(source[i] << shift | source[i + 1] >> (kBitsPerByte - shift));
    }
    m_position += bytes.size() * kBitsPerByte;
}

std::int16_t PvDwgStream::readRawInt16()
{
    return static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(readBits(16))));
}

std::int32_t PvDwgStream::readRawInt32()
{
    return static_cast<std::int32_t>(__builtin_bswap32(readBits(32)));
}

double PvDwgStream::readRawDouble()
{
    if (bitsLeft() < PvMinBits::RawDouble)
        fail();
    const std::uint64_t low = static_cast<std::uint32_t>(readRawInt32());
    const std::uint64_t high = static_cast<std::uint32_t>(readRawInt32());
    return storedDouble(high << 32 | low);
}

double PvDwgStream::storedDouble(std::uint64_t bits)
{
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value) && !std::exchange(m_hasToldOfNonNumbers, true)) [[unlikely]] {
        if (PvDbDatabase* drawing = database())
            pvDbTellOfNumbersReadAsZero(*drawing);
    }
    return pvCheckStoredDouble(value);
}

std::int16_t PvDwgStream::readInt16()
{
    switch (readBB()) {
    case kFullInteger: return readRawInt16();
    case kOneByte: return readUInt8();
    case kZeroInteger: return 0;
    default: return kValueOfInteger256;
    }
}

std::int32_t PvDwgStream::readInt32()
{
    switch (readBB()) {
    case kFullInteger: return readRawInt32();
    case kOneByte: return readUInt8();
    case kZeroInteger: return 0;
    default: fail();
    }
}

std::int64_t PvDwgStream::readInt64()
{
    std::int64_t value = 0;
    readBytes({reinterpret_cast<std::uint8_t*>(&value), read3B()});
    return value;
}

double PvDwgStream::readDouble()
{
    switch (readBB()) {
    case kFullDouble: return readRawDouble();
    case kOne: return 1.0;
    case kZero: return 0.0;
    default: fail();
    }
}

double PvDwgStream::readDoubleWithDefault(double defaultValue)
{
    const std::uint8_t form = readBB();
    if (form == kDefault)
        return defaultValue;
    if (form == kNoDefault)
        return readRawDouble();

    auto bits = std::bit_cast<std::uint64_t>(defaultValue);
    if (form == kSixBytes)
        bits = (bits & ~kLowSixBytes) | std::uint64_t{static_cast<std::uint16_t>(readRawInt16())} << 32;
    bits = (bits & ~kLowFourBytes) | static_cast<std::uint32_t>(readRawInt32());
    return storedDouble(bits);
}

PvGePoint2d PvDwgStream::readPoint2d()
{
    return {limitCoordinate(readRawDouble()), limitCoordinate(readRawDouble())};
}

PvGePoint3d PvDwgStream::readPoint3d()
{
    return {limitCoordinate(readDouble()), limitCoordinate(readDouble()), limitCoordinate(readDouble())};
}

PvString PvDwgStream::readString()
{
    std::string bytes(readShortCount(PvMinBits::Byte), '\0');
    readBytes({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    return pvNarrowToWide(codePage(), bytes);
}

PvDwgHandleRef PvDwgStream::readHandleRef()
{
    const std::uint8_t header = readUInt8();
    const int size = header & 0xF;
    if (size > kMaxHandleBytes)
        fail();
    PvDwgHandleRef reference{.code = static_cast<std::uint8_t>(header >> 4)};
    for (int i = 0; i < size; ++i)
        reference.value = reference.value << kBitsPerByte | readUInt8();
    return reference;
}

PvDbObjectId PvDwgStream::handleToId(PvDbHandle handle) const
{
    if (handle.isNull() || !database())
        return {};
    if (const PvDbObjectId id = database()->getObjectId(handle))
        return id;
    return controller() ? controller()->idOfUnknownHandle(handle) : PvDbObjectId();
}

PvDbObjectId PvDwgStream::readId(PvDbReferenceType)
{
    return handleToId(readHandle());
}

PvDwgBitBuffer PvDwgStream::readBitBuffer()
{
    const std::uint64_t bitLength = bitsLeft();
    PvBinaryData bytes(bitLength / kBitsPerByte);
    readBytes(bytes);
    if (const int rest = bitLength % kBitsPerByte)
        bytes.push_back(static_cast<std::uint8_t>(readBits(rest) << (kBitsPerByte - rest)));
    return {std::move(bytes), bitLength};
}

// Writing

void PvDwgStream::writeBits(unsigned value, int count)
{
    if (!m_output)
        throw PvError(PvResult::NotOpenedForWrite);
    const std::uint64_t end = m_position + count;
    m_output->resize(std::max(m_output->size(), bytesFor(end)));
    m_bytes = *m_output;

    // The bits are placed in a window of two bytes, of which the second may not be touched.
    const int shift = 2 * kBitsPerByte - count - static_cast<int>(m_position % kBitsPerByte);
    const unsigned mask = ((1u << count) - 1) << shift;
    const unsigned bits = value << shift & mask;
    std::uint8_t* byte = m_output->data() + m_position / kBitsPerByte;
    byte[0] = static_cast<std::uint8_t>((byte[0] & ~(mask >> kBitsPerByte)) | bits >> kBitsPerByte);
    if (shift < kBitsPerByte)
        byte[1] = static_cast<std::uint8_t>((byte[1] & ~mask) | bits);

    m_position = end;
    m_endBit = std::max(m_endBit, end);
}

void PvDwgStream::writeLowBytes(std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i, value >>= kBitsPerByte)
        writeUInt8(static_cast<std::uint8_t>(value));
}

void PvDwgStream::writeBytes(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes)
        writeUInt8(byte);
}

void PvDwgStream::writeRawInt16(std::int16_t value)
{
    writeLowBytes(value, sizeof value);
}

void PvDwgStream::writeRawInt32(std::int32_t value)
{
    writeLowBytes(value, sizeof value);
}

void PvDwgStream::writeRawDouble(double value)
{
    writeLowBytes(std::bit_cast<std::uint64_t>(value), sizeof value);
}

void PvDwgStream::writeInt16(std::int16_t value)
{
    if (value == kValueOfInteger256) {
        writeBB(kInteger256);
    } else if (value >= 0 && value <= kLargestByte) {
        writeInt32(value);
    } else {
        writeBB(kFullInteger);
        writeRawInt16(value);
    }
}

void PvDwgStream::writeInt32(std::int32_t value)
{
    if (value == 0) {
        writeBB(kZeroInteger);
    } else if (value > 0 && value <= kLargestByte) {
        writeBB(kOneByte);
        writeLowBytes(value, 1);
    } else {
        writeBB(kFullInteger);
        writeRawInt32(value);
    }
}

void PvDwgStream::writeInt64(std::int64_t value)
{
    const int size = value < 0 ? 0 : significantBytes(value);
    if (size > kMaxInt64Bytes)
        throw PvError(PvResult::OutOfRange);
    write3B(static_cast<std::uint8_t>(size));
    writeLowBytes(value, size);
}

void PvDwgStream::writeDouble(double value)
{
    const DoubleForm form = value == 0.0 ? kZero : value == 1.0 ? kOne : kFullDouble;
    writeBB(form);
    if (form == kFullDouble)
        writeRawDouble(value);
}

void PvDwgStream::writeDoubleWithDefault(double value, double defaultValue)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t difference = bits ^ std::bit_cast<std::uint64_t>(defaultValue);
    if (value == defaultValue) {
        writeBB(kDefault);
    } else if (difference <= kLowFourBytes) {
        writeBB(kFourBytes);
        writeLowBytes(bits, 4);
    } else if (difference <= kLowSixBytes) {
        writeBB(kSixBytes);
        writeLowBytes(bits >> 32, 2);
        writeLowBytes(bits, 4);
    } else {
        writeBB(kNoDefault);
        writeRawDouble(value);
    }
}

void PvDwgStream::writeString(PvStringView text)
{
    const std::string bytes = pvWideToNarrow(codePage(), text);
    writeShortCount(bytes.size());
    writeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void PvDwgStream::writeHandleRef(PvDwgHandleRef reference)
{
    const int size = significantBytes(reference.value);
    writeUInt8(static_cast<std::uint8_t>(reference.code << 4 | size));
    for (int i = size - 1; i >= 0; --i)
        writeLowBytes(reference.value >> i * kBitsPerByte, 1);
}

void PvDwgStream::writeId(PvDbReferenceType type, PvDbObjectId id)
{
    writeHandleRef({PvDwgHandleRef::codeOf(type), id.getHandle().value()});
}

void PvDwgStream::writeBitBuffer(const PvDwgBitBuffer& buffer)
{
    if (bytesFor(buffer.bitLength) > buffer.bytes.size())
        throw PvError(PvResult::InvalidInput);
    const std::size_t wholeBytes = buffer.bitLength / kBitsPerByte;
    writeBytes({buffer.bytes.data(), wholeBytes});
    if (const int rest = buffer.bitLength % kBitsPerByte)
        writeBits(buffer.bytes[wholeBytes] >> (kBitsPerByte - rest), rest);
}

PvString PvDwgR21Stream::readString()
{
    std::u16string text(readShortCount(sizeof(PvChar) * kBitsPerByte), u'\0');
    readBytes({reinterpret_cast<std::uint8_t*>(text.data()), text.size() * sizeof(PvChar)});
    return text;
}

void PvDwgR21Stream::writeString(PvStringView text)
{
    writeShortCount(text.size());
    writeBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size() * sizeof(PvChar)});
}
