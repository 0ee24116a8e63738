// Fuzz target for music files: any bytes, opened and decoded in memory exactly as the
// player opens the file it read, either are refused with a reason or give a stream whose
// every read fills the whole request, music first and then silence for good.
// The corpus's tones were made with sox and oggenc, for example
//   sox -n -r 22050 -c 1 -b 16 t.wav synth 0.25 sine 330 vol 0.5
//   oggenc -Q -q 0 -o tone_22050_mono.ogg t.wav
// (44100 Hz stereo at 440 Hz, 48000 Hz three channels at 550 Hz for 0.2 s likewise);
// cut_short.ogg is the first 4200 bytes of the stereo tone.
#include "fuzz_check.h"
#include "player/music_stream.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    MusicOpening opening = OpenMusicStream(std::vector<uint8_t>(data, data + size));
    FuzzCheck(static_cast<bool>(opening.stream) == opening.problem.empty());
    if (!opening.stream)
        return 0;
    // A few seconds at most, in the decode thread's chunk sizes; sentinels around the
    // request catch a write past its end.
    constexpr uint32_t kChunkFrames = 4096;
    std::vector<int16_t> buffer(kChunkFrames * 2 + 2, 0x5A5A);
    bool ended = false;
    for (int chunk = 0; chunk < 32; ++chunk) {
        uint32_t frames = chunk % 3 == 0 ? 512 : kChunkFrames;
        buffer[frames * 2 + 1] = 0x5A5A;
        uint32_t music = ReadMusicFrames(*opening.stream, buffer.data() + 1, frames);
        FuzzCheck(music <= frames);
        FuzzCheck(buffer[0] == 0x5A5A && buffer[frames * 2 + 1] == 0x5A5A);
        for (uint32_t i = music * 2; i < frames * 2; ++i)
            FuzzCheck(buffer[1 + i] == 0);
        // Once the music has ended, nothing but silence comes after it.
        if (ended)
            FuzzCheck(music == 0);
        ended = ended || music < frames;
    }
    return 0;
}
