/*
 * Turns korrender's arguments into a RenderOptions in one pass. Each option's value is checked as
 * it is read, and the first bad one ends parsing with an error text and no options. The
 * combination of options is checked once the loop is done. An --out name is split by
 * ParseFramePattern into literal text and at most one integer conversion, and only that conversion
 * ever reaches snprintf in FramePattern::Format. RangeTimes turns a --from/--to/--fps range into
 * the production times of its frames.
 */
#include "render_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace korvane::korrender {

// Printed for --help. The limits it states (sides 16 to 8192, crf 0 to 51, the preset names, the
// loading percentages) are the ones the parsers below enforce.
const char* const kUsageText =
    "Usage: korrender [OPTIONS] (--time T ... | --from T --to T|end --fps N) --out PATH "
    "PACKAGE\n"
    "       korrender [OPTIONS] --from T --to T|end --fps N --video OUT.mp4 PACKAGE\n"
    "\n"
    "Renders frames of the production in PACKAGE exactly as korplayer shows them, to PNG\n"
    "files or to a video with the production's music. T is the production's own time in\n"
    "hundredths of a second.\n"
    "\n"
    "Frames:\n"
    "  --time T             render the frame at T; repeat for more frames\n"
    "  --from T --to T|end --fps N\n"
    "                       render N frames per second, from the --from time up to the\n"
    "                       --to time (end: the end of the timeline)\n"
    "  --out PATH           the PNG file; for several frames a pattern with one integer\n"
    "                       conversion for the frame number from 0, e.g. frame%04d.png\n"
    "  --sheet PATH         also write a contact sheet of the frames (at most 24, evenly\n"
    "                       spaced) in time order\n"
    "  --loading            render the loading screen (loading.xmlz) as korplayer shows it\n"
    "                       while the production loads: T is then the load percentage,\n"
    "                       0 to 100 (end: 100)\n"
    "\n"
    "Video (H.264 and AAC in MP4, encoded by ffmpeg, or the program KORRENDER_FFMPEG names):\n"
    "  --video PATH         write the range as a video: frame k at from + k x 100 / fps,\n"
    "                       (to - from) x fps / 100 frames; needs an even width and height;\n"
    "                       --out and --sheet may be given as well\n"
    "  --crf N              quality from 0 (lossless) to 51 (coarsest); default 18\n"
    "  --preset P           the encoder's speed against file size: ultrafast, superfast,\n"
    "                       veryfast, faster, fast, medium, slow, slower or veryslow;\n"
    "                       default ultrafast\n"
    "  --music FILE         the music of the video instead of the production's own\n"
    "  --no-music           a video without sound\n"
    "  The production's music is looked for beside PACKAGE, then in its music/ folder,\n"
    "  and placed as korplayer plays it: from its offset, after 2048 sample frames of\n"
    "  silence. Music that cannot be read leaves the video without sound.\n"
    "\n"
    "Window and renderer (the launcher's choices):\n"
    "  --size WxH           window size (default 640x360)\n"
    "  --aspect A           display aspect: auto, 4:3, 16:9 or 16:10 (default auto);\n"
    "                       the 16:9 picture is letterboxed with black bars\n"
    "  --renderer R         glsl or fixed (default glsl)\n"
    "  --no-vbo             no vertex buffer objects\n"
    "  --forcepbo           pixel buffer objects even below OpenGL 2.1\n"
    "  --verbose            print the graphics capability report on standard error\n"
    "  --help               show this text\n"
    "\n"
    "Every frame starts from a black window. One line per frame on standard output:\n"
    "time=T layers=N file=PATH. Without a DISPLAY a private Xvfb server is started.\n"
    "Exit status: 0 success, 1 a package or document that cannot be played (or another\n"
    "failure), 2 wrong usage.\n";

namespace {

// Both side limits fit in uint16_t, so the narrowing casts in ParseSize lose nothing.
constexpr uint32_t kSmallestSide = 16;
constexpr uint32_t kLargestSide = 8192;
// With a field width of at most 32, the text Format writes for one frame number always fits its
// 64-byte buffer.
constexpr size_t kLargestFieldWidth = 32;
constexpr uint32_t kLargestCrf = 51; // x264's coarsest
// Matched exactly and case-sensitively by std::find in ParseRenderOptions.
const std::string kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                "medium",    "slow",      "slower",   "veryslow"};

