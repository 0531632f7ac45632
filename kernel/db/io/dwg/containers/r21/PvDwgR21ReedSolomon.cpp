#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"

#include "kernel/runtime/PvError.h"

namespace {

/// The polynomials that make the two fields of 256 elements, x^8 and the lower terms as bits.
constexpr unsigned kSystemFieldPolynomial = 0x169;
constexpr unsigned kDataFieldPolynomial = 0x11D;
/// How many wrong bytes a block of each code can have and still be corrected.
constexpr std::size_t kSystemCorrectable = 8;
constexpr std::size_t kDataCorrectable = 2;

} // namespace

const PvDwgR21ReedSolomon& PvDwgR21ReedSolomon::systemCodec()
{
    static const PvDwgR21ReedSolomon codec(kSystemFieldPolynomial, kSystemCorrectable);
    return codec;
}

const PvDwgR21ReedSolomon& PvDwgR21ReedSolomon::dataCodec()
{
    static const PvDwgR21ReedSolomon codec(kDataFieldPolynomial, kDataCorrectable);
    return codec;
}

PvDwgR21ReedSolomon::PvDwgR21ReedSolomon(unsigned fieldPolynomial, std::size_t correctable)
    : m_paritySize(2 * correctable)
{
    unsigned power = 1;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        m_power[i] = m_power[i + kBlockSize] = static_cast<std::uint8_t>(power);
        m_logarithm[power] = static_cast<std::uint8_t>(i);
        power = power << 1 ^ (power & 0x80 ? fieldPolynomial : 0);
    }
    for (std::size_t i = 0; i < m_paritySize; ++i) {
        const std::uint8_t root = m_power[i + 1];
        for (unsigned value = 0; value <= 0xFF; ++value)
            m_timesRoot[i][value] = multiply(static_cast<std::uint8_t>(value), root);
        for (std::size_t term = i + 1; term > 0; --term)
            m_generator[term] = m_generator[term - 1] ^ multiply(m_generator[term], root);
        m_generator[0] = multiply(m_generator[0], root);
    }
}

std::uint8_t PvDwgR21ReedSolomon::multiply(std::uint8_t a, std::uint8_t b) const
{
    return a && b ? m_power[m_logarithm[a] + m_logarithm[b]] : 0;
}

std::uint8_t PvDwgR21ReedSolomon::divide(std::uint8_t a, std::uint8_t b) const
{
    return a ? m_power[m_logarithm[a] + kBlockSize - m_logarithm[b]] : 0;
}

std::uint8_t PvDwgR21ReedSolomon::evaluate(const Polynomial& polynomial, std::uint8_t x) const
{
    std::uint8_t value = 0;
    for (std::size_t term = m_paritySize + 1; term-- > 0;)
        value = multiply(value, x) ^ polynomial[term];
    return value;
}

void PvDwgR21ReedSolomon::encodeBlock(Block& block) const
{
    const PvMutableBytes parity = std::span(block).last(m_paritySize);
    std::ranges::fill(parity, 0);
    for (std::size_t i = dataSize(); i-- > 0;) {
        const std::uint8_t feedback = block[i] ^ parity.back();
        for (std::size_t term = m_paritySize - 1; term > 0; --term)
            parity[term] = parity[term - 1] ^ multiply(feedback, m_generator[term]);
        parity[0] = multiply(feedback, m_generator[0]);
    }
}

void PvDwgR21ReedSolomon::decodeBlock(Block& block) const
{
    const Polynomial syndromes = syndromesOf(block);
    if (syndromes == Polynomial{})
        return;
    const ErrorLocator locator = findErrorLocator(syndromes);
    if (2 * locator.errorCount <= m_paritySize)
        correct(block, syndromes, locator);
}

PvDwgR21ReedSolomon::Polynomial PvDwgR21ReedSolomon::syndromesOf(const Block& block) const
{
    Polynomial syndromes{};
    std::uint8_t* const sums = syndromes.data();
    for (std::size_t position = kBlockSize; position-- > 0;) {
        const std::uint8_t byte = block[position];
        for (std::size_t i = 0; i < m_paritySize; ++i)
            sums[i] = m_timesRoot[i][sums[i]] ^ byte;
    }
    return syndromes;
}

