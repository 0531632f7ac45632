/// An OpenGL context without a window or a display, for drawing into framebuffers in memory.
#pragma once

#include <memory>
#include <string>

/// A compatibility-profile context, so that stipples, wide lines and the fixed pipeline are there. It draws nowhere
/// by itself: its user binds a framebuffer object. It may be made current on any thread, one thread at a time.
class PvOffscreenGLContext
{
public:
    /// Null when the system offers no such context; `reason` then says why, in words for the user. It may be one
    /// that an earlier user let go, in the state in which that one got it, with the objects that it deleted gone.
    static std::unique_ptr<PvOffscreenGLContext> create(std::string& reason);
    /// Starts setting up what every context of the process shares (loading the driver, which takes tens of
    /// milliseconds) and a first context on a thread of its own, so that the first create() finds them ready or
    /// waits only for the rest. Calls after the first do nothing.
    static void prepareInBackground();
    /// Waits for what prepareInBackground started and lets its context go if no create() took it. Whoever started
    /// it ends it so before the process ends: a driver still being set up on its thread while the process's
    /// libraries are torn down frees their memory twice. The contexts kept for reuse go too.
    static void endBackground();

    PvOffscreenGLContext(const PvOffscreenGLContext&) = delete;
    PvOffscreenGLContext& operator=(const PvOffscreenGLContext&) = delete;
    ~PvOffscreenGLContext();

    /// What a user leaves with the context for the next one, as the buffers that it drew into: kept with the context,
    /// and destroyed while the context is current where the context goes.
    class Keepsake
    {
    public:
        virtual ~Keepsake() = default;
    };
    /// What the last user of the context left with it, or null; the new user owns it and destroys it while the context
    /// is current.
    std::unique_ptr<Keepsake> takeKeepsake();
    /// Left for the next user, once this one lets the context go.
    void leaveKeepsake(std::unique_ptr<Keepsake> keepsake);

    /// Whether it is current on the calling thread.
    bool isCurrent() const;
    /// The address of an OpenGL function, or null when the implementation lacks it.
    static void* procAddress(const char* name);

    /// Makes the context current on this thread, and the thread's former context current again at its end.
    class [[nodiscard]] CurrentScope
    {
    public:
        explicit CurrentScope(const PvOffscreenGLContext& context);
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;
        ~CurrentScope();

        /// False when the context could not be made current; nothing may then be drawn.
        bool isCurrent() const { return m_isCurrent; }

    private:
        struct Former;
        std::unique_ptr<Former> m_former;
        bool m_isCurrent = false;
    };

private:
    struct Handles;
    explicit PvOffscreenGLContext(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
};
