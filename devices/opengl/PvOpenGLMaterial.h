/// How a material lights the faces that an OpenGL view draws in it: the record that a material item keeps, and its
/// application to OpenGL's fixed-function lighting.
#pragma once

#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>
#include <cstdint>

class PvGiOpenGLMaterialTextureData;
class ExGsOpenGLVectorizeDevice;

/// OpenGL lets one of the colours of a material follow the current colour, which is then the object's own.
enum class PvOpenGLColorMaterial : std::uint32_t {
    None = 0,
    Ambient = 0x1200,           ///< GL_AMBIENT
    Diffuse = 0x1201,           ///< GL_DIFFUSE
    Specular = 0x1202,          ///< GL_SPECULAR
    AmbientAndDiffuse = 0x1602, ///< GL_AMBIENT_AND_DIFFUSE
};

/// One material as OpenGL takes it. Colours are red, green, blue and alpha from 0 to 1.
struct PvOpenGLMaterialRecord {
    using Rgba = std::array<float, 4>;

    Rgba ambient{0.0F, 0.0F, 0.0F, 1.0F};
    Rgba diffuse{0.0F, 0.0F, 0.0F, 1.0F};
    Rgba specular{0.0F, 0.0F, 0.0F, 1.0F};
    /// OpenGL's specular exponent, from 0 to 128.
    float shininess = 0.0F;
    Rgba emission{0.0F, 0.0F, 0.0F, 1.0F};
    /// Which colours are sent as the material's own; the others follow the current colour or keep OpenGL's.
    bool isDiffuseSet = false;
    bool isAmbientSet = false;
    bool isSpecularSet = false;
    PvOpenGLColorMaterial colorMaterial = PvOpenGLColorMaterial::None;
    /// From 0 clear to 1 opaque.
    double opacity = 1.0;
    /// The weight of the diffuse map; 0 means that the material draws no texture.
    double textureBlend = 0.0;
    PvGiMapper::Tiling uTiling = PvGiMapper::Tiling::Tile;
    PvGiMapper::Tiling vTiling = PvGiMapper::Tiling::Tile;

    bool hasTexture() const { return textureBlend > 0.0; }
    /// A blend of 1 or more replaces the material's colours by the texture's.
    bool replacesColorsByTexture() const { return textureBlend >= 1.0; }
};

/// The colours, the colour that follows the current one, the shininess and the opacity of a material, without its map.
/// An indexed colour takes its entry of the standard colour table.
PvOpenGLMaterialRecord pvOpenGLMaterialRecordOf(const PvGiMaterialTraitsData& material);

/// Settles the record for a diffuse map of that blend, laid with that mapper's tiling.
void pvAddTextureToMaterialRecord(PvOpenGLMaterialRecord& record, double blend, const PvGiMapper& mapper);

/// The material's share of the screen that makes faces transparent, 0 opaque to 255 clear.
std::uint8_t pvMaterialTransparencyLevel(const PvOpenGLMaterialRecord& record);

/// What a material item keeps for the OpenGL view that made it.
class PvOpenGLMaterialDataContainer final : public PvRxObject
{
    PV_DECLARE_CLASS(PvOpenGLMaterialDataContainer, PvRxObject);

    PvOpenGLMaterialRecord record;
};

/// The state of a face without a material: white highlights of some gloss, and the current colour for ambient and
/// diffuse, lit on both sides.
void pvApplyDefaultOpenGLMaterial();

/// Sends the record's colours and shininess.
void pvApplyOpenGLMaterial(const PvOpenGLMaterialRecord& record);
/// Binds the material's texture, with the wrap that its tiling asks for, and turns GL_TEXTURE_2D on: for the faces
/// that carry texture coordinates, after which it goes off again.
void pvBindOpenGLMaterialTexture(const PvOpenGLMaterialRecord& record, const PvGiOpenGLMaterialTextureData& texture,
                                 ExGsOpenGLVectorizeDevice& device);

/// The wrap of one axis of a material's texture: GL_CLAMP, GL_MIRRORED_REPEAT_ARB or GL_REPEAT.
std::uint32_t pvOpenGLTextureWrapOf(PvGiMapper::Tiling tiling, bool hasMirroredRepeat);
