/// How much shows through an entity, in the one word that files store.
#pragma once

#include <cstdint>

/// The method is in the top byte and the alpha value (255 is opaque) in the lowest.
class PvCmTransparency
{
public:
    enum class Method : std::uint8_t { ByLayer = 0, ByBlock = 1, ByAlpha = 2 };

    static constexpr std::uint8_t kOpaqueAlpha = 255;

    /// By layer.
    constexpr PvCmTransparency() = default;

    static constexpr PvCmTransparency byLayer() { return {}; }
    static constexpr PvCmTransparency byBlock() { return {Method::ByBlock, 0}; }
    static constexpr PvCmTransparency opaque() { return fromAlpha(kOpaqueAlpha); }
    static constexpr PvCmTransparency fromAlpha(std::uint8_t alpha) { return {Method::ByAlpha, alpha}; }

    /// From 0 (clear) to 1 (opaque), clamped; the alpha value is rounded down.
    static constexpr PvCmTransparency fromOpacity(double opacity)
    {
        return opacity < 1 ? fromAlpha(opacity > 0 ? static_cast<std::uint8_t>(opacity * kOpaqueAlpha) : 0) : opaque();
    }

    static constexpr PvCmTransparency fromWord(std::uint32_t word)
    {
        PvCmTransparency transparency;
        transparency.m_word = word;
        return transparency;
    }

    constexpr std::uint32_t word() const { return m_word; }
    constexpr Method method() const { return static_cast<Method>(m_word >> kMethodShift); }
    constexpr bool isByLayer() const { return method() == Method::ByLayer; }
    constexpr bool isByBlock() const { return method() == Method::ByBlock; }
    constexpr bool isByAlpha() const { return method() == Method::ByAlpha; }

    /// Opaque unless isByAlpha().
    constexpr std::uint8_t alpha() const { return isByAlpha() ? static_cast<std::uint8_t>(m_word) : kOpaqueAlpha; }
    constexpr double opacity() const { return static_cast<double>(alpha()) / kOpaqueAlpha; }

    constexpr bool operator==(const PvCmTransparency&) const = default;

private:
    static constexpr int kMethodShift = 24;

    constexpr PvCmTransparency(Method method, std::uint8_t alpha)
        : m_word(static_cast<std::uint32_t>(method) << kMethodShift | alpha)
    {}

    std::uint32_t m_word = 0;
};
