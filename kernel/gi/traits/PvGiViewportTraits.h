/// What a viewport says of its scene: the lighting, and the objects that hold its background, render environment,
/// render settings and visual style.
#pragma once

#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/gi/traits/PvGiToneOperatorParameters.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <cstdint>

class PvDbStub;

struct PvGiViewportTraitsData {
    /// The numbers are those in drawing files.
    enum class DefaultLighting : std::int32_t {
        OneDistantLight = 0,
        TwoDistantLights = 1,
    };

    PvDbStub* background = nullptr;
    bool defaultLightingOn = false;
    DefaultLighting defaultLightingType = DefaultLighting::OneDistantLight; ///< Set only while the lighting is on.
    PvCmEntityColor ambientLightColor{0, 0, 0};
    double brightness = 50.0;
    double contrast = 50.0;
    PvDbStub* renderEnvironment = nullptr;
    /// The viewport's own, or else the drawing's current ones.
    PvDbStub* renderSettings = nullptr;
    PvDbStub* visualStyle = nullptr;
    PvGiToneOperatorParameters toneOperatorParameters;
};

/// A viewport is an entity, but these are not its sub-entity traits: it sets no colour, layer or linetype in them.
struct PvGiViewportTraits : PvGiDrawableTraits {
    PvGiViewportTraitsData data;
};
