#include "load/loader.h"

#include <string>
#include <utility>
#include <vector>

#include "data/compressed_document.h"
#include "draw/light.h"
#include "draw/material.h"
#include "draw/scene.h"
#include "draw/shader_gen.h"
#include "draw/shader_program.h"
#include "draw/text.h"
#include "frame/layer_element.h"
#include "frame/timeline.h"
#include "load/document_names.h"
#include "load/validation.h"
#include "mesh/dynamic_mesh.h"
#include "mesh/mesh_file.h"
#include "model/curve.h"
#include "model/project.h"
#include "texture/image_effects.h"
#include "texture/image_texture.h"
#include "texture/texture_graph.h"

#if !defined(KORVANE_GLES2)
#include "draw/material_fixed.h"
#endif

namespace korvane {

namespace {

constexpr char kErrorPrefix[] = "Error: ";
constexpr char kDamagedPackage[] = "the package is damaged: ";
constexpr char kUnreadablePackage[] = "the package cannot be read.";

// The load percentage: items done against the items of the whole document. Every section
// counts towards the total, the music element's children too, although nothing reads them.
struct LoadProgress {
    const LoadOptions& options;
    uint64_t total = 0;
    uint64_t counter = 0;

    void Check() const {
        if (options.progress && total != 0)
            options.progress(static_cast<uint32_t>(counter * 100 / total));
    }
    void ItemDone() {
        ++counter;
        Check();
    }
};

// What every section's loader gets besides its section and the project. A loader that
// meets an item it cannot build (a mesh file the package holds damaged, say) records the
// line that names it and stops; the load ends there.
struct LoadContext {
    std::FILE* package;
    const char* document_name;
    const LoadOptions& options;
    LoadProgress& progress;
    std::string error;
    // The layers of the first section, held until the graph of the second is evaluated.
    GeneratorLayerList generator_layers = {};