// A whole unsigned decimal number of 32 bits, nothing else.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
    // UINT32_MAX (4294967295) has ten digits, and any ten-digit text fits the 64-bit accumulator,
    // so the loop cannot overflow. Empty text, signs and spaces are rejected, while leading zeros
    // are accepted ("007" is 7).
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too large: "4294967296" is rejected here.
    if (number > UINT32_MAX)
        return false;
    // On every failure path `value` is left as it was.
    value = static_cast<uint32_t>(number);
    return true;
}

bool ParseSize(const std::string& text, uint16_t& width, uint16_t& height) {
    // The split is at the first lowercase 'x'. "640x360x2" leaves "360x2" for the height, which
    // ParseUnsigned rejects; "640X360" has no split and fails.
    size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    uint32_t w = 0, h = 0;
    if (!ParseUnsigned(text.substr(0, x), w) || !ParseUnsigned(text.substr(x + 1), h))
        return false;
    if (w < kSmallestSide || h < kSmallestSide || w > kLargestSide || h > kLargestSide)
        return false;
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    return true;
}

} // namespace

// Formats the frame number with the conversion kept by ParseFramePattern, which always ends in 'u'
// and so matches the unsigned argument.
std::string FramePattern::Format(uint32_t frame) const {
    // Without a conversion every frame gets the same name. The parser rejects such an --out for
    // more than one frame.
    if (!HasFrameNumber())
        return prefix + suffix;
    char number[64];
    std::snprintf(number, sizeof number, conversion.c_str(), frame);
    return prefix + number + suffix;
}

// `literal` collects into prefix until the one conversion is found, then into suffix. Escaped "%%"
// becomes a plain '%' in either part.
std::optional<FramePattern> ParseFramePattern(const std::string& text, std::string& error) {
    FramePattern pattern;
    std::string* literal = &pattern.prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *literal += '%';
            ++i;
            continue;
        }
        // Any run of the flags "-+ 0" is accepted, repeats included. A leading 0 of "%032d" is
        // taken as a flag here, not as part of the width.
        size_t end = i + 1;
        while (end < text.size() && std::strchr("-+ 0", text[end]) != nullptr)
            ++end;
        // The digits after the flags are the field width. Precision ('.') is not accepted.
        size_t width_begin = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        // This rejects a '%' at the very end, a letter other than d, i or u ("%s", "%x"), and a
        // precision ("%.3d").
        if (end >= text.size() || std::strchr("diu", text[end]) == nullptr) {
            error = "'" + text +
                    "' is not a frame file pattern: only one integer conversion "
                    "(such as %d or %04d) may follow a %";
            return std::nullopt;
        }
        // Widths of three or more digits are refused without being converted. A two-digit width is
        // refused when above 32, so "%40d" fails while "%32d" passes.
        if (end - width_begin > 2 ||
            (end > width_begin && std::strtoul(text.substr(width_begin, end - width_begin).c_str(),
                                               nullptr, 10) > kLargestFieldWidth)) {
            error = "'" + text + "': the frame number is wider than 32 characters";
            return std::nullopt;
        }
        // Checked after the conversion has been validated, so a bad second conversion reports its
        // own error first.
        if (pattern.HasFrameNumber()) {
            error = "'" + text + "' has more than one frame number conversion";
            return std::nullopt;
        }
        // The number is printed as unsigned, whatever the conversion letter says.
        pattern.conversion = text.substr(i, end - i) + "u";
        // Everything after the conversion letter goes to the suffix.
        literal = &pattern.suffix;
        // Setting `i` to the conversion letter lets the loop's ++i step past it.
        i = end;
    }
    // Text without a '%' gives a pattern with only a prefix. Empty text never gets here from
    // ParseRenderOptions, which rejects an empty --out first.
    return pattern;
}

