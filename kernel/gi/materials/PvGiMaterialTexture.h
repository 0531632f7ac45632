/// The textures that a material's maps refer to: an image file, or a description from which texels are made.
#pragma once

#include "kernel/gi/traits/PvGiMaterialTraits.h"
#include "kernel/gi/traits/PvGiVariant.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>

/// Textures are small values with class descriptors, so that a material can make, copy and compare them by class.
/// copyFrom throws NotApplicable for a source of another class.
class PvGiMaterialTexture : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTexture, PvRxObject);

    /// False for a texture of another class.
    virtual bool equals(const PvGiMaterialTexture& other) const = 0;
};

class PvGiImageTexture : public PvGiMaterialTexture
{
    PV_DECLARE_CLASS(PvGiImageTexture, PvGiMaterialTexture);
};

class PvGiImageFileTexture final : public PvGiImageTexture
{
    PV_DECLARE_CLASS(PvGiImageFileTexture, PvGiImageTexture);

    void setSourceFileName(PvString name) { m_sourceFileName = std::move(name); }
    const PvString& sourceFileName() const { return m_sourceFileName; }

    /// By the exact file name.
    bool equals(const PvGiMaterialTexture& other) const override;
    void copyFrom(const PvRxObject& source) override;

private:
    PvString m_sourceFileName;
};

class PvGiProceduralTexture : public PvGiMaterialTexture
{
    PV_DECLARE_CLASS(PvGiProceduralTexture, PvGiMaterialTexture);

    /// The numbers are those in drawing files.
    enum class Type : std::int32_t {
        Wood = 0,
        Marble = 1,
        Generic = 2,
    };

    virtual Type type() const = 0;
};

/// Two colours and the numbers of their pattern, which only the generator gives a meaning.
template <int ParameterCount>
class PvGiTwoColorPattern
{
public:
    void setColor1(const PvGiMaterialColor& color) { m_colors[0] = color; }
    const PvGiMaterialColor& color1() const { return m_colors[0]; }
    void setColor2(const PvGiMaterialColor& color) { m_colors[1] = color; }
    const PvGiMaterialColor& color2() const { return m_colors[1]; }
    void setParameter1(double value) { m_parameters[0] = value; }
    double parameter1() const { return m_parameters[0]; }
    void setParameter2(double value) { m_parameters[1] = value; }
    double parameter2() const { return m_parameters[1]; }

    /// Exactly, member by member.
    bool operator==(const PvGiTwoColorPattern&) const = default;

protected:
    std::array<PvGiMaterialColor, 2> m_colors;
    std::array<double, ParameterCount> m_parameters{};
};

class PvGiWoodTexture final : public PvGiProceduralTexture, public PvGiTwoColorPattern<3>
{
    PV_DECLARE_CLASS(PvGiWoodTexture, PvGiProceduralTexture);

    void setParameter3(double value) { m_parameters[2] = value; }
    double parameter3() const { return m_parameters[2]; }

    Type type() const override { return Type::Wood; }
    bool equals(const PvGiMaterialTexture& other) const override;
    void copyFrom(const PvRxObject& source) override;
};

class PvGiMarbleTexture final : public PvGiProceduralTexture, public PvGiTwoColorPattern<2>
{
    PV_DECLARE_CLASS(PvGiMarbleTexture, PvGiProceduralTexture);

    Type type() const override { return Type::Marble; }
    bool equals(const PvGiMaterialTexture& other) const override;
    void copyFrom(const PvRxObject& source) override;
};

/// A description of any kind, held in a variant that its holders share.
class PvGiGenericTexture final : public PvGiProceduralTexture
{
    PV_DECLARE_CLASS(PvGiGenericTexture, PvGiProceduralTexture);

    /// Once there is a definition, a new one is copied into it, so that whoever holds it sees the change.
    void setDefinition(const PvGiVariant& definition);
    /// A copy; an undefined variant when there is no definition.
    PvGiVariant definition() const { return m_definition ? *m_definition : PvGiVariant(); }
    /// The definition itself, or null.
    std::shared_ptr<PvGiVariant> definitionRef() const { return m_definition; }

    Type type() const override { return Type::Generic; }
    /// Two without a definition are equal; otherwise both need one, and equal ones.
    bool equals(const PvGiMaterialTexture& other) const override;
    void copyFrom(const PvRxObject& source) override;

private:
    std::shared_ptr<PvGiVariant> m_definition;
};
