#include "player/music_stream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <speex/speex_resampler.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace korvane {

namespace {

const char* const kEmptyProblem = "it is empty";
const char* const kNotOggProblem = "it does not start with \"Ogg\"";
const char* const kTooLargeProblem = "it is too large";
const char* const kUndecodableProblem = "the Ogg Vorbis decoder cannot read it (%s)";
const char* const kUnknownDecoderError = "error %d";
const char* const kSampleRateProblem = "its sample rate of %u Hz cannot be converted";

// Rates the resampler is asked to convert from; beyond these a file is not music.
constexpr uint32_t kLowestSampleRate = 1000;
constexpr uint32_t kHighestSampleRate = 384000;
// Source frames decoded at a time ahead of the resampler.
constexpr uint32_t kSourceFrames = 2048;

// The decoder's error numbers, said in words.
std::string DecoderProblem(int error) {
    const char* why = nullptr;
    switch (error) {
    case VORBIS_need_more_data:
    case VORBIS_unexpected_eof:
        why = "it ends too early";
        break;
    case VORBIS_outofmem:
    case VORBIS_invalid_setup:
    case VORBIS_invalid_stream:
        why = "its Vorbis headers are damaged";
        break;
    case VORBIS_feature_not_supported:
        why = "it uses a Vorbis feature the decoder does not have";
        break;
    case VORBIS_too_many_channels:
        why = "it has too many channels";
        break;
    default:
        if (error >= VORBIS_missing_capture_pattern && error <= VORBIS_ogg_skeleton_not_supported)
            why = "its Ogg pages are damaged";
        break;
    }
    char text[128];
    if (why == nullptr) {
        std::snprintf(text, sizeof text, kUnknownDecoderError, error);
        why = text;
    }
    char line[192];
    std::snprintf(line, sizeof line, kUndecodableProblem, why);
    return line;
}

// The first three packets of an Ogg stream (the Vorbis identification, comment and setup
// headers), put together from the pages' segments as the decoder reads them. False when
// the bytes end before the third packet does.
bool ReadHeaderPackets(const std::vector<uint8_t>& bytes, std::vector<uint8_t> packets[3]) {
    size_t at = 0;
    int packet = 0;
    while (packet < 3) {
        if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0)
            return false;
        size_t segments = bytes[at + 26];
        size_t data = at + 27 + segments;
        if (data > bytes.size())
            return false;
        for (size_t i = 0; i < segments && packet < 3; ++i) {
            size_t lacing = bytes[at + 27 + i];
            if (lacing > bytes.size() - data)
                return false;
            packets[packet].insert(packets[packet].end(), bytes.begin() + data,
                                   bytes.begin() + data + lacing);
            data += lacing;
            if (lacing < 255)
                ++packet;
        }
        at = data;
    }
    return true;
}

