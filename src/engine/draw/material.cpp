/*
 * Reads material and texture-reference elements into Material and TextureRef records, checks those
 * elements before they are loaded, and resolves a texture reference to a GL texture at a given
 * time. Each property element is matched by name against one table that gives its kind and index.
 * LoadProperty then dispatches on the kind to the right field, and ValidateMaterialElement walks
 * the same table to report absent attributes and handles that name no item. Loading does no
 * checking of its own; the validators report through the Checker and never touch a Material.
 * Properties an element lacks keep the defaults set by the Material constructor.
 */
#include "draw/material.h"

#include <cstdio>
#include <cstring>

#include "data/xml.h"
#include "draw/shader_gen.h"
#include "model/checker.h"
#include "model/document.h"
#include "model/project.h"
#include "texture/image_effects.h"
#include "texture/image_texture.h"
#include "texture/texture_graph.h"

namespace korvane {

namespace {

constexpr char kValueAttribute[] = "value";
constexpr char kNotAnOutput[] =
    "texture %lld is not an output of the texture graph (operation 255): it has no image";
constexpr char kUnknownKind[] = "type %lld is not a texture source (0 to 3)";

// Colour components and line width start where OpenGL's own state starts, so that a
// material that leaves them out draws its mesh in plain white lines of one pixel.
constexpr float kDefaultColour = 1.0f;
constexpr float kDefaultLineWidth = 1.0f;

// How a property element of a material is read.
enum class PropertyKind : uint8_t {
    kFlag,       // an integer byte field
    kAnimated,   // an animated value; every type word but "static" is dynamic
    kLight,      // a light handle (light 1, light 2, fog colour)
    kTexture,    // a texture reference handle with the stage's four attributes
    kUniforms,   // "u1" ... "u24": curve handles of the custom shaders' uniforms
    kShaderText, // the text content of a custom shader
};

enum class Flag : uint8_t {
    kBackfaceCulling,
    kDepthTest,
    kNormalization,
    kWireframe,
    kBlendFunction,
    kFogType,
    kEnableGlsl,
};

struct MaterialProperty {
    const char* name;
    PropertyKind kind;
    uint8_t index; // the Flag, MaterialValue, light (0, 1, 2 = fog colour), stage or shader
};

// The property elements a material element may hold, by element name.
constexpr MaterialProperty kMaterialProperties[] = {
    {"backface_culling", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kBackfaceCulling)},
    {"depth_test", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kDepthTest)},
    {"normalization", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kNormalization)},
    {"wireframe", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kWireframe)},
    {"blend_function", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kBlendFunction)},
    {"fogtype", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kFogType)},
    {"enable_glsl", PropertyKind::kFlag, static_cast<uint8_t>(Flag::kEnableGlsl)},
    {"red", PropertyKind::kAnimated, kMaterialRed},
    {"green", PropertyKind::kAnimated, kMaterialGreen},
    {"blue", PropertyKind::kAnimated, kMaterialBlue},
    {"alpha", PropertyKind::kAnimated, kMaterialAlpha},
    {"linewidth", PropertyKind::kAnimated, kMaterialLineWidth},
    {"fogstart", PropertyKind::kAnimated, kMaterialFogStart},
    {"fogend", PropertyKind::kAnimated, kMaterialFogEnd},
    {"light1", PropertyKind::kLight, 0},
    {"light2", PropertyKind::kLight, 1},
    {"fogcolor", PropertyKind::kLight, 2},
    {"texture1", PropertyKind::kTexture, 0},
    {"texture2", PropertyKind::kTexture, 1},
    {"texture3", PropertyKind::kTexture, 2},
    {"glsl_uniforms", PropertyKind::kUniforms, 0},
    {"vertex_shader", PropertyKind::kShaderText, 0},
    {"fragment_shader", PropertyKind::kShaderText, 1},
};

// Linear search of the table; the first entry with an equal name wins. An element without a name
// matches nothing, so both loading and validation skip it.
const MaterialProperty* FindProperty(const XmlNode& element) {
    if (!element.name)
        return nullptr;
    for (const MaterialProperty& property : kMaterialProperties)
        if (*element.name == property.name)
            return &property;
    return nullptr;
}

