/*
 * Replaces the GL calls that loading makes with functions that keep object names in one
 * process-wide State and check their arguments with FuzzCheck, so loaders run with no context.
 * Texture uploads go through ImageBytes, which sizes an upload from its width, height, format and
 * the current unpack alignment, and then through ReadPixels, which either reads that many client
 * bytes or checks the range against the bound unpack buffer. Every kind of object takes its name
 * from one counter. Install must run before loading so GLEW's pointers reach these functions, and
 * Reset between inputs empties the State, counter and bindings included.
 */
#include "gl_stand_in.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fuzz_check.h"
#include "gl/render_caps.h"

namespace {

// A buffer object's storage: bytes has the size given by the last BufferData and holds zeros,
// since the client data is only read; mapped is set from MapBuffer until UnmapBuffer or the next
// BufferData.
struct Buffer {
    std::vector<uint8_t> bytes;
    bool mapped = false;
};

// next_name starts at 1 because 0 is GL's no-object name. The sets hold live names per kind,
// buffers also keeps each buffer's storage, and bound_buffers maps a binding target to its bound
// name, where 0 means none. unpack_alignment starts at GL's default of 4.
struct State {
    GLuint next_name = 1;
    std::set<GLuint> textures, shaders, programs, renderbuffers, framebuffers;
    std::map<GLuint, Buffer> buffers;
    std::map<GLenum, GLuint> bound_buffers;
    GLint unpack_alignment = 4;
};

// A function-local static exists before the first GL call whatever the order of static
// initialisation; Reset assigns over it rather than replacing it.
State& GetState() {
    static State state;
    return state;
}

// Reads every byte of a client array, as a driver would copy it.
void Touch(const void* data, size_t size) {
    if (data == nullptr || size == 0)
        return;
    // volatile keeps the compiler from dropping a loop whose sum is thrown away, so every byte
    // really is loaded and an array shorter than size shows up under the sanitizers.
    const volatile uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    (void)sum;
}

// Bytes per pixel, valid because ImageBytes accepts only GL_UNSIGNED_BYTE; any format not listed,
// GL_RGBA or GL_BGRA for instance, counts as 4.
size_t ComponentsOf(GLenum format) {
    switch (format) {
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_RED:
    case GL_DEPTH_COMPONENT:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    default:
        return 4;
    }
}

size_t ImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    FuzzCheck(width >= 0 && height >= 0);
    FuzzCheck(type == GL_UNSIGNED_BYTE);
    if (width == 0 || height == 0)
        return 0;
    const size_t alignment = static_cast<size_t>(GetState().unpack_alignment);
    const size_t row = static_cast<size_t>(width) * ComponentsOf(format);
    // Every row but the last is padded to the alignment, and the last is read only to its own end:
    // a 5 by 3 GL_RGB image at alignment 4 has 15-byte rows padded to 16, so 16 * 2 + 15 = 47
    // bytes.
    const size_t stride = (row + alignment - 1) / alignment * alignment;
    return stride * static_cast<size_t>(height - 1) + row;
}

// Pixels from client memory, or from the pixel buffer bound for unpacking.
void ReadPixels(const void* pixels, size_t size) {
    State& state = GetState();
    // operator[] gives 0 for a target never bound, which means the pixels come from client memory.
    const GLuint unpack = state.bound_buffers[GL_PIXEL_UNPACK_BUFFER];
    if (unpack == 0) {
        Touch(pixels, size);
        return;
    }
    const Buffer& buffer = state.buffers[unpack];
    FuzzCheck(!buffer.mapped);
    // With an unpack buffer bound, the pointer is a byte offset into it, so offset plus size must
    // stay within the buffer's current size.
    FuzzCheck(reinterpret_cast<uintptr_t>(pixels) + size <= buffer.bytes.size());
}

// One counter serves every kind, so a texture and a framebuffer never share a name; with n of 0
// nothing is written.
void Generate(GLsizei n, GLuint* names, std::set<GLuint>& live) {
    FuzzCheck(n >= 0);
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = GetState().next_name++;
        live.insert(names[i]);
    }
}

