/*
 * Opens the OpenGL video mode through the injected calls, trying weaker requests in turn. First it
 * asks for the requested size and flags. If antialiasing was asked for, it turns multisampling off
 * and asks once more. If both fail, a 320 x 240 windowed probe only decides which failure message
 * is printed to the given stream.
 */
#include "player/video_mode.h"

#include <SDL.h>

namespace korvane {

namespace {
const char* const kRetryMessage = "Failed to create opengl context, trying without antialiasing.";
const char* const kRetrySuccessMessage = "Success! :)";
const char* const kNoDriverMessage =
    "Error: failed to create opengl context, please install OpenGL driver.";
const char* const kOtherResolutionMessage =
    "Error: failed to create opengl context, please try another resolution.";
} // namespace

uint32_t VideoModeFlags(bool fullscreen) {
    uint32_t flags = SDL_HWSURFACE | SDL_OPENGL | SDL_ASYNCBLIT;
    if (fullscreen)
        flags |= SDL_FULLSCREEN;
    return flags;
}

const char* VideoModeFailureMessage(VideoModeOutcome outcome) {
    return outcome == VideoModeOutcome::other_resolution ? kOtherResolutionMessage
                                                         : kNoDriverMessage;
}

VideoModeOutcome OpenVideoMode(const VideoModeCalls& calls, uint32_t width, uint32_t height,
                               bool fullscreen, bool antialiasing, std::FILE* out) {
    uint32_t flags = VideoModeFlags(fullscreen);
    if (calls.set_mode(width, height, flags))
        return VideoModeOutcome::opened;
    if (antialiasing) {
        std::fprintf(out, "%s\n", kRetryMessage);
        // Zero buffers and zero samples turn multisampling off, so the retry asks for the same
        // size and flags without antialiasing.
        calls.set_multisample(0, 0);
        if (calls.set_mode(width, height, flags)) {
            std::fprintf(out, "%s\n", kRetrySuccessMessage);
            return VideoModeOutcome::opened;
        }
    }
    // A small windowed mode tells whether OpenGL works at all.
    bool probe = calls.set_mode(320, 240, VideoModeFlags(false));
    // Both failure outcomes pass through here, so a caller that gets no_driver or other_resolution
    // is left with SDL shut down, even when the probe opened.
    calls.quit();
    VideoModeOutcome outcome =
        probe ? VideoModeOutcome::other_resolution : VideoModeOutcome::no_driver;
    std::fprintf(out, "%s\n", VideoModeFailureMessage(outcome));
    return outcome;
}

} // namespace korvane
