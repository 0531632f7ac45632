/// The OpenGL declarations of the renderer: version 1.1 and the framebuffer objects of 3.0, which every
/// implementation that this system meets offers, and the sync objects of 3.2, which it uses where they are there.
/// Only files of this folder include it.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
