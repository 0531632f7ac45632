// EGL without a surface, on the platform of Mesa that needs neither a display server nor a GPU.

#include "platform/PvOffscreenGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

/// The process keeps one display, initialised on first use and never terminated: terminating it would end the
/// contexts of every other user. Threads that ask while another sets it up wait for that one.
struct Display {
    EGLDisplay handle = EGL_NO_DISPLAY;
    std::string failure;
};

std::string eglFailure(const char* what)
{
    static constexpr std::size_t kHexDigits = 4;
    const EGLint code = eglGetError();
    std::string hex(kHexDigits, '0');
    for (std::size_t i = 0; i < kHexDigits; ++i)
        hex[kHexDigits - 1 - i] = "0123456789ABCDEF"[(code >> (4 * i)) & 0xF];
    return std::string("The offscreen OpenGL context could not be made: ") + what + " failed (EGL error 0x" + hex + ")";
}

EGLDisplay surfacelessDisplay()
{
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

const Display& display()
{
    static const Display shared = [] {
        Display result;
        result.handle = surfacelessDisplay();
        if (result.handle == EGL_NO_DISPLAY) {
            result.failure = eglFailure("eglGetPlatformDisplayEXT");
            return result;
        }
        if (!eglInitialize(result.handle, nullptr, nullptr)) {
            result.failure = eglFailure("eglInitialize");
            result.handle = EGL_NO_DISPLAY;
        }
        return result;
    }();
    return shared;
}

/// A configuration for desktop OpenGL; none where the display takes contexts without one.
EGLConfig chooseConfig(EGLDisplay handle)
{
    static constexpr EGLint kAttributes[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(handle, kAttributes, &config, 1, &count) && count > 0)
        return config;
    return EGL_NO_CONFIG_KHR;
}

/// Null when the display has no context to give; `reason` then says why.
EGLContext newContext(EGLDisplay display, std::string& reason)
{
    // The API is per thread; the thread that creates the context need not be the one that draws with it.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reason = eglFailure("eglBindAPI");
        return EGL_NO_CONTEXT;
    }
    // No version asked for: the implementation then gives its newest compatibility profile.
    static constexpr EGLint kNoAttributes[] = {EGL_NONE};
    const EGLContext context = eglCreateContext(display, chooseConfig(display), EGL_NO_CONTEXT, kNoAttributes);
    if (context == EGL_NO_CONTEXT)
        reason = eglFailure("eglCreateContext");
    return context;
}

/// The context that prepareInBackground() makes on its thread, for the first create() to take. One that nobody
/// takes stays until the process ends; at the end, the future's destructor waits for the thread.
struct Spare {
    std::mutex lock;
    bool isStarted = false;
    std::future<EGLContext> context;
};

Spare& spare()
{
    static Spare made;
    return made;
}

/// Waits for the context that is being made, if any; none once it has been taken.
EGLContext takeSpareContext()
{
    Spare& made = spare();
    const std::lock_guard lock(made.lock);
    return made.context.valid() ? made.context.get() : EGL_NO_CONTEXT;
}

/// A context that its user let go, with what the user left with it.
struct KeptContext {
    EGLContext context;
    std::unique_ptr<PvOffscreenGLContext::Keepsake> keepsake;
};

/// Contexts that their users let go, each back in the state in which it started, for the next create() to take:
/// the driver takes longer to make a context than to draw the picture of a small drawing. A batch draws with one
/// context at a time, and the wizard's preview beside it with another.
struct Kept {
    static constexpr std::size_t kMost = 2;
    std::mutex lock;
    std::vector<KeptContext> contexts;
};

Kept& kept()
{
    static Kept contexts;
    return contexts;
}

KeptContext takeKeptContext()
{
    Kept& pool = kept();
    const std::lock_guard lock(pool.lock);
    if (pool.contexts.empty())
        return {EGL_NO_CONTEXT, nullptr};
    KeptContext taken = std::move(pool.contexts.back());
    pool.contexts.pop_back();
    return taken;
}

/// False when the pool is full; the keepsake then stays with the caller.
bool keep(EGLContext context, std::unique_ptr<PvOffscreenGLContext::Keepsake>& keepsake)
{
    Kept& pool = kept();
    const std::lock_guard lock(pool.lock);
    if (pool.contexts.size() >= Kept::kMost)
        return false;
    pool.contexts.push_back({context, std::move(keepsake)});
    return true;
}

/// Destroys the keepsake with its context current on this thread, and makes the thread's former context current again.
void destroyKeepsake(EGLDisplay display, EGLContext context, std::unique_ptr<PvOffscreenGLContext::Keepsake> keepsake)
{
    if (!keepsake)
        return;
    const EGLContext former = eglGetCurrentContext();
    const EGLDisplay formerDisplay = eglGetCurrentDisplay();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface read = eglGetCurrentSurface(EGL_READ);
    eglBindAPI(EGL_OPENGL_API);
    if (former == context || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE)
        keepsake.reset();
    else
        // Destroyed, it would delete its objects in whatever context is current; they go with their own.
        static_cast<void>(keepsake.release());
    if (former == context)
        return;
    if (former == EGL_NO_CONTEXT)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
        eglMakeCurrent(formerDisplay, draw, read, former);
}