/// Berlekamp and Massey's algorithm.
PvDwgR21ReedSolomon::ErrorLocator PvDwgR21ReedSolomon::findErrorLocator(const Polynomial& syndromes) const
{
    ErrorLocator locator;
    Polynomial earlier{1};
    std::uint8_t earlierDiscrepancy = 1;
    std::size_t shift = 1;
    for (std::size_t step = 0; step < m_paritySize; ++step, ++shift) {
        std::uint8_t discrepancy = 0;
        for (std::size_t term = 0; term <= locator.errorCount; ++term)
            discrepancy ^= multiply(locator.polynomial[term], syndromes[step - term]);
        if (discrepancy == 0)
            continue;

        const Polynomial before = locator.polynomial;
        const std::uint8_t scale = divide(discrepancy, earlierDiscrepancy);
        for (std::size_t term = shift; term <= m_paritySize; ++term)
            locator.polynomial[term] ^= multiply(scale, earlier[term - shift]);
        if (2 * locator.errorCount <= step) {
            locator.errorCount = step + 1 - locator.errorCount;
            earlier = before;
            earlierDiscrepancy = discrepancy;
            shift = 0;
        }
    }
    return locator;
}

/// Chien's search for the positions, and Forney's formula for the values.
void PvDwgR21ReedSolomon::correct(Block& block, const Polynomial& syndromes, const ErrorLocator& locator) const
{
    Polynomial evaluator{};
    Polynomial derivative{};
    for (std::size_t term = 0; term < m_paritySize; ++term) {
        for (std::size_t i = 0; i <= term; ++i)
            evaluator[term] ^= multiply(locator.polynomial[i], syndromes[term - i]);
        derivative[term] = term % 2 == 0 ? locator.polynomial[term + 1] : 0;
    }

    Block corrected = block;
    std::size_t found = 0;
    for (std::size_t position = 0; position < kBlockSize; ++position) {
        const std::uint8_t x = m_power[kBlockSize - position];
        if (evaluate(locator.polynomial, x) == 0) {
            corrected[position] ^= divide(evaluate(evaluator, x), evaluate(derivative, x));
            ++found;
        }
    }
    if (found == locator.errorCount)
        block = corrected;
}

PvDwgR21ReedSolomon::Block PvDwgR21ReedSolomon::blockOfRun(PvBytes data, std::size_t index, PvBytes padding) const
{
    const PvBytes rest = data.subspan(index * dataSize());
    const std::size_t size = std::min(rest.size(), dataSize());
    Block block{};
    std::copy_n(rest.begin(), size, block.begin());
    std::copy_n(padding.begin(), std::min(dataSize() - size, padding.size()), block.begin() + size);
    return block;
}

PvBinaryData PvDwgR21ReedSolomon::encodeInterleaved(PvBytes data, PvBytes padding) const
{
    const std::size_t count = blocksFor(data.size());
    PvBinaryData stored(count * kBlockSize);
    for (std::size_t index = 0; index < count; ++index) {
        Block block = blockOfRun(data, index, padding);
        encodeBlock(block);
        for (std::size_t i = 0; i < kBlockSize; ++i)
            stored[i * count + index] = block[i];
    }
    return stored;
}

PvBinaryData PvDwgR21ReedSolomon::decodeInterleaved(PvBytes stored, std::uint64_t length) const
{
    const std::uint64_t count = blocksFor(length);
    if (count > stored.size() / kBlockSize)
        throw PvError(PvResult::InvalidInput);
    PvBinaryData data;
    data.reserve(count * dataSize());
    for (std::size_t index = 0; index < count; ++index) {
        Block block;
        for (std::size_t i = 0; i < kBlockSize; ++i)
            block[i] = stored[i * count + index];
        decodeBlock(block);
        data.append(std::span(block).first(dataSize()));
    }
    data.resize(length);
    return data;
}

PvBinaryData PvDwgR21ReedSolomon::encodeRuns(PvBytes data, PvBytes padding) const
{
    PvBinaryData stored(data);
    for (std::size_t index = 0; index < blocksFor(data.size()); ++index) {
        Block block = blockOfRun(data, index, padding);
        encodeBlock(block);
        stored.append(std::span(block).last(m_paritySize));
    }
    return stored;
}

PvBinaryData PvDwgR21ReedSolomon::decodeRuns(PvBytes stored, std::uint64_t length, PvBytes padding) const
{
    const std::uint64_t count = blocksFor(length);
    if (length > stored.size() || count * m_paritySize > stored.size() - length)
        throw PvError(PvResult::InvalidInput);
    PvBinaryData data;
    data.reserve(count * dataSize());
    for (std::size_t index = 0; index < count; ++index) {
        Block block = blockOfRun(stored.first(length), index, padding);
        std::ranges::copy(stored.subspan(length + index * m_paritySize, m_paritySize), block.begin() + dataSize());
        decodeBlock(block);
        data.append(std::span(block).first(dataSize()));
    }
    data.resize(length);
    return data;
}
