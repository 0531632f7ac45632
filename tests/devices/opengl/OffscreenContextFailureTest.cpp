#include "kernel/runtime/PvError.h"
#include "tests/devices/OffscreenPicture.h"

#include <cstdlib>
#include <iostream>

namespace {

/// Exits with 0 when the update fails with its reason, and leaves no picture that could pass for one.
[[noreturn]] void updateWithoutOpenGL()
{
    // No vendor library: the system then offers no EGL display. It is read at the first EGL call, which in this
    // fresh process comes below.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1);
    OffscreenPicture picture(4, 4);
    try {
        picture.render();
    } catch (const PvError& error) {
        std::cerr << error.message();
        std::exit(error.code() == PvResult::ExtendedError && picture.device().rasterImage()->widthInPixels() == 0 ? 0
                                                                                                                  : 2);
    }
    std::exit(1);
}

TEST(OffscreenContextDeathTest, AnUpdateWithoutAContextFailsAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(updateWithoutOpenGL(), testing::ExitedWithCode(0), "offscreen OpenGL context could not be made");
}

} // namespace