// The stage attributes of a texture property, in the order of their fields.
constexpr const char* kStageAttributes[] = {"wrapmode", "cgenmode", "rotation", "function"};

// "u1" ... "u24".
std::string UniformAttribute(int slot) {
    // Slot 0 gives "u1" and slot 23 gives "u24", matching the uniform_curves order.
    return "u" + std::to_string(slot + 1);
}

uint8_t ByteOf(const XmlNode& element, const char* name) {
    // Plain narrowing with no range check, so "300" is stored as 44 (300 mod 256). Only the
    // validators look at the full value.
    return static_cast<uint8_t>(ReadDocumentInteger(GetXmlAttribute(element, name)));
}

uint32_t HandleOf(const XmlNode& element, const char* name) {
    // Narrowing with no check, so "-1" becomes 4294967295. NamesItem compares the unnarrowed
    // number during validation.
    return static_cast<uint32_t>(ReadDocumentInteger(GetXmlAttribute(element, name)));
}

// Dispatches on the table's kind; the table's index selects the flag, value slot, light, stage or
// shader text.
void LoadProperty(const XmlNode& element, const MaterialProperty& property, Material& material) {
    switch (property.kind) {
    case PropertyKind::kFlag: {
        const uint8_t value = ByteOf(element, kValueAttribute);
        switch (static_cast<Flag>(property.index)) {
        case Flag::kBackfaceCulling:
            material.backface_culling = value;
            break;
        case Flag::kDepthTest:
            material.depth_test = value;
            break;
        case Flag::kNormalization:
            material.normalization = value;
            break;
        case Flag::kWireframe:
            material.wireframe = value;
            break;
        case Flag::kBlendFunction:
            material.blend_function = value;
            break;
        case Flag::kFogType:
            material.fog_type = value;
            break;
        case Flag::kEnableGlsl:
            material.use_custom_shaders = value;
            break;
        }
        break;
    }
    case PropertyKind::kAnimated: {
        bool dynamic = false;
        // Every type word except "static" makes the value a curve handle. Lights differ: there
        // only "dynamic" does. The flag is stored at the same index as the value, in MaterialValue
        // order.
        material.values[property.index] =
            LoadAnimatedValue(element, DynamicWords::kAllButStatic, dynamic);
        material.dynamic[property.index] = dynamic ? 1 : 0;
        break;
    }
    case PropertyKind::kLight: {
        const uint32_t handle = HandleOf(element, kValueAttribute);
        // Index 2 is the fog colour, a light whose diffuse colour is used.
        if (property.index == 0)
            material.light1 = handle;
        else if (property.index == 1)
            material.light2 = handle;
        else
            material.fog_color = handle;
        break;
    }
    case PropertyKind::kTexture: {
        // Table indices 0 to 2 stay within the kTextureStages arrays.
        const int stage = property.index;
        material.textures[stage] = HandleOf(element, kValueAttribute);
        // The stage attributes are read in kStageAttributes order: wrap mode, coordinate
        // generation, rotation, combine function.
        material.wrap_modes[stage] = ByteOf(element, kStageAttributes[0]);
        material.coordinate_generation[stage] = ByteOf(element, kStageAttributes[1]);
        material.rotation[stage] = ByteOf(element, kStageAttributes[2]);
        material.functions[stage] = ByteOf(element, kStageAttributes[3]);
        break;
    }
    case PropertyKind::kUniforms:
        // All 24 slots are written, so a glsl_uniforms element replaces every uniform curve, not
        // only the attributes it carries.
        for (int slot = 0; slot < kUniformSlots; ++slot)
            material.custom.uniform_curves[slot] =
                HandleOf(element, UniformAttribute(slot).c_str());
        break;
    case PropertyKind::kShaderText: {
        // A shader element without text stores an empty string. The text is unescaped in place,
        // then moved into the vertex shader (index 0) or fragment shader (index 1).
        std::string text = element.text ? *element.text : std::string();
        UnescapeXmlText(text);
        (property.index == 0 ? material.custom.vertex_shader : material.custom.fragment_shader) =
            std::move(text);
        break;
    }
    }
}

