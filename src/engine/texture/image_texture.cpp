#include "texture/image_texture.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "data/package.h"
#include "data/xml.h"
#include "gl/gl.h"
#include "model/checker.h"
#include "model/curve.h"
#include "model/document.h"
#include "model/pool.h"
#include "model/project.h"
#include "texture/ktx_twin.h"
#include "texture/texture_upload.h"

namespace korvane {

namespace {

constexpr char kFilenameAttribute[] = "filename";
constexpr char kFormatAttribute[] = "texture_format";
constexpr char kFilterAttribute[] = "texture_filter";

// The problems, each completed by the item they were found in.
constexpr char kNotInPackage[] = "%s is not in the package";
constexpr char kUndecodable[] = "%s cannot be decoded (%s)";
constexpr char kDamagedPackage[] = "%s cannot be read: the package is damaged (%s)";
constexpr char kTooLarge[] = "%s cannot be decoded (the entry is too large)";
constexpr char kShortFilename[] =
    "the filename \"%s\" is shorter than 4 characters: it needs an extension such as .png";
constexpr char kNoSuchFormat[] = "texture_format %lld is not one of the texture formats 0 to 7";
constexpr char kPoolFull[] = "more %s than the pool holds (%u)";
constexpr char kFaceProblem[] = "face %s: %s";
constexpr char kFaceNotSquare[] = "face %s is %u x %u: cube faces must be square";
constexpr char kDamagedTwin[] = "%s is damaged: %s";
constexpr char kFaceSizesDiffer[] =
    "face %s is %u x %u and face %s %u x %u: cube faces must all be one size";

// Only the OpenGL ES 2 build takes the ETC1 data of KTX twins; desktop drivers need not
// know ETC1, so the desktop builds always decode the images.
#if defined(KORVANE_GLES2)
constexpr bool kUseKtxTwins = true;
#else
constexpr bool kUseKtxTwins = false;
#endif

// A document's format index names one of the eight entries of the TextureFormatTable.
constexpr long long kTextureFormatCount = 8;
// The extension, with its dot, that ends every image filename; mip names go before it.
constexpr size_t kExtensionLength = 4;

// Records that never reached GL hold no names and make no GL call, so they may be made
// and destroyed without a context.
void DeleteObjects(uint32_t& texture, uint32_t& renderbuffer) {
    if (texture != 0) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
        texture = 0;
    }
    if (renderbuffer != 0) {
        GLuint name = renderbuffer;
        glDeleteRenderbuffersEXT(1, &name);
        renderbuffer = 0;
    }
}

uint32_t GenerateTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void CheckFormatAndFilter(const XmlNode& element, const Checker& item) {
    const char* format = item.Require(element, kFormatAttribute);
    if (format != nullptr)
        if (std::string problem = ValidateTextureFormat(format); !problem.empty())
            item.Report(problem);
    item.Require(element, kFilterAttribute);
}

uint8_t ReadByte(const XmlNode& element, const char* name) {
    return static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(element, name)));
}

void SetFilters(GLenum target, GLint min_filter, GLint mag_filter) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
}

// A production's own level 1 or 2, when the package has it with the size and channel count
// the chain needs; anything else is left for the chain to compute.
std::optional<DecodedImage> FetchSuppliedLevel(std::FILE* package, const std::string& filename,
                                               int level, MipSize size, uint32_t channels) {
    const std::string name = SuppliedLevelName(filename, level);
    DecodedImage image;
    if (name.empty() || !FetchImage(package, name.c_str(), image).empty())
        return std::nullopt;
    if (image.width != size.width || image.height != size.height || image.channels != channels)
        return std::nullopt;
    return image;
}

