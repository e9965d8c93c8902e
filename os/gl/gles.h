#pragma once

// OpenGL ES 1.1 with the framebuffer-object extension, as callers of os/gl
// use it. Include this header rather than the GLES headers directly.
//
// The ES 1.1 library exports only the core functions; the framebuffer and
// renderbuffer functions of GL_OES_framebuffer_object (glGenFramebuffersOES,
// glBindRenderbufferOES, glCheckFramebufferStatusOES, ...) are defined by
// os_gl, which forwards each call to the driver's entry point found through
// eglGetProcAddress. Callers just call them by name.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES/gl.h>
#include <GLES/glext.h>
