/// The Reed-Solomon codes that protect the header and the pages of the 2007 format.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/runtime/PvArray.h"

#include <array>

/// A block is data followed by parity, read as a polynomial over GF(256) whose constant term comes first.
/// Decoding leaves a block that it cannot correct as it is: the CRCs that follow decide.
class PvDwgR21ReedSolomon
{
public:
    static constexpr std::size_t kBlockSize = 255;
    using Block = std::array<std::uint8_t, kBlockSize>;

    /// For the file header and the two maps: corrects eight bytes in a block.
    static const PvDwgR21ReedSolomon& systemCodec();
    /// For data pages: corrects two.
    static const PvDwgR21ReedSolomon& dataCodec();

    std::size_t dataSize() const { return kBlockSize - m_paritySize; }
    std::uint64_t blocksFor(std::uint64_t length) const { return pvDivideRoundingUp(length, dataSize()); }

    /// Fills in the block's parity.
    void encodeBlock(Block& block) const;
    void decodeBlock(Block& block) const;

    /// In the interleaved layout the blocks take turns, byte by byte. In the run layout all the data comes first and
    /// then the parity of each run. `padding` completes a short last block. `length` is that of the data; stored bytes
    /// too few for it are InvalidInput.
    PvBinaryData encodeInterleaved(PvBytes data, PvBytes padding) const;
    PvBinaryData decodeInterleaved(PvBytes stored, std::uint64_t length) const;
    PvBinaryData encodeRuns(PvBytes data, PvBytes padding) const;
    PvBinaryData decodeRuns(PvBytes stored, std::uint64_t length, PvBytes padding) const;

private:
    static constexpr std::size_t kMaxParitySize = 16;
    /// The constant term comes first.
    using Polynomial = std::array<std::uint8_t, kMaxParitySize + 1>;

    struct ErrorLocator {
        Polynomial polynomial{1};
        std::size_t errorCount = 0;
    };

    PvDwgR21ReedSolomon(unsigned fieldPolynomial, std::size_t correctable);

    std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const;
    std::uint8_t divide(std::uint8_t a, std::uint8_t b) const;
    std::uint8_t evaluate(const Polynomial& polynomial, std::uint8_t x) const;
    Polynomial syndromesOf(const Block& block) const;
    ErrorLocator findErrorLocator(const Polynomial& syndromes) const;
    void correct(Block& block, const Polynomial& syndromes, const ErrorLocator& locator) const;
    Block blockOfRun(PvBytes data, std::size_t index, PvBytes padding) const;

    std::size_t m_paritySize;
    /// The powers of the field's generator, twice over, so that a sum of two logarithms needs no reduction.
    std::array<std::uint8_t, 2 * kBlockSize> m_power{};
    std::array<std::uint8_t, 256> m_logarithm{};
    /// Multiplication by each root of the code: all that an intact block needs.
    std::uint8_t m_timesRoot[kMaxParitySize][256]{};
    Polynomial m_generator{1};
};
