/// The LZ77 scheme in which the 2004, 2010 and 2013 formats pack their pages.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/runtime/PvArray.h"

class PvDwgR18Compressor
{
public:
    /// Answers how much of `output` it filled. Throws InvalidInput for data that is damaged or does not fit.
    static std::size_t decompress(PvBytes packed, PvMutableBytes output);

    /// Throws InvalidInput for one to three bytes, which the scheme cannot express.
    static PvBinaryData compress(PvBytes input);

private:
    struct Match {
        std::size_t distance = 0;
        std::size_t length = 0;
    };

    explicit PvDwgR18Compressor(PvBytes input);

    PvBinaryData run();
    Match findMatch(std::size_t cursor);
    void emitMatch(Match match, std::size_t literalCount);
    void emitLiterals(PvBytes literals);
    void emitWithLength(std::uint8_t opcode, std::size_t length, std::size_t mask);
    void emit(std::size_t byte) { m_output.push_back(static_cast<std::uint8_t>(byte)); }

    PvBytes m_input;
    PvBinaryData m_output;
    /// The last position at which each hash of four bytes was seen.
    std::vector<std::size_t> m_matchTable;
};
