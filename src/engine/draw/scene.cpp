/*
 * Loads a scene's objects from the document, checks them against the project's counts, and draws a
 * scene each frame. The loader and the checker walk an object's children by the same positions:
 * transform values first, then visibility, time offset and billboard, then manipulators, each with
 * an optional second-model element before its parameters. DrawScene gives each object its own
 * time, skips the hidden ones, and fills one ObjectDraw per model, dynamic mesh or glyph.
 * DrawInstances passes each draw to the path chosen for the renderer. The instance lists and the
 * text layout are static, so their storage is reused from call to call.
 */
#include "draw/scene.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/xml.h"
#include "draw/object_draw.h"
#include "draw/scene_fixed.h"
#include "draw/scene_shader.h"
#include "draw/text.h"
#include "mesh/dynamic_mesh.h"
#include "mesh/mesh_file.h"
#include "model/checker.h"
#include "model/document.h"
#include "model/project.h"
#include "texture/image_texture.h"

namespace korvane {

namespace {

// A manipulator whose first child has this name reads it as the second model; every other child is
// a parameter.
constexpr char kManipulatorElement[] = "manipulator";
constexpr char kTooFewChildren[] = "the object has %u children, %u expected at least";
constexpr char kTextTooLong[] = "the text is %u bytes long, at most %u fit";
constexpr char kTooManyScenes[] = "more scenes than the pool holds";
constexpr char kTooManyObjects[] = "the scene has more objects than its list holds";

// The children of an object after its transform values, by position.
constexpr uint32_t kVisibilityChild = 9;
constexpr uint32_t kTimeOffsetChild = 10;
constexpr uint32_t kBillboardChild = 11;
// Manipulators that look up a second model ("Model placer").
constexpr uint8_t kModelPlacer = 3;

// The path every object of a scene is drawn by. OpenGL ES 2 has no fixed function: its
// build leaves scene_fixed and material_fixed out and always draws with shaders.
using DrawObjectPath = void(Project&, const ObjectDraw&);
DrawObjectPath* PathOf(Renderer renderer) {
#if !defined(KORVANE_GLES2)
    // Every other renderer value draws with shaders.
    if (renderer == Renderer::kFixed)
        return DrawObjectFixed;
#else
    (void)renderer;
#endif
    return DrawObjectShader;
}

// Labels for the first children in the checker's messages, in the order of the object's transform
// values.
constexpr std::array<const char*, kObjectValues> kObjectValueNames = {
    "position x", "position y", "position z", "rotation x", "rotation y",
    "rotation z", "scale x",    "scale y",    "scale z",
};

long long IntegerOf(const XmlNode& element, const char* name) {
    return ReadDocumentInteger(GetXmlAttribute(element, name));
}

// A handle field read as the document gives it; a number the field cannot hold names none,
// rather than another item by wrapping (documents that hold one are refused when checked).
uint16_t HandleOf(long long value) {
    // For example 5 gives 5, while 0, -3 and 70000 all give 0.
    return value > 0 && value <= UINT16_MAX ? static_cast<uint16_t>(value) : 0;
}

// The second model of a manipulator is given as real numbers, truncated.
long long TruncatedOf(const XmlNode& element, const char* name) {
    const float value = ReadDocumentReal(GetXmlAttribute(element, name));
    // Values at or beyond ±2^31 give 0, and so does NaN, since it fails the comparison. Otherwise
    // the value is truncated toward zero: 3.7 gives 3 and -3.7 gives -3.
    if (!(std::fabs(value) < 2147483648.0f))
        return 0;
    return static_cast<long long>(value);
}

bool IsManipulatorElement(const XmlNode& node) {
    // The name pointer is checked before it is dereferenced.
    return node.name && *node.name == kManipulatorElement;
}

void LoadManipulatorEntry(const XmlNode& element, ManipulatorEntry& entry) {
    // Only the low byte of the type is kept.
    entry.kind = static_cast<uint8_t>(IntegerOf(element, "type"));
    const XmlNode* child = element.first_child.get();
    if (child != nullptr && IsManipulatorElement(*child)) {
        // Any type that truncates to nonzero gives 1; 0 stays 0. The checker reads type 0 as a
        // mesh file.
        entry.second_model_source = TruncatedOf(*child, "type") != 0 ? 1 : 0;
        entry.second_model = HandleOf(TruncatedOf(*child, "model"));
        // Parameters start after the second-model element.
        child = child->next_sibling.get();
    }
    // Children beyond kManipulatorParameters are not loaded; the checker reports them.
    for (int j = 0; j < kManipulatorParameters && child != nullptr;
         ++j, child = child->next_sibling.get()) {
        bool dynamic = false;
        entry.parameters[j] = LoadAnimatedValue(*child, DynamicWords::kOnlyDynamic, dynamic);
        if (dynamic)
            entry.dynamic_flags[j / 8] |= static_cast<uint8_t>(0x80u >> (j % 8));
    }
}

// An animated value with "type" and "value", both required; only the word "dynamic" names a
// curve.
void CheckObjectValue(const Checker& value, const XmlNode& element, uint32_t curves) {
    // Both attributes are required before either is used, so a value missing both gets both
    // reported.
    const char* type = value.Require(element, "type");
    const char* text = value.Require(element, "value");
    if (type != nullptr && IsDynamicWord(type, DynamicWords::kOnlyDynamic))
        value.CheckHandle(text, "curve", curves, false);
}

void ValidateManipulator(const Checker& manipulator, const XmlNode& element,
                         const SceneReferences& references) {
    const char* kind = manipulator.Require(element, "type");
    const XmlNode* child = element.first_child.get();
    if (child != nullptr && IsManipulatorElement(*child)) {
        const Checker second_model = manipulator.At("second model");
        const char* source = second_model.Require(*child, "type");
        const char* model = second_model.Require(*child, "model");
        // Only the Model placer looks its second model up.
        if (kind != nullptr && static_cast<uint8_t>(ReadDocumentInteger(kind)) == kModelPlacer &&
            source != nullptr && model != nullptr) {
            const long long handle = TruncatedOf(*child, "model");
            // The same rule the loader uses: type 0 is a mesh file and anything else a dynamic
            // mesh.
            const bool mesh_file = TruncatedOf(*child, "type") == 0;
            const uint32_t count = mesh_file ? references.mesh_files : references.dynamic_meshes;
            // 0 names none and passes. With 4 mesh files, a model of 5 or -1 is reported. The
            // handle is truncated as the loader truncates it, so 2.9 is checked as 2.
            if (handle != 0 && (handle < 1 || static_cast<unsigned long long>(handle) > count))
                second_model.Report(
                    FormatProblem(kNamesNothing, mesh_file ? "mesh file" : "dynamic mesh", handle));
        }
        child = child->next_sibling.get();
    }
    uint32_t parameters = 0;
    // Counting goes on past the limit so the report can give the full count, but only the first
    // kManipulatorParameters children are checked.
    for (; child != nullptr; child = child->next_sibling.get(), ++parameters)
        if (parameters < static_cast<uint32_t>(kManipulatorParameters))
            CheckObjectValue(manipulator.Item("parameter", parameters, *child), *child,
                             references.curves);
    if (parameters > static_cast<uint32_t>(kManipulatorParameters))
        manipulator.Report(FormatProblem(kTooMany, "manipulator", parameters, "parameters",
                                         static_cast<unsigned>(kManipulatorParameters)));
}

void ValidateObject(const Checker& object, const XmlNode& element,
                    const SceneReferences& references) {
    const char* type = object.Require(element, "type");
    const char* mesh = object.Require(element, "object");
    const char* material = object.Require(element, "material");
    // The kind is kept in a byte, as the loader keeps it.
    const auto kind = static_cast<SceneObjectKind>(static_cast<uint8_t>(ReadDocumentInteger(type)));
    if (type != nullptr && kind == SceneObjectKind::kModel)
        object.CheckHandle(mesh, "mesh file", references.mesh_files, true);
    if (type != nullptr && kind == SceneObjectKind::kDynamicMesh)
        object.CheckHandle(mesh, "dynamic mesh", references.dynamic_meshes, true);
    // The material is checked for every kind; the mesh handle only for models and dynamic meshes.
    object.CheckHandle(material, "material", references.materials, true);
    if (type != nullptr && kind == SceneObjectKind::kText) {
        object.CheckHandle(object.Require(element, "font"), "font", references.fonts, true);
        if (const char* text = object.Require(element, "text")) {
            const size_t length = std::strlen(text);
            // At most kObjectTextSize - 1 bytes fit, which is the bound the loader copies, leaving
            // the last byte for the terminator.
            if (length >= kObjectTextSize)
                object.Report(FormatProblem(kTextTooLong, static_cast<unsigned>(length),
                                            static_cast<unsigned>(kObjectTextSize - 1)));
        }
    }

    const uint32_t children = CountXmlChildren(element);
    if (children < kObjectFixedChildren) {
        // Returns here, so no child is read by position when the fixed children are not all
        // present.
        object.Report(FormatProblem(kTooFewChildren, children, kObjectFixedChildren));
        return;
    }
    const uint32_t manipulators = children - kObjectFixedChildren;
    // Reported, but the loop below still checks the first kMaxManipulators manipulators.
    if (manipulators > static_cast<uint32_t>(kMaxManipulators))
        object.Report(FormatProblem(kTooMany, "object", manipulators, "manipulators",
                                    static_cast<unsigned>(kMaxManipulators)));

    uint32_t n = 0;
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get(), ++n) {
        if (n < static_cast<uint32_t>(kObjectValues)) {
            CheckObjectValue(object.At(kObjectValueNames[n]), *child, references.curves);
        } else if (n == kVisibilityChild) {
            const Checker visibility = object.At("visibility");
            visibility.CheckHandle(visibility.Require(*child, "value"), "curve", references.curves,
                                   true);
        } else if (n == kTimeOffsetChild) {
            object.At("time offset").Require(*child, "value");
        } else if (n == kBillboardChild) {
            object.At("billboard").Require(*child, "value");
        } else if (n - kObjectFixedChildren < static_cast<uint32_t>(kMaxManipulators)) {
            ValidateManipulator(object.Item("manipulator", n - kObjectFixedChildren, *child),
                                *child, references);
        }
    }
}

// One draw handed to the path: the object's instances through its manipulator list for the
// draw's mesh, then the ripple copy a Rippler made of that mesh let go. A list the
// manipulators leave empty draws nothing.
void DrawInstances(Project& project, ObjectDraw& draw, InstanceLists& lists,
                   DrawObjectPath* draw_object) {
    // Whether the draw uses buffer objects is passed along, so the instance list is built for the
    // same vertex path the draw will take.
    draw.instances = &BuildObjectInstances(*draw.object, draw.time, project, *draw.mesh,
                                           DrawsFromBuffers(draw), lists);
    if (!draw.instances->empty())
        draw_object(project, draw);
    // Released even when the list was empty, so a copy made of this mesh is not read by the next
    // draw.
    ReleaseRippleCopy(GetRippleCopy());
}

// A text object: per glyph with a mesh, in order, a draw of the glyph's mesh file with the
// glyph's material and bitmap, shifted along x by the pen. Nothing for an object whose font
// names nothing or whose text is empty.
void DrawTextGlyphs(Project& project, const ObjectDraw& text, InstanceLists& lists,
                    DrawObjectPath* draw_object) {
    const SceneObject& object = *text.object;
    const Font* font = PoolGet(project.fonts, object.font);
    // A null font or an empty text returns before the layout is touched.
    if (font == nullptr || object.text[0] == '\0')
        return;
    // Kept from frame to frame: a text draws without allocating once its lists are grown.
    static TextLayout layout;
    LayOutText(*font, object.text.data(), layout);
    for (uint32_t n = 0; n < layout.count; ++n) {
        const PlacedGlyph& placed = layout.glyphs[n];
        // A glyph whose mesh handle names nothing is skipped, and the glyphs after it still draw.
        MeshFile* file = PoolGet(project.mesh_files, font->meshes[placed.glyph]);
        if (file == nullptr)
            continue;
        // Copied from the text's draw, so the object, time, caps and camera carry over, and only
        // the glyph's own fields are replaced.
        ObjectDraw draw = text;
        draw.mesh = &file->mesh;
        draw.file = file;
        // Glyphs take the font's material for that glyph, not the text object's material.
        draw.material = font->materials[placed.glyph];
        draw.billboard = (object.dynamic_bits & kBillboardBit) != 0;
        draw.pen = placed.pen;
        const ImageTexture* bitmap = PoolGet(project.image_files, font->bitmaps[placed.glyph]);
        // A bitmap handle that names nothing gives 0, so BindGlyphBitmap binds nothing.
        draw.bitmap = bitmap != nullptr ? bitmap->gl_texture : 0;
        DrawInstances(project, draw, lists, draw_object);
    }
}

} // namespace

