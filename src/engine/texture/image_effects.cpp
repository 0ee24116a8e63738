#include "texture/image_effects.h"

#include <algorithm>
#include <cstring>

#include "data/xml.h"
#include "gl/gl.h"
#include "model/checker.h"
#include "model/document.h"
#include "model/project.h"
#include "texture/image_texture.h"
#include "texture/texture_upload.h"

#if defined(KORVANE_GLES2)
// Named only so that the shared code compiles: the pixel-buffer paths are never taken there.
#define GL_PIXEL_UNPACK_BUFFER GL_PIXEL_UNPACK_BUFFER_NV
#endif

namespace korvane {

namespace {

constexpr char kNameAttribute[] = "name";
constexpr char kTypeAttribute[] = "type";
constexpr char kResolutionAttribute[] = "resolution";
constexpr char kBppAttribute[] = "bpp";
constexpr char kFormatAttribute[] = "texture_format";
constexpr char kFilterAttribute[] = "texture_filter";
constexpr char kParameterElement[] = "p";

// The problems, each completed by the item they were found in.
constexpr char kUnknownKind[] = "type %lld is not a 2D effect (0 to 4)";
constexpr char kPoolFull[] = "more %s than the pool holds (%u)";

constexpr size_t kNameLength = 31;

// Rows of 64 bytes and more are multiples of 4, so the default unpack alignment fits.
GLenum PixelFormatOf(uint8_t bits) {
    return bits == 8 ? GL_LUMINANCE : GL_RGB;
}

void SetEffectFilters(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

#if !defined(KORVANE_GLES2)
// Binds the effect's pixel buffer (made when it has none), sizes it for one image and maps
// it for writing. Sized once, the buffer is then mapped with its old contents invalidated:
// a driver that still reads the last image from it gives the mapping fresh memory, as a
// new glBufferData would, and one that has finished with it (a software renderer always
// has) hands back the same memory instead of allocating and faulting in a new image's worth
// every update. Drivers without mapped ranges size the buffer afresh each time. Null, with
// nothing bound, when the driver cannot map it.
uint8_t* MapPixelBuffer(ImageEffect& effect, size_t bytes) {
    if (effect.pixel_buffer == 0) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        effect.pixel_buffer = name;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, effect.pixel_buffer);
    void* mapped_range = nullptr;
    if (GLEW_ARB_map_buffer_range && effect.pixel_buffer_bytes == bytes) {
        mapped_range = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    } else {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr,
                     GL_STREAM_DRAW);
        effect.pixel_buffer_bytes = bytes;
        mapped_range = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    }
    auto* mapped = static_cast<uint8_t*>(mapped_range);
    if (mapped == nullptr)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return mapped;
}

// Renders one image of the effect into its pixel buffer, which stays bound for the upload
// from offset 0. False when the buffer could not be mapped or its contents were lost.
#endif

bool RenderIntoPixelBuffer(ImageEffect& effect,
                           const std::array<float, kMaxEffectParameters>& parameters) {
#if defined(KORVANE_GLES2)
    // OpenGL ES 2 has no pixel buffer objects, and its RenderCaps never ask for them.
    (void)effect;
    (void)parameters;
    return false;
#else
    const size_t bytes = EffectImageBytes(effect.width, effect.height, effect.bits);
    uint8_t* mapped = MapPixelBuffer(effect, bytes);
    if (mapped == nullptr)
        return false;
    RenderImageEffect(effect.kind, effect.width, effect.height, effect.bits, parameters,
                      effect.state.get(), mapped);
    if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) != GL_TRUE) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    return true;
#endif
}

const uint8_t* RenderIntoMemory(ImageEffect& effect,
                                const std::array<float, kMaxEffectParameters>& parameters) {
    effect.upload_buffer.resize(EffectImageBytes(effect.width, effect.height, effect.bits));
    RenderImageEffect(effect.kind, effect.width, effect.height, effect.bits, parameters,
                      effect.state.get(), effect.upload_buffer.data());
    return effect.upload_buffer.data();
}

