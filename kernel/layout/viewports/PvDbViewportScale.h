/// The standard scales of viewports.
#pragma once

#include <optional>

/// Paper units to model units. Those from Inch1_128 on give the inches on paper for one foot.
enum class PvDbViewportScale {
    ScaledToFit,
    Custom,
    OneTo1,
    OneTo2,
    OneTo4,
    OneTo5,
    OneTo8,
    OneTo10,
    OneTo16,
    OneTo20,
    OneTo30,
    OneTo40,
    OneTo50,
    OneTo100,
    TwoToOne,
    FourToOne,
    EightToOne,
    TenToOne,
    HundredToOne,
    Inch1_128,
    Inch1_64,
    Inch1_32,
    Inch1_16,
    Inch3_32,
    Inch1_8,
    Inch3_16,
    Inch1_4,
    Inch3_8,
    Inch1_2,
    Inch3_4,
    Inch1,
    Inch3_2,
    Inch3,
    Inch6,
    Inch12,
};

/// Nothing for the first two, and for a number that names no scale.
std::optional<double> pvDbViewportScaleRatio(PvDbViewportScale scale);
/// The first scale that has the ratio, or Custom.
PvDbViewportScale pvDbViewportScaleOf(double ratio);
