// Model manipulators: the steps of an object's manipulator list that turn its one placement
// into many (rows and grids, copies standing on the vertices of another mesh, copies pushed
// away from the mesh's centre) or deform the mesh itself (the Rippler's ripple copy).
// Instance lists are plain data built once per object draw; the ripple copy and the placer
// matrix are the program's single instances, so objects are drawn one after the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_data.h"
#include "model/curve.h"

namespace korvane {

struct Project;

// One placement of a mesh: position, rotation about x, y and z in degrees, scale x, y, z.
constexpr int kInstanceValues = 9;
struct ModelInstance {
    std::array<float, kInstanceValues> values{};
};
using InstanceList = std::vector<ModelInstance>;

constexpr int kMaxManipulators = 7;
constexpr int kManipulatorParameters = 16;

// One step of an object's manipulator list, as the document gives it.
struct ManipulatorEntry {
    uint8_t kind = 0;
    uint16_t second_model = 0;              // a mesh handle, 0 = none
    uint8_t second_model_source = 0;        // 0: the mesh-file pool; 1: the dynamic-mesh pool
    std::array<uint8_t, 2> dynamic_flags{}; // bit 7 of byte 0 is parameter 0 ... bit 0 of byte 1
                                            // is parameter 15
    std::array<AnimatedValue, kManipulatorParameters> parameters{};
};

inline bool ManipulatorParameterDynamic(const ManipulatorEntry& entry, int parameter) {
    return ((entry.dynamic_flags[parameter / 8] >> (7 - parameter % 8)) & 1u) != 0;
}

enum class ManipulatorKind : uint8_t {
    kXyzMultiplier = 0,
    kXMultiplier = 1,
    kRippler = 2,
    kModelPlacer = 3,
    kRadialMove = 4,
};

// The catalogue of kinds as the production tools show it: name, whether a second model is
// used, and the parameter names in stored order.
struct ManipulatorDescriptor {
    const char* name;
    bool uses_second_model;
    uint8_t parameter_count;
    std::array<const char*, 12> parameter_names;
};

inline constexpr std::array<ManipulatorDescriptor, 5> kManipulatorCatalogue = {{
    {"XYZ Multiplier",
     false,
     12,
     {"X number", "Y number", "Z number", "Position X step", "Position Y step", "Position Z step",
      "Rotate X step", "Rotate Y step", "Rotate Z step", "Scale X step", "Scale Y step",
      "Scale Z step"}},
    {"X Multiplier",
     false,
     10,
     {"X number", "Position X step", "Position Y step", "Position Z step", "Rotate X step",
      "Rotate Y step", "Rotate Z step", "Scale X step", "Scale Y step", "Scale Z step"}},
    {"Rippler", false, 3, {"Time", "Amplitude", "Wavelength"}},
    {"Model placer",
     true,
     12,
     {"Position X", "Position Y", "Position Z", "Rotate X", "Rotate Y", "Rotate Z", "Scale X",
      "Scale Y", "Scale Z", "Rotate X step", "Rotate Y step", "Rotate Z step"}},
    {"Radial move", false, 1, {"Distance"}},
}};

// The parameters a kind reads: the catalogue's count; a kind beyond the catalogue resolves one
// and leaves the list as it is.
uint8_t ManipulatorParameterCount(uint8_t kind);

// An instance list never grows past this many instances (36 MB): a multiplier whose numbers
// would make more (a curve running away, say) keeps the first ones in order instead of
// exhausting memory.
constexpr uint32_t kMaxInstances = 1u << 20;

using ManipulatorParameters = std::array<float, kManipulatorParameters>;

// The Rippler's scratch copy of the object mesh: its own positions and normals, and with
// buffers on their two GL array buffers. It exists (active) from the first Rippler of an
// object draw until ReleaseRippleCopy after the object; while it exists the object is drawn
// from it instead of from its mesh. The arrays keep their storage from draw to draw.
struct RippleCopy {
    bool active = false;
    uint32_t vertex_count = 0;
    std::vector<float> positions;
    std::vector<float> normals;
    uint32_t position_buffer = 0; // 0: none made
    uint32_t normal_buffer = 0;
};

// The program's one ripple copy.
RippleCopy& GetRippleCopy();

// Ends the copy after an object (or glyph) is drawn: deletes its buffers, if made, and marks
// it gone. Nothing happens when no Rippler made one.
void ReleaseRippleCopy(RippleCopy& ripple);

// The sources an object draw reads: the ripple copy's while it exists, else the mesh's own.
inline const float* DrawnPositions(const RippleCopy& ripple, const MeshData& mesh) {
    return ripple.active ? ripple.positions.data() : mesh.positions.data();
}
inline const float* DrawnNormals(const RippleCopy& ripple, const MeshData& mesh) {
    return ripple.active ? ripple.normals.data() : mesh.normals.data();
}
inline uint32_t DrawnPositionBuffer(const RippleCopy& ripple, uint32_t mesh_buffer) {
    return ripple.active && ripple.position_buffer != 0 ? ripple.position_buffer : mesh_buffer;
}
inline uint32_t DrawnNormalBuffer(const RippleCopy& ripple, uint32_t mesh_buffer) {
    return ripple.active && ripple.normal_buffer != 0 ? ripple.normal_buffer : mesh_buffer;
}

// The centroid of a mesh, the average of its vertex positions (sums in float, times 1 / the
// vertex count), computed on first use and kept with the mesh for good, even when the mesh
// is a dynamic one whose vertices move later. A mesh without vertices has its centre at 0.
const std::array<float, 3>& MeshCentroid(MeshData& mesh);

// The Rippler's displacement of the copy: every coordinate c of every vertex, x, y and z each
// from its own value, becomes c + amplitude * cosine[4096 + k], k = trunc(W' * c + T') rem 4096,
// with T' and W' the time and wavelength in cosine-table steps per radian, rounded to floats.
// Then the copy's normals are recomputed over the mesh's triangles. The cosine table must
// have been built.
void RippleVertices(RippleCopy& ripple, const MeshData& mesh, float time, float amplitude,
                    float wavelength);

// Sets the placer matrix to T(position) * Rx * Ry * Rz * S(scale) from the Model placer's
// first nine parameters.
void SetPlacerMatrix(const ManipulatorParameters& parameters);

// One manipulator step: the list `out` is made from `in` (which is left as it was) by the
// kind with its resolved parameters. object_mesh is the mesh the object draws (the Rippler's
// source, the Radial move's centroid); second_model is the Model placer's, or none. A kind
// beyond the catalogue passes the list on. With use_buffers the Rippler also uploads its copy
// into buffer objects (a GL context must be current).
void ApplyManipulator(const InstanceList& in, uint8_t kind, const ManipulatorParameters& parameters,
                      MeshData& object_mesh, bool use_buffers, const MeshData* second_model,
                      RippleCopy& ripple, InstanceList& out);

// Two lists that take turns as input and output, kept from draw to draw so that building an
// object's instances allocates nothing once they are large enough.
struct InstanceLists {
    InstanceList lists[2];
    int current = 0;
};

// The instances of an object draw: the object's own placement `first`, then each entry in
// order, its parameters resolved at the time (curves of dynamic parameters evaluated) and,
// for a Model placer, its second model looked up (a dynamic mesh brought up to date at the
// time first). Returns the final list, which lives in `lists` until the next build.
const InstanceList& BuildInstanceList(const ModelInstance& first, const ManipulatorEntry* entries,
                                      int entry_count, uint32_t time, Project& project,
                                      MeshData& object_mesh, bool use_buffers, RippleCopy& ripple,
                                      InstanceLists& lists);

} // namespace korvane