void destroyKeptContexts()
{
    Kept& pool = kept();
    const std::lock_guard lock(pool.lock);
    for (KeptContext& context : pool.contexts) {
        destroyKeepsake(display().handle, context.context, std::move(context.keepsake));
        eglDestroyContext(display().handle, context.context);
    }
    pool.contexts.clear();
}

/// On the attribute stacks, which the fixed pipeline's users leave alone, so that restoreStartingState can bring it
/// back. The matrices are not on them.
void saveStartingState()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

/// Undoes what the last user changed, and leaves the state saved again for the next. The matrices, which are not on
/// the stacks, go back to none; a binding goes back to none when the user deleted its object, as every user does.
void restoreStartingState()
{
    for (const GLenum stack : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(stack);
        glLoadIdentity();
    }
    glPopClientAttrib();
    glPopAttrib();
    while (glGetError() != GL_NO_ERROR) {
    }
    saveStartingState();
}

} // namespace

struct PvOffscreenGLContext::Handles {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    /// Whether its starting state is saved, so that it can be kept for another user.
    bool isKeepable = false;
    std::unique_ptr<PvOffscreenGLContext::Keepsake> keepsake;
};

struct PvOffscreenGLContext::CurrentScope::Former {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
};

std::unique_ptr<PvOffscreenGLContext> PvOffscreenGLContext::create(std::string& reason)
{
    const Display& shared = display();
    if (shared.handle == EGL_NO_DISPLAY) {
        reason = shared.failure;
        return nullptr;
    }
    // The API is per thread, and this one's is what its current context is asked by.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reason = eglFailure("eglBindAPI");
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    handles->display = shared.handle;
    KeptContext taken = takeKeptContext();
    handles->context = taken.context;
    handles->keepsake = std::move(taken.keepsake);
    handles->isKeepable = handles->context != EGL_NO_CONTEXT;
    if (handles->context == EGL_NO_CONTEXT)
        handles->context = takeSpareContext();
    if (handles->context == EGL_NO_CONTEXT)
        handles->context = newContext(shared.handle, reason);
    if (handles->context == EGL_NO_CONTEXT)
        return nullptr;
    std::unique_ptr<PvOffscreenGLContext> context(new PvOffscreenGLContext(std::move(handles)));
    if (!context->m_handles->isKeepable) {
        const CurrentScope current(*context);
        if (current.isCurrent()) {
            saveStartingState();
            context->m_handles->isKeepable = true;
        }
    }
    return context;
}

void PvOffscreenGLContext::prepareInBackground()
{
    Spare& made = spare();
    const std::lock_guard lock(made.lock);
    if (made.isStarted)
        return;
    made.isStarted = true;
    try {
        made.context = std::async(std::launch::async, [] {
            const Display& shared = display();
            std::string reason;
            return shared.handle == EGL_NO_DISPLAY ? EGL_NO_CONTEXT : newContext(shared.handle, reason);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first context sets the display up, as it would have anyway.
    }
}

void PvOffscreenGLContext::endBackground()
{
    Spare& made = spare();
    const std::lock_guard lock(made.lock);
    if (made.context.valid()) {
        const EGLContext untaken = made.context.get();
        if (untaken != EGL_NO_CONTEXT)
            eglDestroyContext(display().handle, untaken);
    }
    made.isStarted = false;
    destroyKeptContexts();
}

PvOffscreenGLContext::PvOffscreenGLContext(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

PvOffscreenGLContext::~PvOffscreenGLContext()
{
    if (m_handles->isKeepable) {
        const CurrentScope current(*this);
        m_handles->isKeepable = current.isCurrent();
        if (m_handles->isKeepable)
            restoreStartingState();
    }
    if (isCurrent())
        eglMakeCurrent(m_handles->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_handles->isKeepable && keep(m_handles->context, m_handles->keepsake))
        return;
    destroyKeepsake(m_handles->display, m_handles->context, std::move(m_handles->keepsake));
    eglDestroyContext(m_handles->display, m_handles->context);
}

std::unique_ptr<PvOffscreenGLContext::Keepsake> PvOffscreenGLContext::takeKeepsake()
{
    return std::move(m_handles->keepsake);
}

void PvOffscreenGLContext::leaveKeepsake(std::unique_ptr<Keepsake> keepsake)
{
    destroyKeepsake(m_handles->display, m_handles->context, std::exchange(m_handles->keepsake, std::move(keepsake)));
}

bool PvOffscreenGLContext::isCurrent() const
{
    return eglGetCurrentContext() == m_handles->context;
}

void* PvOffscreenGLContext::procAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

PvOffscreenGLContext::CurrentScope::CurrentScope(const PvOffscreenGLContext& context)
    : m_former(std::make_unique<Former>(Former{eglGetCurrentDisplay(), eglGetCurrentContext(),
                                               eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ)}))
{
    if (m_former->context == context.m_handles->context) {
        m_former.reset();
        m_isCurrent = true;
        return;
    }
    eglBindAPI(EGL_OPENGL_API);
    m_isCurrent = eglMakeCurrent(context.m_handles->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                                 context.m_handles->context) == EGL_TRUE;
}

PvOffscreenGLContext::CurrentScope::~CurrentScope()
{
    if (!m_former)
        return;
    if (m_former->context == EGL_NO_CONTEXT)
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
        eglMakeCurrent(m_former->display, m_former->draw, m_former->read, m_former->context);
}
