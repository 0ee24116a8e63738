/*
 * Checks a parsed project document as a whole, reporting every problem through a Checker rather
 * than stopping at the first. CheckDocument first outlines the sections under the top element and
 * counts each one's items; every section check measures handles against these counts, so a section
 * may name items of a later one. The sections are then checked in document order through
 * kSectionRules, each against its pool capacity and its own check, and, when a package is given,
 * each item's package entries are decoded last. ValidateDocument is the same check with no package
 * and no source text, and both return true only when no problem was added.
 */
#include "load/validation.h"

#include "load/document_names.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/xml.h"
#include "draw/light.h"
#include "draw/material.h"
#include "draw/scene.h"
#include "draw/text.h"
#include "frame/layer_element.h"
#include "frame/timeline.h"
#include "mesh/dynamic_mesh.h"
#include "mesh/mesh_file.h"
#include "model/checker.h"
#include "model/curve.h"
#include "model/document.h"
#include "model/pool.h"
#include "model/project.h"
#include "texture/image_effects.h"
#include "texture/image_texture.h"
#include "texture/texture_graph.h"

namespace korvane {

namespace {

// The problems, each completed by the place it was found in.
constexpr char kMissingSection[] = "the section is missing (the document has %u sections)";
constexpr char kNoTrack[] = "the section has no track";

// The limits the item counts are held to: the large pool for every kept section, the small pool
// for the layers of each track.
constexpr uint32_t kLargePoolCapacity = LargePoolShape::kCapacity;
constexpr uint32_t kLayerCapacity = SmallPoolShape::kCapacity;

// A document being checked: its sections, and the number of items of each, which the handles
// that name them run from 1 to.
struct DocumentCheck {
    // The outline the counts were taken from; the check holds only a reference, so the outline
    // must outlive it.
    const DocumentOutline& outline;
    // Item counts by section index, left at 0 for a section the document lacks, so no handle into
    // that section is in range.
    std::array<uint32_t, kDocumentSectionCount> counts{};

