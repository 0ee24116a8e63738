// Long runs of the showcase in one process, to show that nothing grows while a player stays
// up for hours: the production loaded and released ROUNDS times, then played for FRAMES
// frames (across its timeline again and again, each frame read back as korrender reads its
// frames). Resident memory and the live GL objects are taken after the first round (the
// first pass over the timeline) and at the end, with a few points between; the program
// fails when the GL objects differ or resident memory grew by more than the slack.
//
//   long_run [--rounds N] [--frames N] [--slack-kib N]     (default 200, 20000, 2048)
//
// Needs a display (scripts/run-headless); `make long-run` builds and runs it, and also
// korrender over 20,000 frames. Under LeakSanitizer (the asan build of this program), what
// the system libraries keep is named in tests/lsan.supp.
#include "showcase_window.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>

namespace korvane {
namespace {

using namespace showcase_bench;

// Resident memory of this process in KiB, from /proc.
long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Live GL objects of each kind: every name below the next one the driver would hand out is
// asked about. Names that were made but never bound are not objects yet, and are not
// counted.
struct GlObjects {
    long textures = 0, buffers = 0, programs = 0, shaders = 0, framebuffers = 0,
         renderbuffers = 0;
    long Total() const {
        return textures + buffers + programs + shaders + framebuffers + renderbuffers;
    }
};

template <typename Generate, typename Remove, typename Is>
long CountNames(Generate generate, Remove remove, Is is) {
    GLuint probe = 0;
    generate(1, &probe);
    long count = 0;
    for (GLuint name = 1; name < probe; ++name)
        count += is(name) ? 1 : 0;
    remove(1, &probe);
    return count;
}

GlObjects CountGlObjects() {
    GlObjects objects;
    objects.textures = CountNames(glGenTextures, glDeleteTextures, glIsTexture);
    if (glGenBuffers != nullptr)
        objects.buffers = CountNames(glGenBuffers, glDeleteBuffers, glIsBuffer);
    if (glGenFramebuffersEXT != nullptr) {
        objects.framebuffers =
            CountNames(glGenFramebuffersEXT, glDeleteFramebuffersEXT, glIsFramebufferEXT);
        objects.renderbuffers =
            CountNames(glGenRenderbuffersEXT, glDeleteRenderbuffersEXT, glIsRenderbufferEXT);
    }
    if (glCreateProgram != nullptr) {
        // Programs and shaders share one name space.
        const GLuint probe = glCreateProgram();
        for (GLuint name = 1; name < probe; ++name) {
            objects.programs += glIsProgram(name) ? 1 : 0;
            objects.shaders += glIsShader(name) ? 1 : 0;
        }
        glDeleteProgram(probe);
    }
    return objects;
}

struct Sample {
    long resident_kib;
    GlObjects objects;
};

// Taken once the allocator has handed back the free memory it keeps (malloc_trim), so that
// what is measured is what is in use rather than how the heap happens to be cut up.
Sample Take() {
    glFinish();
    malloc_trim(0);
    return Sample{ResidentKib(), CountGlObjects()};
}

void Print(const char* what, long index, const Sample& sample) {
    const GlObjects& o = sample.objects;
    std::fprintf(stderr,
                 "%-7s %6ld  resident %7ld KiB  GL objects %4ld (textures %ld, buffers %ld, "
                 "programs %ld, shaders %ld, framebuffers %ld, renderbuffers %ld)\n",
                 what, index, sample.resident_kib, o.Total(), o.textures, o.buffers, o.programs,
                 o.shaders, o.framebuffers, o.renderbuffers);
}

bool Compare(const char* what, const Sample& first, const Sample& last, long slack_kib) {
    const long growth = last.resident_kib - first.resident_kib;
    const bool objects_equal = last.objects.Total() == first.objects.Total();
    std::fprintf(stderr, "%s: resident %ld -> %ld KiB (%+ld), GL objects %ld -> %ld: %s\n",
                 what, first.resident_kib, last.resident_kib, growth, first.objects.Total(),
                 last.objects.Total(), objects_equal && growth <= slack_kib ? "flat" : "GROWS");
    return objects_equal && growth <= slack_kib;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv) {
    using namespace korvane;
    long rounds = 200, frame_count = 20000, slack_kib = 2048;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long value = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = value;
        else if (std::strcmp(argv[i], "--frames") == 0)
            frame_count = value;
        else if (std::strcmp(argv[i], "--slack-kib") == 0)
            slack_kib = value;
    }
    const ProductionFrames* frames = nullptr;
    {
        QuietStdout quiet;
        frames = OpenRenderer();
    }
    if (frames == nullptr) {
        std::fprintf(stderr, "long_run: no OpenGL window (run under scripts/run-headless)\n");
        return 1;
    }
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    bool flat = true;

    // Load and release.
    Sample first{}, last{};
    uint32_t end = 0;
    for (long round = 1; round <= rounds; ++round) {
        std::string error;
        {
            QuietStdout quiet;
            ProjectHandle project = LoadShowcase(*frames, error);
            if (!project) {
                std::fprintf(stderr, "long_run: %s\n", error.c_str());
                return 1;
            }
            end = TimelineEnd(*project);
        }
        last = Take();
        if (round == 1) {
            first = last;
            std::fprintf(stderr, "timeline end %u\n", end);
        }
        if (round == 1 || round % (rounds / 10 > 0 ? rounds / 10 : 1) == 0 || round == rounds)
            Print("round", round, last);
    }
    if (rounds > 0)
        flat = Compare("load and release", first, last, slack_kib) && flat;

    // Frames, a pass over the timeline being every fourth hundredth (25 frames a second).
    if (frame_count > 0) {
        QuietStdout quiet;
        std::string error;
        ProjectHandle project = LoadShowcase(*frames, error);
        if (!project) {
            std::fprintf(stderr, "long_run: %s\n", error.c_str());
            return 1;
        }
        if (rounds <= 0) {
            end = TimelineEnd(*project);
            std::fprintf(stderr, "timeline end %u\n", end);
        }
        constexpr uint32_t kStep = 4;
        const long pass = end / kStep + 1;
        const long report_every = frame_count / 10 > 0 ? frame_count / 10 : 1;
        for (long frame = 1; frame <= frame_count; ++frame) {
            const uint32_t time = static_cast<uint32_t>((frame - 1) % pass) * kStep;
            RenderProject(*project, time, frames->demo);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            SDL_GL_SwapBuffers();
            if (frame == std::min(pass, frame_count) || frame % report_every == 0 ||
                frame == frame_count) {
                last = Take();
                if (frame == std::min(pass, frame_count))
                    first = last;
                Print("frame", frame, last);
            }
        }
        flat = Compare("frames", first, last, slack_kib) && flat;
    }
    return flat ? 0 : 1;
}
