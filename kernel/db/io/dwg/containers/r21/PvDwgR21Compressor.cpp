#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"

#include "kernel/runtime/PvError.h"

namespace {

constexpr std::size_t kLiteralBlockSize = 32;

/// For a block of each size, the stored byte that each of its bytes comes from.
constexpr std::uint8_t kLiteralOrder[kLiteralBlockSize + 1][kLiteralBlockSize] = {
    {},
    {0},
    {1, 0},
    {2, 1, 0},
    {0, 1, 2, 3},
    {4, 0, 1, 2, 3},
    {5, 1, 2, 3, 4, 0},
    {6, 5, 1, 2, 3, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0},
    {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
     8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7},
};

/// The high half of an opcode. Any other value is the length of a near copy.
enum Form : std::uint8_t {
    kLiteralsOrLongCopy = 0x00, ///< A long copy directly after literals; elsewhere the length of a literal run.
    kShortCopy = 0x10,
    kFarCopy = 0x20,            ///< As the first opcode, the opening of a run too short for a length of its own.
    kLongCopyOrNearCopy = 0xF0, ///< A near copy directly after literals; elsewhere a long copy.
};
constexpr std::uint8_t kFormMask = 0xF0;
constexpr std::uint8_t kLowMask = 0x0F;
constexpr std::uint8_t kHugeCopyBit = 0x08;
/// A run of up to this many literals is counted in the last byte of the copy before it.
constexpr std::uint8_t kShortLiteralMask = 0x07;

constexpr std::size_t kShortestCodedRun = 8;
constexpr std::size_t kShortestExtendedRun = kShortestCodedRun + kLowMask;
constexpr std::size_t kShortestCopy = 3;
constexpr std::size_t kShortestLongCopy = 19;
constexpr std::size_t kLongestLongCopy = 50;
constexpr std::size_t kLongestNearCopy = 15;
constexpr std::size_t kShortestHugeCopy = 0x100;
constexpr std::size_t kLongestCopy = kShortestHugeCopy + 0xFFFF;
constexpr std::size_t kNearDistance = 0x200;
constexpr std::size_t kLongCopyDistance = 0x1000;
constexpr std::size_t kShortCopyDistance = 0x2000;
constexpr std::size_t kFarDistance = 0xFFFF;
constexpr std::size_t kBucketCount = 0x20000;

/// Calls move(natural position, stored position) for each byte of a literal run.
template <class Move>
void forEachLiteral(std::size_t count, Move move)
{
    for (std::size_t start = 0; start < count; start += kLiteralBlockSize) {
        const std::size_t size = std::min(count - start, kLiteralBlockSize);
        for (std::size_t i = 0; i < size; ++i)
            move(start + i, start + kLiteralOrder[size][i]);
    }
}

void copyLiterals(std::size_t count, PvDwgPackedInput& input, PvDwgUnpackedOutput& output)
{
    const std::uint8_t* from = input.take(count);
    std::uint8_t* to = output.extend(count);
    forEachLiteral(count, [=](std::size_t natural, std::size_t stored) { to[natural] = from[stored]; });
}

std::size_t readLiteralCount(std::uint8_t opcode, PvDwgPackedInput& input)
{
    if (opcode > kLowMask)
        throw PvError(PvResult::InvalidInput);
    std::size_t count = opcode + kShortestCodedRun;
    if (opcode == kLowMask) {
        const std::uint8_t byte = input.takeByte();
        count += byte;
        for (bool goesOn = byte == 0xFF; goesOn;) {
            const std::uint16_t word = input.takeWord();
            count += word;
            goesOn = word == 0xFFFF;
        }
    }
    return count;
}

std::size_t readFirstLiteralCount(PvDwgPackedInput& input)
{
    const std::uint8_t opcode = input.takeByte();
    return (opcode & kFormMask) == kFarCopy ? input.take(3)[2] & kShortLiteralMask : readLiteralCount(opcode, input);
}

/// Carries out a copy, and answers the number of literals that it announces.
std::size_t decodeCopy(std::uint8_t opcode, PvDwgPackedInput& input, PvDwgUnpackedOutput& output)
{
    std::size_t last;
    switch (opcode & kFormMask) {
    case kLiteralsOrLongCopy: {
        const std::size_t low = input.takeByte();
        last = input.takeByte();
        output.repeat(low + ((last & 0x78) << 5) + 1, opcode + kShortestLongCopy + (last >> 3 & 0x10));
        break;
    }
    case kShortCopy: {
        const std::size_t low = input.takeByte();
        last = input.takeByte();
        output.repeat(low + ((last & 0xF8) << 5) + 1, (opcode & kLowMask) + kShortestCopy);
        break;
    }
    case kFarCopy: {
        const std::size_t offset = input.takeWord();
        if (opcode & kHugeCopyBit) {
            const std::size_t middle = input.takeByte();
            last = input.takeByte();
            output.repeat(offset + 1, (opcode & 7) + (middle << 3) + ((last & 0xF8) << 8) + kShortestHugeCopy);
        } else {
            last = input.takeByte();
            output.repeat(offset, (opcode & 7) + (last & 0xF8));
        }
        break;
    }
    default: last = input.takeByte(); output.repeat((opcode & kLowMask) + ((last & 0xF8) << 1) + 1, opcode >> 4);
    }
    return last & kShortLiteralMask;
}

} // namespace

