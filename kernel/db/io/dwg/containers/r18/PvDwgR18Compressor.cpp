#include "kernel/db/io/dwg/containers/r18/PvDwgR18Compressor.h"

#include "kernel/runtime/PvError.h"

#include <utility>

namespace {

// An opcode's range tells how far back its copy may reach. Those below kFarCopy give the length of a literal run.
constexpr std::uint8_t kLiteralRun = 0x00;
constexpr std::uint8_t kFarCopy = 0x10;
constexpr std::uint8_t kTerminator = 0x11;
constexpr std::uint8_t kMiddleCopy = 0x20;
constexpr std::uint8_t kNearCopy = 0x40;

constexpr std::size_t kLiteralLengthMask = 0x0F;
constexpr std::size_t kFarLengthMask = 0x07;
constexpr std::size_t kMiddleLengthMask = 0x1F;
constexpr std::uint8_t kFarDistanceBit = 0x08;
/// A run of up to this many literals is counted in the low bits of the copy before it.
constexpr std::size_t kShortLiteralMask = 0x03;

constexpr std::size_t kNearDistance = 0x400;
constexpr std::size_t kMiddleDistance = 0x4000;
constexpr std::size_t kFarDistance = 0xBFFF;
constexpr std::size_t kShortestCopy = 3;
constexpr std::size_t kLongestNearCopy = 14;

constexpr std::size_t kMatchTableSize = 0x8000;
constexpr std::size_t kNoPosition = SIZE_MAX;
constexpr std::size_t kLiteralHead = 4;
constexpr std::size_t kUnsearchedTail = 19;

/// The length in an opcode's low bits, or, where those are 0, in the bytes that follow.
std::size_t readLength(PvDwgPackedInput& input, std::uint8_t opcode, std::size_t mask)
{
    if (opcode & mask)
        return opcode & mask;
    std::size_t length = mask;
    std::uint8_t byte;
    while ((byte = input.takeByte()) == 0)
        length += 0xFF;
    return length + byte;
}

/// Carries out a copy, and answers the number of literals that it announces.
std::size_t decodeCopy(std::uint8_t opcode, PvDwgPackedInput& input, PvDwgUnpackedOutput& output)
{
    if (opcode >= kNearCopy) {
        output.repeat(((opcode >> 2 & 3) | input.takeByte() << 2) + 1, (opcode >> 4) - 1);
        return opcode & kShortLiteralMask;
    }
    const bool isFar = opcode < kMiddleCopy;
    const std::size_t length = readLength(input, opcode, isFar ? kFarLengthMask : kMiddleLengthMask) + 2;
    const std::size_t base = !isFar ? 1 : (opcode & kFarDistanceBit) ? 2 * kMiddleDistance : kMiddleDistance;
    const std::uint16_t operand = input.takeWord();
    output.repeat(base + (operand >> 2), length);
    return operand & kShortLiteralMask;
}

} // namespace

std::size_t PvDwgR18Compressor::decompress(PvBytes packed, PvMutableBytes buffer)
{
    PvDwgPackedInput input(packed);
    PvDwgUnpackedOutput output(buffer);
    std::size_t literalCount = 0;
    while (!input.atEnd()) {
        const std::uint8_t opcode = input.takeByte();
        if (opcode == kTerminator)
            break;
        if (opcode >= kFarCopy)
            literalCount = decodeCopy(opcode, input, output);
        else if (literalCount == 0)
            literalCount = readLength(input, opcode, kLiteralLengthMask) + kShortLiteralMask;
        else
            throw PvError(PvResult::InvalidInput);
        if (input.atEnd() && opcode >= kFarCopy)
            break;
        std::copy_n(input.take(literalCount), literalCount, output.extend(literalCount));
    }
    return output.size();
}

PvBinaryData PvDwgR18Compressor::compress(PvBytes input)
{
    if (!input.empty() && input.size() < kLiteralHead)
        throw PvError(PvResult::InvalidInput);
    return PvDwgR18Compressor(input).run();
}