    uint32_t Count(DocumentSection section) const { return counts[section]; }
};

// Each section's items, one by one, with a checker at "SECTION, KIND N".
template <typename Check>
void ForEachItem(const XmlNode& section, const Checker& at_section, const char* kind, Check check) {
    // The index handed to Item is the element's position counted from 0, advanced after each item
    // is checked.
    uint32_t index = 0;
    for (const XmlNode* element = section.first_child.get(); element != nullptr;
         element = element->next_sibling.get(), ++index)
        check(*element, at_section.Item(kind, index, *element));
}

// The layers are not kept in a pool, so their check counts them against their capacity.
void CheckTextureOperators(const DocumentCheck& document, const Checker& section,
                           const XmlNode& node) {
    // The layer count is tested here because this section's row in kSectionRules has capacity 0;
    // after a too-many report the layers are still checked one by one.
    const uint32_t layers = document.Count(kTextureOperatorsSection);
    if (layers > kMaxGeneratorLayers)
        section.Report(FormatProblem(kTooMany, "section", layers, "items",
                                     static_cast<unsigned>(kMaxGeneratorLayers)));
    ForEachItem(node, section, "texture operator", ValidateGeneratorLayerElement);
}
void CheckTextures(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    // The whole textures section goes to ValidateTextureGraph at once, with the number of texture
    // operators, rather than item by item.
    ValidateTextureGraph(node, document.Count(kTextureOperatorsSection), section);
}
void CheckMeshFiles(const DocumentCheck&, const Checker& section, const XmlNode& node) {
    ForEachItem(node, section, "mesh file", ValidateMeshFileElement);
}
void CheckCurves(const DocumentCheck&, const Checker& section, const XmlNode& node) {
    ForEachItem(node, section, "curve", ValidateCurveElement);
}
void CheckLights(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    ForEachItem(node, section, "light", [&](const XmlNode& element, const Checker& light) {
        ValidateLightElement(element, document.Count(kCurvesSection), light);
    });
}
void CheckEffectTextures(const DocumentCheck& document, const Checker& section,
                         const XmlNode& node) {
    ForEachItem(node, section, "2D-effect texture",
                [&](const XmlNode& element, const Checker& effect) {
                    ValidateImageEffectElement(element, document.Count(kCurvesSection), effect);
                });
}
void CheckImageFiles(const DocumentCheck&, const Checker& section, const XmlNode& node) {
    ForEachItem(node, section, "image file", ValidateImageFileElement);
}
void CheckCubeMaps(const DocumentCheck&, const Checker& section, const XmlNode& node) {
    ForEachItem(node, section, "cube map", ValidateCubeMapElement);
}
void CheckFonts(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    // Every count is taken before any check runs, so fonts can be held against materials, a later
    // section, as well as earlier ones.
    FontReferences references;
    references.mesh_files = document.Count(kMeshFilesSection);
    references.materials = document.Count(kMaterialsSection);
    references.image_files = document.Count(kImageFilesSection);
    ForEachItem(node, section, "font", [&](const XmlNode& element, const Checker& font) {
        ValidateFontElement(element, references, font);
    });
}
void CheckTextureReferences(const DocumentCheck& document, const Checker& section,
                            const XmlNode& node) {
    TextureRefTargets targets;
    targets.procedural_textures = document.Count(kTexturesSection);
    // One operation per procedural texture, in section order: the "type" attribute read as a
    // document integer and cast to 8 bits, so a type of 300 is taken as 44.
    for (const XmlNode* texture = document.outline.sections[kTexturesSection]->first_child.get();
         texture != nullptr; texture = texture->next_sibling.get())
        targets.procedural_operations.push_back(
            static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(*texture, "type"))));
    targets.image_files = document.Count(kImageFilesSection);
    targets.effect_textures = document.Count(kEffectTexturesSection);
    targets.cube_maps = document.Count(kCubeMapsSection);
    ForEachItem(node, section, "texture reference",
                [&](const XmlNode& element, const Checker& reference) {
                    ValidateTextureRefElement(element, targets, reference);
                });
}
void CheckMaterials(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    MaterialReferences references;
    references.curves = document.Count(kCurvesSection);
    references.lights = document.Count(kLightsSection);
    references.texture_refs = document.Count(kTextureReferencesSection);
    ForEachItem(node, section, "material", [&](const XmlNode& element, const Checker& material) {
        ValidateMaterialElement(element, references, material);
    });
}
void CheckDynamicMeshes(const DocumentCheck& document, const Checker& section,
                        const XmlNode& node) {
    ForEachItem(node, section, "dynamic mesh", [&](const XmlNode& element, const Checker& mesh) {
        ValidateDynamicMeshElement(element, document.Count(kCurvesSection), mesh);
        // The type-word warning is added after the validation, whatever that found.
        mesh.Warn(DynamicMeshTypeWarning(element));
    });
}
void CheckScenes(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    SceneReferences references;
    references.curves = document.Count(kCurvesSection);
    references.materials = document.Count(kMaterialsSection);
    references.mesh_files = document.Count(kMeshFilesSection);
    references.dynamic_meshes = document.Count(kDynamicMeshesSection);
    references.fonts = document.Count(kFontsSection);
    ForEachItem(node, section, "scene", [&](const XmlNode& element, const Checker& scene) {
        ValidateSceneElement(element, references, scene);
    });
}

void CheckTracks(const DocumentCheck& document, const Checker& section, const XmlNode& node) {
    // A tracks section with no children is a single problem, and no layer is checked.
    if (node.first_child == nullptr) {
        section.Report(kNoTrack);
        return;
    }
    LayerReferences references;
    references.curves = document.Count(kCurvesSection);
    references.scenes = document.Count(kScenesSection);
    references.lights = document.Count(kLightsSection);
    references.image_files = document.Count(kImageFilesSection);
    references.cube_maps = document.Count(kCubeMapsSection);
    // Tracks past the last one the timeline has are not read, so they are not checked.
    uint32_t index = 0;
    // Like LoadTracks, which builds no track past kTrackCount, the check stops there too.
    for (const XmlNode* track = node.first_child.get();
         track != nullptr && index < static_cast<uint32_t>(kTrackCount);
         track = track->next_sibling.get(), ++index) {
        const Checker at_track = section.Item("track", index, *track);
        const uint32_t layers = CountXmlChildren(*track);
        // A track holding more layers than a small pool takes is reported once and its layers are
        // skipped; the next track is still checked.
        if (layers > kLayerCapacity) {
            at_track.Report(FormatProblem(kTooMany, "track", layers, "layers", kLayerCapacity));
            continue;
        }
        // One TrackTime is shared by all the layers of a track, in their order, and begun anew for
        // the next track.
        TrackTime time;
        ForEachItem(*track, at_track, "layer", [&](const XmlNode& layer, const Checker& at_layer) {
            ValidateLayerElement(layer, references, time, at_layer);
        });
    }
}

