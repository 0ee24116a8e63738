/*
 * Turns rendered frames into PNG files, thumbnails and contact sheets. FrameWriter hands each
 * capture to read_back_ and flips the bottom-up bytes it gives back into top-down images. It pairs
 * each image with its job and queues it for one worker thread per core. Each worker writes the PNG
 * through EncodePng, which picks a filter per row and deflates the rows into fixed-code or stored
 * blocks, and may also shrink the image to a box-filtered thumbnail. Finished frames wait under
 * their index until TakeWritten hands them back in order, and ContactSheet lays chosen thumbnails
 * in a labelled grid.
 */
#include "frame_images.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "gl/gl.h"
#include "texture/vectorise.h"

namespace korvane::korrender {

namespace {

// Sheet layout in pixels: each label is five glyph rows scaled by two plus a margin, 5 * 2 + 6 =
// 16 pixels tall, and digits are drawn 2x2 per font pixel.
constexpr int kSheetColumns = 6;
constexpr int kSheetMargin = 6;
constexpr int kGlyphScale = 2;
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kLabelHeight = kGlyphHeight * kGlyphScale + kSheetMargin;
constexpr uint8_t kSheetBackground = 32;
constexpr uint8_t kLabelColour = 220;

// Digits and the decimal point of the labels, five rows of three pixels each (bit 2 is the
// left column).
constexpr std::array<std::array<uint8_t, kGlyphHeight>, 11> kGlyphs = {{
    {7, 5, 5, 5, 7}, // 0
    {2, 6, 2, 2, 7}, // 1
    {7, 1, 7, 4, 7}, // 2
    {7, 1, 7, 1, 7}, // 3
    {5, 5, 7, 1, 1}, // 4
    {7, 4, 7, 1, 7}, // 5
    {7, 4, 7, 5, 7}, // 6
    {7, 1, 1, 1, 1}, // 7
    {7, 5, 7, 5, 7}, // 8
    {7, 5, 7, 1, 7}, // 9
    {0, 0, 0, 0, 2}, // .
}};

// Pixels outside the image are dropped without a word, so labels near an edge are clipped rather
// than written out of bounds.
void PutPixel(RgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
}

// The time in seconds with two decimals, as "12.50".
void DrawLabel(RgbImage& image, int x, int y, uint32_t time) {
    char text[32];
    // The time counts hundredths of a second: 1250 prints as "12.50" and 7 as "0.07", so every
    // character is a digit or the point.
    std::snprintf(text, sizeof text, "%u.%02u", time / 100, time % 100);
    for (const char* c = text; *c != '\0'; ++c) {
        // The point takes the last glyph; a digit indexes the table by its value.
        const auto& glyph = kGlyphs[*c == '.' ? 10 : static_cast<size_t>(*c - '0')];
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (glyph[row] & (4 >> column))
                    for (int dy = 0; dy < kGlyphScale; ++dy)
                        for (int dx = 0; dx < kGlyphScale; ++dx)
                            PutPixel(image, x + column * kGlyphScale + dx,
                                     y + row * kGlyphScale + dy, kLabelColour, kLabelColour,
                                     kLabelColour);
        // Each character advances four font columns, three plus one blank, times the scale: 8
        // pixels.
        x += (kGlyphWidth + 1) * kGlyphScale;
    }
}

// ---- PNG files ----
// The files are byte for byte those stb_image_write makes of an RGB image (the project has
// always written its frames with it, and tests and users compare them): the same filter
// chosen per row by the same estimate, the same matches found by the same hash chains, the
// same fixed Huffman codes. What differs is only the work: the filters are computed in
// straight loops, matches are compared eight bytes at a time, and the chains, the bit
// buffer and the output live in arrays kept by each encoding thread instead of growing
// buffers per byte.

// The fixed Huffman code of a literal or length symbol, bits reversed as written.
struct HuffmanCode {
    uint16_t bits;
    uint8_t length;
};

// Reverses the low `length` bits: code 0b110 with length 3 gives 0b011.
uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        reversed = (reversed << 1) | (code & 1u);
    return reversed;
}

// The fixed literal/length code of deflate for all 288 symbols: 0–143 take 8 bits from 0x30,
// 144–255 take 9 bits from 0x190, 256–279 take 7 bits from 0, and 280–287 take 8 bits from 0xc0.
struct FixedCodes {
    std::array<HuffmanCode, 288> symbol;
    FixedCodes() {
        for (uint32_t n = 0; n < 288; ++n) {
            uint32_t code, length;
            if (n <= 143) {
                code = 0x30 + n;
                length = 8;
            } else if (n <= 255) {
                code = 0x190 + n - 144;
                length = 9;
            } else if (n <= 279) {
                code = n - 256;
                length = 7;
            } else {
                code = 0xc0 + n - 280;
                length = 8;
            }
            // Deflate sends Huffman codes most significant bit first while BitWriter fills from
            // the least, so each code is stored reversed: symbol 0, code 0x30 of 8 bits, is kept
            // as 0x0c.
            symbol[n] = {static_cast<uint16_t>(ReverseBits(code, static_cast<int>(length))),
                         static_cast<uint8_t>(length)};
        }
    }
};

// The extra 259 lets the symbol search read kLengthBase[j + 1] for every length up to 258,
// stopping at j = 28.
constexpr std::array<uint16_t, 30> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The closing 32768 bounds the distance search in the same way: any distance up to 32767 stops at
// j = 29 or below.
constexpr std::array<uint16_t, 31> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,  193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32768};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Packs codes least significant bit first into a 64-bit buffer and moves whole bytes to `out`.
// Fewer than 8 bits stay pending between calls, so codes of up to 32 bits fit.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Add(uint32_t code, int length) {
        bits_ |= static_cast<uint64_t>(code) << count_;
        count_ += length;
        while (count_ >= 8) {
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void Add(const HuffmanCode& code) { Add(code.bits, code.length); }
    // Zero bits up to the next byte.
    void Pad() {
        if (count_ > 0)
            Add(0, 8 - count_);
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

// How many bytes from a and b agree, at most limit and 258.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
    limit = std::min(limit, 258);
    int n = 0;
    // Eight bytes are compared at once. With the words loaded on a little-endian machine, the
    // trailing zero bits of x ^ y over eight count the equal bytes before the first difference.
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + (__builtin_ctzll(x ^ y) >> 3);
    }
    for (; n < limit; ++n)
        if (a[n] != b[n])
            break;
    return n;
}