// The image decoder builds a JPEG Huffman table from its 16 code counts without checking
// that they add up to at most the 256 codes a table holds, and writes past the table when
// they do not. Every table a JPEG defines is therefore looked at first, wherever a DHT
// marker stands, read exactly as the decoder reads it (bytes past the end read as 0).
bool JpegHuffmanTablesFit(const uint8_t* bytes, size_t size) {
    // The start marker, after any number of fill bytes, as the decoder finds it.
    size_t start = 0;
    while (start < size && bytes[start] == 0xFF)
        ++start;
    if (start == 0 || start >= size || bytes[start] != 0xD8)
        return true; // no JPEG: not the JPEG reader's to decode
    auto byte_at = [&](size_t at) -> uint32_t { return at < size ? bytes[at] : 0; };
    constexpr uint32_t kCodesPerTable = 256;
    for (size_t marker = start + 1; marker + 1 < size; ++marker) {
        if (bytes[marker] != 0xFF || bytes[marker + 1] != 0xC4)
            continue;
        int64_t left = static_cast<int64_t>(byte_at(marker + 2) << 8 | byte_at(marker + 3)) - 2;
        for (size_t at = marker + 4; left > 0 && at < size;) {
            const uint32_t kind = byte_at(at);
            if (kind >> 4 > 1 || (kind & 15) > 3)
                break; // refused by the decoder itself
            uint32_t codes = 0;
            for (size_t i = 1; i <= 16; ++i)
                codes += byte_at(at + i);
            if (codes > kCodesPerTable)
                return false;
            at += 17 + codes;
            left -= 17 + static_cast<int64_t>(codes);
        }
    }
    return true;
}

// Calls visit(at, length) for each chunk of a PNG up to its end marker, `at` being where the
// chunk's length field starts, and returns false when a chunk does not lie inside the file.
// Bytes that are no PNG have no chunks.
template <typename Visit> bool WalkPngChunks(const uint8_t* bytes, size_t size, Visit visit) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return true;
    for (size_t at = sizeof kSignature; size - at >= 8;) {
        const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                              size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > size - at - 8)
            return false;
        visit(at, length);
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
            break;
        at += 8 + length + 4; // length and type, data, CRC
        if (at > size)
            break;
    }
    return true;
}

bool IsImageData(const uint8_t* bytes, size_t at) {
    return std::memcmp(bytes + at + 4, "IDAT", 4) == 0;
}

// The image decoder makes room for a PNG chunk's data as its length field announces before
// it reads any of it: a few damaged bytes could have it take gigabytes for data that is not
// there. Chunks up to the end marker must lie inside the file, as they do in any PNG it
// could decode.
//
// It also copies each image data chunk to the end of the data so far, whose memory it makes
// only for a chunk with bytes in it: an empty first data chunk would be copied to memory that
// does not exist. Empty data chunks carry nothing, so a file with such a first chunk is
// decoded from a copy without its empty data chunks (`without_empty_data`).
bool CheckPngChunks(const uint8_t* bytes, size_t size, std::vector<uint8_t>& without_empty_data) {
    bool data_seen = false, empty_first = false;
    const bool fits = WalkPngChunks(bytes, size, [&](size_t at, size_t length) {
        if (IsImageData(bytes, at)) {
            empty_first = empty_first || (length == 0 && !data_seen);
            data_seen = data_seen || length > 0;
        }
    });
    if (!fits || !empty_first)
        return fits;
    without_empty_data.assign(bytes, bytes + 8);
    size_t end = 8;
    WalkPngChunks(bytes, size, [&](size_t at, size_t length) {
        end = at + 8 + length + 4;
        if (length > 0 || !IsImageData(bytes, at))
            without_empty_data.insert(without_empty_data.end(), bytes + at,
                                      bytes + std::min(end, size));
    });
    // What follows the end marker (or a chunk cut short) stays as it was.
    if (end < size)
        without_empty_data.insert(without_empty_data.end(), bytes + end, bytes + size);
    return true;
}

// The twin of an image read from the package and checked: found, absent (the image itself is
// used), or a problem naming the twin.
struct TwinLookup {
    bool found = false;
    std::vector<uint8_t> bytes;
    KtxTwin twin;
    std::string problem;
};

