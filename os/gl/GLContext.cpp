#include "os/gl/GLContext.h"

#include "os/core/log.h"
#include "os/gl/GLLayer.h"
#include "os/gl/framebuffer_functions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace os {

namespace {

bool hasExtension(const char* extensions, std::string_view name)
{
    std::string_view list = extensions ? extensions : "";
    while (!list.empty()) {
        size_t end = list.find(' ');
        if (list.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// A failure of the EGL call `what`, with the thread's EGL error code.
Error eglFailure(const char* what)
{
    const EGLint code = eglGetError();
    char message[96];
    std::snprintf(message, sizeof message, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(code));
    return Error::withMessage(std::string(GLErrorDomain), code, message);
}

Error platformFailure(std::string message)
{
    return Error::withMessage(std::string(GLErrorDomain), 0, std::move(message));
}

// The process's one EGL display on Mesa's surfaceless platform. Asked for
// explicitly: the default display wants an X server.
struct Platform {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::optional<Error> failure;
    std::mutex mutex;

    Platform()
    {
        if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
            failure = platformFailure("EGL offers no surfaceless platform");
            return;
        }
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = platformFailure("EGL has no eglGetPlatformDisplayEXT");
            return;
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            failure = eglFailure("eglGetPlatformDisplayEXT");
            return;
        }
        failure = initialize();
        if (failure)
            return;
        if (!framebufferFunctionsAvailable())
            failure = platformFailure("the GL driver lacks the framebuffer-object functions");
    }

    ~Platform()
    {
        // Under AddressSanitizer the driver module is unloaded by eglTerminate
        // before the leak check runs, which then reports leaks it cannot
        // attribute; leave the display to the process's end there.
#ifndef VESPERINE_SANITIZE
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
#endif
    }

    // Initialises the display and picks the configuration of its contexts.
    std::optional<Error> initialize()
    {
        if (!eglInitialize(display, nullptr, nullptr))
            return eglFailure("eglInitialize");
        const EGLint attributes[] = {
            EGL_SURFACE_TYPE,
            EGL_PBUFFER_BIT,
            EGL_RENDERABLE_TYPE,
            EGL_OPENGL_ES_BIT,
            EGL_NONE,
        };
        EGLint count = 0;
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1)
            return platformFailure("EGL has no configuration for OpenGL ES 1");
        return std::nullopt;
    }

    // The configuration for a new context, with the display initialised.
    // Mesa hands every user of the surfaceless platform in the process the
    // same display, and eglTerminate is not counted: another library (the
    // web engine, which terminates the display it probes as it starts) may
    // have ended it under us, and every context made after would fail. It
    // is initialised again then, and the configuration picked again (the
    // old one went with the display).
    std::optional<EGLConfig> configForNewContext(Error& error)
    {
        std::lock_guard lock(mutex);
        if (!eglQueryString(display, EGL_VERSION)) {
            if (auto failed = initialize()) {
                error = *failed;
                return std::nullopt;
            }
        }
        return config;
    }
};

Platform& platform()
{
    static Platform instance;
    return instance;
}

thread_local GLContext* t_current = nullptr;

// GL's rows run bottom up: copies them upright, with every alpha byte (the
// fourth of each pixel) set to 255 when `opaque`, in one pass.
void copyRowsUpright(const uint8_t* from, uint8_t* to, size_t stride, int height, bool opaque)
{
    static_assert(std::endian::native == std::endian::little, "alpha is the top byte of a pixel word");
    for (int row = 0; row < height; ++row) {
        const uint8_t* source = from + size_t(height - 1 - row) * stride;
        uint8_t* target = to + size_t(row) * stride;
        if (!opaque) {
            std::memcpy(target, source, stride);
            continue;
        }
        for (size_t i = 0; i < stride; i += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, source + i, 4);
            pixel |= 0xFF000000u;
            std::memcpy(target + i, &pixel, 4);
        }
    }
}

} // namespace

