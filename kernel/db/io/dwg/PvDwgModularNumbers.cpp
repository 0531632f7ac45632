#include "kernel/db/io/dwg/PvDwgModularNumbers.h"

#include "kernel/runtime/PvError.h"

namespace {

constexpr int kMaxUnsignedBytes = 10;
constexpr int kMaxSignedBytes = 6;
constexpr int kBitsPerByteGroup = 7;
constexpr int kBitsPerWordGroup = 15;
constexpr std::uint8_t kMoreBytes = 0x80;
constexpr std::uint8_t kNegative = 0x40;
constexpr std::uint16_t kMoreWords = 0x8000;

} // namespace

std::uint64_t pvDwgReadModularChar(PvStreamBuf& stream, std::uint64_t& bytesTaken)
{
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxUnsignedBytes; ++i) {
        const std::uint8_t byte = stream.getByte();
        ++bytesTaken;
        value |= std::uint64_t{byte & 0x7Fu} << (kBitsPerByteGroup * i);
        if (!(byte & kMoreBytes))
            return value;
    }
    throw PvError(PvResult::DwgFileNeedsRecovery);
}

std::int64_t pvDwgReadSignedModularChar(PvStreamBuf& stream, std::uint64_t& bytesTaken)
{
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxSignedBytes; ++i) {
        const std::uint8_t byte = stream.getByte();
        ++bytesTaken;
        if (byte & kMoreBytes) {
            value |= std::uint64_t{byte & 0x7Fu} << (kBitsPerByteGroup * i);
            continue;
        }
        value |= std::uint64_t{byte & 0x3Fu} << (kBitsPerByteGroup * i);
        return byte & kNegative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    }
    throw PvError(PvResult::DwgFileNeedsRecovery);
}

std::uint64_t pvDwgReadModularShort(PvStreamBuf& stream, int maxWords, PvBinaryData& bytesRead)
{
    std::uint64_t value = 0;
    for (int word = 0; word < maxWords; ++word) {
        const std::uint16_t bits = stream.read<std::uint16_t>();
        bytesRead.push_back(static_cast<std::uint8_t>(bits));
        bytesRead.push_back(static_cast<std::uint8_t>(bits >> 8));
        value |= std::uint64_t{bits & (kMoreWords - 1u)} << (kBitsPerWordGroup * word);
        if (!(bits & kMoreWords))
            break;
    }
    return value;
}
