/// The backgrounds that a view draws behind its geometry: a colour, a gradient or an image, or nothing for the kinds
/// that only a renderer draws.
#pragma once

#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gs/properties/PvGsProperties.h"

#include <optional>

class PvGsBaseVectorizer;

/// Holds what its drawable reported, and draws it for one pass.
class PvGsBackground : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsBackground, PvRxObject);

    /// The numbers are those of the interface that devices know.
    enum class Type {
        Solid = 0,
        Gradient = 1,
        Image = 2,
        GroundPlane = 3,
        Sky = 4,
    };

    /// With what the drawable reports now. InvalidInput for a drawable that is no background.
    static PvSmartPtr<PvGsBackground> create(const PvGiDrawable& drawable);

    virtual Type backgroundType() const = 0;
    /// The one colour that the background covers the view with, if it is one.
    virtual std::optional<PvCmEntityColor> solidColor() const { return std::nullopt; }
    /// Whether the drawable still reports what the background holds. InvalidInput for a drawable of another kind.
    virtual bool reportsTheSame(const PvGiDrawable& drawable) const = 0;
    virtual void display(PvGsBaseVectorizer& vectorizer, const PvGiDrawable& drawable,
                         PvGsPropertiesDirectRenderOutput* directOutput) = 0;
};

/// The most tiles of an image that a background draws in each direction. An image scaled to a point would otherwise
/// take as many tiles as the view has room for.
inline constexpr int kPvGsMostBackgroundTiles = 64;
