/// The LZ77 scheme of the 2007 format, which stores its literals in a shuffled order.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/runtime/PvArray.h"

#include <array>

class PvDwgR21Compressor
{
public:
    /// Answers how much of `output` it filled. Throws InvalidInput for data that is damaged or does not fit.
    static std::size_t decompress(PvBytes packed, PvMutableBytes output);

    static PvBinaryData compress(PvBytes input);

private:
    struct Match {
        std::size_t distance = 0;
        std::size_t length = 0;
    };

    /// The last places at which three bytes were seen, newest first, counted from 1 so that 0 is none.
    using Bucket = std::array<std::uint32_t, 4>;

    explicit PvDwgR21Compressor(PvBytes input);

    PvBinaryData run();
    Match findMatch(std::size_t cursor);
    void emitLiterals(PvBytes literals);
    void emitLiteralCount(std::size_t count);
    void emitMatch(Match match, bool followsLiterals);
    void emit(std::initializer_list<std::size_t> bytes);

    PvBytes m_input;
    PvBinaryData m_output;
    std::vector<Bucket> m_matchTable;
};