TwinLookup FetchKtxTwin(std::FILE* package, const char* image_name) {
    TwinLookup lookup;
    if (package == nullptr)
        return lookup;
    PackageEntryResult entry = ReadPackageEntryAsKtx(package, image_name);
    if (entry.status == PackageStatus::kAbsent)
        return lookup;
    const std::string name = KtxTwinName(image_name);
    if (!entry.found()) {
        lookup.problem = FormatProblem(kDamagedPackage, name.c_str(), entry.message.c_str());
        return lookup;
    }
    if (std::string reason = ParseKtxTwin(entry.bytes.data(), entry.bytes.size(), lookup.twin);
        !reason.empty()) {
        lookup.problem = FormatProblem(kDamagedTwin, name.c_str(), reason.c_str());
        return lookup;
    }
    lookup.found = true;
    lookup.bytes = std::move(entry.bytes);
    return lookup;
}

// An image file from its twin: the size of the twin's header, every level uploaded as it is
// stored. The document's format and filter are not read: ETC1 is the format, and a full chain
// keeps GL's own mipmapping filters. A shorter chain would leave those sampling an
// incomplete texture, which shows black, so it is filtered linearly from level 0 instead.
void UploadImageTwin(ImageTexture& texture, const TwinLookup& twin) {
    texture.width = twin.twin.width;
    texture.height = twin.twin.height;
    texture.channels = 3;
    const bool full_chain = twin.twin.levels == FullChainLevels(twin.twin.width, twin.twin.height);
    texture.filter = full_chain ? kFilterMipmapped : kFilterLinear;
    texture.gl_texture = GenerateTexture();
    glBindTexture(GL_TEXTURE_2D, texture.gl_texture);
    UploadKtxTwin(twin.bytes.data(), twin.twin, stdout);
    if (!full_chain)
        SetFilters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR);
}

} // namespace

std::string KtxTwinName(const std::string& image_name) {
    if (image_name.size() < 3)
        return std::string();
    return image_name.substr(0, image_name.size() - 3) + "ktx";
}

void ReleaseTextureObjects(ImageTexture& texture) {
    DeleteObjects(texture.gl_texture, texture.depth_renderbuffer);
}

void ReleaseTextureObjects(CubeMapTexture& texture) {
    DeleteObjects(texture.gl_texture, texture.depth_renderbuffer);
}

ImageTexture::~ImageTexture() {
    ReleaseTextureObjects(*this);
}

CubeMapTexture::~CubeMapTexture() {
    ReleaseTextureObjects(*this);
}

bool DecodeImage(const uint8_t* bytes, size_t size, DecodedImage& image, std::string& reason) {
    image = DecodedImage{};
    if (size > static_cast<size_t>(INT_MAX)) {
        reason = "the entry is too large";
        return false;
    }
    if (!JpegHuffmanTablesFit(bytes, size)) {
        reason = "bad DHT header";
        return false;
    }
    std::vector<uint8_t> without_empty_data;
    if (!CheckPngChunks(bytes, size, without_empty_data)) {
        reason = "outofdata";
        return false;
    }
    if (!without_empty_data.empty()) {
        bytes = without_empty_data.data();
        size = without_empty_data.size();
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 0);
    if (pixels == nullptr) {
        // The decoder's reason may quote bytes of the file (the name of a PNG chunk it does
        // not know), which may be anything, a line end or a zero among them: the reason goes
        // into a one-line problem, so only printable characters are kept.
        const char* why = stbi_failure_reason();
        reason.clear();
        for (const char* c = why; c != nullptr && *c != '\0'; ++c)
            reason += *c >= ' ' && *c <= '~' ? *c : '?';
        if (reason.empty())
            reason = "unknown reason";
        return false;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.channels = static_cast<uint32_t>(channels);
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * channels);
    stbi_image_free(pixels);
    if (image.channels == 2)
        ConvertChannels(image, 4);
    return true;
}

void ConvertChannels(DecodedImage& image, uint32_t channels) {
    const uint32_t from = image.channels;
    if (from == channels || from < 1 || from > 4 || (channels != 3 && channels != 4))
        return;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    std::vector<uint8_t> converted(count * channels);
    const bool grey = from < 3;
    const bool alpha = from == 2 || from == 4;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* in = image.pixels.data() + p * from;
        uint8_t* out = converted.data() + p * channels;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        if (channels == 4)
            out[3] = alpha ? in[from - 1] : 255;
    }
    image.pixels.swap(converted);
    image.channels = channels;
}