// An update's time as the parameters are evaluated at: trunc(float(time)).
uint32_t EffectTime(uint32_t time) {
    const float as_float = static_cast<float>(time);
    return as_float >= 4294967296.0f ? 0xffffffffu : static_cast<uint32_t>(as_float);
}

} // namespace

ImageEffect::~ImageEffect() {
    // Records that never reached GL hold no names and make no GL call.
    if (gl_texture != 0) {
        GLuint name = gl_texture;
        glDeleteTextures(1, &name);
    }
    if (pixel_buffer != 0) {
        GLuint name = pixel_buffer;
        glDeleteBuffers(1, &name);
    }
}

uint16_t EffectSideOf(const char* resolution) {
    if (resolution != nullptr) {
        if (std::strcmp(resolution, "64x64") == 0)
            return 64;
        if (std::strcmp(resolution, "128x128") == 0)
            return 128;
        if (std::strcmp(resolution, "256x256") == 0)
            return 256;
    }
    return 512;
}

uint8_t EffectBitsOf(const char* bpp) {
    return bpp != nullptr && std::strcmp(bpp, "8") == 0 ? 8 : 24;
}

std::array<float, kMaxEffectParameters>
EvaluateEffectParameters(const ImageEffect& effect, ResourcePool<FunctionCurve>& curves,
                         uint32_t time, bool stop_at_first_none) {
    std::array<float, kMaxEffectParameters> parameters{};
    if (effect.kind >= kImageEffectKindCount)
        return parameters;
    const size_t count = std::min<size_t>(kImageEffectKinds[effect.kind].parameter_count,
                                          effect.parameter_curves.size());
    for (size_t i = 0; i < count; ++i) {
        const uint16_t handle = effect.parameter_curves[i];
        if (handle == 0 && stop_at_first_none)
            break;
        parameters[i] = EvaluateCurveHandle(curves, handle, time);
    }
    return parameters;
}

void ReadImageEffectElement(const XmlNode& element, ImageEffect& effect) {
    const char* name = GetXmlAttribute(element, kNameAttribute);
    effect.name = name != nullptr ? std::string(name).substr(0, kNameLength) : std::string();
    effect.kind =
        static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(element, kTypeAttribute)));
    effect.width = effect.height = EffectSideOf(GetXmlAttribute(element, kResolutionAttribute));
    effect.bits = EffectBitsOf(GetXmlAttribute(element, kBppAttribute));
    effect.texture_format =
        static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(element, kFormatAttribute)));
    effect.texture_filter =
        static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(element, kFilterAttribute)));
    effect.parameter_curves.clear();
    for (const XmlNode* child = element.first_child.get();
         child != nullptr && child->name && *child->name == kParameterElement;
         child = child->next_sibling.get())
        effect.parameter_curves.push_back(
            static_cast<uint16_t>(ReadDocumentInteger(child->text ? child->text->c_str() : "")));
}

