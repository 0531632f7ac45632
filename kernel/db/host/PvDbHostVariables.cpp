#include "kernel/db/host/PvDbHostVariables.h"

#include <algorithm>

int PvDbHostVariables::thumbnailSize() const
{
    static constexpr int kSides[] = {64, 128, 256, 512, 1024, 1440, 1600, 1920, 2560};
    const std::size_t choice = static_cast<std::uint16_t>(m_THUMBSIZE);
    return kSides[std::min(choice, std::size(kSides) - 1)];
}