PvDwgR18Compressor::PvDwgR18Compressor(PvBytes input) : m_input(input), m_matchTable(kMatchTableSize, kNoPosition) {}

PvBinaryData PvDwgR18Compressor::run()
{
    // A copy carries the count of the literals after it, so each waits until the next is found.
    Match pending;
    std::size_t literalStart = 0;
    const auto emitUpTo = [&](std::size_t end) {
        if (pending.length > 0)
            emitMatch(pending, end - literalStart);
        emitLiterals(m_input.subspan(literalStart, end - literalStart));
    };

    for (std::size_t cursor = kLiteralHead; cursor + kUnsearchedTail < m_input.size();) {
        const Match match = findMatch(cursor);
        if (match.length < kShortestCopy) {
            ++cursor;
            continue;
        }
        emitUpTo(cursor);
        pending = match;
        literalStart = cursor += match.length;
    }
    emitUpTo(m_input.size());
    m_output.insert(m_output.end(), {kTerminator, 0, 0});
    return std::move(m_output);
}

PvDwgR18Compressor::Match PvDwgR18Compressor::findMatch(std::size_t cursor)
{
    const PvBytes here = m_input.subspan(cursor);
    const auto isInReach = [&](std::size_t at) { return at != kNoPosition && cursor - at <= kFarDistance; };
    // Beyond the near form, a copy of three bytes saves nothing, and its opcode could be the terminator.
    const auto isWorthwhile = [&](std::size_t at) {
        return cursor - at <= kNearDistance || m_input[at + 3] == here[3];
    };

    const std::size_t hash = here[0] ^ (here[1] ^ (here[2] ^ here[3] << 6) << 5) << 5;
    std::size_t slot = (hash + (hash >> 5)) % kMatchTableSize;
    if (isInReach(m_matchTable[slot]) && !isWorthwhile(m_matchTable[slot]))
        slot = (slot & 0x7FF) ^ 0x401F;

    const std::size_t candidate = std::exchange(m_matchTable[slot], cursor);
    if (!isInReach(candidate) || !isWorthwhile(candidate))
        return {};
    const auto end = std::mismatch(here.begin(), here.end(), m_input.begin() + candidate).first;
    return {cursor - candidate, static_cast<std::size_t>(end - here.begin())};
}

void PvDwgR18Compressor::emitMatch(Match match, std::size_t literalCount)
{
    const std::size_t literalBits = literalCount <= kShortLiteralMask ? literalCount : 0;
    std::size_t offset = match.distance - 1;
    if (match.length <= kLongestNearCopy && match.distance <= kNearDistance) {
        emit((match.length + 1) << 4 | (offset & 3) << 2 | literalBits);
        emit(offset >> 2);
        return;
    }
    if (match.distance > kMiddleDistance) {
        offset = match.distance - kMiddleDistance;
        emitWithLength(offset < kMiddleDistance ? kFarCopy : kFarCopy | kFarDistanceBit, match.length - 2,
                       kFarLengthMask);
    } else {
        emitWithLength(kMiddleCopy, match.length - 2, kMiddleLengthMask);
    }
    emit(offset << 2 | literalBits);
    emit(offset >> 6);
}

void PvDwgR18Compressor::emitLiterals(PvBytes literals)
{
    if (literals.size() > kShortLiteralMask)
        emitWithLength(kLiteralRun, literals.size() - kShortLiteralMask, kLiteralLengthMask);
    m_output.append(literals);
}

void PvDwgR18Compressor::emitWithLength(std::uint8_t opcode, std::size_t length, std::size_t mask)
{
    if (length <= mask) {
        emit(opcode | length);
        return;
    }
    emit(opcode);
    for (length -= mask; length > 0xFF; length -= 0xFF)
        emit(0);
    emit(length);
}