void LoadSceneObject(const XmlNode& element, SceneObject& object) {
    // Reset first, so nothing from an earlier load of this slot survives, including its
    // manipulator count and dynamic bits.
    object = SceneObject{};
    object.kind = static_cast<uint8_t>(IntegerOf(element, "type"));
    object.mesh = HandleOf(IntegerOf(element, "object"));
    object.material = HandleOf(IntegerOf(element, "material"));
    object.font = HandleOf(IntegerOf(element, "font"));
    if (const char* text = GetXmlAttribute(element, "text"))
        std::strncpy(object.text.data(), text, kObjectTextSize - 1);

    uint32_t n = 0;
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get(), ++n) {
        if (n < static_cast<uint32_t>(kObjectValues)) {
            bool dynamic = false;
            object.transform[n] = LoadAnimatedValue(*child, DynamicWords::kOnlyDynamic, dynamic);
            if (dynamic)
                object.dynamic_bits |= static_cast<uint16_t>(1u << n);
        } else if (n == kVisibilityChild) {
            object.visibility_curve = HandleOf(IntegerOf(*child, "value"));
        } else if (n == kTimeOffsetChild) {
            object.time_offset = ReadDocumentReal(GetXmlAttribute(*child, "value"));
        } else if (n == kBillboardChild) {
            // Only exactly 1 marks a billboard; any other value leaves it off.
            if (IntegerOf(*child, "value") == 1)
                object.dynamic_bits |= kBillboardBit;
        } else if (object.manipulator_count < kMaxManipulators) {
            LoadManipulatorEntry(*child, object.manipulators[object.manipulator_count]);
            ++object.manipulator_count;
        }
    }
}

