#include "devices/opengl/PvOpenGLExtensions.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenGLExtensions, AreWholeWordsOfTheList)
{
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"GL_EXT_bgra_more GL_ARB_x GL_EXT_bgra", "GL_EXT_bgra", true},
        {"GL_EXT_bgra", "GL_EXT_bgra", true},
        {"GL_EXT_bgra_more GL_ARB_x", "GL_EXT_bgra", false},
        {"XGL_EXT_bgra", "GL_EXT_bgra", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A", "", false},
    };
    for (const auto& [list, name, found] : cases)
        EXPECT_EQ(pvIsWordOf(list, name), found) << list << " / " << name;
}

} // namespace
