// korpack ktx: the KTX twin of an image, ETC1-compressed with its full mip chain, which the
// OpenGL ES 2 player uploads instead of decoding the image. The encoder is Debian's
// android-libetc1, loaded when a twin is made, so that korpack runs without it otherwise.
#include "command_ktx.h"

#include "command.h"

#include <android/ETC1/etc1.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <set>

#include "model/document.h"
#include "texture/image_texture.h"
#include "texture/ktx_twin.h"
#include "texture/texture_upload.h"

namespace korvane::korpack {
namespace {

// The two %s take the library name and either the loader's reason or the missing symbol.
constexpr char kNoEncoder[] =
    "cannot load the ETC1 encoder %s (Debian's android-libetc1 package): %s";
// ETC1 takes RGB rows of 3 bytes per pixel.
constexpr uint32_t kEtc1PixelSize = 3;

// Declaring the pointer with decltype makes its type follow the etc1.h declaration, so the cast
// from the looked-up symbol matches the header.
struct Etc1Encoder {
    decltype(&etc1_encode_image) encode_image = nullptr;
};

// The encoder's library, loaded once; null functions when it cannot be, with the reason.
const Etc1Encoder& LoadEncoder(std::string& problem) {
    // These statics keep the result of the first attempt, whether it succeeded or failed; later
    // calls neither retry nor reload, and they return the same problem text.
    static Etc1Encoder encoder;
    static std::string load_problem;
    static bool tried = false;
    if (!tried) {
        tried = true;
#if defined(_WIN32)
        // On Windows a reason is given only when the library is missing; a missing symbol falls
        // through to "no etc1_encode_image".
        HMODULE library = LoadLibraryA(KORVANE_ETC1_LIBRARY);
        if (library != nullptr)
            encoder.encode_image = reinterpret_cast<decltype(&etc1_encode_image)>(
                reinterpret_cast<void*>(GetProcAddress(library, "etc1_encode_image")));
        const char* why = library == nullptr ? "it cannot be loaded" : nullptr;
#else
        // RTLD_NOW resolves everything at load time, and RTLD_LOCAL keeps the library's symbols
        // out of the global namespace. dlerror reports whichever of dlopen or dlsym failed.
        void* library = dlopen(KORVANE_ETC1_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            encoder.encode_image =
                reinterpret_cast<decltype(&etc1_encode_image)>(dlsym(library, "etc1_encode_image"));
        const char* why = encoder.encode_image == nullptr ? dlerror() : nullptr;
#endif
        if (encoder.encode_image == nullptr) {
            load_problem = FormatProblem(kNoEncoder, KORVANE_ETC1_LIBRARY,
                                         why != nullptr ? why : "no etc1_encode_image");
        }
    }
    // After a successful load, `problem` is set to the empty string.
    problem = load_problem;
    return encoder;
}

// N counts the literal's terminating NUL, so ".png" gives N = 5 and compares the last 4
// characters.
template <size_t N> bool EndsWith(const std::string& name, const char (&suffix)[N]) {
    constexpr size_t n = N - 1;
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

// Only grey+alpha and RGBA images carry alpha, and it is the last channel. With 4 channels the
// loop tests bytes 3, 7, 11 and so on; any value below 255 counts.
bool HasAlpha(const DecodedImage& image) {
    if (image.channels != 2 && image.channels != 4)
        return false;
    for (size_t i = image.channels - 1; i < image.pixels.size(); i += image.channels)
        if (image.pixels[i] != 255)
            return true;
    return false;
}

// opaque_only is false, so an image with alpha is still encoded, and ETC1 drops its alpha.
int RunKtx(const Arguments& arguments) {
    std::vector<uint8_t> ktx;
    bool made = false;
    if (!EncodeKtxTwin(arguments[0], false, ktx, made))
        return kFailure;
    PackageResult written = WriteFileReplacing(arguments[1], ktx.data(), ktx.size());
    if (!written.ok())
        return FailMessage(written.message);
    return kSuccess;
}

} // namespace

// The match is case-sensitive, so ".PNG" and ".jpeg" get no twin. For "wall_mm1.png" the stem is
// "wall_mm1", which is excluded.
bool TakesKtxTwin(const std::string& file) {
    const bool image = EndsWith(file, ".png") || EndsWith(file, ".jpg");
    if (!image)
        return false;
    const std::string stem = file.substr(0, file.rfind('.'));
    return !EndsWith(stem, "_mm1") && !EndsWith(stem, "_mm2");
}

bool EncodeKtxTwin(const std::string& path, bool opaque_only, std::vector<uint8_t>& ktx,
                   bool& made) {
    // `made` is cleared first, so every early return, including the opaque_only skip, reports that
    // no twin was made.
    made = false;
    std::string problem;
    const Etc1Encoder& encoder = LoadEncoder(problem);
    if (encoder.encode_image == nullptr) {
        FailMessage(problem);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(path, bytes))
        return false;
    DecodedImage image;
    std::string reason;
    if (!DecodeImage(bytes.data(), bytes.size(), image, reason)) {
        Fail(path, "cannot be decoded (" + reason + ")");
        return false;
    }
    // An image with alpha returns success before the size check, with `made` false and nothing
    // printed.
    if (opaque_only && HasAlpha(image))
        return true;
    if (image.width == 0 || image.height == 0) {
        Fail(path, "the image is empty");
        return false;
    }
    // Whatever channel count the image was decoded with, it is converted to the 3-byte RGB rows
    // that ETC1 takes.
    ConvertChannels(image, kEtc1PixelSize);

    // Each level from the one above, as the player computes the chains of images it decodes.
    std::vector<std::vector<uint8_t>> levels;
    // The pixels are moved out, but image.width and image.height stay valid and give WriteKtxTwin
    // the base size.
    std::vector<uint8_t> pixels = std::move(image.pixels);
    uint32_t width = image.width;
    uint32_t height = image.height;
    for (;;) {
        std::vector<uint8_t> encoded(Etc1LevelBytes(width, height));
        // The stride is width * 3 because the rows are tightly packed RGB with no padding.
        if (encoder.encode_image(pixels.data(), width, height, kEtc1PixelSize,
                                 width * kEtc1PixelSize, encoded.data()) != 0) {
            Fail(path, "the ETC1 encoder refused a level of " + std::to_string(width) + " x " +
                           std::to_string(height));
            return false;
        }
        levels.push_back(std::move(encoded));
        // The loop stops only once a 1 x 1 level has been encoded, so NextMipSize must reach 1 x 1
        // for it to end.
        if (width == 1 && height == 1)
            break;
        const MipSize next = NextMipSize(width, height);
        std::vector<uint8_t> smaller(static_cast<size_t>(next.width) * next.height *
                                     kEtc1PixelSize);
        ComputeMipLevel(pixels.data(), width, next.width, next.height, kEtc1PixelSize,
                        smaller.data());
        pixels.swap(smaller);
        width = next.width;
        height = next.height;
    }
    ktx = WriteKtxTwin(image.width, image.height, levels);
    made = true;
    return true;
}

bool AppendKtxTwins(const std::string& directory, const std::vector<std::string>& files,
                    PackageFileList& list) {
    // The set lets each image be checked in log time for a twin that the author keeps in the
    // folder.
    const std::set<std::string> present(files.begin(), files.end());
    for (const std::string& file : files) {
        if (!TakesKtxTwin(file))
            continue;
        // A twin the author keeps in the folder is packed as it is.
        const std::string twin = KtxTwinName(file);
        if (present.count(twin) != 0)
            continue;
        const std::string path = directory + "/" + file;
        // The name length is checked before the costly encoding. The message's "31" follows
        // kMaxPackageNameLength.
        if (twin.size() > kMaxPackageNameLength) {
            Fail(path, "the entry name \"" + twin + "\" is longer than 31 bytes");
            return false;
        }
        std::vector<uint8_t> ktx;
        bool made = false;
        // With opaque_only, images with alpha are skipped silently rather than failing the build.
        if (!EncodeKtxTwin(path, true, ktx, made))
            return false;
        if (made)
            AppendPackageFile(list, twin, std::nullopt).contents = std::move(ktx);
    }
    return true;
}

// Exactly two arguments are taken, and RunKtx reads both by index.
extern const CommandSpec kKtxCommand = {
    "ktx",
    "IN OUT.ktx",
    "write the KTX twin of the PNG or JPEG image IN: ETC1 with a full mip chain",
    "Encodes IN in ETC1 (GL_ETC1_RGB8_OES) with every mip level down to 1 x 1, each level\n"
    "the box-filtered half of the one above, into a KTX 1.1 file. The OpenGL ES 2 player\n"
    "uploads the twin NAME.ktx of an image NAME.png (or .jpg) found in the package instead of\n"
    "decoding the image; desktop players ignore twins. ETC1 holds no alpha: a twin of an\n"
    "image with alpha is opaque. The encoder comes from Debian's android-libetc1 package.\n",
    2,
    2,
    RunKtx,
};

} // namespace korvane::korpack