std::string LoadSceneElement(const XmlNode& element, Project& project) {
    Scene* scene = PoolGet(project.scenes, PoolAdd(project.scenes));
    // A full scene pool gives no scene, so the load stops with a message.
    if (scene == nullptr)
        return kTooManyScenes;
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get()) {
        SceneObject* object = PoolGet(scene->objects, PoolAdd(scene->objects));
        // When the object list is full, the scene stays in the pool with the objects loaded so
        // far.
        if (object == nullptr)
            return kTooManyObjects;
        LoadSceneObject(*child, *object);
    }
    // An empty string means the scene loaded.
    return std::string();
}

void ValidateSceneElement(const XmlNode& element, const SceneReferences& references,
                          const Checker& scene) {
    // An object's problems read "scenes, scene 1: object 2: ...": the object follows its
    // scene after a colon, as they have always been printed.
    uint32_t objects = 0;
    // Pre-incrementing numbers the objects from 1 in the messages.
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        ValidateObject(scene.Property("object " + std::to_string(++objects), *child), *child,
                       references);
    // The loop counted every object, so the full count is reported against the pool's capacity.
    const uint32_t capacity = SmallResourcePool<SceneObject>::kCapacity;
    if (objects > capacity)
        scene.Report(FormatProblem(kTooMany, "scene", objects, "objects", capacity));
}