    bool Failed() const { return !error.empty(); }
    void Fail(DocumentSection section, const char* kind, uint32_t index,
              const std::string& problem) {
        error = kErrorPrefix + std::string(document_name) + ": " + kSectionNames[section] + ", " +
                kind + " " + std::to_string(index) + ": " + problem + ".";
    }
};

template <typename Visit> void ForEachChild(const XmlNode& node, Visit visit) {
    for (const XmlNode* child = node.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        visit(*child);
}

// Builds each item of a section with a function that returns the problem of an item it
// cannot build (empty when it could), counting progress, and stops at the first problem.
template <typename BuildItem>
void LoadItems(const XmlNode& section, LoadContext& load, DocumentSection section_id,
               const char* kind, BuildItem build_item) {
    uint32_t index = 0;
    for (const XmlNode* element = section.first_child.get(); element != nullptr && !load.Failed();
         element = element->next_sibling.get()) {
        ++index;
        std::string problem = build_item(*element);
        if (!problem.empty())
            load.Fail(section_id, kind, index, problem);
        load.progress.ItemDone();
    }
}

// Sections 1 to 13, one function each, in document order. Sections whose items belong to
// subsystems still to come are walked and counted; their items are built where each says.

void LoadTextureOperators(const XmlNode& section, Project&, LoadContext& load) {
    // Each generator layer is generated as soon as it has been read, and held until the
    // textures section is done.
    ForEachChild(section, [&](const XmlNode& element) {
        LoadGeneratorLayer(element, load.generator_layers.layers.emplace_back());
        load.progress.ItemDone();
    });
}

void LoadProceduralTextures(const XmlNode& section, Project& project, LoadContext& load) {
    const TextureFormatTable& formats = GetTextureFormatTable();
    ForEachChild(section, [&](const XmlNode& element) {
        LoadProceduralTextureElement(element, project.textures, formats);
        load.progress.ItemDone();
    });
    // Once the last texture is read the graph is evaluated into the outputs' GL textures;
    // then the layers and the working images are let go.
    EvaluateTextureGraph(
        project.textures, load.generator_layers,
        [&](const ProceduralTexture& output) { UploadOutputTexture(output, formats); });
    ReleaseTextureGraphImages(project.textures, load.generator_layers);
}

void LoadMeshFiles(const XmlNode& section, Project& project, LoadContext& load) {
    // Buffer objects only where the caps allow them: never for the loading screen.
    const bool use_buffers = load.options.caps.vbo != 0;
    LoadItems(section, load, kMeshFilesSection, "mesh file", [&](const XmlNode& element) {
        return LoadMeshFileElement(element, project, load.package, use_buffers).error;
    });
}

void LoadCurves(const XmlNode& section, Project& project, LoadContext& load) {
    ForEachChild(section, [&](const XmlNode& element) {
        if (FunctionCurve* curve = PoolGet(project.curves, PoolAdd(project.curves)))
            LoadFunctionCurve(element, *curve);
        load.progress.ItemDone();
    });
}

void LoadLights(const XmlNode& section, Project& project, LoadContext& load) {
    ForEachChild(section, [&](const XmlNode& element) {
        if (Light* light = PoolGet(project.lights, PoolAdd(project.lights)))
            LoadLight(element, *light);
        load.progress.ItemDone();
    });
}

void LoadEffectTextures(const XmlNode& section, Project& project, LoadContext& load) {
    // Each effect's first image is rendered at time 0, through a pixel buffer only where
    // the caps allow them: never for the loading screen.
    const TextureFormatTable& formats = GetTextureFormatTable();
    const bool use_pixel_buffer = load.options.caps.pbo != 0;
    LoadItems(section, load, kEffectTexturesSection, "2D-effect texture",
              [&](const XmlNode& element) {
                  return LoadImageEffectElement(element, project, formats, use_pixel_buffer);
              });
}

void LoadImageFiles(const XmlNode& section, Project& project, LoadContext& load) {
    const TextureFormatTable& formats = GetTextureFormatTable();
    LoadItems(section, load, kImageFilesSection, "image file", [&](const XmlNode& element) {
        return LoadImageFileElement(element, project, load.package, formats);
    });
}

void LoadCubeMaps(const XmlNode& section, Project& project, LoadContext& load) {
    const TextureFormatTable& formats = GetTextureFormatTable();
    LoadItems(section, load, kCubeMapsSection, "cube map", [&](const XmlNode& element) {
        return LoadCubeMapElement(element, project, load.package, formats);
    });
}

void LoadFonts(const XmlNode& section, Project& project, LoadContext& load) {
    // A font counts once, but the progress is checked after each of its glyph slots.
    const std::function<void()> slot_done = [&] { load.progress.Check(); };
    uint32_t index = 0;
    for (const XmlNode* element = section.first_child.get(); element != nullptr && !load.Failed();
         element = element->next_sibling.get()) {
        ++index;
        const std::string problem = LoadFontElement(*element, project, slot_done);
        if (!problem.empty())
            load.Fail(kFontsSection, "font", index, problem);
        ++load.progress.counter;
    }
}

void LoadTextureReferences(const XmlNode& section, Project& project, LoadContext& load) {
    ForEachChild(section, [&](const XmlNode& element) {
        if (TextureRef* ref = PoolGet(project.texture_refs, PoolAdd(project.texture_refs)))
            LoadTextureRef(element, *ref);
        load.progress.ItemDone();
    });
}

// Only the fixed-function path splits materials into passes; the OpenGL ES 2 build has none.
void PlanPasses(Material& material, const RenderCaps& caps) {
#if !defined(KORVANE_GLES2)
    PlanMaterialPasses(material, caps);
#else
    (void)material;
    (void)caps;
#endif
}

void LoadMaterials(const XmlNode& section, Project& project, LoadContext& load) {
    const bool fixed_function = load.options.renderer == Renderer::kFixed;
    ProgramShareIndex programs; // materials whose generated texts are identical share one
    ForEachChild(section, [&](const XmlNode& element) {
        const uint16_t handle = PoolAdd(project.materials);
        if (Material* material = PoolGet(project.materials, handle)) {
            LoadMaterial(element, *material);
            // The fixed-function path plans its passes now; in shader mode the material's
            // program is generated (or shared) and built instead.
            if (fixed_function)
                PlanPasses(*material, load.options.caps);
            else
                PrepareMaterialProgram(project.materials, handle, project.lights,
                                       project.texture_refs, programs);
        }
        load.progress.ItemDone();
    });
}

void LoadDynamicMeshes(const XmlNode& section, Project& project, LoadContext& load) {
    LoadItems(section, load, kDynamicMeshesSection, "dynamic mesh",
              [&](const XmlNode& element) { return LoadDynamicMeshElement(element, project); });
}

void LoadScenes(const XmlNode& section, Project& project, LoadContext& load) {
    LoadItems(section, load, kScenesSection, "scene",
              [&](const XmlNode& element) { return LoadSceneElement(element, project); });
}

using SectionLoader = void (*)(const XmlNode&, Project&, LoadContext&);
constexpr SectionLoader kSectionLoaders[kTracksSection] = {
    LoadTextureOperators, LoadProceduralTextures, LoadMeshFiles, LoadCurves, LoadLights,
    LoadEffectTextures,   LoadImageFiles,         LoadCubeMaps,  LoadFonts,  LoadTextureReferences,
    LoadMaterials,        LoadDynamicMeshes,      LoadScenes,
};

// Section 14: the timeline. Each layer starts where the one before it on its track ends.
void LoadTracks(const XmlNode& section, Project& project, LoadContext& load) {
    uint32_t track_number = 0;
    for (const XmlNode* track = section.first_child.get();
         track != nullptr && track_number < static_cast<uint32_t>(kTrackCount);
         track = track->next_sibling.get(), ++track_number) {
        SmallResourcePool<Layer>& layers = project.timeline.tracks[track_number].layers;
        uint32_t start = 0;
        uint32_t position = 0;
        for (const XmlNode* element = track->first_child.get(); element != nullptr;
             element = element->next_sibling.get(), ++position) {
            Layer* layer = PoolGet(layers, PoolAdd(layers));
            if (layer == nullptr)
                break;
            LoadLayerElement(*element, *layer);
            const uint32_t end = start + static_cast<uint32_t>(layer->space_before) +
                                 static_cast<uint32_t>(layer->length);
            AddLayerToTimeline(start, end, position, track_number, project.timeline);
            start = end;
        }
        load.progress.ItemDone();
    }
}

// Section 15: the music file and the demo time its music starts at.
void ReadMusic(const XmlNode& music, Project& project) {
    if (GetXmlAttribute(music, "file") != nullptr)
        project.music_offset =
            static_cast<uint32_t>(ReadDocumentInteger(GetXmlAttribute(music, "offset")));
}

LoadResult Failed(std::string error) {
    LoadResult result;
    result.status = LoadStatus::kFailed;
    result.error = std::move(error);
    return result;
}

// The document from the package, or the line saying why it cannot be had.
CompressedDocument FetchDocument(std::FILE* package, const char* document_name, std::string& error,
                                 bool keep_text = false) {
    if (package == nullptr) {
        error = kErrorPrefix + std::string(document_name) + ": " + kUnreadablePackage;
        return CompressedDocument{DocumentStatus::kDamaged, nullptr, {}, {}};
    }
    CompressedDocument document = LoadCompressedDocument(package, document_name);
    if (document.status == DocumentStatus::kDamaged) {
        // Inflating names the entry itself; the package's own damage does not.
        const std::string named = std::string(document_name) + ": ";
        if (document.message.compare(0, named.size(), named) == 0)
            error = kErrorPrefix + document.message + ".";
        else
            error = kErrorPrefix + named + kDamagedPackage + document.message + ".";
    }
    // The tree holds its own copy of every text.
    if (!keep_text)
        std::string().swap(document.text);
    return document;
}

} // namespace

LoadResult LoadProjectDocument(Project& project, std::FILE* package, std::unique_ptr<XmlNode> root,
                               const char* document_name, const LoadOptions& options) {
    if (!root)
        root = std::make_unique<XmlNode>(); // no element at all: every section is missing
    std::vector<std::string> problems;
    if (!ValidateDocument(*root, document_name, options.read_music, problems))
        return Failed(problems.front());

    const DocumentOutline outline = OutlineDocument(*root);
    LoadProgress progress{options};
    for (const XmlNode* section = outline.top->first_child.get(); section != nullptr;
         section = section->next_sibling.get())
        progress.total += CountXmlChildren(*section);
    LoadContext load{package, document_name, options, progress, {}};

    for (int s = 0; s < kTracksSection; ++s) {
        kSectionLoaders[s](*outline.sections[s], project, load);
        if (load.Failed())
            return Failed(load.error);
    }
    LoadTracks(*outline.sections[kTracksSection], project, load);

    LoadResult result;
    result.status = LoadStatus::kLoaded;
    if (!options.read_music) {
        // Nothing after the tracks reads the document.
        FreeXmlTree(root);
        return result;
    }
    const XmlNode& music = *outline.sections[kMusicSection];
    ReadMusic(music, project);
    result.music = &music;
    result.root = std::move(root);
    return result;
}

namespace {

// A parsed document checked as a whole: its elements, the entries its items name, and with
// warnings its nesting, which only the text shows, and its names. An element left open
// moves everything after it, so the names are only looked at when the nesting is sound:
// otherwise each later item would be warned about in the wrong place.
void CheckParsedDocument(const XmlNode& root, const char* text, const char* name,
                         const DocumentCheckOptions& options, std::vector<std::string>& problems,
                         std::vector<std::string>* warnings) {
    if (warnings != nullptr && text != nullptr) {
        const bool sound = WarnAboutNesting(
            text, options.source != nullptr ? Checker::ForSource(name, text, problems, warnings)
                                            : Checker::ForDocument(name, problems, warnings));
        if (!sound) {
            std::vector<std::string> unused;
            CheckDocument(root, name, options, problems, &unused);
            return;
        }
    }
    CheckDocument(root, name, options, problems, warnings);
}

} // namespace

void CheckProjectDocument(std::FILE* package, const char* document_name, bool read_music,
                          std::vector<std::string>& problems, std::vector<std::string>* warnings) {
    std::string error;
    CompressedDocument document = FetchDocument(package, document_name, error, true);
    if (document.status == DocumentStatus::kDamaged) {
        problems.push_back(error);
        return;
    }
    if (document.status != DocumentStatus::kOk)
        return;
    DocumentCheckOptions options;
    options.read_music = read_music;
    options.package = package;
    CheckParsedDocument(*document.root, document.text.c_str(), document_name, options, problems,
                        warnings);
}

void CheckProjectSource(std::FILE* package, const char* source_name, const std::string& text,
                        bool read_music, std::vector<std::string>& problems,
                        std::vector<std::string>* warnings) {
    const std::unique_ptr<XmlNode> root = ParseXml(text.c_str());
    DocumentCheckOptions options;
    options.read_music = read_music;
    options.package = package;
    options.source = text.c_str();
    CheckParsedDocument(*root, text.c_str(), source_name, options, problems, warnings);
}

LoadResult LoadProject(Project& project, std::FILE* package, const char* document_name,
                       const LoadOptions& options) {
    std::string error;
    CompressedDocument document = FetchDocument(package, document_name, error);
    if (document.status == DocumentStatus::kAbsent)
        return LoadResult{};
    if (document.status == DocumentStatus::kDamaged)
        return Failed(error);
    return LoadProjectDocument(project, package, std::move(document.root), document_name, options);
}

} // namespace korvane