// Deleting 0 or a name never made is allowed by GL and ignored; deleting a name of another
// kind is the engine's mistake.
void Delete(GLsizei n, const GLuint* names, std::set<GLuint>& live) {
    FuzzCheck(n >= 0);
    for (GLsizei i = 0; i < n; ++i)
        live.erase(names[i]);
}

void GLAPIENTRY GenBuffers(GLsizei n, GLuint* names) {
    FuzzCheck(n >= 0);
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = GetState().next_name++;
        // operator[] creates an empty, unmapped Buffer, so the name is live for BindBuffer and
        // counted by LiveObjects before any BufferData.
        GetState().buffers[names[i]];
    }
}
void GLAPIENTRY DeleteBuffers(GLsizei n, const GLuint* names) {
    FuzzCheck(n >= 0);
    for (GLsizei i = 0; i < n; ++i) {
        GetState().buffers.erase(names[i]);
        // A deleted buffer is also unbound from every target, so a later BufferData or MapBuffer
        // on that target finds 0 and fails its check.
        for (auto& bound : GetState().bound_buffers)
            if (bound.second == names[i])
                bound.second = 0;
    }
}
void GLAPIENTRY BindBuffer(GLenum target, GLuint name) {
    // Binding needs a name from GenBuffers that is not yet deleted; 0 unbinds.
    FuzzCheck(name == 0 || GetState().buffers.count(name) == 1);
    GetState().bound_buffers[target] = name;
}
void GLAPIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum) {
    FuzzCheck(size >= 0);
    const GLuint name = GetState().bound_buffers[target];
    FuzzCheck(name != 0);
    Touch(data, static_cast<size_t>(size));
    Buffer& buffer = GetState().buffers[name];
    // The storage is resized and zeroed, not filled from data; later unpack offsets are checked
    // against this size.
    buffer.bytes.assign(static_cast<size_t>(size), 0);
    buffer.mapped = false;
}
void* GLAPIENTRY MapBuffer(GLenum target, GLenum) {
    const GLuint name = GetState().bound_buffers[target];
    FuzzCheck(name != 0);
    Buffer& buffer = GetState().buffers[name];
    buffer.mapped = true;
    // A zero-sized buffer has no storage to point at, so it maps to null.
    return buffer.bytes.empty() ? nullptr : buffer.bytes.data();
}
GLboolean GLAPIENTRY UnmapBuffer(GLenum target) {
    const GLuint name = GetState().bound_buffers[target];
    FuzzCheck(name != 0);
    GetState().buffers[name].mapped = false;
    return GL_TRUE;
}

void GLAPIENTRY ActiveTexture(GLenum) {}
void GLAPIENTRY ClientActiveTexture(GLenum) {}
void GLAPIENTRY BlendEquation(GLenum) {}