// Repeating an option overwrites its earlier value, except --time, which adds one more frame.
// Arguments that do not start with '-' are collected as packages.
std::optional<RenderOptions> ParseRenderOptions(const std::vector<std::string>& arguments,
                                                std::string& error) {
    RenderOptions options;
    std::string out_text;
    bool have_out = false, have_from = false, have_to = false, have_fps = false;
    bool have_video_setting = false;
    std::vector<std::string> packages;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument as the value whatever it looks like. "--out --fps" makes the
        // output name "--fps". It reports an error only when the arguments run out.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        std::string text;
        // Returns at once, skipping every combination check and ignoring later arguments. Errors
        // in earlier arguments have already returned.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        } else if (argument == "--size") {
            if (!value(text))
                return std::nullopt;
            if (!ParseSize(text, options.width, options.height)) {
                error = "--size takes WxH with sides from 16 to 8192, not '" + text + "'";
                return std::nullopt;
            }
        } else if (argument == "--aspect") {
            if (!value(text))
                return std::nullopt;
            if (text == "auto")
                options.aspect = AspectChoice::kAuto;
            else if (text == "4:3")
                options.aspect = AspectChoice::kFourThree;
            else if (text == "16:9")
                options.aspect = AspectChoice::kSixteenNine;
            else if (text == "16:10")
                options.aspect = AspectChoice::kSixteenTen;
            else {
                error = "--aspect takes auto, 4:3, 16:9 or 16:10, not '" + text + "'";
                return std::nullopt;
            }
        } else if (argument == "--renderer") {
            if (!value(text))
                return std::nullopt;
            if (text != "glsl" && text != "fixed") {
                error = "--renderer takes glsl or fixed, not '" + text + "'";
                return std::nullopt;
            }
            options.fixed_function = text == "fixed";
        } else if (argument == "--no-vbo") {
            options.vbo = false;
        } else if (argument == "--forcepbo") {
            options.force_pbo = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--loading") {
            options.loading = true;
        } else if (argument == "--time") {
            uint32_t time = 0;
            if (!value(text))
                return std::nullopt;
            if (!ParseUnsigned(text, time)) {
                error = "--time takes hundredths of a second, not '" + text + "'";
                return std::nullopt;
            }
            options.times.push_back(time);
        } else if (argument == "--from") {
            if (!value(text))
                return std::nullopt;
            if (!ParseUnsigned(text, options.from)) {
                error = "--from takes hundredths of a second, not '" + text + "'";
                return std::nullopt;
            }
            have_from = true;
        } else if (argument == "--to") {
            if (!value(text))
                return std::nullopt;
            uint32_t to = 0;
            if (text == "end") {
                // Clearing `to` selects the end of the timeline, even after an earlier numeric
                // --to.
                options.to.reset();
            } else if (ParseUnsigned(text, to)) {
                options.to = to;
            } else {
                error = "--to takes hundredths of a second or end, not '" + text + "'";
                return std::nullopt;
            }
            have_to = true;
        } else if (argument == "--fps") {
            if (!value(text))
                return std::nullopt;
            if (!ParseUnsigned(text, options.fps) || options.fps == 0 || options.fps > 1000) {
                error = "--fps takes a whole number of frames per second from 1 to 1000, not '" +
                        text + "'";
                return std::nullopt;
            }
            have_fps = true;
        } else if (argument == "--out") {
            if (!value(out_text))
                return std::nullopt;
            have_out = true;
        } else if (argument == "--sheet") {
            if (!value(options.sheet))
                return std::nullopt;
            if (options.sheet.empty()) {
                error = "--sheet needs a file name";
                return std::nullopt;
            }
        } else if (argument == "--video") {
            if (!value(options.video))
                return std::nullopt;
            if (options.video.empty()) {
                error = "--video needs a file name";
                return std::nullopt;
            }
        } else if (argument == "--crf") {
            uint32_t crf = 0;
            if (!value(text))
                return std::nullopt;
            if (!ParseUnsigned(text, crf) || crf > kLargestCrf) {
                error = "--crf takes a whole number from 0 to 51, not '" + text + "'";
                return std::nullopt;
            }
            options.crf = static_cast<int>(crf);
            have_video_setting = true;
        } else if (argument == "--preset") {
            if (!value(text))
                return std::nullopt;
            if (std::find(std::begin(kPresets), std::end(kPresets), text) == std::end(kPresets)) {
                error = "--preset takes ultrafast, superfast, veryfast, faster, fast, medium, "
                        "slow, slower or veryslow, not '" +
                        text + "'";
                return std::nullopt;
            }
            options.preset = text;
            have_video_setting = true;
        } else if (argument == "--music") {
            if (!value(options.music))
                return std::nullopt;
            if (options.music.empty()) {
                error = "--music needs a file name";
                return std::nullopt;
            }
            have_video_setting = true;
        } else if (argument == "--no-music") {
            options.no_music = true;
            have_video_setting = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        } else {
            packages.push_back(argument);
        }
    }

    // Any one of the three range options makes this a range. The checks below then demand all
    // three and forbid --time.
    options.range = have_from || have_to || have_fps;
    if (options.range && !options.times.empty()) {
        error = "--time cannot be combined with --from, --to and --fps";
        return std::nullopt;
    }
    if (options.range && !(have_from && have_to && have_fps)) {
        error = "a range needs all of --from, --to and --fps";
        return std::nullopt;
    }
    if (!options.range && options.times.empty()) {
        error = "no frame to render: give --time T or --from T --to T --fps N";
        return std::nullopt;
    }
    // `to` equal to `from` is allowed and gives a single frame. A --to of end is not compared
    // here.
    if (options.range && options.to && *options.to < options.from) {
        error = "--to " + std::to_string(*options.to) + " lies before --from " +
                std::to_string(options.from);
        return std::nullopt;
    }
    const bool video = !options.video.empty();
    if (options.loading) {
        // The loading screen's clock is the load percentage, which never passes 100.
        if (video) {
            error = "--loading renders frames, not a video";
            return std::nullopt;
        }
        // The range is checked through --to alone, so --from is only bounded by it when --to is a
        // number.
        for (uint32_t percent : options.times)
            if (percent > kFullLoad) {
                error = "with --loading, --time is the load percentage (0 to 100), not " +
                        std::to_string(percent);
                return std::nullopt;
            }
        if (options.range && options.to && *options.to > kFullLoad) {
            error = "with --loading, --to is a load percentage (0 to 100), not " +
                    std::to_string(*options.to);
            return std::nullopt;
        }
    }
    // have_video_setting is set by --crf, --preset, --music and --no-music, which mean nothing
    // without --video.
    if (have_video_setting && !video) {
        error = "--crf, --preset, --music and --no-music go with --video";
        return std::nullopt;
    }
    if (video && !options.range) {
        error = "--video needs a range: --from T --to T|end --fps N";
        return std::nullopt;
    }
    // The window size is known here, so this is reported before anything starts. The encoder
    // checks the same rule again when it starts.
    if (video && (options.width % 2 != 0 || options.height % 2 != 0)) {
        error = "--video needs an even width and height, not " + std::to_string(options.width) +
                "x" + std::to_string(options.height);
        return std::nullopt;
    }
    if (options.no_music && !options.music.empty()) {
        error = "--music and --no-music exclude each other";
        return std::nullopt;
    }
    // Passes when --out was given with a non-empty path, or when --video is given and --out was
    // not given at all. An empty --out is an error even beside --video.
    if ((!have_out || out_text.empty()) && !(video && !have_out)) {
        error = "no output: give --out PATH or --video PATH";
        return std::nullopt;
    }
    // False only for a video without --out, the one case the check above lets through without an
    // output path.
    options.write_frames = have_out;
    if (have_out) {
        std::optional<FramePattern> pattern = ParseFramePattern(out_text, error);
        if (!pattern)
            return std::nullopt;
        // Any range counts as several frames, even one with --from equal to --to.
        bool several = options.range || options.times.size() > 1;
        if (several && !pattern->HasFrameNumber()) {
            error =
                "several frames need an --out pattern with a frame number, such as frame%04d.png";
            return std::nullopt;
        }
        options.out = *pattern;
    }
    // Package count is checked last, so every option error is reported before a missing or extra
    // package.
    if (packages.size() != 1) {
        error = packages.empty() ? "no package given" : "more than one package given";
        return std::nullopt;
    }
    options.package = packages.front();
    return options;
}

// Each time is computed from its frame number, not by adding a step, so rounding never
// accumulates. At 30 fps from 0 to 20 the times are 0, 3, 6, 10, 13, 16 and 20, and `to` is
// included when a frame lands on it.
std::vector<uint32_t> RangeTimes(uint32_t from, uint32_t to, uint32_t fps) {
    std::vector<uint32_t> times;
    // A zero rate or a reversed range gives no frames.
    if (fps == 0 || to < from)
        return times;
    for (uint64_t frame = 0;; ++frame) {
        // 64-bit arithmetic keeps from + frame x 100 from overflowing. Any time pushed is at most
        // `to`, so the cast back is exact. Above 100 fps times repeat: at 200 fps frames 0 and 1
        // both land on `from`.
        uint64_t time = from + frame * 100 / fps;
        if (time > to)
            break;
        times.push_back(static_cast<uint32_t>(time));
    }
    return times;
}

} // namespace korvane::korrender