uint32_t ObjectTime(uint32_t time, float time_offset) {
    // The time is converted to float first, so times above 2^24 are rounded before the offset is
    // added.
    const float sum = static_cast<float>(time) + time_offset;
    // NaN or infinity gives time 0. Otherwise, for time 100 and offset -130.5: the sum -30.5
    // truncates to -30, fmod keeps -30, and adding 2^32 gives 4294967266.
    if (!std::isfinite(sum))
        return 0;
    // Truncation first, then the value modulo 2^32: -30 becomes 2^32 - 30.
    constexpr double kWrap = 4294967296.0;
    double wrapped = std::fmod(std::trunc(static_cast<double>(sum)), kWrap);
    if (wrapped < 0.0)
        wrapped += kWrap;
    return static_cast<uint32_t>(wrapped);
}

bool ObjectVisible(const SceneObject& object, uint32_t object_time,
                   ResourcePool<FunctionCurve>& curves) {
    if (object.visibility_curve == 0)
        return true;
    // A value below 1 hides the object: 0.99 hides it and 1.0 shows it. NaN fails the comparison,
    // so it shows the object.
    return !(EvaluateCurveHandle(curves, object.visibility_curve, object_time) < 1.0f);
}

const InstanceList& BuildObjectInstances(const SceneObject& object, uint32_t object_time,
                                         Project& project, MeshData& mesh, bool use_buffers,
                                         InstanceLists& lists) {
    ModelInstance instance;
    // Bit n of the dynamic bits picks whether value n is read from a curve at the object's time or
    // taken as it is.
    for (int n = 0; n < kObjectValues; ++n)
        instance.values[n] = ResolveAnimatedValue(
            object.transform[n], (object.dynamic_bits >> n) & 1u, object_time, project.curves);
    // The returned list lives in lists and stays valid until lists is built again.
    return BuildInstanceList(instance, object.manipulators.data(), object.manipulator_count,
                             object_time, project, mesh, use_buffers, GetRippleCopy(), lists);
}