// A handle read from a document, compared before it is narrowed to its field so that a
// large number cannot wrap onto an existing item.
bool NamesItem(long long handle, uint32_t count, bool zero_is_none) {
    // With count 5: handle 0 passes only when zero_is_none is set, 1 to 5 pass, and 6 fails.
    // Because the comparison uses the long long value, 4294967297 fails even though it would
    // narrow to 1.
    if (handle == 0 && zero_is_none)
        return true;
    return handle >= 1 && static_cast<unsigned long long>(handle) <= count;
}

} // namespace

// Colour, alpha and line width start at 1 and fog start and end at 0. The dynamic flags stay 0
// from their initializers, so every default value is static.
Material::Material() {
    values[kMaterialRed] = MakeStaticValue(kDefaultColour);
    values[kMaterialGreen] = MakeStaticValue(kDefaultColour);
    values[kMaterialBlue] = MakeStaticValue(kDefaultColour);
    values[kMaterialAlpha] = MakeStaticValue(kDefaultColour);
    values[kMaterialLineWidth] = MakeStaticValue(kDefaultLineWidth);
    values[kMaterialFogStart] = MakeStaticValue(0.0f);
    values[kMaterialFogEnd] = MakeStaticValue(0.0f);
}

// Defined here rather than in the header, where ShaderProgram is only declared, because unique_ptr
// needs a complete type to destroy its object.
Material::~Material() = default;

// Pass materials are copies that never plan passes or build programs of their own.
Material::Material(const Material& other)
    : backface_culling(other.backface_culling), depth_test(other.depth_test),
      normalization(other.normalization), wireframe(other.wireframe),
      blend_function(other.blend_function), fog_type(other.fog_type), dynamic(other.dynamic),
      values(other.values), light1(other.light1), light2(other.light2), textures(other.textures),
      fog_color(other.fog_color), wrap_modes(other.wrap_modes),
      coordinate_generation(other.coordinate_generation), rotation(other.rotation),
      functions(other.functions), custom(other.custom),
      use_custom_shaders(other.use_custom_shaders) {}

void LoadTextureRef(const XmlNode& element, TextureRef& ref) {
    // The kind is narrowed to a byte and cast with no check. Only kinds 0 to 3, which validation
    // enforces, match a case in ResolveTextureRef.
    ref.kind = static_cast<TextureRefKind>(ByteOf(element, "type"));
    ref.handle = HandleOf(element, "id");
}

void ValidateTextureRefElement(const XmlNode& element, const TextureRefTargets& targets,
                               const Checker& reference) {
    const char* type = reference.Require(element, "type");
    const char* id = reference.Require(element, "id");
    // Require gives null for an absent attribute. If either attribute is absent, no further checks
    // run.
    if (type == nullptr || id == nullptr)
        return;
    // The kind is compared as a long long, so 258 falls to the default branch instead of being
    // read as kind 2 after narrowing to a byte.
    const long long kind = ReadDocumentInteger(type);
    switch (kind) {
    case static_cast<long long>(TextureRefKind::kProcedural):
        reference.CheckHandle(id, "texture", targets.procedural_textures, false);
        // Only the outputs of the texture graph (operation 255) own a GL texture to bind.
        if (NamesItem(ReadDocumentInteger(id), targets.procedural_textures, false)) {
            const size_t named = static_cast<size_t>(ReadDocumentInteger(id)) - 1;
            if (named < targets.procedural_operations.size() &&
                targets.procedural_operations[named] != kOutputOperation)
                reference.Report(FormatProblem(kNotAnOutput, ReadDocumentInteger(id)));
        }
        break;
    case static_cast<long long>(TextureRefKind::kImage):
        reference.CheckHandle(id, "image file", targets.image_files, false);
        break;
    case static_cast<long long>(TextureRefKind::kEffect):
        reference.CheckHandle(id, "2D-effect texture", targets.effect_textures, false);
        break;
    case static_cast<long long>(TextureRefKind::kCubeMap):
        reference.CheckHandle(id, "cube map", targets.cube_maps, false);
        break;
    default: {
        // 128 bytes hold the format text plus any long long; snprintf truncates anything longer.
        char line[128];
        std::snprintf(line, sizeof line, kUnknownKind, kind);
        reference.Report(line);
        break;
    }
    }
}

