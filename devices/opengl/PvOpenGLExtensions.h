/// The OpenGL extensions that the renderer may use, found once for each device in the extension string of its
/// context.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class PvOpenGLExtension : std::uint8_t {
    Bgra,                 ///< "GL_EXT_bgra"
    TextureNonPowerOfTwo, ///< "GL_ARB_texture_non_power_of_two"
    TextureMirroredRepeat,
    TransposeMatrix,
    BlendColor,
    VertexBufferObject,
    PixelBufferObject,
};

/// Whether the name is one word of a list of words separated by spaces. A name that is empty or holds a space is
/// never one.
bool pvIsWordOf(std::string_view list, std::string_view name);

class PvOpenGLExtensions
{
public:
    static constexpr std::size_t kCount = 7;

    static std::string_view nameOf(PvOpenGLExtension extension);

    /// Asks the current context the first time, and remembers the answer: a device keeps to contexts of one
    /// implementation.
    bool isAvailable(PvOpenGLExtension extension);

private:
    enum class State : std::int8_t { Unknown = -1, Absent = 0, Present = 1 };

    std::array<State, kCount> m_states = [] {
        std::array<State, kCount> states{};
        states.fill(State::Unknown);
        return states;
    }();
};
