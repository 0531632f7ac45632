/// The pseudo-random bytes with which the 2007 format fills up its blocks and pages.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"

#include <array>

class PvDwgR21PaddingGenerator
{
public:
    void reseed(std::uint32_t first, std::uint32_t second);

    PvBytes bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, 512> m_bytes{};
};