// Mixes the next three bytes into one hash. CompressStream masks it to a bucket, so only its low
// 14 bits choose the chain.
inline uint32_t HashOfThree(const uint8_t* data) {
    uint32_t hash = data[0] + (data[1] << 8) + (data[2] << 16);
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

// A power of two, so `& (kHashBuckets - 1)` gives a bucket index from 0 to 16383.
constexpr int kHashBuckets = 16384;

// The recent positions of every hash, oldest first: a bucket full at 2 q keeps its newest q
// before the next is added.
struct HashChains {
    int quality = 0;
    std::vector<int32_t> positions; // kHashBuckets x 2 quality
    std::vector<int32_t> counts;
    void Reset(int q) {
        quality = q;
        positions.resize(static_cast<size_t>(kHashBuckets) * 2 * q);
        counts.assign(kHashBuckets, 0);
    }
    int32_t* Bucket(uint32_t h) { return positions.data() + static_cast<size_t>(h) * 2 * quality; }
    // With quality 5 a bucket holds 10 positions. When an eleventh arrives, the newest 5 move to
    // the front, the count drops to 5, and the new one becomes the sixth.
    void Add(uint32_t h, int32_t position) {
        int32_t* bucket = Bucket(h);
        if (counts[h] == 2 * quality) {
            std::memmove(bucket, bucket + quality, sizeof(int32_t) * quality);
            counts[h] = quality;
        }
        bucket[counts[h]++] = position;
    }
};

uint32_t Adler32(const uint8_t* data, size_t length) {
    uint32_t s1 = 1, s2 = 0;
    // The first block takes the remainder and the rest take 5552 bytes each. Blocks of that size
    // keep s2 from overflowing 32 bits before it is reduced; a length that divides evenly starts
    // with an empty block.
    size_t block = length % 5552;
    for (size_t j = 0; j < length; block = 5552) {
        for (size_t i = 0; i < block; ++i) {
            s1 += data[j + i];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
        j += block;
    }
    return s2 << 16 | s1;
}

// The zlib stream: one block of fixed codes, or stored blocks when those come out shorter.
void CompressStream(const uint8_t* data, int length, int quality, HashChains& chains,
                    std::vector<uint8_t>& out) {
    static const FixedCodes codes;
    out.clear();
    out.reserve(static_cast<size_t>(length) / 2 + 64);
    // The two-byte zlib header. The stored fallback below keeps these two bytes when it discards
    // the coded data.
    out.push_back(0x78);
    out.push_back(0x5e);
    BitWriter bits(out);
    bits.Add(1, 1); // the final block
    bits.Add(1, 2); // of fixed codes
    // Each stream starts with empty chains, so matches never reach into an earlier file's data.
    chains.Reset(quality);
    int i = 0;
    // A match needs three bytes to hash, so the last three bytes are left to the literal loop
    // after this one.
    while (i < length - 3) {
        uint32_t h = HashOfThree(data + i) & (kHashBuckets - 1);
        int best = 3;
        int best_position = -1;
        {
            const int32_t* bucket = chains.Bucket(h);
            const int n = chains.counts[h];
            for (int j = 0; j < n; ++j) {
                // Only positions less than 32768 bytes back can be referenced.
                if (bucket[j] > i - 32768) {
                    const int d = MatchLength(data + bucket[j], data + i, length - i);
                    // The bucket runs oldest first and ties replace the best, so an equal match at
                    // a nearer, newer position wins.
                    if (d >= best) {
                        best = d;
                        best_position = bucket[j];
                    }
                }
            }
        }
        // The position is added after the search, so a byte never matches itself.
        chains.Add(h, i);
        if (best_position >= 0) {
            // A longer match at the next byte makes this one a literal.
            h = HashOfThree(data + i + 1) & (kHashBuckets - 1);
            const int32_t* bucket = chains.Bucket(h);
            const int n = chains.counts[h];
            for (int j = 0; j < n; ++j) {
                // The window is one byte shorter here because the candidate's distance is measured
                // from i + 1.
                if (bucket[j] > i - 32767 &&
                    MatchLength(data + bucket[j], data + i + 1, length - i - 1) > best) {
                    best_position = -1;
                    break;
                }
            }
        }
        if (best_position >= 0) {
            const int d = i - best_position;
            int j = 0;
            // The length symbol is the last base not above the length: length 10 stops at j = 7,
            // symbol 264, with no extra bits; length 258 stops at j = 28, symbol 285.
            while (best > kLengthBase[j + 1] - 1)
                ++j;
            bits.Add(codes.symbol[j + 257]);
            if (kLengthExtra[j])
                bits.Add(static_cast<uint32_t>(best - kLengthBase[j]), kLengthExtra[j]);
            j = 0;
            while (d > kDistanceBase[j + 1] - 1)
                ++j;
            // Fixed distance codes are the 5-bit code number itself, reversed like the other
            // codes. Distance 5 gives code 4 and one extra bit of value 0.
            bits.Add(ReverseBits(static_cast<uint32_t>(j), 5), 5);
            if (kDistanceExtra[j])
                bits.Add(static_cast<uint32_t>(d - kDistanceBase[j]), kDistanceExtra[j]);
            i += best;
        } else {
            bits.Add(codes.symbol[data[i]]);
            ++i;
        }
    }
    // The tail bytes that the match loop left, then the end-of-block symbol and padding to a whole
    // byte.
    for (; i < length; ++i)
        bits.Add(codes.symbol[data[i]]);
    bits.Add(codes.symbol[256]);
    bits.Pad();

    // Stored blocks cost 5 bytes per block of at most 32767 bytes plus the 2-byte header. For
    // 70000 bytes that is 3 blocks, so the coded stream is replaced when it exceeds 70017 bytes.
    if (out.size() > static_cast<size_t>(length) + 2 + ((length + 32766) / 32767) * 5) {
        out.resize(2);
        for (int j = 0; j < length;) {
            const int block = std::min(length - j, 32767);
            out.push_back(length - j == block ? 1 : 0);
            out.push_back(static_cast<uint8_t>(block));
            out.push_back(static_cast<uint8_t>(block >> 8));
            out.push_back(static_cast<uint8_t>(~block));
            out.push_back(static_cast<uint8_t>(~block >> 8));
            out.insert(out.end(), data + j, data + j + block);
            j += block;
        }
    }
    // The Adler-32 of the uncompressed data closes either form, most significant byte first.
    const uint32_t adler = Adler32(data, static_cast<size_t>(length));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
}

// The CRC-32 of PNG chunks, using a 256-entry table built once on first use.
uint32_t Crc32(const uint8_t* data, size_t length) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = ~0u;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(data[i] ^ crc) & 0xff];
    return ~crc;
}

