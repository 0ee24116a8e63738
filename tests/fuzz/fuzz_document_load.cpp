// Fuzz target for loading documents, without a driver: any text is checked, and one that
// passes is built section by section into a project through every loader (generator layers
// and the texture graph, mesh files, curves, lights, image effects, image files with their
// supplied mips, cube maps, fonts, materials with their generated programs, dynamic meshes
// and their manipulators, scenes, tracks, music), once for the fixed function on the
// loading screen's caps and once for shaders with every capability, then released.
// Loading either succeeds or names the item at fault in one line, the progress never goes
// back or past 100, and releasing the project deletes every GL object it made.
//
// The package holds whatever the document names: every attribute value ending in .mesh,
// .png or .jpg is an entry (a small mesh, an image with its _mm1 and _mm2 levels), except
// names containing "missing", which the package lacks, and "damaged", whose bytes are none
// of these; images are square unless their name contains "wide".
#include "data/compressed_document.h"
#include "data/package.h"
#include "data/xml.h"
#include "fuzz_check.h"
#include "gl_stand_in.h"
#include "load/loader.h"
#include "mesh/mesh_file.h"
#include "model/project.h"

#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

bool EndsWith(const std::string& text, const char* ending) {
    const size_t n = std::char_traits<char>::length(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

uint32_t Hash(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (char c : text)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

void AppendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A gradient image of the given size and channels, as PNG. Names ending in .jpg get PNG
// bytes too (the decoder goes by the bytes, and JPEG decoding has a target of its own),
// grey or colour as a JPEG would be.
std::vector<uint8_t> EncodeImage(int width, int height, int channels) {
    static std::map<int, std::vector<uint8_t>> cache;
    const int key = (width * 64 + height) * 8 + channels;
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(AppendBytes, &bytes, width, height, channels, pixels.data(),
                           width * channels);
    return cache[key] = bytes;
}

// A framed mesh of two triangles with one to three texture sets.
std::vector<uint8_t> EncodeMesh(uint8_t set_count) {
    korvane::MeshData mesh;
    mesh.vertex_count = 4;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.set_count = set_count;
    for (uint8_t set = 0; set < set_count; ++set)
        mesh.texture_sets[set] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.index_count = 6;
    const std::vector<uint8_t> raw = korvane::EncodeMeshFile(mesh);
    std::vector<uint8_t> framed;
    std::string message;
    korvane::CompressDocument(raw.data(), raw.size(), framed, message);
    return framed;
}

void AddEntriesFor(const std::string& name, std::map<std::string, std::vector<uint8_t>>& entries) {
    if (name.empty() || name.size() > korvane::kMaxPackageNameLength ||
        name.find("missing") != std::string::npos)
        return;
    const uint32_t hash = Hash(name);
    if (name.find("damaged") != std::string::npos) {
        entries[name] = std::vector<uint8_t>(name.begin(), name.end());
        return;
    }
    if (EndsWith(name, ".mesh")) {
        entries[name] = EncodeMesh(static_cast<uint8_t>(1 + hash % 3));
        return;
    }
    const bool jpeg = EndsWith(name, ".jpg");
    if (!jpeg && !EndsWith(name, ".png"))
        return;
    // Square (8 x 8) unless the name says "wide" (8 x 4), one to four channels (JPEG: grey
    // or colour); the supplied levels have the sizes the chain needs.
    const int width = 8;
    const int height = name.find("wide") != std::string::npos ? 4 : 8;
    const int channels = jpeg ? ((hash & 1) ? 1 : 3) : static_cast<int>(1 + hash % 4);
    entries[name] = EncodeImage(width, height, channels);
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string extension = name.substr(name.size() - 4);
    for (int level = 1; level <= 2; ++level) {
        const std::string mip = stem + "_mm" + std::to_string(level) + extension;
        if (mip.size() <= korvane::kMaxPackageNameLength && entries.count(mip) == 0)
            entries[mip] =
                EncodeImage(std::max(width >> level, 1), std::max(height >> level, 1), channels);
    }
}

void CollectNames(const korvane::XmlNode& node,
                  std::map<std::string, std::vector<uint8_t>>& entries) {
    for (const auto& attribute : node.attributes)
        if (attribute.has_value)
            AddEntriesFor(attribute.value, entries);
    for (const korvane::XmlNode* child = node.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        CollectNames(*child, entries);
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> BuildPackage(const std::map<std::string, std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> bytes(korvane::kPackageHeader, korvane::kPackageHeader + 3);
    uint32_t start = 3 + korvane::kPackageRecordSize * static_cast<uint32_t>(entries.size()) + 32;
    for (const auto& [name, data] : entries) {
        std::string field = name;
        field.resize(korvane::kPackageNameFieldSize, '\0');
        bytes.insert(bytes.end(), field.begin(), field.end());
        AppendBigEndian(bytes, start);
        AppendBigEndian(bytes, start + static_cast<uint32_t>(data.size()) - 1);
        start += static_cast<uint32_t>(data.size());
    }
    bytes.resize(bytes.size() + 32, 0);
    for (const auto& entry : entries)
        bytes.insert(bytes.end(), entry.second.begin(), entry.second.end());
    return bytes;
}

void LoadOnce(const std::string& text, std::FILE* package, korvane::Renderer renderer,
              const korvane::RenderCaps& caps, bool read_music) {
    using namespace korvane;
    fuzz_gl::Reset();
    LoadOptions options;
    options.caps = caps;
    options.renderer = renderer;
    options.read_music = read_music;
    uint32_t last_percent = 0;
    options.progress = [&](uint32_t percent) {
        FuzzCheck(percent >= last_percent && percent <= 100);
        last_percent = percent;
    };
    std::unique_ptr<Project> project = CreateProject();
    LoadResult result =
        LoadProjectDocument(*project, package, ParseXml(text.c_str()), kDemoDocument, options);
    if (result.status == LoadStatus::kLoaded) {
        FuzzCheck(result.error.empty());
        FuzzCheck(read_music == (result.music != nullptr) && read_music == (result.root != nullptr));
    } else {
        FuzzCheck(result.status == LoadStatus::kFailed);
        FuzzCheck(result.error.rfind("Error: demo.xmlz: ", 0) == 0 &&
                  result.error.find('\n') == std::string::npos);
    }
    result = LoadResult{};
    DestroyProject(std::move(project));
    FuzzCheck(fuzz_gl::LiveObjects() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    fuzz_gl::Install();

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::vector<uint8_t>> entries;
    CollectNames(*ParseXml(text.c_str()), entries);
    std::vector<uint8_t> package_bytes = BuildPackage(entries);
    std::FILE* package = fmemopen(package_bytes.data(), package_bytes.size(), "rb");
    if (package == nullptr)
        return 0;

    RenderCaps all;
    all.vbo = all.pbo = all.npot = all.compression = all.fbo = 1;
    all.texture_units = 4;
    all.combine4 = 1;
    LoadOnce(text, package, Renderer::kFixed, LoadingCopyOf(RenderCaps{}), false);
    LoadOnce(text, package, Renderer::kGlsl, all, true);
    std::fclose(package);
    return 0;
}
