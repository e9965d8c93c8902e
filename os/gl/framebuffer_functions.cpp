// Definitions of the GL_OES_framebuffer_object entry points. The ES 1.1
// library does not export them, so each one forwards to the driver's
// function, looked up once through eglGetProcAddress.

#include "os/gl/framebuffer_functions.h"

#include <EGL/egl.h>

// X(return type, name, parameter list, argument list)
#define OS_GL_FRAMEBUFFER_FUNCTIONS(X)                                                                                 \
    X(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer))                                           \
    X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                       \
    X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                    \
    X(void, glGenRenderbuffersOES, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                            \
    X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),           \
        (target, internalformat, width, height))                                                                       \
    X(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint * params), (target, pname, params))   \
    X(GLboolean, glIsFramebufferOES, (GLuint framebuffer), (framebuffer))                                              \
    X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer))                          \
    X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                       \
    X(void, glGenFramebuffersOES, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                               \
    X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target))                                                  \
    X(void, glFramebufferRenderbufferOES,                                                                              \
        (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                            \
        (target, attachment, renderbuffertarget, renderbuffer))                                                        \
    X(void, glFramebufferTexture2DOES,                                                                                 \
        (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                             \
        (target, attachment, textarget, texture, level))                                                               \
    X(void, glGetFramebufferAttachmentParameterivOES,                                                                  \
        (GLenum target, GLenum attachment, GLenum pname, GLint * params), (target, attachment, pname, params))         \
    X(void, glGenerateMipmapOES, (GLenum target), (target))

namespace {

// One pointer per entry of the list, each named after its GL function and null until load() fills
// it in.
struct FramebufferFunctions {
// For glIsFramebufferOES this gives a member GLboolean (*glIsFramebufferOES)(GLuint framebuffer),
// initialised to null.
#define OS_GL_DECLARE(ret, name, params, args) ret(GL_APIENTRY* name) params = nullptr;
    OS_GL_FRAMEBUFFER_FUNCTIONS(OS_GL_DECLARE)
#undef OS_GL_DECLARE
    bool complete = false;
};

// Looks up each entry of the list by its own name, so a function added to the list is declared,
// loaded and forwarded without further edits.
FramebufferFunctions load()
{
    FramebufferFunctions f;
    // Starts true and is combined with each pointer in turn: a single missing function makes it
    // false for good, while the remaining ones are still looked up.
    f.complete = true;
// The stringised name is the lookup key, and decltype casts the generic result to the exact
// pointer type declared in the struct.
#define OS_GL_LOAD(ret, name, params, args)                                                                            \
    f.name = reinterpret_cast<decltype(f.name)>(eglGetProcAddress(#name));                                             \
    f.complete = f.complete && f.name;
    OS_GL_FRAMEBUFFER_FUNCTIONS(OS_GL_LOAD)
#undef OS_GL_LOAD
    return f;
}

const FramebufferFunctions& functions()
{
    // The first call does the lookup, and C++ guarantees that it runs once even if several threads
    // arrive together. The result is kept for the life of the process, an incomplete one included.
    static const FramebufferFunctions loaded = load();
    return loaded;
}

} // namespace

namespace os {

// May be the call that triggers the lookup; afterwards it only reads the stored flag.
bool framebufferFunctionsAvailable()
{
    return functions().complete;
}

} // namespace os

extern "C" {
// The argument list carries its own parentheses, so placing it after the pointer forms the call.
// Returning a void expression is legal in C++, so one body serves functions with and without a
// result. The pointer is not tested, so framebufferFunctionsAvailable() must be true before any of
// these are called.
#define OS_GL_FORWARD(ret, name, params, args)                                                                         \
    GL_API ret GL_APIENTRY name params                                                                                 \
    {                                                                                                                  \
        return functions().name args;                                                                                  \
    }
// Expanded inside extern "C" so that the symbols have the unmangled names callers link against.
OS_GL_FRAMEBUFFER_FUNCTIONS(OS_GL_FORWARD)
#undef OS_GL_FORWARD
}