// Whether a comment header's lengths all lie inside it. The decoder trusts them: a count
// or a length beyond the packet makes it allocate by it, overflow its sizes and free
// pointers it never set.
bool CommentHeaderFits(const std::vector<uint8_t>& packet) {
    size_t at = 7; // packet type 3 and "vorbis"
    if (packet.size() < at || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return false;
    auto read32 = [&](uint32_t& value) {
        if (packet.size() - at < 4)
            return false;
        value = static_cast<uint32_t>(packet[at]) | static_cast<uint32_t>(packet[at + 1]) << 8 |
                static_cast<uint32_t>(packet[at + 2]) << 16 |
                static_cast<uint32_t>(packet[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint32_t length = 0;
    if (!read32(length) || length > packet.size() - at)
        return false;
    at += length;
    uint32_t count = 0;
    if (!read32(count) || count > (packet.size() - at) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!read32(length) || length > packet.size() - at)
            return false;
        at += length;
    }
    return at < packet.size() && (packet[at] & 1) != 0; // the framing bit
}

// Reads a packet's bits from the lowest bit of each byte up, as Vorbis packs them.
struct BitReader {
    const std::vector<uint8_t>& bytes;
    size_t bit = 0;
    bool overrun = false;
    uint32_t Read(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) {
                overrun = true;
                return 0;
            }
            value |= static_cast<uint32_t>((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return value;
    }
    void Skip(uint64_t count) {
        if (count > bytes.size() * 8 - std::min<size_t>(bit, bytes.size() * 8))
            overrun = true;
        else
            bit += static_cast<size_t>(count);
    }
};

int BitsOf(uint32_t value) {
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The largest r with r to the power `dimensions` at most `entries`.
uint64_t LatticeValues(uint32_t entries, uint32_t dimensions) {
    auto power_within = [&](uint64_t r) {
        uint64_t product = 1;
        for (uint32_t i = 0; i < dimensions; ++i) {
            product *= r;
            if (product > entries)
                return false;
        }
        return true;
    };
    uint64_t r = static_cast<uint64_t>(std::floor(std::pow(entries, 1.0 / dimensions)));
    while (power_within(r + 1))
        ++r;
    while (r > 0 && !power_within(r))
        --r;
    return r;
}

// Whether the setup header's codebooks stay within sizes the decoder can hold. The decoder
// multiplies a codebook's entries by its dimensions into an int and allocates by it: a
// product beyond that overflows into an allocation smaller than what it then writes.
bool CodebooksFit(const std::vector<uint8_t>& packet) {
    constexpr uint64_t kLargestCodebookValues = 1u << 24;
    if (packet.size() < 7 || packet[0] != 5 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return false;
    BitReader reader{packet, 7 * 8};
    uint32_t codebooks = reader.Read(8) + 1;
    for (uint32_t book = 0; book < codebooks && !reader.overrun; ++book) {
        if (reader.Read(24) != 0x564342)
            return false;
        uint32_t dimensions = reader.Read(16);
        uint32_t entries = reader.Read(24);
        if (dimensions == 0 || static_cast<uint64_t>(entries) * dimensions > kLargestCodebookValues)
            return false;
        if (reader.Read(1)) { // ordered lengths: runs of entries per length
            reader.Read(5);
            uint32_t entry = 0;
            while (entry < entries && !reader.overrun)
                entry += reader.Read(BitsOf(entries - entry));
            if (entry > entries)
                return false;
        } else {
            bool sparse = reader.Read(1) != 0;
            for (uint32_t entry = 0; entry < entries && !reader.overrun; ++entry)
                if (!sparse || reader.Read(1))
                    reader.Read(5);
        }
        uint32_t lookup = reader.Read(4);
        if (lookup > 2)
            return false;
        if (lookup != 0) {
            reader.Read(32);
            reader.Read(32);
            uint32_t value_bits = reader.Read(4) + 1;
            reader.Read(1);
            uint64_t values = lookup == 1 ? LatticeValues(entries, dimensions)
                                          : static_cast<uint64_t>(entries) * dimensions;
            reader.Skip(values * value_bits);
        }
    }
    return !reader.overrun;
}

std::string Formatted(const char* format, unsigned value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

struct MusicStream {
    std::vector<uint8_t> bytes; // the decoder reads from here
    stb_vorbis* decoder = nullptr;
    MusicStreamInfo info;
    SpeexResamplerState* resampler = nullptr; // null at 44100 Hz
    std::vector<int16_t> source;              // decoded stereo frames waiting to be resampled
    uint32_t source_next = 0;
    uint32_t source_left = 0;
    bool ended = false;   // the decoder has no more
    bool flushed = false; // the resampler's tail has been pushed out

    ~MusicStream() {
        if (resampler)
            speex_resampler_destroy(resampler);
        if (decoder)
            stb_vorbis_close(decoder);
    }
};

void MusicStreamDeleter::operator()(MusicStream* stream) const {
    delete stream;
}

MusicOpening OpenMusicStream(std::vector<uint8_t> bytes) {
    MusicOpening opening;
    if (bytes.empty()) {
        opening.problem = kEmptyProblem;
        return opening;
    }
    if (bytes.size() < 3 || std::memcmp(bytes.data(), "Ogg", 3) != 0) {
        opening.problem = kNotOggProblem;
        return opening;
    }
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        opening.problem = kTooLargeProblem;
        return opening;
    }
    std::vector<uint8_t> headers[3];
    if (!ReadHeaderPackets(bytes, headers)) {
        opening.problem = DecoderProblem(VORBIS_unexpected_eof);
        return opening;
    }
    if (!CommentHeaderFits(headers[1]) || !CodebooksFit(headers[2])) {
        opening.problem = DecoderProblem(VORBIS_invalid_setup);
        return opening;
    }
    MusicStreamPtr stream(new MusicStream);
    stream->bytes = std::move(bytes);
    int error = 0;
    stream->decoder = stb_vorbis_open_memory(
        stream->bytes.data(), static_cast<int>(stream->bytes.size()), &error, nullptr);
    if (stream->decoder == nullptr) {
        opening.problem = DecoderProblem(error);
        return opening;
    }
    stb_vorbis_info info = stb_vorbis_get_info(stream->decoder);
    stream->info.sample_rate = info.sample_rate;
    stream->info.channels = static_cast<uint32_t>(std::max(info.channels, 0));
    if (info.channels < 1) {
        opening.problem = DecoderProblem(VORBIS_invalid_setup);
        return opening;
    }
    if (info.sample_rate < kLowestSampleRate || info.sample_rate > kHighestSampleRate) {
        opening.problem = Formatted(kSampleRateProblem, info.sample_rate);
        return opening;
    }
    if (info.sample_rate != kMusicSampleRate) {
        int resampler_error = 0;
        stream->resampler = speex_resampler_init(2, info.sample_rate, kMusicSampleRate,
                                                 SPEEX_RESAMPLER_QUALITY_DESKTOP, &resampler_error);
        if (stream->resampler == nullptr) {
            opening.problem = Formatted(kSampleRateProblem, info.sample_rate);
            return opening;
        }
        // Without this the music would start late by the filter's delay.
        speex_resampler_skip_zeros(stream->resampler);
        stream->source.resize(kSourceFrames * 2);
    }
    opening.stream = std::move(stream);
    return opening;
}

MusicStreamInfo GetMusicStreamInfo(const MusicStream& stream) {
    return stream.info;
}

namespace {

// Decodes straight into the destination: the file is already at the device's rate.
uint32_t ReadDirect(MusicStream& stream, int16_t* destination, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames && !stream.ended) {
        uint32_t wanted = std::min<uint32_t>(frames - done, INT_MAX / 2);
        int got = stb_vorbis_get_samples_short_interleaved(
            stream.decoder, 2, destination + done * 2, static_cast<int>(wanted * 2));
        if (got <= 0)
            stream.ended = true;
        else
            done += static_cast<uint32_t>(got);
    }
    return done;
}

// Decodes ahead into the source buffer and resamples from it; at the end, a stretch of
// zeros pushes the last music out of the filter.
uint32_t ReadResampled(MusicStream& stream, int16_t* destination, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames) {
        if (stream.source_left == 0) {
            stream.source_next = 0;
            if (!stream.ended) {
                int got = stb_vorbis_get_samples_short_interleaved(
                    stream.decoder, 2, stream.source.data(), static_cast<int>(kSourceFrames * 2));
                if (got <= 0)
                    stream.ended = true;
                else
                    stream.source_left = static_cast<uint32_t>(got);
            }
            if (stream.ended) {
                if (stream.flushed)
                    break;
                stream.flushed = true;
                std::fill(stream.source.begin(), stream.source.end(), 0);
                stream.source_left = std::min<uint32_t>(
                    kSourceFrames,
                    static_cast<uint32_t>(speex_resampler_get_input_latency(stream.resampler)));
                if (stream.source_left == 0)
                    break;
            }
        }
        spx_uint32_t in_length = stream.source_left;
        spx_uint32_t out_length = frames - done;
        speex_resampler_process_interleaved_int(stream.resampler,
                                                stream.source.data() + stream.source_next * 2,
                                                &in_length, destination + done * 2, &out_length);
        if (in_length == 0 && out_length == 0)
            break; // the resampler makes no progress: treat it as the end
        stream.source_next += in_length;
        stream.source_left -= in_length;
        done += out_length;
    }
    return done;
}

} // namespace

uint32_t ReadMusicFrames(MusicStream& stream, int16_t* destination, uint32_t frames) {
    uint32_t music = stream.resampler ? ReadResampled(stream, destination, frames)
                                      : ReadDirect(stream, destination, frames);
    std::fill(destination + music * 2, destination + frames * 2, int16_t{0});
    return music;
}

} // namespace korvane
