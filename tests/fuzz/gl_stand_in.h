// A stand-in for the OpenGL entry points that loading calls, so that fuzz targets can run
// the real loaders without a driver or a window. It hands out names, keeps which objects are
// alive, and reads every byte the engine hands over for a texture or buffer, so that a
// pixel array shorter than the upload it feeds is caught by the sanitizers in our code
// rather than read unseen inside a driver.
#pragma once

#include <cstddef>

namespace fuzz_gl {

// Points GLEW's function pointers at the stand-in (the GL 1.1 entry points are defined by
// the stand-in itself and take precedence over the system library's) and gives loading the
// texture formats of a driver with compression. Only the first call does anything, so a
// target calls it at the start of every input.
void Install();

// GL objects made and not yet deleted: textures, buffers, shaders, programs, renderbuffers
// and framebuffers together.
size_t LiveObjects();

// Forgets every object, for the next input.
void Reset();

} // namespace fuzz_gl
