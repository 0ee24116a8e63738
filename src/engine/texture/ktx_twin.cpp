/*
 * Reads, checks, uploads and writes KTX 1.1 files of ETC1 levels. ParseKtxTwin checks the fixed
 * header, then walks each level's 4-byte size prefix and records each level's pixel size, byte
 * count and data offset in a KtxTwin. UploadKtxTwin uses those offsets and sizes without checking
 * them again, so it must only get a twin that the parser accepted over the same bytes.
 * WriteKtxTwin produces the layout the parser reads back, with no key/value data, and every 32-bit
 * field is stored little-endian byte by byte.
 */
#include "texture/ktx_twin.h"

#include <algorithm>
#include <cstring>

#include "gl/gl.h"
#include "model/document.h"

namespace korvane {

namespace {

// The twelve bytes every KTX 1.1 file starts with.
constexpr uint8_t kKtxIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                        '1',  0xBB, '\r', '\n', 0x1A, '\n'};
// Read with ReadU32, a file written little-endian holds this value. One written in the other byte
// order reads as 0x01020304 and is refused.
constexpr uint32_t kKtxEndianness = 0x04030201;
constexpr uint32_t kGlRgb = 0x1907;
// The alignment GL assumes for client images unless told otherwise.
constexpr int kDefaultUnpackAlignment = 4;

const char* const kWidthLine = "width = %u\n";
const char* const kHeightLine = "height = %u\n";
const char* const kLevelsLine = "number of mipmaps = %u\n";
const char* const kKeyValueLine = "bytes of key value data = %u\n";
const char* const kLevelLine = "current mipmap size = %u\n";

// Problem texts, each filled in by FormatProblem in the order its format asks. kLevelSize takes
// the level, the bytes it holds, its width and height, and then the expected count.
constexpr char kTruncatedHeader[] = "it is %zu bytes long, shorter than the 64-byte KTX header";
constexpr char kNotKtx[] = "it does not start with the KTX 1.1 identifier";
constexpr char kByteOrder[] = "its byte order mark is 0x%08x, not 0x04030201";
constexpr char kNotEtc1[] = "its format is 0x%04x, not ETC1 (0x8d64)";
constexpr char kNoSize[] = "its size is %u x %u";
constexpr char kNoLevels[] = "it has no mipmap levels";
constexpr char kTooManyLevels[] =
    "it has %u mipmap levels, more than the %u of a full chain of %u x %u";
constexpr char kKeyValuePastEnd[] = "its %u bytes of key/value data run past the end of the file";
constexpr char kLevelPastEnd[] = "mipmap level %u runs past the end of the file";
constexpr char kLevelSize[] = "mipmap level %u holds %u bytes, but ETC1 data of %u x %u takes %u";

// Little-endian: the bytes 01 02 03 04 read as 0x04030201. The caller must already have checked
// that four bytes are there.
uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Writes into bytes that already exist: at + 4 must not pass out.size(), because nothing grows the
// vector.
void WriteU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// Each side is rounded up to whole 4-pixel blocks. A 5 x 3 image takes 2 x 1 blocks, or 16 bytes,
// and a 1 x 1 image still takes one block of 8. The product is formed in 64 bits and clamped, so
// huge sizes cannot wrap round to a small count.
uint32_t Etc1LevelBytes(uint32_t width, uint32_t height) {
    const uint64_t blocks = (uint64_t{width} + 3) / 4 * ((uint64_t{height} + 3) / 4);
    return static_cast<uint32_t>(std::min<uint64_t>(blocks * 8, UINT32_MAX));
}

// Counts the halvings of the larger side until it reaches 1. For 8 x 2 the side goes 8, 4, 2, 1,
// which is four levels; for 5 x 1 it goes 5, 2, 1, which is three. A 0 x 0 size gives 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// The checks stop at the first failure. The twin then keeps whatever fields and levels were read
// so far, so use it only when the result is empty.
std::string ParseKtxTwin(const uint8_t* bytes, size_t size, KtxTwin& twin) {
    twin = KtxTwin{};
    if (size < kKtxHeaderSize)
        return FormatProblem(kTruncatedHeader, size);
    if (std::memcmp(bytes, kKtxIdentifier, sizeof kKtxIdentifier) != 0)
        return kNotKtx;
    const uint32_t endianness = ReadU32(bytes + kKtxEndiannessOffset);
    if (endianness != kKtxEndianness)
        return FormatProblem(kByteOrder, endianness);
    const uint32_t format = ReadU32(bytes + kKtxInternalFormatOffset);
    if (format != kEtc1Format)
        return FormatProblem(kNotEtc1, format);
    twin.width = ReadU32(bytes + kKtxWidthOffset);
    twin.height = ReadU32(bytes + kKtxHeightOffset);
    twin.levels = ReadU32(bytes + kKtxLevelsOffset);
    twin.key_value_bytes = ReadU32(bytes + kKtxKeyValueBytesOffset);
    if (twin.width == 0 || twin.height == 0)
        return FormatProblem(kNoSize, twin.width, twin.height);
    if (twin.levels == 0)
        return kNoLevels;
    const uint32_t full_chain = FullChainLevels(twin.width, twin.height);
    // A 32-bit size has a full chain of at most 32 levels, so this also bounds the level loop,
    // whatever the header claims.
    if (twin.levels > full_chain)
        return FormatProblem(kTooManyLevels, twin.levels, full_chain, twin.width, twin.height);
    // Offsets are counted in 64 bits: no header value can wrap them round into the file.
    uint64_t offset = kKtxHeaderSize + uint64_t{twin.key_value_bytes};
    if (offset > size)
        return FormatProblem(kKeyValuePastEnd, twin.key_value_bytes);
    for (uint32_t i = 0; i < twin.levels; ++i) {
        KtxLevel level;
        // Each level halves the base size and never goes below 1: level 2 of 5 x 3 is 1 x 1.
        level.width = std::max<uint32_t>(twin.width >> i, 1);
        level.height = std::max<uint32_t>(twin.height >> i, 1);
        // The 4-byte size prefix must fit before it is read, and the level's data must fit after
        // it.
        if (offset + 4 > size)
            return FormatProblem(kLevelPastEnd, i);
        level.size = ReadU32(bytes + offset);
        if (offset + 4 + level.size > size)
            return FormatProblem(kLevelPastEnd, i);
        const uint32_t expected = Etc1LevelBytes(level.width, level.height);
        // Requiring the exact ETC1 size means the upload hands GL the byte count these dimensions
        // need.
        if (level.size != expected)
            return FormatProblem(kLevelSize, i, level.size, level.width, level.height, expected);
        level.offset = static_cast<size_t>(offset + 4);
        twin.level_data.push_back(level);
        // ETC1 levels are whole blocks of 8 bytes, so KTX's padding to 4 bytes adds nothing.
        offset += 4 + uint64_t{level.size};
    }
    return std::string();
}

// Judged on the base size only: 16 x 16 gives 0, 2 x 16 gives 2, and 1 x 8 or 3 x 8 gives 1.
int KtxUnpackAlignment(uint32_t width, uint32_t height) {
    const uint32_t smaller = std::min(width, height);
    if (smaller >= 4)
        return 0;
    // GL takes only 1, 2, 4 and 8: an image 3 pixels across is aligned to single bytes.
    return smaller == 2 ? 2 : 1;
}

// The alignment comes from the base size and is set again before each level. Afterwards it is
// always put back to 4, even if it was never changed, so later uploads see GL's default.
void UploadKtxTwin(const uint8_t* bytes, const KtxTwin& twin, std::FILE* out) {
    std::fprintf(out, kWidthLine, twin.width);
    std::fprintf(out, kHeightLine, twin.height);
    std::fprintf(out, kLevelsLine, twin.levels);
    std::fprintf(out, kKeyValueLine, twin.key_value_bytes);
    const int alignment = KtxUnpackAlignment(twin.width, twin.height);
    for (size_t i = 0; i < twin.level_data.size(); ++i) {
        const KtxLevel& level = twin.level_data[i];
        std::fprintf(out, kLevelLine, level.size);
        if (alignment != 0)
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        // Level i goes to mip level i of the texture bound to GL_TEXTURE_2D. It reads level.size
        // bytes from the offset the parser recorded.
        glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), kEtc1Format,
                               static_cast<GLsizei>(level.width),
                               static_cast<GLsizei>(level.height), 0,
                               static_cast<GLsizei>(level.size), bytes + level.offset);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, kDefaultUnpackAlignment);
}

