/// Line weights, in hundredths of a millimetre.
#pragma once

#include <array>
#include <cstdint>

enum class PvLineWeight : std::int16_t {
    ByDefault = -3,
    ByBlock = -2,
    ByLayer = -1,
    W000 = 0,
    W005 = 5,
    W009 = 9,
    W013 = 13,
    W015 = 15,
    W018 = 18,
    W020 = 20,
    W025 = 25,
    W030 = 30,
    W035 = 35,
    W040 = 40,
    W050 = 50,
    W053 = 53,
    W060 = 60,
    W070 = 70,
    W080 = 80,
    W090 = 90,
    W100 = 100,
    W106 = 106,
    W120 = 120,
    W140 = 140,
    W158 = 158,
    W200 = 200,
    W211 = 211,
};

/// The weights that a drawing may use, thinnest first. Files and devices refer to them by position.
inline constexpr std::array<PvLineWeight, 24> kStandardLineWeights = [] {
    using enum PvLineWeight;
    return std::array{W000, W005, W009, W013, W015, W018, W020, W025, W030, W035, W040, W050,
                      W053, W060, W070, W080, W090, W100, W106, W120, W140, W158, W200, W211};
}();

/// Whether it is a standard weight, or one of the three that are inherited.
bool pvIsValidLineWeight(PvLineWeight weight);
/// The weight that a value read from a file stands for: the value where it is valid, else the next standard weight
/// up, the thickest beyond them all, and ByLayer for a negative value that is none of the three inherited ones.
PvLineWeight pvStandardLineWeight(PvLineWeight weight);

/// The five-bit index that DWG files store, or -1 for a weight that is not valid. Index 28, which reads as
/// ByLayer, is never given: ByLayer writes as 29.
int pvLineWeightToIndex(PvLineWeight weight);
/// The thinnest for an index that stands for no weight, 24 to 27 and those beyond 31 among them; ByLayer for 28.
PvLineWeight pvLineWeightFromIndex(int index);
/// The index that a writer stores: that of the thinnest for a weight that is not valid, as readers take it.
int pvLineWeightToFiledIndex(PvLineWeight weight);
