#include "platform/PvOffscreenGLContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace {

/// What the process shares is set up once, whichever of the threads that want a context asks while the background
/// one is still at it.
TEST(PvOffscreenGLContext, ThreadsThatAskWhileItIsPreparedGetContexts)
{
    PvOffscreenGLContext::prepareInBackground();
    PvOffscreenGLContext::prepareInBackground();
    std::array<bool, 4> drawable{};
    std::array<std::string, 4> reasons;
    {
        std::array<std::jthread, 4> threads;
        for (std::size_t at = 0; at < threads.size(); ++at)
            threads[at] = std::jthread([&, at] {
                const std::unique_ptr<PvOffscreenGLContext> context = PvOffscreenGLContext::create(reasons[at]);
                if (!context)
                    return;
                const PvOffscreenGLContext::CurrentScope current(*context);
                drawable[at] = current.isCurrent() && context->isCurrent();
            });
    }
    for (std::size_t at = 0; at < drawable.size(); ++at)
        EXPECT_TRUE(drawable[at]) << "thread " << at << ": " << reasons[at];
}

/// A context may be one that an earlier user let go: it starts as a new one does, whatever that user changed.
TEST(PvOffscreenGLContext, StartsInTheStateOfANewOneAfterAnotherUserChangedIt)
{
    std::string reason;
    for (int user = 0; user < 3; ++user) {
        const std::unique_ptr<PvOffscreenGLContext> context = PvOffscreenGLContext::create(reason);
        ASSERT_TRUE(context) << reason;
        const PvOffscreenGLContext::CurrentScope current(*context);
        ASSERT_TRUE(current.isCurrent());

        std::array<GLfloat, 4> clearColor{};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor.data());
        std::array<GLfloat, 16> modelView{};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
        GLint packAlignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "user " << user;
        EXPECT_FALSE(glIsEnabled(GL_LIGHT3)) << "user " << user;
        EXPECT_EQ(clearColor, (std::array<GLfloat, 4>{0, 0, 0, 0})) << "user " << user;
        EXPECT_EQ(modelView[12], 0) << "user " << user;
        // The initial value that every GL context starts with.
        EXPECT_EQ(packAlignment, 4) << "user " << user;

        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHT3);
        glClearColor(1, 0.5f, 0.25f, 1);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(7, 0, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
}

} // namespace