// The file is sized first and zero-filled: the header plus, per level, a 4-byte prefix and its
// bytes, so one 8-byte level gives 76 bytes. Header fields not written below, including the
// key/value byte count, stay 0, which puts the first level right after the header.
std::vector<uint8_t> WriteKtxTwin(uint32_t width, uint32_t height,
                                  const std::vector<std::vector<uint8_t>>& levels) {
    size_t total = kKtxHeaderSize;
    for (const std::vector<uint8_t>& level : levels)
        total += 4 + level.size();
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), kKtxIdentifier, sizeof kKtxIdentifier);
    WriteU32(out, kKtxEndiannessOffset, kKtxEndianness);
    // glType and glFormat stay 0 and glTypeSize 1, as for every compressed format.
    WriteU32(out, 20, 1);
    WriteU32(out, kKtxInternalFormatOffset, kEtc1Format);
    WriteU32(out, kKtxBaseInternalFormatOffset, kGlRgb);
    WriteU32(out, kKtxWidthOffset, width);
    WriteU32(out, kKtxHeightOffset, height);
    // No depth, no array, one face.
    WriteU32(out, 52, 1);
    WriteU32(out, kKtxLevelsOffset, static_cast<uint32_t>(levels.size()));
    size_t at = kKtxHeaderSize;
    for (const std::vector<uint8_t>& level : levels) {
        // Levels are written as given and unpadded. Each must be the Etc1LevelBytes of its
        // dimensions, or ParseKtxTwin refuses the file.
        WriteU32(out, at, static_cast<uint32_t>(level.size()));
        std::memcpy(out.data() + at + 4, level.data(), level.size());
        at += 4 + level.size();
    }
    return out;
}

} // namespace korvane