std::string FetchImage(std::FILE* package, const char* name, DecodedImage& image) {
    if (package == nullptr)
        return FormatProblem(kNotInPackage, name);
    PackageEntryResult entry = ReadPackageEntry(package, name);
    if (entry.status == PackageStatus::kAbsent)
        return FormatProblem(kNotInPackage, name);
    if (!entry.found())
        return FormatProblem(kDamagedPackage, name, entry.message.c_str());
    if (entry.bytes.size() > static_cast<size_t>(INT_MAX))
        return FormatProblem(kTooLarge, name);
    std::string reason;
    if (!DecodeImage(entry.bytes.data(), entry.bytes.size(), image, reason))
        return FormatProblem(kUndecodable, name, reason.c_str());
    return std::string();
}

std::string SuppliedLevelName(const std::string& filename, int level) {
    if (filename.size() < kExtensionLength)
        return std::string();
    const size_t stem = filename.size() - kExtensionLength;
    return filename.substr(0, stem) + "_mm" + std::to_string(level) + filename.substr(stem);
}

std::string UnifyCubeFaces(std::array<DecodedImage, kCubeFaceCount>& faces, uint32_t& channels) {
    const DecodedImage& first = faces[0];
    for (size_t f = 0; f < faces.size(); ++f) {
        const DecodedImage& face = faces[f];
        if (face.width != face.height)
            return FormatProblem(kFaceNotSquare, kCubeFaceSources[f].attribute, face.width,
                                 face.height);
        if (face.width != first.width)
            return FormatProblem(kFaceSizesDiffer, kCubeFaceSources[f].attribute, face.width,
                                 face.height, kCubeFaceSources[0].attribute, first.width,
                                 first.height);
    }
    // All six faces are uploaded with one pixel format, so faces of 3 and 4 channels cannot
    // each keep their own; reading every face as the last one's would take RGB rows for RGBA
    // ones (or the other way round) and scramble them. RGB data expands to opaque RGBA in GL,
    // so a cube with alpha anywhere takes RGBA throughout and every face samples as it would
    // have alone.
    channels = 3;
    for (const DecodedImage& face : faces)
        if (face.channels == 2 || face.channels == 4)
            channels = 4;
    for (DecodedImage& face : faces)
        ConvertChannels(face, channels);
    return std::string();
}

uint32_t InternalFormatOf(const TextureFormatTable& formats, uint32_t format) {
    return format < formats.size() ? formats[format] : GL_RGB;
}

std::string ValidateTextureFormat(const char* text) {
    const long long format = ReadDocumentInteger(text);
    if (format < 0 || format >= kTextureFormatCount)
        return FormatProblem(kNoSuchFormat, format);
    return std::string();
}

