// A music file's bytes as an endless stream of 44100 Hz 16-bit stereo: the Ogg Vorbis
// decoder, then, for files at another rate, a resampler; any channel count is folded into
// stereo. After the end of the music (or at the first damage) the stream is silence.
// Untrusted input: the bytes are checked before the decoder sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

constexpr uint32_t kMusicSampleRate = 44100;

struct MusicStream;
struct MusicStreamDeleter {
    void operator()(MusicStream* stream) const;
};
using MusicStreamPtr = std::unique_ptr<MusicStream, MusicStreamDeleter>;

struct MusicOpening {
    MusicStreamPtr stream; // null when the bytes cannot be played
    std::string problem;   // then why, as the end of a sentence: "it is empty"
};

// Opens a stream over the bytes of a music file (the stream keeps them).
MusicOpening OpenMusicStream(std::vector<uint8_t> bytes);

struct MusicStreamInfo {
    uint32_t sample_rate = 0; // of the file
    uint32_t channels = 0;    // of the file
};
MusicStreamInfo GetMusicStreamInfo(const MusicStream& stream);

// Writes `frames` stereo sample frames at 44100 Hz to `destination`; where the music has
// ended, silence. Returns how many of them are music.
uint32_t ReadMusicFrames(MusicStream& stream, int16_t* destination, uint32_t frames);

} // namespace korvane