// The PNG Paeth predictor: it chooses left, up or up-left by which is nearest to left + up -
// up-left, and ties go in that order.
inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The five filtered forms of a row of RGB bytes (row 0 reads an up row of zeros, and its
// average and Paeth forms are those of a row with nothing above), and the estimate of each:
// the sum of its bytes' magnitudes as signed bytes.
KORVANE_HOT void FilterRow(const uint8_t* z, const uint8_t* up, int bytes, bool first,
                           uint8_t* const forms[5], int estimates[5]) {
    // Three bytes per RGB pixel, so the first pixel of a row has no left neighbour and its forms
    // read zero for it.
    constexpr int n = 3;
    std::memcpy(forms[0], z, bytes);
    for (int i = 0; i < n; ++i) {
        forms[1][i] = z[i];
        forms[2][i] = first ? z[i] : static_cast<uint8_t>(z[i] - up[i]);
        forms[3][i] = first ? z[i] : static_cast<uint8_t>(z[i] - (up[i] >> 1));
        forms[4][i] = first ? z[i] : static_cast<uint8_t>(z[i] - up[i]);
    }
    for (int i = n; i < bytes; ++i)
        forms[1][i] = static_cast<uint8_t>(z[i] - z[i - n]);
    if (first) {
        // The up form of row 0 is the row itself.
        std::memcpy(forms[2], z, bytes);
        for (int i = n; i < bytes; ++i) {
            forms[3][i] = static_cast<uint8_t>(z[i] - (z[i - n] >> 1));
            forms[4][i] = static_cast<uint8_t>(z[i] - z[i - n]);
        }
    } else {
        for (int i = n; i < bytes; ++i) {
            forms[2][i] = static_cast<uint8_t>(z[i] - up[i]);
            forms[3][i] = static_cast<uint8_t>(z[i] - ((z[i - n] + up[i]) >> 1));
            forms[4][i] = static_cast<uint8_t>(z[i] - Paeth(z[i - n], up[i], up[i - n]));
        }
    }
    // The estimate reads each filtered byte as signed, so 255 counts as 1; the smallest sum tends
    // to compress best.
    for (int f = 0; f < 5; ++f) {
        int sum = 0;
        const uint8_t* form = forms[f];
        for (int i = 0; i < bytes; ++i)
            sum += std::abs(static_cast<int>(static_cast<int8_t>(form[i])));
        estimates[f] = sum;
    }
}

// What one encoding thread keeps from file to file.
struct PngScratch {
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> forms;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> file;
    HashChains chains;
};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk: its length, its type, its data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    PutBigEndian(out, static_cast<uint32_t>(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    PutBigEndian(out, Crc32(out.data() + start, length + 4));
}

} // namespace

// Returns a reference to this thread's scratch file, which stays valid only until the same thread
// encodes again. It requires pixels to hold exactly width * height * 3 bytes, which WritePng
// checks before calling.
const std::vector<uint8_t>& EncodePng(const RgbImage& image) {
    thread_local PngScratch scratch;
    const int width = image.width, height = image.height;
    const int row_bytes = width * 3;
    const size_t filtered_bytes = static_cast<size_t>(row_bytes + 1) * height;
    scratch.filtered.resize(filtered_bytes);
    scratch.forms.resize(static_cast<size_t>(row_bytes) * 5 + 64);
    uint8_t* forms[5];
    for (int f = 0; f < 5; ++f)
        forms[f] = scratch.forms.data() + static_cast<size_t>(f) * row_bytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * row_bytes;
        // Row 0 passes itself as its up row; FilterRow ignores up when first is set.
        const uint8_t* up = y > 0 ? row - row_bytes : row;
        int estimates[5];
        FilterRow(row, up, row_bytes, y == 0, forms, estimates);
        // The lowest estimate wins, and ties go to the lower filter number.
        int best = 0;
        for (int f = 1; f < 5; ++f)
            if (estimates[f] < estimates[best])
                best = f;
        uint8_t* target = scratch.filtered.data() + static_cast<size_t>(y) * (row_bytes + 1);
        // The filter number stands first in each row, and the forms array is ordered so that its
        // index is the PNG filter type: none, sub, up, average, Paeth.
        target[0] = static_cast<uint8_t>(best);
        std::memcpy(target + 1, forms[best], row_bytes);
    }
    // The compression level stb_image_write uses, raised to at least 5. It sets the chain depth,
    // so a bucket holds twice that many positions.
    CompressStream(scratch.filtered.data(), static_cast<int>(filtered_bytes),
                   std::max(stbi_write_png_compression_level, 5), scratch.chains, scratch.stream);

    std::vector<uint8_t>& file = scratch.file;
    file.clear();
    file.reserve(scratch.stream.size() + 64);
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    file.insert(file.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, no interlace
    PutChunk(file, "IHDR", header.data(), header.size());
    PutChunk(file, "IDAT", scratch.stream.data(), scratch.stream.size());
    PutChunk(file, "IEND", nullptr, 0);
    return file;
}

// Gives true only when every byte was written and the file closed without error. Any image whose
// size and pixel count disagree also goes through stb_image_write.
bool WritePng(const std::string& path, const RgbImage& image) {
    // An image of no pixels (an empty contact sheet) is written as it always was.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3)
        return stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                              image.width * 3) != 0;
    const std::vector<uint8_t>& png = EncodePng(image);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

namespace {

// Turns GL's bottom-up rows into top-down ones.
RgbImage FlipRows(const uint8_t* bottom_up, int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    image.pixels.resize(row_bytes * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(&image.pixels[row * row_bytes], bottom_up + (height - 1 - row) * row_bytes,
                    row_bytes);
    return image;
}

} // namespace

RgbImage ReadWindowImage(int width, int height) {
    // With an alignment of 1, rows come back packed at width * 3 bytes even when that is not a
    // multiple of four, as FlipRows expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    std::vector<uint8_t> bottom_up(static_cast<size_t>(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    return FlipRows(bottom_up.data(), width, height);
}

// The queue limit is twice the core count: 8 cores give 8 workers and at most 16 images waiting.
FrameWriter::FrameWriter(int width, int height)
    : width_(width), height_(height), read_back_(width, height, GL_RGB, 3) {
    // One encoder per core, and a short queue: enough to keep them all busy while frames are
    // drawn, few enough that a slow disk holds up drawing rather than filling the memory.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    queue_limit_ = 2 * static_cast<size_t>(cores);
    for (unsigned i = 0; i < cores; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

// Queued frames that no worker has taken yet are dropped, and workers finish only the frame they
// are encoding. Finish must come first when every frame must be written.
FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

// reading_ holds the jobs whose pixels are still with read_back_, oldest first. Each image it
// hands back belongs to the front job.
void FrameWriter::Capture(const FrameJob& job) {
    reading_.push_back(job);
    // The image is queued once the ring has let go of its bytes: the queue may wait for room.
    RgbImage image;
    if (read_back_.Read(FlipInto(image)))
        QueueOldest(std::move(image));
}

ReadBackRing::Take FrameWriter::FlipInto(RgbImage& image) {
    return
        [this, &image](const uint8_t* bottom_up) { image = FlipRows(bottom_up, width_, height_); };
}

void FrameWriter::QueueOldest(RgbImage image) {
    // Jobs and images are matched in the order they were captured, so Capture and Finish must be
    // the only callers.
    const FrameJob job = std::move(reading_.front());
    reading_.pop_front();
    QueueImage(job, std::move(image));
}

void FrameWriter::QueueImage(const FrameJob& job, RgbImage image) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks the drawing thread while the queue is full; workers wake it as they take images.
    room_or_done_.wait(lock, [this] { return queue_.size() < queue_limit_; });
    queue_.push_back(Pending{job, std::move(image)});
    // in_flight_ counts images queued or being encoded, and Finish waits for it to reach zero.
    ++in_flight_;
    lock.unlock();
    work_ready_.notify_one();
}

// Takes the last frame read_back_ still holds, then waits until every queued frame has been
// written.
void FrameWriter::Finish() {
    RgbImage last;
    if (read_back_.Flush(FlipInto(last)))
        QueueOldest(std::move(last));
    std::unique_lock<std::mutex> lock(mutex_);
    room_or_done_.wait(lock, [this] { return in_flight_ == 0; });
}

// Hands back finished frames in index order and stops at the first gap. With 0, 1 and 3 done, it
// returns 0 and 1, and 3 waits for 2.
std::vector<WrittenFrame> FrameWriter::TakeWritten() {
    std::vector<WrittenFrame> written;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = finished_.find(next_to_hand_back_); it != finished_.end();
         it = finished_.find(next_to_hand_back_)) {
        written.push_back(std::move(it->second));
        finished_.erase(it);
        ++next_to_hand_back_;
    }
    return written;
}

void FrameWriter::WorkerLoop() {
    for (;;) {
        Pending pending;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping is checked before the queue, so a worker leaves even when images are still
            // waiting.
            if (stopping_)
                return;
            pending = std::move(queue_.front());
            queue_.pop_front();
        }
        // room_or_done_ serves both the wait for room and Finish's wait, so every waiter is woken.
        room_or_done_.notify_all();
        Encode(std::move(pending));
    }
}

// The PNG is written and the thumbnail made outside the lock, so workers encode in parallel. Only
// storing the result and lowering in_flight_ are locked.
void FrameWriter::Encode(Pending pending) {
    WrittenFrame done;
    done.written = WritePng(pending.job.path, pending.image);
    if (pending.job.thumbnail_width > 0)
        done.thumbnail = Thumbnail(pending.image, pending.job.thumbnail_width);
    done.job = std::move(pending.job);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Results are kept by job index for TakeWritten, whatever order the workers finish in.
        finished_.emplace(done.job.index, std::move(done));
        --in_flight_;
    }
    room_or_done_.notify_all();
}

