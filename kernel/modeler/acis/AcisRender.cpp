#include "kernel/modeler/acis/AcisRender.h"

#include <algorithm>

namespace ACIS {
namespace {

using Code = ShaderParameter::Code;

constexpr ShaderParameter kChrome[] = {{"base color", Code::Colour}, {"vector", Code::Point}, {"mix", Code::Real}};
constexpr ShaderParameter kChrome2D[] = {{"ambient factor", Code::Real},
                                         {"diffuse factor", Code::Real},
                                         {"specular factor", Code::Real},
                                         {"chrome factor", Code::Real},
                                         {"roughness", Code::Real}};
constexpr ShaderParameter kPlain[] = {{"color", Code::Colour}};
constexpr ShaderParameter kDistant[] = {{"intensity", Code::Real},         {"color", Code::Colour},
                                        {"location", Code::Point},         {"to", Code::Point},
                                        {"shadows", Code::Flag},           {"shadow resolution", Code::Integer},
                                        {"shadow quality", Code::Integer}, {"shadow softness", Code::Real}};
constexpr ShaderParameter kMirror[] = {{"ambient factor", Code::Real},
                                       {"diffuse factor", Code::Real},
                                       {"specular factor", Code::Real},
                                       {"mirror factor", Code::Real},
                                       {"roughness", Code::Real}};
constexpr ShaderParameter kPhong[] = {{"ambient factor", Code::Real},
                                      {"diffuse factor", Code::Real},
                                      {"specular factor", Code::Real},
                                      {"exponent", Code::Real},
                                      {"specular color", Code::Colour}};
constexpr ShaderParameter kWrappedChecker[] = {
    {"size", Code::Real}, {"odd color", Code::Colour}, {"even color", Code::Colour}};
constexpr ShaderParameter kMarble[] = {{"scale", Code::Real},          {"detail", Code::Integer},
                                       {"ground color", Code::Colour}, {"vein color", Code::Colour},
                                       {"vein contrast", Code::Real},  {"grain", Code::Real},
                                       {"grain scale", Code::Real}};
constexpr ShaderParameter kSimpleWood[] = {
    {"scale", Code::Real},          {"light wood color", Code::Colour}, {"dark wood color", Code::Colour},
    {"point on axis", Code::Point}, {"axis direction", Code::Point},    {"noise", Code::Real}};

constexpr ShaderKind kShaderKinds[] = {
    {"none", {}},          {"chrome", kChrome, true},    {"chrome 2D", kChrome2D}, {"plain", kPlain, true},
    {"distant", kDistant}, {"mirror", kMirror},          {"phong", kPhong},        {"wrapped checker", kWrappedChecker},
    {"marble", kMarble},   {"simple wood", kSimpleWood},
};

bool isTriple(std::int32_t code)
{
    return code == Code::Colour || code == Code::Point;
}

bool isInteger(std::int32_t code)
{
    return code == Code::Integer || code == Code::Flag;
}

/// A value of the kind the code gives.
void transferValue(AUXStream& stream, std::int32_t code, Shader::Value& value)
{
    if (isInteger(code)) {
        stream.integer(value.integer);
    } else if (isTriple(code)) {
        for (double& real : value.reals)
            stream.real(real);
    } else if (code == Code::Real) {
        stream.real(value.reals[0]);
    } else {
        fail(ErrorCode::Malformed);
    }
}

} // namespace

std::unique_ptr<Shader> Shader::make(std::string_view name)
{
    const auto kind = std::ranges::find(kShaderKinds, name, &ShaderKind::name);
    if (kind == std::end(kShaderKinds))
        return nullptr;
    return std::unique_ptr<Shader>(new Shader(*kind));
}

const ShaderParameter* Shader::target(std::string_view name, std::int32_t code) const
{
    const auto found = std::ranges::find_if(m_kind->parameters, [&](const ShaderParameter& parameter) {
        return m_kind->selectsByCode ? parameter.code == code : equalsNoCase(parameter.name, name);
    });
    return found == m_kind->parameters.end() ? nullptr : &*found;
}

void Shader::transfer(AUXStream& stream)
{
    for (std::size_t i = 0; i < m_kind->parameters.size(); ++i) {
        const ShaderParameter& own = m_kind->parameters[i];
        std::string name{own.name};
        std::int32_t code = own.code;
        stream.string(name);
        stream.integer(code);
        if (!stream.isReading()) {
            transferValue(stream, code, m_values[i]);
            continue;
        }
        const ShaderParameter* parameter = target(name, code);
        if (!parameter) {
            // A parameter of no name or code of the kind: its value is passed over by its code.
            Value ignored;
            transferValue(stream, code, ignored);
            continue;
        }
        transferValue(stream, parameter->code,
                      m_values[static_cast<std::size_t>(parameter - m_kind->parameters.data())]);
    }
}

void RH_Entity::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    stream.integer(m_value);
}

template <const char* Word, std::size_t Count>
void RH_Shaded<Word, Count>::transfer(AUXStream& stream)
{
    RH_Entity::transfer(stream);
    for (std::unique_ptr<Shader>& shader : m_shaders) {
        std::string name{shader ? shader->kind().name : std::string_view("none")};
        stream.string(name);
        if (stream.isReading()) {
            shader = Shader::make(name);
            if (!shader)
                fail(ErrorCode::Invalid);
        } else if (!shader) {
            shader = Shader::make(name);
        }
        shader->transfer(stream);
        stream.newLine();
    }
}

template class RH_Shaded<kBackgroundWord, 1>;
template class RH_Shaded<kLightWord, 1>;
template class RH_Shaded<kMaterialWord, 4>;

} // namespace ACIS
