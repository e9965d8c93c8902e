#pragma once

#include "os/core/Error.h"
#include "os/gl/gles.h"

#include <memory>
#include <string_view>
#include <vector>

namespace os {

class GLLayer;

// Domain of the errors GLContext::create reports; the code is the EGL error
// when an EGL call failed, else 0.
inline constexpr std::string_view GLErrorDomain = "os.gl";

// An OpenGL ES 1.1 rendering context. There is no window system behind it:
// contexts live on Mesa's surfaceless EGL platform and draw only into
// framebuffer objects; a GLLayer gives a colour renderbuffer its storage and
// receives its pixels when it is presented.
//
// Like any GL context, one is current on at most one thread at a time, and GL
// calls act on the calling thread's current context.
class GLContext {
public:
    // A new ES 1.1 context with its own objects (shared with no other context),
    // not yet current. Null when the platform cannot make one: the reason goes
    // into `error`, or into the log when no `error` is given.
    static std::unique_ptr<GLContext> create(Error* error = nullptr);

    // Requires: the context is not current on another thread. If it is current
    // on this thread, the thread is left without a current context.
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes `context` current on the calling thread (null: none of ours; a
    // context that other code made current is left alone). On failure the
    // thread's current context is unchanged and false returned.
    static bool setCurrent(GLContext* context);
    // The calling thread's current context, or null when none of ours is, also
    // when other code has made its own EGL context current meanwhile.
    static GLContext* current();

    // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER_OES) RGBA8
    // storage of the layer's size in pixels and ties the two together, so that
    // presentRenderbuffer shows it in `layer`. A layer is tied to one
    // renderbuffer at a time.
    // Requires: this context is current. Returns false, and ties nothing, for
    // another target, no bound renderbuffer, a null layer, an empty layer or one
    // larger than the largest renderbuffer, or storage that cannot be made.
    bool renderbufferStorage(GLenum target, const std::shared_ptr<GLLayer>& layer);

    // Presents the renderbuffer bound to `target` (GL_RENDERBUFFER_OES): reads
    // its pixels into its layer's surface (upright, in the layer's surface
    // format, alpha 255 when the layer is opaque) and calls the layer's present
    // handler. Framebuffer bindings and pixel-store state are as they were.
    // Returns false when this context is not current, or the bound renderbuffer
    // has no storage from a layer that still exists.
    bool presentRenderbuffer(GLenum target);

private:
    explicit GLContext(void* context);

    struct LayerStorage {
        GLuint renderbuffer;
        std::weak_ptr<GLLayer> layer;
    };

    bool readRenderbuffer(GLuint renderbuffer, GLLayer& layer);

    void* m_context = nullptr;
    GLuint m_readFramebuffer = 0;
    std::vector<uint8_t> m_readBack; // the last read-back as GL gave it, kept for its memory
    std::vector<LayerStorage> m_layerStorage;
};

} // namespace os
