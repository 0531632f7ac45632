/// Converts between DIMFIT and DIMUNIT of old files and the pairs of variables that replaced them.
#pragma once

#include <cstdint>

std::int16_t pvDimfitFromNew(int dimatfit, int dimtmove);
std::int16_t pvDimatfitFromDimfit(int dimfit);
std::int16_t pvDimtmoveFromDimfit(int dimfit);

std::int16_t pvDimunitFromNew(int dimlunit, int dimfrac);
std::int16_t pvDimlunitFromDimunit(int dimunit);
std::int16_t pvDimfracFromDimunit(int dimunit);
