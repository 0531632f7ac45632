/// What the background drawable of a view says of itself, one record for each kind of background.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

/// Each record says which drawableType it is for.
struct PvGiSolidBackgroundTraitsData {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::SolidBackground;

    PvCmEntityColor color{0, 0, 0};

    bool operator==(const PvGiSolidBackgroundTraitsData&) const = default;
};

/// Three colours from top to bottom. The middle one lies at `horizon`, from the bottom of the view (0) to its top (1);
/// `height` is half the height of the band, as a share of the view's height, and 0 stands for 1.
struct PvGiGradientBackgroundTraitsData {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::GradientBackground;

    PvCmEntityColor colorTop{0, 0, 0};
    PvCmEntityColor colorMiddle{0, 0, 0};
    PvCmEntityColor colorBottom{0, 0, 0};
    double horizon = 0.0;
    double height = 0.0;
    double rotation = 0.0; ///< Degrees, counter-clockwise.

    bool operator==(const PvGiGradientBackgroundTraitsData&) const = default;
};

struct PvGiImageBackgroundTraitsData {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::ImageBackground;

    PvString imageFileName;
    bool fitToScreen = false;
    bool maintainAspectRatio = false;
    bool useTiling = false;
    double xOffset = 0.0;
    double yOffset = 0.0;
    double xScale = 0.0;
    double yScale = 0.0;

    bool operator==(const PvGiImageBackgroundTraitsData&) const = default;
};

struct PvGiGroundPlaneBackgroundTraitsData {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::GroundPlaneBackground;

    PvCmEntityColor colorSkyZenith{0, 0, 0};
    PvCmEntityColor colorSkyHorizon{0, 0, 0};
    PvCmEntityColor colorUndergroundHorizon{0, 0, 0};
    PvCmEntityColor colorUndergroundAzimuth{0, 0, 0};
    PvCmEntityColor colorGroundPlaneNear{0, 0, 0};
    PvCmEntityColor colorGroundPlaneFar{0, 0, 0};

    bool operator==(const PvGiGroundPlaneBackgroundTraitsData&) const = default;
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

struct PvGiSkyBackgroundTraitsData {
    static constexpr PvGiDrawableType kType = PvGiDrawableType::SkyBackground;

    PvGiSkySettings skySettings;

    bool operator==(const PvGiSkyBackgroundTraitsData&) const = default;
};

/// A background drawable fills the traits of its kind.
template <class Data>
struct PvGiBackgroundTraits : PvGiDrawableTraits {
    Data data;
};
using PvGiSolidBackgroundTraits = PvGiBackgroundTraits<PvGiSolidBackgroundTraitsData>;
using PvGiGradientBackgroundTraits = PvGiBackgroundTraits<PvGiGradientBackgroundTraitsData>;
using PvGiImageBackgroundTraits = PvGiBackgroundTraits<PvGiImageBackgroundTraitsData>;
using PvGiGroundPlaneBackgroundTraits = PvGiBackgroundTraits<PvGiGroundPlaneBackgroundTraitsData>;
using PvGiSkyBackgroundTraits = PvGiBackgroundTraits<PvGiSkyBackgroundTraitsData>;