GLuint GLAPIENTRY CreateShader(GLenum) {
    const GLuint name = GetState().next_name++;
    GetState().shaders.insert(name);
    return name;
}
void GLAPIENTRY DeleteShader(GLuint name) {
    GetState().shaders.erase(name);
}
void GLAPIENTRY ShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts,
                           const GLint* lengths) {
    FuzzCheck(GetState().shaders.count(shader) == 1 && count >= 0);
    for (GLsizei i = 0; i < count; ++i)
        Touch(texts[i], lengths != nullptr && lengths[i] >= 0 ? static_cast<size_t>(lengths[i])
                                                              : std::strlen(texts[i]));
}
void GLAPIENTRY CompileShader(GLuint shader) {
    FuzzCheck(GetState().shaders.count(shader) == 1);
}
void GLAPIENTRY GetShaderiv(GLuint, GLenum, GLint* value) {
    *value = GL_TRUE; // compiled, and a log length of 1 if asked
}
void GLAPIENTRY GetShaderInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log) {
    if (length != nullptr)
        *length = 0;
    // A log of size 0 is left untouched; otherwise an empty, terminated log is written.
    if (size > 0)
        log[0] = '\0';
}
GLuint GLAPIENTRY CreateProgram() {
    const GLuint name = GetState().next_name++;
    GetState().programs.insert(name);
    return name;
}
void GLAPIENTRY DeleteProgram(GLuint name) {
    GetState().programs.erase(name);
}
void GLAPIENTRY AttachShader(GLuint program, GLuint shader) {
    FuzzCheck(GetState().programs.count(program) == 1 && GetState().shaders.count(shader) == 1);
}
void GLAPIENTRY DetachShader(GLuint, GLuint) {}
void GLAPIENTRY LinkProgram(GLuint program) {
    FuzzCheck(GetState().programs.count(program) == 1);
}
void GLAPIENTRY GetProgramiv(GLuint, GLenum, GLint* value) {
    *value = GL_TRUE;
}
void GLAPIENTRY GetProgramInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log) {
    GetShaderInfoLog(0, size, length, log);
}
GLint GLAPIENTRY GetUniformLocation(GLuint, const GLchar* name) {
    // The + 1 reads the terminating zero as well.
    Touch(name, std::strlen(name) + 1);
    return 0;
}
GLint GLAPIENTRY GetAttribLocation(GLuint, const GLchar* name) {
    Touch(name, std::strlen(name) + 1);
    return 1;
}
void GLAPIENTRY UseProgram(GLuint) {}
void GLAPIENTRY Uniform1i(GLint, GLint) {}
void GLAPIENTRY Uniform1f(GLint, GLfloat) {}
void GLAPIENTRY Uniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat) {}
void GLAPIENTRY UniformMatrix(GLint, GLsizei count, GLboolean, const GLfloat* values) {
    Touch(values, static_cast<size_t>(count) * 9 * sizeof(GLfloat));
}
void GLAPIENTRY VertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {}
void GLAPIENTRY VertexAttribArray(GLuint) {}

void GLAPIENTRY GenRenderbuffers(GLsizei n, GLuint* names) {
    Generate(n, names, GetState().renderbuffers);
}
void GLAPIENTRY DeleteRenderbuffers(GLsizei n, const GLuint* names) {
    Delete(n, names, GetState().renderbuffers);
}
void GLAPIENTRY GenFramebuffers(GLsizei n, GLuint* names) {
    Generate(n, names, GetState().framebuffers);
}
void GLAPIENTRY DeleteFramebuffers(GLsizei n, const GLuint* names) {
    Delete(n, names, GetState().framebuffers);
}
// Shared by the renderbuffer and framebuffer binds, which keep no binding state.
void GLAPIENTRY BindObject(GLenum, GLuint) {}
void GLAPIENTRY RenderbufferStorage(GLenum, GLenum, GLsizei, GLsizei) {}
void GLAPIENTRY FramebufferTexture2D(GLenum, GLenum, GLenum, GLuint, GLint) {}
void GLAPIENTRY FramebufferRenderbuffer(GLenum, GLenum, GLenum, GLuint) {}
// Any attachment set-up is reported complete.
GLenum GLAPIENTRY CheckFramebufferStatus(GLenum) {
    return GL_FRAMEBUFFER_COMPLETE_EXT;
}

} // namespace