std::string LoadImageFileElement(const XmlNode& element, Project& project, std::FILE* package,
                                 const TextureFormatTable& formats) {
    const uint16_t handle = PoolAdd(project.image_files);
    ImageTexture* texture = PoolGet(project.image_files, handle);
    if (texture == nullptr)
        return FormatProblem(kPoolFull, "image files", ResourcePool<ImageTexture>::kCapacity);
    texture->depth_renderbuffer = 0;
    const char* filename_text = GetXmlAttribute(element, kFilenameAttribute);
    if (filename_text == nullptr)
        return FormatProblem(kMissingAttribute, kFilenameAttribute);
    const std::string filename = filename_text;

    if (kUseKtxTwins) {
        const TwinLookup twin = FetchKtxTwin(package, filename.c_str());
        if (!twin.problem.empty())
            return twin.problem;
        if (twin.found) {
            UploadImageTwin(*texture, twin);
            return std::string();
        }
    }

    DecodedImage image;
    if (std::string problem = FetchImage(package, filename.c_str(), image); !problem.empty())
        return problem;
    texture->width = image.width;
    texture->height = image.height;
    texture->channels = image.channels;
    texture->pixels = std::move(image.pixels);
    texture->format = ReadByte(element, kFormatAttribute);
    texture->filter = ReadByte(element, kFilterAttribute);

    const MipSize size_1 = NextMipSize(texture->width, texture->height);
    const MipSize size_2 = NextMipSize(size_1.width, size_1.height);
    texture->supplied_level_1 = FetchSuppliedLevel(package, filename, 1, size_1, texture->channels);
    texture->supplied_level_2 = FetchSuppliedLevel(package, filename, 2, size_2, texture->channels);

    const uint32_t internal_format = InternalFormatOf(formats, texture->format);
    texture->gl_texture = GenerateTexture();
    glBindTexture(GL_TEXTURE_2D, texture->gl_texture);
    UploadTextureLevel(GL_TEXTURE_2D, 0, internal_format, texture->width, texture->height,
                       texture->channels, texture->pixels.data());
    switch (texture->filter) {
    case kFilterNearest:
        SetFilters(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST);
        break;
    case kFilterLinear:
        SetFilters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR);
        break;
    case kFilterMipmapped:
        SetFilters(GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        UploadMipChain(texture->width, texture->height, texture->pixels.data(), texture->channels,
                       internal_format,
                       texture->supplied_level_1 ? &*texture->supplied_level_1 : nullptr,
                       texture->supplied_level_2 ? &*texture->supplied_level_2 : nullptr);
        break;
    default:
        // Other values keep GL's own filters, as productions made for them expect.
        break;
    }
    std::vector<uint8_t>().swap(texture->pixels);
    texture->supplied_level_1.reset();
    texture->supplied_level_2.reset();
    return std::string();
}

// The faces as loading takes them from their images (the path without KTX twins): fetched
// and decoded in attribute order, each failure named after its face, then unified.
std::string FetchCubeFaces(const XmlNode& element, std::FILE* package,
                           std::array<DecodedImage, kCubeFaceCount>& faces, uint32_t& channels) {
    channels = 0;
    int present = 0;
    for (size_t f = 0; f < kCubeFaceSources.size(); ++f) {
        const char* name = GetXmlAttribute(element, kCubeFaceSources[f].attribute);
        if (name == nullptr || name[0] == '\0')
            continue;
        if (std::string problem = FetchImage(package, name, faces[f]); !problem.empty())
            return FormatProblem(kFaceProblem, kCubeFaceSources[f].attribute, problem.c_str());
        ++present;
    }
    // A cube map without all its faces keeps an empty texture: GL takes a cube with faces
    // missing for incomplete and would not show the others anyway.
    if (present < kCubeFaceCount)
        return std::string();
    return UnifyCubeFaces(faces, channels);
}

std::string CheckImageTwin(std::FILE* package, const char* image_name) {
    return FetchKtxTwin(package, image_name).problem;
}

std::string CheckCubeFaceTwins(const XmlNode& element, std::FILE* package) {
    for (const auto& source : kCubeFaceSources) {
        const char* name = GetXmlAttribute(element, source.attribute);
        if (name == nullptr || name[0] == '\0')
            continue;
        if (std::string problem = CheckImageTwin(package, name); !problem.empty())
            return FormatProblem(kFaceProblem, source.attribute, problem.c_str());
    }
    return std::string();
}

