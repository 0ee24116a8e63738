// Scenes and their objects, and DrawScene, which draws the objects of one scene through the
// camera a layer has set up: models and dynamic meshes, each placed by its nine animated
// transform values, shown or hidden by its visibility curve, drawn with its material.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/render_caps.h"
#include "math/matrices.h"
#include "mesh/manipulators.h"
#include "model/curve.h"
#include "model/pool.h"

namespace korvane {

class Checker;
struct Project;
struct XmlNode;

enum class SceneObjectKind : uint8_t {
    kModel = 0,       // a mesh file
    kDynamicMesh = 1, // recomputed for the object's time
    kText = 2,        // a line of glyph meshes of a font
};

// The nine transform values of an object, in their stored order (rotations in degrees).
enum ObjectValue : uint8_t {
    kObjectPositionX = 0,
    kObjectPositionY,
    kObjectPositionZ,
    kObjectRotationX,
    kObjectRotationY,
    kObjectRotationZ,
    kObjectScaleX,
    kObjectScaleY,
    kObjectScaleZ,
};
constexpr int kObjectValues = 9;

// Bits 0 to 8 of an object's dynamic bits say which transform values hold curve handles;
// bit 9 turns the object to face the camera.
constexpr uint16_t kBillboardBit = 1u << 9;

// An object element's children: nine transform values, the visibility curve, the time
// offset and the billboard switch; every further child is a manipulator entry.
constexpr uint32_t kObjectFixedChildren = 12;
// A text of at most 31 bytes and its terminating zero.
constexpr size_t kObjectTextSize = 32;

struct SceneObject {
    uint8_t kind = 0;  // a SceneObjectKind; other values draw nothing
    uint16_t mesh = 0; // mesh-file handle for models, dynamic-mesh handle for dynamic meshes
    uint16_t material = 0;
    std::array<AnimatedValue, kObjectValues> transform{};
    uint16_t dynamic_bits = 0; // see kBillboardBit
    uint16_t font = 0;
    std::array<char, kObjectTextSize> text{};
    uint16_t visibility_curve = 0; // 0 = always visible
    float time_offset = 0.0f;      // added to the layer's time
    uint8_t manipulator_count = 0;
    std::array<ManipulatorEntry, kMaxManipulators> manipulators{};
};

// One scene of the project's scene pool: its objects, drawn in list order. A scene without
// objects is still a scene: a layer that draws it counts as drawing.
struct Scene {
    SmallResourcePool<SceneObject> objects;
};

// Instances of an object are ModelInstances (mesh/manipulators.h), one value per transform
// value.
static_assert(kInstanceValues == kObjectValues, "an instance holds an object's transform");

// Reads one object element (see kObjectFixedChildren). Children the element lacks leave
// their fields at 0; manipulator entries past the seventh are not read.
void LoadSceneObject(const XmlNode& element, SceneObject& object);

// One item of the scenes section: adds a scene to the project's pool and reads its object
// elements into its list. Returns an error line, empty when it loaded.
std::string LoadSceneElement(const XmlNode& element, Project& project);

// The number of items of the pools that scene objects name.
struct SceneReferences {
    uint32_t curves = 0;
    uint32_t materials = 0;
    uint32_t mesh_files = 0;
    uint32_t dynamic_meshes = 0;
    uint32_t fonts = 0;
};

// What a scenes item lacks for loading: at most 255 objects, each with its attributes
// ("type", "object", "material"; "font" and "text" of at most 31 bytes for text), its twelve
// fixed children with what they read, at most seven manipulator entries of at most 16
// parameters, and handles that name items (0 means none, but not for the curve of a dynamic
// value). One line per problem, placed at the object (and manipulator) it concerns.
void ValidateSceneElement(const XmlNode& element, const SceneReferences& references,
                          const Checker& scene);

// The object's time for a layer time: the whole part of time + offset, wrapped to 32 bits,
// so that an object running ahead of its layer's start sees a very late time.
uint32_t ObjectTime(uint32_t time, float time_offset);

// Whether an object shows at its time: without a visibility curve always; with one, while
// the curve is at least 1.
bool ObjectVisible(const SceneObject& object, uint32_t object_time,
                   ResourcePool<FunctionCurve>& curves);

// The object's instances at its time for a draw of mesh: its own placement through its
// manipulator list (a Rippler leaves the ripple copy of mesh, uploaded to buffers with
// use_buffers). The list lives in lists until their next build.
const InstanceList& BuildObjectInstances(const SceneObject& object, uint32_t object_time,
                                         Project& project, MeshData& mesh, bool use_buffers,
                                         InstanceLists& lists);

// Draws the scene of the given handle at a time (hundredths of a second), after the frame
// renderer has set the projection and view matrices: each object's time and visibility, its
// instances and its mesh, then the object handed to the renderer's path (scene_fixed or
// scene_shader), chosen once for the whole scene. The camera angles are those of the view
// matrix, for objects that face the camera; caps vbo selects buffer objects for models.
void DrawScene(Project& project, uint16_t scene, uint32_t time, const RenderCaps& caps,
               Renderer renderer, const CameraAngles& camera);

// Hands the projection matrix just set to the renderer's path: the fixed-function path loads
// it into OpenGL, the shader path reads it from the matrix set with every draw.
void UseProjection(Renderer renderer);

} // namespace korvane
