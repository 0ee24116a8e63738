/*
 * Makes and checks sound for tests. ToneSamples and WriteWav produce 16-bit PCM. EncodeOgg turns
 * that into an Ogg Vorbis file by running oggenc on a temporary WAV placed beside the output. The
 * remaining functions analyse decoded samples: they split out a channel, read little-endian bytes,
 * estimate a frequency from rising zero crossings, measure RMS level, and find where loud sound
 * starts and ends.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support.h"

namespace korvane::test {

// frames is seconds times rate, truncated, and every channel gets the same value. For example,
// 48000 Hz for 0.5 s in 2 channels gives 24000 frames and 48000 samples. The cosine starts at its
// peak, so sample 0 is amplitude times 32767, rounded.
std::vector<int16_t> ToneSamples(uint32_t rate, uint32_t channels, double frequency, double seconds,
                                 double amplitude) {
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        double value = amplitude * 32767.0 * std::cos(2.0 * M_PI * frequency * i / rate);
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
    }
    return samples;
}

namespace {

// Appends the lowest byte first (little-endian), as WAV fields are stored; Put(out, 16, 2) appends
// 0x10 0x00.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// oggenc from the search path (scripts/install-deps installs it with vorbis-tools).
std::string OggencPath() {
    // Tries oggenc in each PATH folder in turn and returns the first executable found, falling
    // back to /usr/bin/oggenc. The <= in the loop condition lets the folder after the last colon
    // be tried too.
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/oggenc";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "/usr/bin/oggenc";
}

} // namespace

// Writes the 44-byte PCM header: the RIFF size is 36 plus the data bytes, the byte rate is rate
// times channels times 2, and the block align is channels times 2. For 44100 Hz stereo that gives
// a byte rate of 176400 and a block align of 4.
void WriteWav(const std::string& path, uint32_t rate, uint32_t channels,
              const std::vector<int16_t>& interleaved) {
    uint32_t data_bytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::string out = "RIFF";
    Put(out, 36 + data_bytes, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2); // PCM
    Put(out, channels, 2);
    Put(out, rate, 4);
    Put(out, rate * channels * 2, 4);
    Put(out, channels * 2, 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, data_bytes, 4);
    for (int16_t sample : interleaved)
        Put(out, static_cast<uint16_t>(sample), 2);
    WriteFile(path, out);
}

// Returns an empty string on success and the run's description otherwise. The temporary WAV is
// removed in either case.
std::string EncodeOgg(const std::string& ogg_path, uint32_t rate, uint32_t channels,
                      const std::vector<int16_t>& interleaved) {
    std::string wav = ogg_path + ".wav";
    WriteWav(wav, rate, channels, interleaved);
    RunResult run = RunProgram({OggencPath(), "--quiet", "-q", "4", "-o", ogg_path, wav});
    std::remove(wav.c_str());
    return run.exit_code == 0 ? "" : run.Describe();
}

std::vector<int16_t> ChannelOf(const std::vector<int16_t>& interleaved, uint32_t channels,
                               uint32_t which) {
    std::vector<int16_t> mono;
    mono.reserve(interleaved.size() / channels);
    for (size_t i = which; i < interleaved.size(); i += channels)
        mono.push_back(interleaved[i]);
    return mono;
}

// Each pair of bytes is read low byte first; an odd final byte is dropped.
std::vector<int16_t> SamplesOfBytes(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Each rising crossing is placed between its two samples by linear interpolation, and n crossings
// span n-1 periods. For example, at 48000 Hz, crossings at 0 and 480 give 1 × 48000 / 480 = 100
// Hz. end is clamped to the size, and fewer than two crossings give 0.
double MeasuredFrequency(const std::vector<int16_t>& mono, uint32_t rate, size_t begin,
                         size_t end) {
    end = std::min(end, mono.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            // Where the line between the two samples meets zero.
            double at = (i - 1) + static_cast<double>(-mono[i - 1]) / (mono[i] - mono[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// end is clamped to the size, and an empty range gives 0 instead of dividing by zero.
double Rms(const std::vector<int16_t>& mono, size_t begin, size_t end) {
    end = std::min(end, mono.size());
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(mono[i]) * mono[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Only samples strictly above threshold count. Returns samples.size() when none does.
size_t FirstLoud(const std::vector<int16_t>& samples, int threshold) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold)
            return i;
    return samples.size();
}

// Returns one past the last loud sample, so FirstLoud to EndOfLoud spans the loud part as a
// half-open range; 0 when none is loud.
size_t EndOfLoud(const std::vector<int16_t>& samples, int threshold) {
    for (size_t i = samples.size(); i > 0; --i)
        if (std::abs(samples[i - 1]) > threshold)
            return i;
    return 0;
}

} // namespace korvane::test
