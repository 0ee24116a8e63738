// Sound for the music tests: tones written as WAV files and encoded to Ogg Vorbis with
// oggenc, and measurements of what was decoded or played (pitch, loudness, silence).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

// Interleaved 16-bit samples of a cosine tone on every channel, starting at its peak so
// that the first sample is not silence.
std::vector<int16_t> ToneSamples(uint32_t rate, uint32_t channels, double frequency, double seconds,
                                 double amplitude = 0.5);

void WriteWav(const std::string& path, uint32_t rate, uint32_t channels,
              const std::vector<int16_t>& interleaved);

// Encodes samples to an Ogg Vorbis file with oggenc (through a WAV beside it); returns
// oggenc's messages when it fails, else "".
std::string EncodeOgg(const std::string& ogg_path, uint32_t rate, uint32_t channels,
                      const std::vector<int16_t>& interleaved);

// One channel of interleaved samples.
std::vector<int16_t> ChannelOf(const std::vector<int16_t>& interleaved, uint32_t channels,
                               uint32_t which);
// Interleaved 16-bit little-endian samples from raw bytes (what SDL's disk driver writes).
std::vector<int16_t> SamplesOfBytes(const std::vector<uint8_t>& bytes);

// Pitch of a steady tone from its rising zero crossings (0 when there are fewer than two).
double MeasuredFrequency(const std::vector<int16_t>& mono, uint32_t rate, size_t begin, size_t end);
double Rms(const std::vector<int16_t>& mono, size_t begin, size_t end);

// Index of the first sample whose magnitude exceeds `threshold`, or the size when none does;
// and one past the last such sample, or 0.
size_t FirstLoud(const std::vector<int16_t>& samples, int threshold);
size_t EndOfLoud(const std::vector<int16_t>& samples, int threshold);

} // namespace korvane::test
