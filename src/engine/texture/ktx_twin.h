// KTX twins: a KTX 1.1 file of ETC1-compressed levels shipped beside an image of the package
// (stone.ktx beside stone.png), which the OpenGL ES 2 build uploads instead of decoding the
// image. Reading and checking a twin, the levels it holds, their upload, and writing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane {

// The fields of the 64-byte header that are read, by byte offset.
inline constexpr size_t kKtxHeaderSize = 64;
inline constexpr size_t kKtxEndiannessOffset = 12;
inline constexpr size_t kKtxInternalFormatOffset = 28;
inline constexpr size_t kKtxBaseInternalFormatOffset = 32;
inline constexpr size_t kKtxWidthOffset = 36;
inline constexpr size_t kKtxHeightOffset = 40;
inline constexpr size_t kKtxLevelsOffset = 56;
inline constexpr size_t kKtxKeyValueBytesOffset = 60;
// GL_ETC1_RGB8_OES: 4 x 4 blocks of 8 bytes.
inline constexpr uint32_t kEtc1Format = 0x8D64;

// One mipmap level: its size in pixels, its byte count and where its bytes start in the file
// (after the level's own 4-byte size).
struct KtxLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t size = 0;
    size_t offset = 0;
};

struct KtxTwin {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;          // number of mipmap levels
    uint32_t key_value_bytes = 0; // bytes of key/value data after the header
    std::vector<KtxLevel> level_data;
};

// Bytes of ETC1 data of a width x height image: whole 4 x 4 blocks of 8 bytes.
uint32_t Etc1LevelBytes(uint32_t width, uint32_t height);

// Levels of a full mip chain of width x height, down to 1 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height);

// Reads and checks a twin: the KTX 1.1 identifier, little-endian byte order, ETC1 data, a
// size, at least one and at most a full chain of levels, key/value data and every level
// inside the file, each level of the ETC1 size its dimensions take. Empty when it can be
// uploaded, otherwise what is wrong ("mipmap level 2 runs past the end of the file").
std::string ParseKtxTwin(const uint8_t* bytes, size_t size, KtxTwin& twin);

// The unpack alignment set for a twin's upload: the smaller base dimension when the image is
// less than 4 pixels wide or high; 0 when the alignment is left as it is.
int KtxUnpackAlignment(uint32_t width, uint32_t height);

// Prints the header lines ("width = %u", "height = %u", "number of mipmaps = %u", "bytes of
// key value data = %u") on `out`, then uploads every level to the texture bound to
// GL_TEXTURE_2D with glCompressedTexImage2D, printing "current mipmap size = %u" for each,
// and sets the unpack alignment back to 4. The twin must have passed ParseKtxTwin.
void UploadKtxTwin(const uint8_t* bytes, const KtxTwin& twin, std::FILE* out);

// A KTX 1.1 file of ETC1 levels (level 0 first, each of its Etc1LevelBytes), without
// key/value data.
std::vector<uint8_t> WriteKtxTwin(uint32_t width, uint32_t height,
                                  const std::vector<std::vector<uint8_t>>& levels);

} // namespace korvane
