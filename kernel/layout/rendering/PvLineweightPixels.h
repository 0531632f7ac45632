/// How many pixels wide each standard lineweight is drawn on the screen, by the host's display scale.
#pragma once

#include <array>
#include <cstdint>

/// One entry for each standard lineweight from 0 to 2.11 mm, in their order.
using PvLineweightPixelTable = std::array<std::uint8_t, 24>;

/// At scale 1 a lineweight up to 0.25 mm is 2 pixels wide and one of 2 mm or more 30.
PvLineweightPixelTable pvLineweightPixelTable(double scale);
