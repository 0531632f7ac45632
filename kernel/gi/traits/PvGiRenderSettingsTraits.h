/// What the render settings of a drawing say of how a rendered view is made. Only a renderer gives them a meaning.
#pragma once

#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>
#include <optional>

struct PvGiRenderSettingsTraitsData {
    virtual ~PvGiRenderSettingsTraitsData() = default;

    bool materialsEnabled = true;
    bool textureSamplingEnabled = true;
    bool backFacesEnabled = true;
    bool shadowsEnabled = true;
    /// Kept by the render settings in memory only: the view then draws a diagnostic background.
    bool diagnosticBackground = false;
    /// The length of one drawing unit in metres, by the drawing's insertion units; 1 where they name no length.
    double modelScaleFactor = 1.0;

    bool operator==(const PvGiRenderSettingsTraitsData&) const = default;
};

/// Reflection, refraction and the total, in that order.
struct PvGiTraceDepth {
    std::int32_t reflection = 0;
    std::int32_t refraction = 0;
    std::int32_t total = 0;

    bool operator==(const PvGiTraceDepth&) const = default;
};

struct PvGiFinalGatheringRadii {
    bool useMinimum = false;
    bool useMaximum = false;
    bool inPixels = false;

    bool operator==(const PvGiFinalGatheringRadii&) const = default;
};

/// The settings of a ray-tracing renderer with global illumination and final gathering.
struct PvGiMentalRayRenderSettingsTraitsData : PvGiRenderSettingsTraitsData {
    std::int32_t samplingMin = -1;
    std::int32_t samplingMax = 0;
    std::int32_t samplingFilterType = 0;
    double samplingFilterWidth = 1.0;
    double samplingFilterHeight = 1.0;
    std::array<float, 4> contrastColor{0.1f, 0.1f, 0.1f, 0.1f}; ///< Red, green, blue and alpha.
    std::int32_t shadowMode = 0;
    bool shadowMapsEnabled = true;
    bool rayTracingEnabled = true;
    PvGiTraceDepth rayTraceDepth{2, 2, 4};
    bool globalIlluminationEnabled = false;
    std::int32_t giSampleCount = 500;
    bool giSampleRadiusEnabled = false;
    double giSampleRadius = 1.0;
    std::int32_t giPhotonsPerLight = 10000;
    PvGiTraceDepth photonTraceDepth{5, 5, 5};
    bool finalGatheringEnabled = false;
    std::int32_t fgRayCount = 1000;
    PvGiFinalGatheringRadii fgRadiusState;
    double fgSampleRadiusMin = 1.0;
    double fgSampleRadiusMax = 1.0;
    double lightLuminanceScale = 1.0;
    std::int32_t diagnosticMode = 0;
    std::int32_t diagnosticGridMode = 0;
    float diagnosticGridSize = 10.0f;
    std::int32_t diagnosticPhotonMode = 0;
    std::int32_t diagnosticBspMode = 0;
    bool exportStatisticsEnabled = false;
    PvString statisticsFileName;
    std::int32_t tileSize = 32;
    std::int32_t tileOrder = 0;
    std::int32_t memoryLimit = 1048;
    float multiplier = 1.0f;
    // From the drawing's extended records, for the renderer.
    std::int32_t extendedValue1 = 0;
    std::int32_t extendedValue2 = 0;
    std::int32_t extendedValue3 = 2;
    double extendedMultiplier = 1.0;
    std::int32_t extendedValue4 = 0;

    bool operator==(const PvGiMentalRayRenderSettingsTraitsData&) const = default;
};

/// The multiplier that a render settings object's code under group 71 stands for; nothing for a code outside the table.
std::optional<double> pvGiExtendedMultiplierOfCode(std::int32_t code);

struct PvGiRenderSettingsTraits : PvGiDrawableTraits {
    virtual PvGiRenderSettingsTraitsData& settings() = 0;
};

struct PvGiGeneralRenderSettingsTraits final : PvGiRenderSettingsTraits {
    PvGiRenderSettingsTraitsData data;
    PvGiRenderSettingsTraitsData& settings() override { return data; }
};

struct PvGiMentalRayRenderSettingsTraits final : PvGiRenderSettingsTraits {
    PvGiMentalRayRenderSettingsTraitsData data;
    PvGiRenderSettingsTraitsData& settings() override { return data; }
};
