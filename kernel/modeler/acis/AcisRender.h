/// The render records of a model: backgrounds, lights and materials, each with the shaders that give its look. They
/// are kept to be written back; nothing draws from them.
#pragma once

#include "kernel/modeler/acis/AcisEntity.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace ACIS {

/// A parameter of a shader as filed: its name, the code of its kind, then its value.
struct ShaderParameter {
    enum Code : std::int32_t { Integer = -1, Real = -2, Colour = -4, Point = -5, Flag = -6 };
    std::string_view name;
    Code code;
};

/// A kind of shader: its name and parameters in their filing order. Chrome and plain shaders take each filed value
/// by its code, the others by its name.
struct ShaderKind {
    std::string_view name;
    std::span<const ShaderParameter> parameters;
    bool selectsByCode = false;
};

/// A shader of a render record, with a value for each parameter of its kind: all zero when made.
class Shader
{
public:
    struct Value {
        std::array<double, 3> reals{};
        std::int32_t integer = 0;
    };

    /// Null for a name that is no kind's, compared as it stands.
    static std::unique_ptr<Shader> make(std::string_view name);
    const ShaderKind& kind() const { return *m_kind; }
    const Value& value(std::size_t parameter) const { return m_values[parameter]; }
    /// As many parameters as the kind has; a filed parameter that the kind does not take is passed over by its code.
    void transfer(AUXStream& stream);

private:
    explicit Shader(const ShaderKind& kind) : m_kind(&kind), m_values(kind.parameters.size()) {}
    /// The parameter that a filed one of the name and code gives its value to; null for none.
    const ShaderParameter* target(std::string_view name, std::int32_t code) const;

    const ShaderKind* m_kind;
    std::vector<Value> m_values;
};

/// The base of the render records: a number.
class RH_Entity : public ENTITY
{
public:
    using ENTITY::ENTITY;
    std::string typeName(int) const override { return "rh_entity"; }
    void transfer(AUXStream& stream) override;

private:
    std::int32_t m_value = 0;
};

/// A render record of a fixed number of shaders, each filed by its name and then its parameters.
template <const char* Word, std::size_t Count>
class RH_Shaded : public RH_Entity
{
public:
    using RH_Entity::RH_Entity;
    std::string typeName(int version) const override { return Word + ('-' + RH_Entity::typeName(version)); }
    void transfer(AUXStream& stream) override;
    /// Null until read.
    const Shader* shader(std::size_t which) const { return m_shaders[which].get(); }

private:
    std::array<std::unique_ptr<Shader>, Count> m_shaders;
};

inline constexpr char kBackgroundWord[] = "rh_background";
inline constexpr char kLightWord[] = "rh_light";
inline constexpr char kMaterialWord[] = "rh_material";
using RH_Background = RH_Shaded<kBackgroundWord, 1>;
using RH_Light = RH_Shaded<kLightWord, 1>;
using RH_Material = RH_Shaded<kMaterialWord, 4>;

} // namespace ACIS
