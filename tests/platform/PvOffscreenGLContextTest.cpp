#include "platform/PvOffscreenGLContext.h"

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

} // namespace
