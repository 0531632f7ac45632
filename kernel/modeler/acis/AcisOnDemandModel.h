/// The bytes of one model as its entity filed them, parsed the first time the model is needed.
#pragma once

#include "kernel/modeler/acis/AcisFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PvStreamBuf;

namespace ACIS {

class OnDemandModel
{
public:
    /// SAT text or SAB bytes, whichever the first bytes say.
    explicit OnDemandModel(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    /// The rest of a stream, such as a model's stream in a drawing's data storage.
    static OnDemandModel fromStream(PvStreamBuf& stream);

    /// As filed: what a save in the same form and version writes back unchanged.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    bool isBinary() const;
    bool isParsed() const { return m_parsed; }

    /// The model, parsed on the first call; null when its data can't be read, and then `error` says why.
    const File* model() const;
    std::optional<ErrorCode> error() const { return m_error; }

    /// How many models have been parsed in this process: loading a drawing parses none.
    static std::uint64_t parseCount() { return s_parseCount.load(std::memory_order_relaxed); }

private:
    std::vector<std::uint8_t> m_bytes;
    mutable std::unique_ptr<File> m_model;
    mutable std::optional<ErrorCode> m_error;
    mutable bool m_parsed = false;
    static inline std::atomic<std::uint64_t> s_parseCount{0};
};

} // namespace ACIS