void CheckMusic(const DocumentCheck&, const Checker& section, const XmlNode& node) {
    // The offset is read only for a music file.
    if (GetXmlAttribute(node, "file") != nullptr)
        section.Require(node, "offset");
}

// The entries of the package an item names, fetched and decoded by the very functions
// loading uses, so that each problem reads as the line loading would end with. They need no
// GL: an image or a mesh is decoded and let go.
void CheckMeshFileEntry(const XmlNode& element, const Checker& mesh_file, std::FILE* package) {
    const char* filename = GetXmlAttribute(element, "filename");
    if (filename == nullptr)
        return; // reported by the document's own check
    // The record is a local: it is decoded and dropped when the function returns, and only the
    // error is kept.
    MeshFile record;
    const MeshFileResult result = LoadMeshFile(record, package, filename, false);
    if (!result.ok())
        mesh_file.Report(result.error);
}
void CheckImageFileEntry(const XmlNode& element, const Checker& image_file, std::FILE* package) {
    const char* filename = GetXmlAttribute(element, "filename");
    if (filename == nullptr)
        return;
    // The twin check comes first and, when it fails, the image is not fetched, so an image file
    // gets at most one problem here.
    if (std::string problem = CheckImageTwin(package, filename); !problem.empty()) {
        image_file.Report(problem);
        return;
    }
    DecodedImage image;
    if (std::string problem = FetchImage(package, filename, image); !problem.empty())
        image_file.Report(problem);
}
void CheckCubeMapEntries(const XmlNode& element, const Checker& cube_map, std::FILE* package) {
    std::array<DecodedImage, kCubeFaceCount> faces;
    uint32_t channels = 0;
    // Likewise for a cube map: its faces are fetched only when the twin check passes, and the
    // channel count they yield is not looked at.
    if (std::string problem = CheckCubeFaceTwins(element, package); !problem.empty())
        cube_map.Report(problem);
    else if (std::string problem = FetchCubeFaces(element, package, faces, channels);
             !problem.empty())
        cube_map.Report(problem);
}

using SectionCheck = void (*)(const DocumentCheck&, const Checker&, const XmlNode&);
using EntryCheck = void (*)(const XmlNode&, const Checker&, std::FILE*);

// Per section, in document order: its check, the capacity of the pool its items go to (0:
// the items are not kept in a project pool, or the check counts them itself), and for the
// sections whose items read package entries, the check of one item's entries with the kind
// of item it names.
struct SectionRule {
    SectionCheck check;
    uint32_t capacity;
    // Set together with kind, the item word ForEachItem passes to Item when a section's entries
    // are checked.
    EntryCheck entries = nullptr;
    const char* kind = nullptr;
};
// Indexed by section number, so the rows must stay in the order of kSectionNames; the large-pool
// rows rely on the generic capacity test in CheckDocument.
constexpr std::array<SectionRule, kDocumentSectionCount> kSectionRules = {{
    {CheckTextureOperators, 0},
    {CheckTextures, kLargePoolCapacity},
    {CheckMeshFiles, kLargePoolCapacity, CheckMeshFileEntry, "mesh file"},
    {CheckCurves, kLargePoolCapacity},
    {CheckLights, kLargePoolCapacity},
    {CheckEffectTextures, kLargePoolCapacity},
    {CheckImageFiles, kLargePoolCapacity, CheckImageFileEntry, "image file"},
    {CheckCubeMaps, kLargePoolCapacity, CheckCubeMapEntries, "cube map"},
    {CheckFonts, kLargePoolCapacity},
    {CheckTextureReferences, kLargePoolCapacity},
    {CheckMaterials, kLargePoolCapacity},
    {CheckDynamicMeshes, kLargePoolCapacity},
    {CheckScenes, kLargePoolCapacity},
    {CheckTracks, 0},
    {CheckMusic, 0},
}};

} // namespace

