// The player's music: the file named by the production's music element, opened into a
// stream, the audio device, the decode thread and the device's callback, all around the one
// program-wide audio ring; and what the frame loop needs of them for the demo clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/main_loop.h"

namespace korvane {

enum class MusicState {
    playing,       // a decoder and an open (paused) device exist
    none,          // playback goes on the wall clock
    device_failed, // the audio device cannot be opened: the player ends with status 1
};

// A music file read whole from the file system: the name as given, else in "music/"; both
// inside `folder` when one is given (with its trailing slash).
struct MusicFile {
    bool found = false; // false: neither path could be opened
    std::string path;   // the path that was read
    std::vector<uint8_t> bytes;
    std::string problem; // set when it was found but cannot be read
};
MusicFile ReadMusicFile(const std::string& name, const std::string& folder = "");

// An audio device's format as SDL describes it.
struct AudioDeviceFormat {
    int frequency = 0;
    uint16_t format = 0;
    uint8_t channels = 0;
    uint16_t samples = 0; // sample frames per buffer
};

// The format asked of the device: 44100 Hz, signed 16-bit little-endian, stereo, buffers
// of 8192 sample frames.
AudioDeviceFormat RequestedDeviceFormat();

enum class DeviceChoice {
    use,     // the device plays the music as it is
    convert, // open it again and let SDL convert the music to what it grants
    refuse,  // its buffers are beyond what the ring can feed: no music
};
DeviceChoice ChooseDeviceFormat(const AudioDeviceFormat& requested,
                                const AudioDeviceFormat& granted);

// The music set-up after loading, with music on: `file_name` is the music element's "file"
// (null: none). Opens the file and the device (paused); prints why when there will be no
// music, on `out`, and the device failure on `err`.
MusicState StartMusic(const char* file_name, std::FILE* out, std::FILE* err);

// Fills the music side of the frame loop's host: decode thread, device start, the
// published values and the granted buffer size.
void AttachMusic(PlaybackHost& host);

} // namespace korvane
