/// The hatch patterns that come with the program, for when no pattern file can be found.
#pragma once

#include <string_view>

/// The imperial set, in the text form of pattern files.
std::string_view pvHatchPatternsImperial();
/// The patterns of the metric set that the imperial set has no counterpart of.
std::string_view pvHatchPatternsMetricOnly();
