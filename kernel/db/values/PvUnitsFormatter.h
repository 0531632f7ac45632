/// Lengths and angles as text and back, in every unit that drawings use, with all settings as arguments.
#pragma once

#include "kernel/runtime/PvString.h"

#include <cstdint>

/// Parsing throws InvalidInput for a text that is no value of the kind, and changes nothing.
class PvUnitsFormatter
{
public:
    enum class LinearUnits : std::int16_t { Scientific = 1, Decimal, Engineering, Architectural, Fractional };
    enum class AngularUnits : std::int16_t { Degrees, DegreesMinutesSeconds, Grads, Radians, Surveyor };

    /// The zero-suppression bits, as DIMZIN holds them.
    struct Zeros {
        static constexpr unsigned kFeet = 0x1;
        static constexpr unsigned kInches = 0x2;
        static constexpr unsigned kLeading = 0x4;
        static constexpr unsigned kTrailing = 0x8;
    };

    /// How feet, inches and fractions join, as UNITMODE holds it: 0 with a hyphen and blanks, 1 without.
    enum class UnitMode : std::int16_t { Spaced, Compact };

    struct Settings {
        std::int16_t units = 2;
        int precision = 4;
        unsigned zeros = 0;
        UnitMode mode = UnitMode::Spaced;
        /// 0 or the point keeps the point.
        char16_t separator = 0;
        /// Put between each three digits before the decimal point of decimal units; 0 for none.
        char16_t thousands = 0;
    };

    /// `settings.units` is a LinearUnits; any other code is decimal, or scientific when the value is too large.
    static PvString formatLinear(double value, const Settings& settings);
    /// Decimal, fractional, feet and inches, in any of the forms that formatLinear writes.
    static double unformatLinear(PvStringView text);
    /// `settings.units` is an AngularUnits; the angle is in radians.
    static PvString formatAngle(double angle, const Settings& settings);
    /// Degrees, degrees with minutes and seconds, grads, radians or a bearing, to radians from 0 to 2 pi.
    static double unformatAngle(PvStringView text);
};
