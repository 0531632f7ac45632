/// The number separators of the user's locale.
#pragma once

/// The characters that the user's numeric locale writes between a number's whole part and its decimals, and between
/// its groups of three digits; `thousands` is 0 where the locale groups none.
struct PvPlatformNumberSeparators {
    char16_t decimalPoint = u'.';
    char16_t thousands = 0;
};

/// Read from the environment's locale without making it the process's, so that other threads go on reading and
/// printing numbers as they did.
PvPlatformNumberSeparators pvPlatformNumberSeparators();