DocumentOutline OutlineDocument(const XmlNode& root) {
    DocumentOutline outline;
    // The top element is the root's first child; a root without children gives an outline with no
    // top, no sections and a count of 0.
    outline.top = root.first_child.get();
    if (outline.top == nullptr)
        return outline;
    for (const XmlNode* section = outline.top->first_child.get(); section != nullptr;
         section = section->next_sibling.get()) {
        // Only the first kDocumentSectionCount sections are kept, but section_count goes on
        // counting, so it may be larger than the number kept.
        if (outline.section_count < kDocumentSectionCount)
            outline.sections[outline.section_count] = section;
        ++outline.section_count;
    }
    return outline;
}

bool ValidateDocument(const XmlNode& root, const char* document_name, bool read_music,
                      std::vector<std::string>& problems, std::vector<std::string>* warnings) {
    // No package and no source text: ValidateDocument decodes no entries and places its lines by
    // document, not by source line.
    DocumentCheckOptions options;
    options.read_music = read_music;
    return CheckDocument(root, document_name, options, problems, warnings);
}

bool CheckDocument(const XmlNode& root, const char* document_name,
                   const DocumentCheckOptions& options, std::vector<std::string>& problems,
                   std::vector<std::string>* warnings) {
    const bool read_music = options.read_music;
    // Success is judged by the problems this call adds, so problems already in the vector from an
    // earlier check do not make it fail.
    const size_t problems_before = problems.size();
    const DocumentOutline outline = OutlineDocument(root);
    DocumentCheck document{outline};
    // All counts are taken before any section is checked, because checks of earlier sections
    // measure handles against later ones.
    for (uint32_t s = 0; s < kDocumentSectionCount; ++s)
        if (outline.sections[s] != nullptr)
            document.counts[s] = CountXmlChildren(*outline.sections[s]);
    const Checker checker =
        options.source != nullptr
            ? Checker::ForSource(document_name, options.source, problems, warnings)
            : Checker::ForDocument(document_name, problems, warnings);
    // Without music the music section is neither required nor checked, nor looked for by the
    // missing-section test.
    const uint32_t required = read_music ? kDocumentSectionCount : kBuildSectionCount;
    // With sections missing, every item stands in the wrong section: its names say nothing.
    if (warnings != nullptr && outline.section_count >= required)
        WarnAboutNames(root, read_music, checker);
    if (outline.section_count < required) {
        // Named at the last section there is, which the missing one should follow.
        const XmlNode* last = outline.top;
        // For a document with 3 sections the loop ends on its third section element and the report
        // is made at kSectionNames[3], the fourth name, saying the document has 3 sections; with
        // no section it is made at the top element, and with no top element at no node.
        for (uint32_t s = 0; s < outline.section_count && s < kDocumentSectionCount; ++s)
            last = outline.sections[s];
        const Checker missing = last != nullptr
                                    ? checker.At(kSectionNames[outline.section_count], *last)
                                    : checker.At(kSectionNames[outline.section_count]);
        missing.Report(FormatProblem(kMissingSection, outline.section_count));
        return false;
    }
    for (uint32_t s = 0; s < required; ++s) {
        const Checker section = checker.At(kSectionNames[s], *outline.sections[s]);
        const SectionRule& rule = kSectionRules[s];
        const uint32_t items = document.counts[s];
        // A section over its capacity is reported but still checked item by item, so its other
        // problems are listed too.
        if (rule.capacity != 0 && items > rule.capacity)
            section.Report(FormatProblem(kTooMany, "section", items, "items", rule.capacity));
        rule.check(document, section, *outline.sections[s]);
    }
    // The entries last, each item on its own: an item whose entry loading cannot take is
    // refused however well its element is written.
    if (options.package != nullptr)
        for (uint32_t s = 0; s < required; ++s)
            if (const SectionRule& rule = kSectionRules[s]; rule.entries != nullptr)
                ForEachItem(*outline.sections[s], checker.At(kSectionNames[s]), rule.kind,
                            [&](const XmlNode& element, const Checker& item) {
                                rule.entries(element, item, options.package);
                            });
    // Warnings never affect the result; only problems added by this call do.
    return problems.size() == problems_before;
}

} // namespace korvane
