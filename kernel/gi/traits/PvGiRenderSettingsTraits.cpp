#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"

std::optional<double> pvGiExtendedMultiplierOfCode(std::int32_t code)
{
    static constexpr double kMultipliers[] = {0.0, 0.125, 0.25, 0.5, 1.0, 2.0};
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(kMultipliers)))
        return std::nullopt;
    return kMultipliers[code];
}
