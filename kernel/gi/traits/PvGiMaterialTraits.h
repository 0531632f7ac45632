/// What a material says of itself: its colours, its maps and how light plays on it.
#pragma once

#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <array>

class PvGiMaterialTexture;

/// A colour of a material, or the object's own colour scaled by `factor`.
struct PvGiMaterialColor {
    /// The numbers are those in drawing files.
    enum class Method : std::int32_t {
        Inherit = 0, ///< The colour of the object.
        Override = 1,
    };

    Method method = Method::Inherit;
    double factor = 1.0;
    PvCmEntityColor color{0, 0, 0};

    bool operator==(const PvGiMaterialColor&) const = default;
};

/// An image that a channel of a material takes its values from. A map of another source has no texture.
struct PvGiMaterialMap {
    enum class Source : std::int32_t {
        None = 0, ///< Neither an image nor a texture of its own.
        File = 1,
        Procedural = 2,
    };

    Source source = Source::File;
    PvString fileName;
    double blendFactor = 1.0;
    PvGiMapper mapper;
    /// The texture that the material describes, which wins over the file name; may be null.
    PvSmartPtr<PvGiMaterialTexture> texture;

    bool hasTextureSource() const { return source == Source::File || source == Source::Procedural; }
};

/// The channels that a material uses, in their fixed order.
enum class PvGiMaterialChannel : std::uint32_t {
    Diffuse = 0x01,
    Specular = 0x02,
    Reflection = 0x04,
    Opacity = 0x08,
    Bump = 0x10,
    Refraction = 0x20,
    Extra = 0x40,
};
using PvGiMaterialChannels = PvFlags<PvGiMaterialChannel>;

/// A field that the material does not set keeps its value.
struct PvGiMaterialTraitsData {
    PvGiMaterialColor ambient;
    PvGiMaterialColor diffuse;
    PvGiMaterialMap diffuseMap;
    PvGiMaterialColor specular;
    PvGiMaterialMap specularMap;
    double gloss = 0.0;
    PvGiMaterialMap reflectionMap;
    double opacityPercentage = 0.0;
    PvGiMaterialMap opacityMap;
    PvGiMaterialMap bumpMap;
    double refractionIndex = 0.0;
    PvGiMaterialMap refractionMap;
    double translucence = 0.0;
    double selfIllumination = 0.0;
    double reflectivity = 0.0;
    std::int32_t illuminationModel = 0;
    PvGiMaterialChannels channels = PvGiMaterialChannel::Diffuse;
    std::int32_t mode = 0;

    // What the materials of a drawing carry beyond these, which only they and the renderers know the meaning of.
    std::array<double, 4> extraScales{100.0, 100.0, 100.0, 100.0};
    std::int32_t extraFlag = 1;
    std::int32_t extraMode = 0;
    double extraValue = 0.0;
    PvGiMaterialMap extraMap;
    std::int32_t extraMapMethod = 0;
    double extraMapStrength = 1.0;
    std::array<std::int32_t, 2> extraSettings{3, 3};
};

/// A material fills these in doSetAttributes.
struct PvGiMaterialTraits : PvGiDrawableTraits {
    PvGiMaterialTraitsData data;
};
