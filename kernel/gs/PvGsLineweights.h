/// How wide a view draws each lineweight.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvLineWeight.h"

/// The position of a weight in kStandardLineWeights; 0 for any that is not there.
int pvLineweightIndex(PvLineWeight weight);

struct PvGsLineweights {
    /// Pixels for each hundredth of a millimetre.
    double scale = 1.0;
    /// Pixels for each standard weight. Unless it is empty, toPixels goes by it and not by the scale.
    PvArray<std::uint8_t> table;

    /// Throws InvalidIndex when the table is too short.
    int toPixels(PvLineWeight weight) const;
    /// For the weight of a plot style.
    double millimetresToPixels(double millimetres) const { return millimetres * 100.0 * scale; }
    /// The width of a device's pen for that many pixels: a whole number from 1 to the widest that a recording holds, 1
    /// for what is no number.
    static int penWidth(double pixels);

    bool operator==(const PvGsLineweights&) const = default;
};
