/// Reads a W3D (HSF) stream record by record and hands each record to the handler of its opcode.
///
/// A stream opens with a comment record that begins ";; HSF V", and ends with the termination opcode. A start of
/// compression opcode makes the rest a zlib stream, inside which a stop of compression opcode returns to the plain
/// bytes that follow the zlib stream. An opcode without a handler, or a record of a form that is not known, ends the
/// stream there; what was read before it stays.
#pragma once

#include "import/dwf/w3d/W3dRecords.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct W3dParseReport {
    /// Whether the stream was read to its termination.
    bool complete = false;
    /// One line for each thing left out or stopped at: a form passed over (once each), a record that its handler
    /// refused, the place where the stream ended early.
    std::vector<std::string> warnings;
};

class W3dStreamParser
{
public:
    /// Bytes inflated from one compressed body at most; the rest of a body that inflates beyond it is left out.
    static constexpr std::size_t kLargestBody = std::size_t(1) << 30;

    /// Takes the handler for each of the opcodes.
    void registerHandler(std::unique_ptr<W3dOpcodeHandler> handler, std::initializer_list<std::uint8_t> opcodes);

    /// `progress` is told the fraction of the stream's bytes read so far after each 16384 of them, those of a
    /// compressed body by the share of its records read, and 1 at the end.
    W3dParseReport parse(std::span<const std::uint8_t> stream,
                         const std::function<void(double fraction)>& progress = {});

private:
    enum class Step { Next, Ended, Stopped };
    struct Run;

    Step readRecord(Run& run, W3dRecordReader& in, std::uint8_t opcode);

    std::vector<std::unique_ptr<W3dOpcodeHandler>> m_handlers;
    std::array<W3dOpcodeHandler*, 256> m_byOpcode{};
};
