/// What the background drawable of a view says of itself, one record for each kind of background.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

/// The kind of background is the drawable's drawableType, which the property object keeps; each record holds it too.
struct PvGiSolidBackgroundTraits : PvGiDrawableTraits {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::SolidBackground;

    PvCmEntityColor color{0, 0, 0};
};

/// Three colours from top to bottom; the horizon and the height are shares of the view's height.
struct PvGiGradientBackgroundTraits : PvGiDrawableTraits {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::GradientBackground;

    PvCmEntityColor colorTop{0, 0, 0};
    PvCmEntityColor colorMiddle{0, 0, 0};
    PvCmEntityColor colorBottom{0, 0, 0};
    double horizon = 0.0;
    double height = 0.0;
    double rotation = 0.0; ///< Radians.
};

struct PvGiImageBackgroundTraits : PvGiDrawableTraits {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::ImageBackground;

    PvString imageFileName;
    bool fitToScreen = false;
    bool maintainAspectRatio = false;
    bool useTiling = false;
    double xOffset = 0.0;
    double yOffset = 0.0;
    double xScale = 0.0;
    double yScale = 0.0;
};

struct PvGiGroundPlaneBackgroundTraits : PvGiDrawableTraits {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::GroundPlaneBackground;

    PvCmEntityColor colorSkyZenith{0, 0, 0};
    PvCmEntityColor colorSkyHorizon{0, 0, 0};
    PvCmEntityColor colorUndergroundHorizon{0, 0, 0};
    PvCmEntityColor colorUndergroundAzimuth{0, 0, 0};
    PvCmEntityColor colorGroundPlaneNear{0, 0, 0};
    PvCmEntityColor colorGroundPlaneFar{0, 0, 0};
};

/// The sky that the sun of a sky background describes. The sun supplies the whole record; only the renderer gives it a
/// meaning.
struct PvGiSkySettings {
    bool illumination = false;
    double intensityFactor = 0.0;
    double haze = 0.0;
    double horizonHeight = 0.0;
    double horizonBlur = 0.0;
    PvCmEntityColor groundColor{0, 0, 0};
    PvCmEntityColor nightColor{0, 0, 0};
    bool aerialPerspective = false;
    double visibilityDistance = 0.0;
    double diskScale = 0.0;
    double glowIntensity = 0.0;
    double diskIntensity = 0.0;
    std::int16_t diskSamples = 0;
    PvGeVector3d sunDirection;
    double redBlueShift = 0.0;
    double saturation = 0.0;

    bool operator==(const PvGiSkySettings&) const = default;
};

struct PvGiSkyBackgroundTraits : PvGiDrawableTraits {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::SkyBackground;

    PvGiSkySettings skySettings;
};