std::unique_ptr<GLContext> GLContext::create(Error* error)
{
    auto fail = [error](Error failure) -> std::unique_ptr<GLContext> {
        if (error)
            *error = std::move(failure);
        else
            logWarning("no OpenGL ES context: %s", failure.localizedDescription().c_str());
        return nullptr;
    };
    Platform& p = platform();
    if (p.failure)
        return fail(*p.failure);
    Error failure;
    const std::optional<EGLConfig> config = p.configForNewContext(failure);
    if (!config)
        return fail(failure);
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail(eglFailure("eglBindAPI"));
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(p.display, *config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail(eglFailure("eglCreateContext"));
    return std::unique_ptr<GLContext>(new GLContext(context));
}

GLContext::GLContext(void* context)
    : m_context(context)
{
}

GLContext::~GLContext()
{
    if (current() == this)
        setCurrent(nullptr);
    eglDestroyContext(platform().display, m_context);
}

bool GLContext::setCurrent(GLContext* context)
{
    if (context == current())
        return true;
    EGLContext egl = context ? context->m_context : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(platform().display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    t_current = context;
    return true;
}

// Other code on the thread (a toolkit with a GL context of its own) may have
// made another context current since; EGL's answer is the one that counts.
GLContext* GLContext::current()
{
    if (t_current && eglGetCurrentContext() != t_current->m_context)
        t_current = nullptr;
    return t_current;
}

bool GLContext::renderbufferStorage(GLenum target, const std::shared_ptr<GLLayer>& layer)
{
    if (current() != this || target != GL_RENDERBUFFER_OES || !layer)
        return false;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
    if (renderbuffer == 0)
        return false;

    std::erase_if(m_layerStorage, [&](const LayerStorage& storage) {
        return storage.renderbuffer == static_cast<GLuint>(renderbuffer) || storage.layer.expired() ||
            storage.layer.lock() == layer;
    });

    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
    const int width = layer->pixelWidth();
    const int height = layer->pixelHeight();
    if (width <= 0 || height <= 0 || width > largest || height > largest)
        return false;

    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    // The size reads back as asked only when the storage was made; checking it
    // leaves the caller's pending GL errors alone.
    GLint madeWidth = 0;
    GLint madeHeight = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &madeWidth);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &madeHeight);
    if (madeWidth != width || madeHeight != height)
        return false;

    m_layerStorage.push_back({static_cast<GLuint>(renderbuffer), layer});
    return true;
}

bool GLContext::presentRenderbuffer(GLenum target)
{
    if (current() != this || target != GL_RENDERBUFFER_OES)
        return false;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
    if (renderbuffer == 0)
        return false;
    auto storage = std::find_if(m_layerStorage.begin(), m_layerStorage.end(),
        [&](const LayerStorage& s) { return s.renderbuffer == static_cast<GLuint>(renderbuffer); });
    if (storage == m_layerStorage.end())
        return false;
    std::shared_ptr<GLLayer> layer = storage->layer.lock();
    if (!layer)
        return false;
    if (!readRenderbuffer(storage->renderbuffer, *layer))
        return false;
    if (layer->m_onPresent)
        layer->m_onPresent(layer->m_surface);
    return true;
}

// Reads the renderbuffer through the bound framebuffer when it is that
// complete framebuffer's colour attachment (the usual case: the frame was just
// drawn there), else through a framebuffer of the context's own.
bool GLContext::readRenderbuffer(GLuint renderbuffer, GLLayer& layer)
{
    GLint width = 0;
    GLint height = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
    if (width <= 0 || height <= 0)
        return false;

    GLint boundFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &boundFramebuffer);
    GLint attachedType = GL_NONE_OES;
    GLint attachedName = 0;
    if (boundFramebuffer != 0) {
        glGetFramebufferAttachmentParameterivOES(
            GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &attachedType);
        if (attachedType == GL_RENDERBUFFER_OES)
            glGetFramebufferAttachmentParameterivOES(
                GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &attachedName);
    }
    const bool throughBound = attachedType == GL_RENDERBUFFER_OES &&
        static_cast<GLuint>(attachedName) == renderbuffer &&
        glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    if (!throughBound) {
        if (m_readFramebuffer == 0)
            glGenFramebuffersOES(1, &m_readFramebuffer);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_readFramebuffer);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    }

    bool read = false;
    if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
        GLSurface& surface = layer.m_surface;
        surface.width = width;
        surface.height = height;
        surface.format = layer.m_surfaceFormat;
        surface.pixels.resize(surface.stride() * height);

        GLint packAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const GLenum format = surface.format == GLSurfaceFormat::bgra ? GL_BGRA_EXT : GL_RGBA;
        m_readBack.resize(surface.pixels.size());
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, m_readBack.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        copyRowsUpright(m_readBack.data(), surface.pixels.data(), surface.stride(), height, layer.m_opaque);
        read = true;
    }

    if (!throughBound) {
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, boundFramebuffer);
    }
    return read;
}

} // namespace os