ResolvedTexture ResolveTextureRef(Project& project, uint32_t texture_ref, uint32_t time,
                                  const RenderCaps& caps) {
    ResolvedTexture resolved;
    // Handle 0, or a handle the pool lacks, yields the default result: texture 0, not a cube map.
    const TextureRef* ref = PoolGet(project.texture_refs, texture_ref);
    if (ref == nullptr)
        return resolved;
    switch (ref->kind) {
    case TextureRefKind::kProcedural:
        if (const ProceduralTexture* texture = PoolGet(project.textures, ref->handle))
            resolved.gl_texture = texture->gl_texture;
        break;
    case TextureRefKind::kImage:
        if (const ImageTexture* image = PoolGet(project.image_files, ref->handle))
            resolved.gl_texture = image->gl_texture;
        break;
    case TextureRefKind::kEffect:
        // Brought up to date for this time first (through a pixel buffer when caps has pbo).
        resolved.gl_texture = UseImageEffect(project, ref->handle, time, caps.pbo != 0);
        break;
    case TextureRefKind::kCubeMap:
        if (const CubeMapTexture* cube = PoolGet(project.cube_maps, ref->handle)) {
            resolved.gl_texture = cube->gl_texture;
            resolved.cube_map = true;
        }
        break;
    }
    return resolved;
}

void LoadMaterial(const XmlNode& element, Material& material) {
    // Children are applied in document order, so when a property appears twice, the later
    // element's values win.
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        if (const MaterialProperty* property = FindProperty(*child))
            LoadProperty(*child, *property, material);
}

void ValidateMaterialElement(const XmlNode& element, const MaterialReferences& references,
                             const Checker& material) {
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get()) {
        const MaterialProperty* property = FindProperty(*child);
        if (property == nullptr)
            continue;
        // Every report for this property, including those for each uniform slot, is placed at the
        // property's name.
        const Checker at_property = material.Property(property->name, *child);
        if (property->kind == PropertyKind::kUniforms) {
            for (int slot = 0; slot < kUniformSlots; ++slot) {
                const std::string name = UniformAttribute(slot);
                // A uniform's curve may be 0, meaning none.
                at_property.Property(name).CheckHandle(GetXmlAttribute(*child, name.c_str()),
                                                       "curve", references.curves, true);
            }
            continue;
        }
        // Shader texts carry no attributes to check.
        if (property->kind == PropertyKind::kShaderText)
            continue;
        // Every remaining kind needs "value". When it is absent, Require reports it and no handle
        // check follows.
        const char* value = at_property.Require(*child, kValueAttribute);
        if (value == nullptr)
            continue;
        switch (property->kind) {
        case PropertyKind::kAnimated:
            // Uses the same word rule as loading, so the two agree on which values are curve
            // handles. A static value holds a number and is not checked. A dynamic value must name
            // a curve, so 0 is refused.
            if (IsDynamicWord(GetXmlAttribute(*child, "type"), DynamicWords::kAllButStatic))
                at_property.CheckHandle(value, "curve", references.curves, false);
            break;
        case PropertyKind::kLight:
            // Lights, including the fog colour, and texture references accept 0 as none.
            at_property.CheckHandle(value, "light", references.lights, true);
            break;
        case PropertyKind::kTexture:
            at_property.CheckHandle(value, "texture reference", references.texture_refs, true);
            break;
        // Flags only need their "value" attribute; its number is not range-checked.
        default:
            break;
        }
    }
}

} // namespace korvane