std::size_t PvDwgR21Compressor::decompress(PvBytes packed, PvMutableBytes buffer)
{
    PvDwgPackedInput input(packed);
    PvDwgUnpackedOutput output(buffer);
    std::size_t literalCount = input.atEnd() ? 0 : readFirstLiteralCount(input);
    for (;;) {
        copyLiterals(literalCount, input, output);
        if (input.atEnd())
            return output.size();
        const std::uint8_t opcode = input.takeByte();
        const bool followsCopy = literalCount == 0;
        if (followsCopy && (opcode & kFormMask) == kLiteralsOrLongCopy)
            literalCount = readLiteralCount(opcode, input);
        else if (followsCopy && (opcode & kFormMask) == kLongCopyOrNearCopy)
            literalCount = decodeCopy(opcode & kLowMask, input, output);
        else
            literalCount = decodeCopy(opcode, input, output);
    }
}

PvBinaryData PvDwgR21Compressor::compress(PvBytes input)
{
    return PvDwgR21Compressor(input).run();
}

PvDwgR21Compressor::PvDwgR21Compressor(PvBytes input) : m_input(input), m_matchTable(kBucketCount)
{
    m_output.reserve(input.size());
}

PvBinaryData PvDwgR21Compressor::run()
{
    std::size_t literalStart = 0;
    for (std::size_t cursor = 0; cursor + kShortestCopy <= m_input.size();) {
        const Match match = findMatch(cursor);
        if (match.length == 0) {
            ++cursor;
            continue;
        }
        emitLiterals(m_input.subspan(literalStart, cursor - literalStart));
        emitMatch(match, cursor > literalStart);
        literalStart = cursor += match.length;
    }
    emitLiterals(m_input.subspan(literalStart));
    return std::move(m_output);
}

PvDwgR21Compressor::Match PvDwgR21Compressor::findMatch(std::size_t cursor)
{
    const PvBytes here = m_input.subspan(cursor, std::min(m_input.size() - cursor, kLongestCopy));
    Bucket& bucket = m_matchTable[(here[0] | here[1] << 8 | here[2] << 16) % kBucketCount];
    Match best;
    for (const std::size_t place : bucket) {
        const std::size_t distance = cursor + 1 - place;
        if (place == 0 || distance > kFarDistance || best.length > kLongestNearCopy)
            break;
        const std::size_t length = std::mismatch(here.begin(), here.end(), here.data() - distance).first - here.begin();
        const std::size_t worthwhile = distance > kShortCopyDistance ? kShortestCopy + 1 : kShortestCopy;
        if (length >= worthwhile && length > best.length)
            best = {distance, length};
    }
    std::shift_right(bucket.begin(), bucket.end(), 1);
    bucket[0] = static_cast<std::uint32_t>(cursor + 1);
    return best;
}

void PvDwgR21Compressor::emitLiterals(PvBytes literals)
{
    if (literals.empty())
        return;
    emitLiteralCount(literals.size());
    const std::size_t start = m_output.size();
    m_output.resize(start + literals.size());
    forEachLiteral(literals.size(),
                   [&](std::size_t natural, std::size_t stored) { m_output[start + stored] = literals[natural]; });
}

void PvDwgR21Compressor::emitLiteralCount(std::size_t count)
{
    if (count < kShortestCodedRun) {
        if (m_output.empty())
            emit({kFarCopy, 0, 0, 0});
        m_output.back() |= static_cast<std::uint8_t>(count);
    } else if (count < kShortestExtendedRun) {
        emit({count - kShortestCodedRun});
    } else if (count < kShortestExtendedRun + 0xFF) {
        emit({kLowMask, count - kShortestExtendedRun});
    } else {
        emit({kLowMask, 0xFF});
        for (count -= kShortestExtendedRun + 0xFF; count >= 0xFFFF; count -= 0xFFFF)
            emit({0xFF, 0xFF});
        emit({count, count >> 8});
    }
}

void PvDwgR21Compressor::emitMatch(Match match, bool followsLiterals)
{
    const auto [distance, length] = match;
    const std::size_t offset = distance - 1;
    if (length <= (followsLiterals ? kLongestNearCopy : kLongestNearCopy - 1) && distance <= kNearDistance) {
        emit({(offset & kLowMask) | length << 4, offset >> 1 & 0xF8});
    } else if (length < kShortestLongCopy && distance <= kShortCopyDistance) {
        emit({kShortCopy | (length - kShortestCopy), offset, offset >> 5 & 0xF8});
    } else if (length >= kShortestHugeCopy) {
        const std::size_t excess = length - kShortestHugeCopy;
        emit({kFarCopy | kHugeCopyBit | (length & 7), offset, offset >> 8, excess >> 3, excess >> 8 & 0xF8});
    } else if (length > kLongestLongCopy || distance > kLongCopyDistance) {
        emit({kFarCopy | (length & 7), distance, distance >> 8, length & 0xF8});
    } else {
        const std::size_t excess = length - kShortestLongCopy;
        const Form form = followsLiterals ? kLiteralsOrLongCopy : kLongCopyOrNearCopy;
        emit({form | (excess & kLowMask), offset, (offset >> 5 & 0x78) | (excess & 0x10) << 3});
    }
}

void PvDwgR21Compressor::emit(std::initializer_list<std::size_t> bytes)
{
    for (const std::size_t byte : bytes)
        m_output.push_back(static_cast<std::uint8_t>(byte));
}