std::string LoadImageEffectElement(const XmlNode& element, Project& project,
                                   const TextureFormatTable& formats, bool use_pixel_buffer) {
    const uint16_t handle = PoolAdd(project.effect_textures);
    ImageEffect* effect = PoolGet(project.effect_textures, handle);
    if (effect == nullptr)
        return FormatProblem(kPoolFull, "2D-effect textures", ResourcePool<ImageEffect>::kCapacity);
    ReadImageEffectElement(element, *effect);
    effect->state =
        CreateImageEffectState(effect->kind, effect->width, effect->height, effect->bits);
    const std::array<float, kMaxEffectParameters> parameters =
        EvaluateEffectParameters(*effect, project.curves, 0, true);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    effect->gl_texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint internal_format =
        static_cast<GLint>(InternalFormatOf(formats, effect->texture_format));
    const GLenum pixel_format = PixelFormatOf(effect->bits);
    if (use_pixel_buffer && RenderIntoPixelBuffer(*effect, parameters)) {
        glTexImage2D(GL_TEXTURE_2D, 0, internal_format, effect->width, effect->height, 0,
                     pixel_format, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // Streamed effects are always filtered linearly.
        SetEffectFilters(GL_LINEAR);
        return std::string();
    }
    // The first image goes from a buffer that is let go again: most effects of a production
    // that uses pixel buffers never take the memory path.
    std::vector<uint8_t> pixels(EffectImageBytes(effect->width, effect->height, effect->bits));
    RenderImageEffect(effect->kind, effect->width, effect->height, effect->bits, parameters,
                      effect->state.get(), pixels.data());
    const UploadPixels upload =
        PixelsForInternalFormat(static_cast<uint32_t>(internal_format), pixel_format, pixels.data(),
                                effect->width, effect->height);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, effect->width, effect->height, 0, upload.format,
                 GL_UNSIGNED_BYTE, upload.data);
    SetEffectFilters(effect->texture_filter == 0 ? GL_NEAREST : GL_LINEAR);
    return std::string();
}

void ValidateImageEffectElement(const XmlNode& element, uint32_t curves, const Checker& effect) {
    for (const char* name :
         {kTypeAttribute, kResolutionAttribute, kBppAttribute, kFormatAttribute, kFilterAttribute})
        effect.Require(element, name);
    if (const char* type = GetXmlAttribute(element, kTypeAttribute)) {
        // Compared as read, before the loader narrows it to a byte.
        const long long kind = ReadDocumentInteger(type);
        if (kind < 0 || kind >= kImageEffectKindCount)
            effect.Report(FormatProblem(kUnknownKind, kind));
    }
    if (const char* format = GetXmlAttribute(element, kFormatAttribute))
        if (std::string problem = ValidateTextureFormat(format); !problem.empty())
            effect.Report(problem);
    uint32_t parameter = 0;
    for (const XmlNode* child = element.first_child.get();
         child != nullptr && child->name && *child->name == kParameterElement;
         child = child->next_sibling.get(), ++parameter)
        effect.Item("parameter", parameter)
            .CheckHandle(child->text ? child->text->c_str() : "", "curve", curves, true);
}

void UpdateImageEffect(uint32_t effect_handle, ResourcePool<ImageEffect>& effects,
                       ResourcePool<FunctionCurve>& curves, uint32_t time, bool use_pixel_buffer) {
    ImageEffect* effect = PoolGet(effects, effect_handle);
    if (effect == nullptr)
        return;
    const std::array<float, kMaxEffectParameters> parameters =
        EvaluateEffectParameters(*effect, curves, EffectTime(time));
    const GLenum pixel_format = PixelFormatOf(effect->bits);
    if (use_pixel_buffer && RenderIntoPixelBuffer(*effect, parameters)) {
        glBindTexture(GL_TEXTURE_2D, effect->gl_texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, effect->width, effect->height, pixel_format,
                        GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return;
    }
    const uint8_t* pixels = RenderIntoMemory(*effect, parameters);
    const UploadPixels upload =
        PixelsForInternalFormat(InternalFormatOf(GetTextureFormatTable(), effect->texture_format),
                                pixel_format, pixels, effect->width, effect->height);
    glBindTexture(GL_TEXTURE_2D, effect->gl_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, effect->width, effect->height, upload.format,
                    GL_UNSIGNED_BYTE, upload.data);
}

uint32_t UseImageEffect(Project& project, uint32_t effect_handle, uint32_t time,
                        bool use_pixel_buffer) {
    ImageEffect* effect = PoolGet(project.effect_textures, effect_handle);
    if (effect == nullptr)
        return 0;
    if (effect->last_update_time != time) {
        UpdateImageEffect(effect_handle, project.effect_textures, project.curves, time,
                          use_pixel_buffer);
        effect->last_update_time = time;
    }
    return effect->gl_texture;
}

} // namespace korvane
