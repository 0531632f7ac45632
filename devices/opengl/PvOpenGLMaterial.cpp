#include "devices/opengl/PvOpenGLMaterial.h"

#include "devices/opengl/ExGsOpenGLVectorizeDevice.h"
#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"
#include "devices/opengl/PvOpenGL.h"

#include <cmath>

PV_DEFINE_CLASS(PvOpenGLMaterialDataContainer);

namespace {

/// OpenGL's largest specular exponent, which a material without gloss takes.
constexpr float kMostShininess = 128.0F;
/// A textured face has almost no highlight: the texture gives its look.
constexpr float kTexturedShininess = 1.0F;
constexpr GLfloat kDefaultShininess = 50.0F;
constexpr PvOpenGLMaterialRecord::Rgba kWhite{1.0F, 1.0F, 1.0F, 1.0F};

PvOpenGLMaterialRecord::Rgba rgbaOf(const PvGiMaterialColor& color)
{
    const std::uint32_t rgb =
        color.color.isIndexed() ? PvCmEntityColor::aciToRgb(color.color.colorIndex()) : color.color.rgb();
    const auto channel = [&](int shift) {
        return static_cast<float>(static_cast<double>(rgb >> shift & 0xFF) / 255.0 * color.factor);
    };
    return {channel(16), channel(8), channel(0), 1.0F};
}

bool isOwn(const PvGiMaterialColor& color)
{
    return color.method == PvGiMaterialColor::Method::Override;
}

/// Only one colour can follow the current one; which, and which colours are sent as the material's, comes from
/// which of the three the material gives itself.
void settleColorMaterial(PvOpenGLMaterialRecord& record, bool ambientOwn, bool diffuseOwn, bool specularOwn)
{
    using Follows = PvOpenGLColorMaterial;
    struct Choice {
        Follows follows;
        bool ambientSet, diffuseSet, specularSet;
    };
    const Choice choice = !ambientOwn && !diffuseOwn ? Choice{Follows::AmbientAndDiffuse, false, false, true}
                          : !diffuseOwn              ? Choice{Follows::Diffuse, true, false, true}
                          : !specularOwn             ? Choice{Follows::Specular, true, true, false}
                          : !ambientOwn              ? Choice{Follows::Ambient, false, true, true}
                                                     : Choice{Follows::None, true, true, true};
    record.colorMaterial = choice.follows;
    record.isAmbientSet = choice.ambientSet;
    record.isDiffuseSet = choice.diffuseSet;
    record.isSpecularSet = choice.specularSet;
}

void sendMaterialColor(GLenum parameter, const PvOpenGLMaterialRecord::Rgba& color)
{
    glMaterialfv(GL_FRONT_AND_BACK, parameter, color.data());
}

} // namespace

void pvBindOpenGLMaterialTexture(const PvOpenGLMaterialRecord& record, const PvGiOpenGLMaterialTextureData& texture,
                                 ExGsOpenGLVectorizeDevice& device)
{
    glEnable(GL_TEXTURE_2D);
    device.bindMaterialTexture(texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, record.replacesColorsByTexture() ? GL_MODULATE : GL_DECAL);
    glDisable(GL_ALPHA_TEST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    const bool mirrors = device.extensions().isAvailable(PvOpenGLExtension::TextureMirroredRepeat);
    const auto wrap = [&](GLenum axis, PvGiMapper::Tiling tiling) {
        glTexParameteri(GL_TEXTURE_2D, axis, static_cast<GLint>(pvOpenGLTextureWrapOf(tiling, mirrors)));
        if (tiling == PvGiMapper::Tiling::Crop) {
            constexpr GLfloat kClear[] = {0.0F, 0.0F, 0.0F, 0.0F};
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kClear);
        }
    };
    wrap(GL_TEXTURE_WRAP_S, record.uTiling);
    wrap(GL_TEXTURE_WRAP_T, record.vTiling);
}

PvOpenGLMaterialRecord pvOpenGLMaterialRecordOf(const PvGiMaterialTraitsData& material)
{
    PvOpenGLMaterialRecord record;
    record.ambient = rgbaOf(material.ambient);
    record.diffuse = rgbaOf(material.diffuse);
    record.specular = rgbaOf(material.specular);
    settleColorMaterial(record, isOwn(material.ambient), isOwn(material.diffuse), isOwn(material.specular));
    record.shininess = (1.0F - static_cast<float>(material.gloss)) * kMostShininess;
    record.opacity = material.opacityPercentage;
    return record;
}

void pvAddTextureToMaterialRecord(PvOpenGLMaterialRecord& record, double blend, const PvGiMapper& mapper)
{
    record.textureBlend = blend;
    record.uTiling = mapper.uTiling;
    record.vTiling = mapper.vTiling;
    if (record.replacesColorsByTexture()) {
        record.ambient = kWhite;
        record.diffuse = kWhite;
        record.isAmbientSet = true;
        record.isDiffuseSet = true;
        record.colorMaterial = PvOpenGLColorMaterial::None;
    }
    record.shininess = kTexturedShininess;
}

std::uint8_t pvMaterialTransparencyLevel(const PvOpenGLMaterialRecord& record)
{
    // Truncated, as the level of the traits' transparency is.
    return static_cast<std::uint8_t>(255 - static_cast<int>(std::clamp(record.opacity, 0.0, 1.0) * 255.0));
}

std::uint32_t pvOpenGLTextureWrapOf(PvGiMapper::Tiling tiling, bool hasMirroredRepeat)
{
    switch (tiling) {
    case PvGiMapper::Tiling::Crop:
    case PvGiMapper::Tiling::Clamp: return GL_CLAMP;
    case PvGiMapper::Tiling::Mirror: return hasMirroredRepeat ? GL_MIRRORED_REPEAT_ARB : GL_REPEAT;
    default: return GL_REPEAT;
    }
}

void pvApplyDefaultOpenGLMaterial()
{
    constexpr GLfloat kBlack[] = {0.0F, 0.0F, 0.0F, 1.0F};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, kDefaultShininess);
    sendMaterialColor(GL_SPECULAR, kWhite);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
}

void pvApplyOpenGLMaterial(const PvOpenGLMaterialRecord& record)
{
    if (record.colorMaterial == PvOpenGLColorMaterial::None) {
        glDisable(GL_COLOR_MATERIAL);
    } else {
        glColorMaterial(GL_FRONT_AND_BACK, static_cast<GLenum>(record.colorMaterial));
        glEnable(GL_COLOR_MATERIAL);
    }
    if (record.isAmbientSet)
        sendMaterialColor(GL_AMBIENT, record.ambient);
    if (record.isDiffuseSet)
        sendMaterialColor(GL_DIFFUSE, record.diffuse);
    if (record.isSpecularSet)
        sendMaterialColor(GL_SPECULAR, record.specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, record.shininess);
    sendMaterialColor(GL_EMISSION, record.emission);
}