// An image already at most max_width wide is returned as it is. Otherwise each thumbnail pixel is
// the rounded mean of its box: 1920x1080 to 320 gives 180 rows, each pixel averaging a 6x6 box.
RgbImage Thumbnail(const RgbImage& image, int max_width) {
    if (image.width <= max_width)
        return image;
    RgbImage thumb;
    thumb.width = max_width;
    thumb.height = std::max(1, (image.height * max_width + image.width / 2) / image.width);
    thumb.pixels.resize(static_cast<size_t>(thumb.width) * thumb.height * 3);
    for (int y = 0; y < thumb.height; ++y) {
        int y0 = y * image.height / thumb.height;
        // At least one source row and column per pixel, so count is never zero even when the
        // thumbnail is taller than the image.
        int y1 = std::max(y0 + 1, (y + 1) * image.height / thumb.height);
        for (int x = 0; x < thumb.width; ++x) {
            int x0 = x * image.width / thumb.width;
            int x1 = std::max(x0 + 1, (x + 1) * image.width / thumb.width);
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] +=
                            image.pixels[(static_cast<size_t>(sy) * image.width + sx) * 3 + c];
            uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                thumb.pixels[(static_cast<size_t>(y) * thumb.width + x) * 3 + c] =
                    static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return thumb;
}

// Picks evenly spread, rounded indices. For 100 frames and a limit of 5 they are 0, 25, 50, 74 and
// 99, always including the first and the last.
std::vector<size_t> SheetFrameIndices(size_t frame_count, size_t limit) {
    std::vector<size_t> indices;
    if (frame_count <= limit) {
        for (size_t i = 0; i < frame_count; ++i)
            indices.push_back(i);
        return indices;
    }
    // The first and the last frame are always shown; the rest are spread evenly between.
    for (size_t i = 0; i < limit; ++i)
        indices.push_back((i * (frame_count - 1) + (limit - 1) / 2) / (limit - 1));
    return indices;
}

// Cells take the largest thumbnail, with up to six columns. Eight 160x90 thumbnails give 6 columns
// and 2 rows of 166 by 112 pixels: a 1002x230 sheet. No entries give a 0x0 image.
RgbImage ContactSheet(const std::vector<SheetEntry>& entries) {
    RgbImage sheet;
    if (entries.empty())
        return sheet;
    int cell_width = 0, cell_height = 0;
    for (const SheetEntry& entry : entries) {
        cell_width = std::max(cell_width, entry.thumbnail.width);
        cell_height = std::max(cell_height, entry.thumbnail.height);
    }
    const int count = static_cast<int>(entries.size());
    const int columns = std::min(count, kSheetColumns);
    const int rows = (count + columns - 1) / columns;
    const int step_x = cell_width + kSheetMargin;
    const int step_y = cell_height + kLabelHeight + kSheetMargin;
    sheet.width = kSheetMargin + columns * step_x;
    sheet.height = kSheetMargin + rows * step_y;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, kSheetBackground);
    for (int i = 0; i < count; ++i) {
        const RgbImage& thumb = entries[i].thumbnail;
        const int left = kSheetMargin + (i % columns) * step_x;
        const int top = kSheetMargin + (i / columns) * step_y;
        for (int y = 0; y < thumb.height; ++y)
            std::memcpy(&sheet.pixels[(static_cast<size_t>(top + y) * sheet.width + left) * 3],
                        &thumb.pixels[static_cast<size_t>(y) * thumb.width * 3],
                        static_cast<size_t>(thumb.width) * 3);
        // The label sits half a margin below the thumbnail's own height, and may be clipped when
        // it is wider than its cell.
        DrawLabel(sheet, left, top + thumb.height + kSheetMargin / 2, entries[i].time);
    }
    return sheet;
}

} // namespace korvane::korrender
