/// The settings of one plot style.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvFlags.h"

#include <cstdint>

/// The defaults leave every property to the entity.
struct PvPsPlotStyleData {
    enum class ColorPolicy : std::uint16_t {
        Dither = 0x1,
        Grayscale = 0x2,
        OwnColor = 0x4,
    };

    static constexpr PvCmEntityColor kEntityColor = PvCmEntityColor(255, 255, 255);
    static constexpr std::int16_t kEntityLinetype = 31;
    static constexpr std::int16_t kSolidFill = 64;
    static constexpr std::int16_t kEntityFill = 73;
    static constexpr std::int16_t kEntityEndStyle = 4;
    static constexpr std::int16_t kEntityJoinStyle = 5;
    static constexpr double kEntityLineweight = -1.0;

    PvCmEntityColor color = kEntityColor;
    PvFlags<ColorPolicy> colorPolicy;
    bool adaptiveLinetype = false;
    std::int16_t screening = 100; ///< Percent of the colour over the background.
    std::int16_t physicalPenNumber = -1;
    std::int16_t virtualPenNumber = -1;
    std::int16_t linetype = kEntityLinetype;
    std::int16_t fillStyle = kEntityFill;
    std::int16_t endStyle = kEntityEndStyle;
    std::int16_t joinStyle = kEntityJoinStyle;
    double linePatternSize = 0.0;
    double lineweight = kEntityLineweight; ///< Millimetres; negative for the entity's own.

    bool operator==(const PvPsPlotStyleData&) const = default;
};