void DrawScene(Project& project, uint16_t scene_handle, uint32_t time, const RenderCaps& caps,
               Renderer renderer, const CameraAngles& camera) {
    Scene* scene = PoolGet(project.scenes, scene_handle);
    // A handle that names no scene draws nothing.
    if (scene == nullptr)
        return;
    DrawObjectPath* draw_object = PathOf(renderer);
    // Lists for every object of every frame: their storage is kept.
    static InstanceLists lists;
    for (uint32_t position = 1; position <= scene->objects.count; ++position) {
        // Positions run from 1 to the pool's count, and empty slots come back null and are
        // skipped.
        const SceneObject* object = PoolGetAt(scene->objects, position);
        if (object == nullptr)
            continue;
        const uint32_t object_time = ObjectTime(time, object->time_offset);
        if (!ObjectVisible(*object, object_time, project.curves))
            continue;

        ObjectDraw draw;
        draw.object = object;
        draw.time = object_time;
        draw.caps = caps;
        draw.camera = camera;
        switch (static_cast<SceneObjectKind>(object->kind)) {
        case SceneObjectKind::kModel: {
            MeshFile* file =
                object->material != 0 ? PoolGet(project.mesh_files, object->mesh) : nullptr;
            if (file == nullptr)
                continue;
            draw.mesh = &file->mesh;
            draw.file = file;
            break;
        }
        case SceneObjectKind::kDynamicMesh: {
            DynamicMesh* dynamic =
                object->material != 0 ? PoolGet(project.dynamic_meshes, object->mesh) : nullptr;
            if (dynamic == nullptr)
                continue;
            // Updated at this object's time each time it is drawn, before its instances are built.
            UpdateDynamicMesh(*dynamic, project.curves, object_time);
            draw.mesh = &dynamic->mesh;
            draw.dynamic_mesh = true;
            break;
        }
        case SceneObjectKind::kText:
            // Glyph by glyph, each as a model of its own shifted by the pen.
            DrawTextGlyphs(project, draw, lists, draw_object);
            continue;
        default:
            // Any other kind draws nothing.
            continue;
        }
        draw.material = object->material;
        draw.billboard = (object->dynamic_bits & kBillboardBit) != 0;
        DrawInstances(project, draw, lists, draw_object);
    }
}

void UseProjection(Renderer renderer) {
#if !defined(KORVANE_GLES2)
    // Only the fixed path loads a projection here; on the shader path this does nothing.
    if (renderer == Renderer::kFixed)
        LoadProjectionFixed();
#else
    (void)renderer;
#endif
}

} // namespace korvane
