#include "devices/opengl/PvOpenGLExtensions.h"

#include "devices/opengl/PvOpenGL.h"

namespace {

constexpr std::string_view kNames[] = {
    "GL_EXT_bgra",
    "GL_ARB_texture_non_power_of_two",
    "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_transpose_matrix",
    "GL_EXT_blend_color",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_pixel_buffer_object",
};

static_assert(std::size(kNames) == PvOpenGLExtensions::kCount);

} // namespace

bool pvIsWordOf(std::string_view list, std::string_view name)
{
    if (name.empty() || name.find(' ') != std::string_view::npos)
        return false;
    for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ' ';
        const std::size_t end = at + name.size();
        const bool ends = end == list.size() || list[end] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

std::string_view PvOpenGLExtensions::nameOf(PvOpenGLExtension extension)
{
    return kNames[static_cast<std::size_t>(extension)];
}

bool PvOpenGLExtensions::isAvailable(PvOpenGLExtension extension)
{
    State& state = m_states[static_cast<std::size_t>(extension)];
    if (state == State::Unknown) {
        const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        state = list && pvIsWordOf(list, nameOf(extension)) ? State::Present : State::Absent;
    }
    return state == State::Present;
}
