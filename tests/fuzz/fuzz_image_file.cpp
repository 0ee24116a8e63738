// Fuzz target for PNG and JPEG images through the engine's image loading, without a driver:
// the input is an image and, after each "--mip--", the production's own level 1 and level
// 2 of it; its first byte chooses the texture format (low three bits) and filter (next two).
// The three are loaded from a package as an image-files item, with its filter and mip
// chain, and as the faces of a cube map. Loading either succeeds, uploading exactly the
// bytes each level holds, or names the image at fault in one line; releasing the records
// deletes every GL object they made.
// The corpus's PNGs were written byte by byte with Python's struct and zlib (every colour
// type, 1 to 16 bits, a palette with transparency, mips of the right and wrong sizes), its
// JPEGs are a sky face of the showcase and ffmpeg's grey test picture:
//   ffmpeg -f lavfi -i testsrc=size=16x8 -frames:v 1 -pix_fmt gray grey.jpg
#include "data/package.h"
#include "data/xml.h"
#include "fuzz_check.h"
#include "gl_stand_in.h"
#include "model/project.h"
#include "texture/image_texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kSeparator[] = "--mip--";
// Images of more pixels than this are left alone: their decoding is bound by the memory of
// the machine, not by the reader's care.
constexpr uint64_t kMaxPixels = 1u << 16;

// The most pixels an image claims in its headers: a PNG's IHDR, or any JPEG frame header.
// Read here rather than through the decoder, which is what is being fuzzed.
uint64_t ClaimedPixels(const std::string& image) {
    auto byte = [&](size_t at) -> uint64_t {
        return at < image.size() ? static_cast<uint8_t>(image[at]) : 0;
    };
    if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return (byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19)) *
               (byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23));
    uint64_t most = 0;
    for (size_t at = 0; at + 1 < image.size(); ++at) {
        const uint64_t marker = byte(at + 1);
        if (byte(at) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
            marker != 0xC8 && marker != 0xCC)
            most = std::max(most, (byte(at + 5) << 8 | byte(at + 6)) *
                                      (byte(at + 7) << 8 | byte(at + 8)));
    }
    return most;
}

void AppendBigEndian(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(value >> shift));
}

std::string BuildPackage(const std::vector<std::string>& names,
                         const std::vector<std::string>& images) {
    std::string bytes(reinterpret_cast<const char*>(korvane::kPackageHeader), 3);
    uint32_t start = 3 + korvane::kPackageRecordSize * static_cast<uint32_t>(images.size()) + 32;
    for (size_t i = 0; i < images.size(); ++i) {
        std::string field = names[i];
        field.resize(korvane::kPackageNameFieldSize, '\0');
        bytes += field;
        AppendBigEndian(bytes, start);
        AppendBigEndian(bytes, start + static_cast<uint32_t>(images[i].size()) - 1);
        start += static_cast<uint32_t>(images[i].size());
    }
    bytes.append(32, '\0');
    for (const std::string& image : images)
        bytes += image;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    fuzz_gl::Install();
    if (size == 0)
        return 0;
    const uint8_t settings = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> images;
    for (size_t from = 0; images.size() < 3;) {
        const size_t at = input.find(kSeparator, from);
        images.push_back(input.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos)
            break;
        from = at + sizeof kSeparator - 1;
    }
    for (const std::string& image : images) {
        if (ClaimedPixels(image) > kMaxPixels)
            return 0;
        // The decoder alone: a decoded image holds exactly its pixels, in 1, 3 or 4 channels.
        DecodedImage decoded;
        std::string reason;
        if (DecodeImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), decoded,
                        reason)) {
            FuzzCheck(decoded.channels == 1 || decoded.channels == 3 || decoded.channels == 4);
            FuzzCheck(decoded.width > 0 && decoded.height > 0);
            FuzzCheck(decoded.pixels.size() ==
                      size_t{decoded.width} * decoded.height * decoded.channels);
        } else {
            FuzzCheck(!reason.empty() && decoded.pixels.empty());
        }
    }

    // Empty entries cannot be stored: an image that is not there is not in the package.
    std::vector<std::string> names = {"wall.png", "wall_mm1.png", "wall_mm2.png"};
    std::vector<std::string> stored_names, stored;
    for (size_t i = 0; i < images.size(); ++i)
        if (!images[i].empty()) {
            stored_names.push_back(names[i]);
            stored.push_back(images[i]);
        }
    std::string package_bytes = BuildPackage(stored_names, stored);
    std::FILE* package = fmemopen(package_bytes.data(), package_bytes.size(), "rb");
    if (package == nullptr)
        return 0;

    const std::string format = std::to_string(settings & 7);
    const std::string filter = std::to_string((settings >> 3) & 3);
    const std::string document =
        "<image filename=\"wall.png\" texture_format=\"" + format + "\" texture_filter=\"" +
        filter + "\"/><cube xp=\"wall.png\" xn=\"wall_mm1.png\" yp=\"wall_mm2.png\" "
                 "yn=\"wall.png\" zp=\"wall_mm1.png\" zn=\"wall_mm2.png\" texture_format=\"" +
        format + "\" texture_filter=\"" + filter + "\"/>";
    std::unique_ptr<XmlNode> root = ParseXml(document.c_str());
    const XmlNode& image_element = *root->first_child;
    const XmlNode& cube_element = *image_element.next_sibling;

    fuzz_gl::Reset();
    {
        std::unique_ptr<Project> project = CreateProject();
        const TextureFormatTable& formats = GetTextureFormatTable();
        for (const std::string& problem :
             {LoadImageFileElement(image_element, *project, package, formats),
              LoadCubeMapElement(cube_element, *project, package, formats)})
            FuzzCheck(problem.find('\n') == std::string::npos);
        const ImageTexture& texture = *PoolGet(project->image_files, 1);
        FuzzCheck(texture.pixels.empty() && !texture.supplied_level_1 && !texture.supplied_level_2);
        DestroyProject(std::move(project));
    }
    FuzzCheck(fuzz_gl::LiveObjects() == 0);
    std::fclose(package);
    return 0;
}