// The GL 1.1 entry points loading reaches, in place of the system library's.
extern "C" {

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* names) {
    Generate(n, names, GetState().textures);
}
void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* names) {
    Delete(n, names, GetState().textures);
}
void GLAPIENTRY glBindTexture(GLenum, GLuint) {}
void GLAPIENTRY glTexParameteri(GLenum, GLenum, GLint) {}
void GLAPIENTRY glTexEnvi(GLenum, GLenum, GLint) {}
// Only the unpack alignment is kept, because ImageBytes needs it; GL accepts just 1, 2, 4 and 8.
void GLAPIENTRY glPixelStorei(GLenum name, GLint value) {
    if (name == GL_UNPACK_ALIGNMENT) {
        FuzzCheck(value == 1 || value == 2 || value == 4 || value == 8);
        GetState().unpack_alignment = value;
    }
}
void GLAPIENTRY glTexImage2D(GLenum, GLint level, GLint, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    // GL requires a border of 0 for these uploads, and a negative level is invalid.
    FuzzCheck(level >= 0 && border == 0);
    ReadPixels(pixels, ImageBytes(width, height, format, type));
}
void GLAPIENTRY glTexSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void* pixels) {
    FuzzCheck(level >= 0 && x >= 0 && y >= 0);
    ReadPixels(pixels, ImageBytes(width, height, format, type));
}
// Every integer query reads 0, and every float query below reads 0.0.
void GLAPIENTRY glGetIntegerv(GLenum, GLint* value) {
    *value = 0;
}
void GLAPIENTRY glGetFloatv(GLenum, GLfloat* value) {
    *value = 0.0f;
}
GLenum GLAPIENTRY glGetError() {
    // No call reports an error, so error checks after these calls always pass.
    return GL_NO_ERROR;
}
void GLAPIENTRY glEnable(GLenum) {}
void GLAPIENTRY glDisable(GLenum) {}
void GLAPIENTRY glHint(GLenum, GLenum) {}

} // extern "C"

namespace fuzz_gl {

void Install() {
    // installed is never cleared, Reset included, because the pointers stay valid across inputs.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    glGenBuffers = GenBuffers;
    glDeleteBuffers = DeleteBuffers;
    glBindBuffer = BindBuffer;
    glBufferData = BufferData;
    glMapBuffer = MapBuffer;
    glUnmapBuffer = UnmapBuffer;
    glActiveTexture = ActiveTexture;
    glClientActiveTexture = ClientActiveTexture;
    glBlendEquation = BlendEquation;
    glBlendEquationEXT = BlendEquation;
    glCreateShader = CreateShader;
    glDeleteShader = DeleteShader;
    glShaderSource = ShaderSource;
    glCompileShader = CompileShader;
    glGetShaderiv = GetShaderiv;
    glGetShaderInfoLog = GetShaderInfoLog;
    glCreateProgram = CreateProgram;
    glDeleteProgram = DeleteProgram;
    glAttachShader = AttachShader;
    glDetachShader = DetachShader;
    glLinkProgram = LinkProgram;
    glGetProgramiv = GetProgramiv;
    glGetProgramInfoLog = GetProgramInfoLog;
    glGetUniformLocation = GetUniformLocation;
    glGetAttribLocation = GetAttribLocation;
    glUseProgram = UseProgram;
    glUniform1i = Uniform1i;
    glUniform1f = Uniform1f;
    glUniform4f = Uniform4f;
    glUniformMatrix3fv = UniformMatrix;
    glUniformMatrix4fv = UniformMatrix;
    glVertexAttribPointer = VertexAttribPointer;
    glEnableVertexAttribArray = VertexAttribArray;
    glDisableVertexAttribArray = VertexAttribArray;
    glGenRenderbuffersEXT = GenRenderbuffers;
    glDeleteRenderbuffersEXT = DeleteRenderbuffers;
    glGenFramebuffersEXT = GenFramebuffers;
    glDeleteFramebuffersEXT = DeleteFramebuffers;
    glBindRenderbufferEXT = BindObject;
    glBindFramebufferEXT = BindObject;
    glRenderbufferStorageEXT = RenderbufferStorage;
    glFramebufferTexture2DEXT = FramebufferTexture2D;
    glFramebufferRenderbufferEXT = FramebufferRenderbuffer;
    glCheckFramebufferStatusEXT = CheckFramebufferStatus;
    korvane::SetTextureFormatTable(korvane::BuildTextureFormatTable(true));
}

// A buffer counts from GenBuffers until DeleteBuffers, whether or not it has storage.
size_t LiveObjects() {
    const State& state = GetState();
    return state.textures.size() + state.buffers.size() + state.shaders.size() +
           state.programs.size() + state.renderbuffers.size() + state.framebuffers.size();
}

void Reset() {
    State& state = GetState();
    // A fresh State also sets next_name back to 1 and clears every binding, so the same calls on
    // each input get the same names.
    state = State{};
}

} // namespace fuzz_gl
