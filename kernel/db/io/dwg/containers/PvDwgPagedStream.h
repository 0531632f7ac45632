/// A reading cursor over a section of a paged DWG file, one for each thread that reads the section.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

class PvDwgSection;

class PvDwgPagedStream final : public PvStreamBuf
{
public:
    explicit PvDwgPagedStream(const PvDwgSection& section) : m_section(section) {}

    std::uint64_t length() const override;
    std::uint64_t tell() const override { return m_position; }
    void getBytes(std::span<std::uint8_t> buffer) override;
    /// A section is written through PvDwgSectionWriter: these throw UnsupportedMethod.
    void putBytes(std::span<const std::uint8_t> bytes) override;
    void truncate() override;

private:
    void moveTo(std::int64_t position) override;

    const PvDwgSection& m_section;
    std::uint64_t m_position = 0;
    /// The bytes from the position on that are at hand without asking the section.
    std::span<const std::uint8_t> m_ahead;
};