std::string LoadCubeMapElement(const XmlNode& element, Project& project, std::FILE* package,
                               const TextureFormatTable& formats) {
    const uint16_t handle = PoolAdd(project.cube_maps);
    CubeMapTexture* cube = PoolGet(project.cube_maps, handle);
    if (cube == nullptr)
        return FormatProblem(kPoolFull, "cube maps", ResourcePool<CubeMapTexture>::kCapacity);
    cube->gl_texture = GenerateTexture();
    cube->depth_renderbuffer = 0;

    std::array<DecodedImage, kCubeFaceCount> faces;
    std::array<TwinLookup, kCubeFaceCount> twins;
    int present = 0;
    int twinned = 0;
    for (size_t f = 0; f < kCubeFaceSources.size() && kUseKtxTwins; ++f) {
        const char* name = GetXmlAttribute(element, kCubeFaceSources[f].attribute);
        if (name == nullptr || name[0] == '\0')
            continue;
        twins[f] = FetchKtxTwin(package, name);
        if (!twins[f].problem.empty())
            return FormatProblem(kFaceProblem, kCubeFaceSources[f].attribute,
                                 twins[f].problem.c_str());
        twinned += twins[f].found ? 1 : 0;
    }
    // A cube samples only when its six faces share one internal format: its faces are all
    // taken from twins, or, when any face has none, all decoded from their images.
    const bool from_twins = twinned == kCubeFaceCount;
    for (size_t f = 0; f < kCubeFaceSources.size(); ++f) {
        const char* name = GetXmlAttribute(element, kCubeFaceSources[f].attribute);
        if (name == nullptr || name[0] == '\0')
            continue;
        if (from_twins) {
            // A face from its twin counts as an RGB image of the header's size and keeps its
            // first level for the upload.
            const KtxLevel& level = twins[f].twin.level_data[0];
            faces[f].width = twins[f].twin.width;
            faces[f].height = twins[f].twin.height;
            faces[f].channels = 3;
            cube->faces[f].pixels.assign(twins[f].bytes.begin() + level.offset,
                                         twins[f].bytes.begin() + level.offset + level.size);
            cube->faces[f].compressed_size = level.size;
        } else if (std::string problem = FetchImage(package, name, faces[f]); !problem.empty()) {
            return FormatProblem(kFaceProblem, kCubeFaceSources[f].attribute, problem.c_str());
        }
        ++present;
    }
    twins = {};
    cube->format = ReadByte(element, kFormatAttribute);
    cube->filter = ReadByte(element, kFilterAttribute);
    // A cube map without all its faces keeps an empty texture: GL takes a cube with faces
    // missing for incomplete and would not show the others anyway. Its size stays 0, so it
    // is never taken for a target that layers could draw into either: a "Render to cubemap"
    // layer naming it draws nothing, rather than drawing faces into a texture that has none.
    if (present < kCubeFaceCount) {
        for (CubeMapFace& face : cube->faces)
            face = CubeMapFace{};
        return std::string();
    }

    uint32_t channels = 0;
    if (std::string problem = UnifyCubeFaces(faces, channels); !problem.empty())
        return problem;
    cube->width = faces[0].width;
    cube->height = faces[0].height;
    cube->channels = channels;
    const uint32_t internal_format = InternalFormatOf(formats, cube->format);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->gl_texture);
    for (size_t f = 0; f < faces.size(); ++f) {
        CubeMapFace& face = cube->faces[f];
        if (face.compressed_size != 0) {
            glCompressedTexImage2D(kCubeFaceSources[f].target, 0, kEtc1Format,
                                   static_cast<GLsizei>(cube->width),
                                   static_cast<GLsizei>(cube->height), 0,
                                   static_cast<GLsizei>(face.compressed_size), face.pixels.data());
        } else {
            UploadTextureLevel(kCubeFaceSources[f].target, 0, internal_format, cube->width,
                               cube->height, channels, faces[f].pixels.data());
        }
        // Neither the decoded nor the compressed face is kept: the record's faces end empty.
        std::vector<uint8_t>().swap(faces[f].pixels);
        face = CubeMapFace{};
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
#if !defined(KORVANE_GLES2)
    // OpenGL ES 2 has no third texture coordinate to wrap.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
#endif
    if (cube->filter == kFilterNearest)
        SetFilters(GL_TEXTURE_CUBE_MAP, GL_NEAREST, GL_NEAREST);
    else
        SetFilters(GL_TEXTURE_CUBE_MAP, GL_LINEAR, GL_LINEAR);
    return std::string();
}

void ValidateImageFileElement(const XmlNode& element, const Checker& image_file) {
    const char* filename = image_file.Require(element, kFilenameAttribute);
    if (filename != nullptr && std::strlen(filename) < kExtensionLength)
        image_file.Report(FormatProblem(kShortFilename, filename));
    CheckFormatAndFilter(element, image_file);
}

void ValidateCubeMapElement(const XmlNode& element, const Checker& cube_map) {
    for (const CubeFaceSource& face : kCubeFaceSources)
        cube_map.Require(element, face.attribute);
    CheckFormatAndFilter(element, cube_map);
}

} // namespace korvane
