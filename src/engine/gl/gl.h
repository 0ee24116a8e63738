// The one header that brings OpenGL into the engine: GLEW on the desktop builds,
// OpenGL ES 2 on the Raspberry Pi build. Everything that calls GL includes this.
#pragma once

#if defined(KORVANE_GLES2)
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// OpenGL ES 2 has framebuffer objects in its core, under the names without the suffix of
// the desktop extension that the render targets call.
#define glBindFramebufferEXT glBindFramebuffer
#define glGenFramebuffersEXT glGenFramebuffers
#define glFramebufferTexture2DEXT glFramebufferTexture2D
#define glFramebufferRenderbufferEXT glFramebufferRenderbuffer
#define glCheckFramebufferStatusEXT glCheckFramebufferStatus
#define glGenRenderbuffersEXT glGenRenderbuffers
#define glBindRenderbufferEXT glBindRenderbuffer
#define glRenderbufferStorageEXT glRenderbufferStorage
#define glDeleteRenderbuffersEXT glDeleteRenderbuffers
#define GL_FRAMEBUFFER_EXT GL_FRAMEBUFFER
#define GL_RENDERBUFFER_EXT GL_RENDERBUFFER
#define GL_DEPTH_ATTACHMENT_EXT GL_DEPTH_ATTACHMENT
#define GL_FRAMEBUFFER_COMPLETE_EXT GL_FRAMEBUFFER_COMPLETE
// Depth buffers of 24 bits come with GL_OES_depth24, as on the desktop.
#define GL_DEPTH_COMPONENT24 GL_DEPTH_COMPONENT24_OES
// Precompressed textures of the KTX twins.
#ifndef GL_ETC1_RGB8_OES
#define GL_ETC1_RGB8_OES 0x8D64
#endif
#else
#include <GL/glew.h>
#endif
