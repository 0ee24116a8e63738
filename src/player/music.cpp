/*
 * Turns the music file named by the production into sound through SDL: ReadMusicFile finds and
 * loads the bytes, StartMusic opens them as a MusicStream and opens the audio device, and
 * AttachMusic hands the frame loop its start and clock hooks. All of it shares three globals: the
 * ring, the stream and the granted device format. The device callback drains g_ring while the
 * decode thread refills it from g_stream. StartMusic must have returned playing before the host's
 * start_decoder runs, since the thread reads g_stream without a null check.
 */
#include "player/music.h"

#include <SDL.h>

#include <sys/stat.h>

#include "player/audio_ring.h"
#include "player/music_stream.h"

namespace korvane {

namespace {

const char* const kCannotOpenMessage = "Error: cannot open %s!\n";
const char* const kCannotPlayMessage = "Error: cannot play %s: %s; playing without music.\n";
const char* const kNoAudioMessage = "Couldn't open audio: %s\n";
const char* const kDeviceFormatMessage =
    "Error: the audio device cannot play the music (%s); playing without music.\n";
const char* const kDeviceBufferMessage =
    "Error: the audio device wants buffers of %u sample frames, more than the music can "
    "feed; playing without music.\n";

const char* const kDirectoryProblem = "it is a directory";
const char* const kUnreadableProblem = "it cannot be read";
const char* const kHugeProblem = "it is larger than 256 MiB";

const char* const kMusicFolder = "music/";
// 256L << 20 is 268435456 bytes, the 256 MiB named in kHugeProblem.
constexpr long kLargestMusicFile = 256L << 20;
// A quarter of the ring: the callback needs more than one device buffer in the ring, and
// the decoder needs room to keep ahead of it.
constexpr uint32_t kLargestDeviceBuffer = kAudioRingSize / 4;

// The one ring of the program, and what feeds it. The stream is never freed: the decode
// thread reads it until the process ends, after the static destructors have run.
AudioRing g_ring;
MusicStream* g_stream = nullptr;
AudioDeviceFormat g_granted;

// SDL gives the buffer length in bytes; a non-positive length is ignored rather than cast to a
// huge unsigned count.
void AudioCallback(void*, Uint8* stream, int length) {
    if (length > 0)
        FillDeviceBuffer(g_ring, stream, static_cast<uint32_t>(length), SDL_GetTicks());
}

int MusicDecodeLoop(void*) {
    // The last lambda is the loop's keep-going test and always answers true, so the thread decodes
    // for as long as RunDecodeLoop keeps calling it.
    RunDecodeLoop(
        g_ring,
        [](int16_t* destination, uint32_t frames) {
            ReadMusicFrames(*g_stream, destination, frames);
        },
        [](uint32_t ms) { SDL_Delay(ms); }, [] { return true; });
    return 0;
}

SDL_AudioSpec ToSdl(const AudioDeviceFormat& format) {
    SDL_AudioSpec spec{};
    spec.freq = format.frequency;
    spec.format = format.format;
    spec.channels = format.channels;
    spec.samples = format.samples;
    spec.callback = AudioCallback;
    // No userdata is passed because the callback reaches the ring through the global.
    spec.userdata = nullptr;
    return spec;
}

AudioDeviceFormat FromSdl(const SDL_AudioSpec& spec) {
    AudioDeviceFormat format;
    format.frequency = spec.freq;
    format.format = spec.format;
    format.channels = spec.channels;
    format.samples = spec.samples;
    return format;
}

// Whether the path can be opened for reading at all.
bool Openable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

// Paths are tried in order: with folder "" and name "a.ogg", first "a.ogg", then "music/a.ogg".
// found is set once either opens, even if it later proves a directory or unreadable.
MusicFile ReadMusicFile(const std::string& name, const std::string& folder) {
    MusicFile music;
    music.path = folder + name;
    if (!Openable(music.path)) {
        music.path = folder + kMusicFolder + name;
        if (!Openable(music.path))
            return music;
    }
    music.found = true;
    struct stat info;
    // fopen can succeed on a directory, so stat is checked; if stat itself fails, reading simply
    // goes ahead.
    if (stat(music.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        music.problem = kDirectoryProblem;
        return music;
    }
    std::FILE* file = std::fopen(music.path.c_str(), "rb");
    if (file == nullptr) {
        music.problem = kUnreadableProblem;
        return music;
    }
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // The limit is tested before appending, so bytes never exceed 256 MiB, and a file of
        // exactly that size is accepted.
        if (music.bytes.size() + got > static_cast<size_t>(kLargestMusicFile)) {
            music.problem = kHugeProblem;
            break;
        }
        music.bytes.insert(music.bytes.end(), block, block + got);
    }
    if (music.problem.empty() && std::ferror(file))
        music.problem = kUnreadableProblem;
    std::fclose(file);
    // On any problem the partial bytes are dropped, so a caller gets the whole file or nothing.
    if (!music.problem.empty())
        music.bytes.clear();
    return music;
}

AudioDeviceFormat RequestedDeviceFormat() {
    AudioDeviceFormat format;
    format.frequency = static_cast<int>(kMusicSampleRate);
    format.format = AUDIO_S16LSB;
    format.channels = 2;
    format.samples = 8192;
    return format;
}

DeviceChoice ChooseDeviceFormat(const AudioDeviceFormat& requested,
                                const AudioDeviceFormat& granted) {
    // A granted buffer of zero frames, or one whose byte size exceeds a quarter of the ring, is
    // refused. The product is computed in uint32_t from a 16-bit count.
    if (granted.samples == 0 ||
        static_cast<uint32_t>(granted.samples) * kAudioBytesPerFrame > kLargestDeviceBuffer)
        return DeviceChoice::refuse;
    // Only rate, format or channels decide conversion; a different buffer size alone is used as
    // granted.
    if (granted.frequency != requested.frequency || granted.format != requested.format ||
        granted.channels != requested.channels)
        return DeviceChoice::convert;
    return DeviceChoice::use;
}

MusicState StartMusic(const char* file_name, std::FILE* out, std::FILE* err) {
    if (file_name == nullptr)
        return MusicState::none;
    MusicFile file = ReadMusicFile(file_name);
    if (!file.found) {
        std::fprintf(out, kCannotOpenMessage, file_name);
        return MusicState::none;
    }
    if (!file.problem.empty()) {
        std::fprintf(out, kCannotPlayMessage, file.path.c_str(), file.problem.c_str());
        return MusicState::none;
    }
    MusicOpening opening = OpenMusicStream(std::move(file.bytes));
    if (!opening.stream) {
        std::fprintf(out, kCannotPlayMessage, file.path.c_str(), opening.problem.c_str());
        return MusicState::none;
    }

    // Ready before the device can call for it: silence, then the writer's head start.
    ResetAudioRing(g_ring);
    AudioDeviceFormat requested = RequestedDeviceFormat();
    SDL_AudioSpec wanted = ToSdl(requested);
    SDL_AudioSpec granted{};
    // With an obtained spec, SDL may grant a format other than the one asked for; it is recorded
    // in g_granted.
    if (SDL_OpenAudio(&wanted, &granted) < 0) {
        std::fprintf(err, kNoAudioMessage, SDL_GetError());
        return MusicState::device_failed;
    }
    g_granted = FromSdl(granted);
    switch (ChooseDeviceFormat(requested, g_granted)) {
    case DeviceChoice::use:
        break;
    case DeviceChoice::refuse:
        SDL_CloseAudio();
        // A refused buffer size means playing without music, so this returns none, not
        // device_failed.
        std::fprintf(out, kDeviceBufferMessage, static_cast<unsigned>(g_granted.samples));
        return MusicState::none;
    case DeviceChoice::convert:
        // Without a record of the granted format SDL converts our 44100 Hz stereo to the
        // device's, so the ring and the clock stay in the music's own bytes.
        SDL_CloseAudio();
        // wanted is rebuilt from the requested format before the second open. g_granted still
        // holds the first grant, which audio_buffer_frames later reports.
        wanted = ToSdl(requested);
        if (SDL_OpenAudio(&wanted, nullptr) < 0) {
            std::fprintf(out, kDeviceFormatMessage, SDL_GetError());
            return MusicState::none;
        }
        break;
    }
    // Ownership leaves the unique_ptr here only on success; on every earlier return, opening still
    // frees the stream.
    g_stream = opening.stream.release();
    return MusicState::playing;
}

void AttachMusic(PlaybackHost& host) {
    // The device was opened paused; this starts the callback.
    host.start_audio = [] { SDL_PauseAudio(0); };
    // The thread handle is dropped, and the thread is never joined.
    host.start_decoder = [] { SDL_CreateThread(MusicDecodeLoop, nullptr); };
    host.reset_audio_counter = [] { ResetAudioClock(g_ring); };
    host.audio_clock = [] { return ReadAudioClock(g_ring); };
    host.audio_buffer_frames = [] { return static_cast<uint32_t>(g_granted.samples); };
}

} // namespace korvane
