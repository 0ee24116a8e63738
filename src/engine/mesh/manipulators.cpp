/*
 * Builds the instances an object is drawn with by running its manipulator entries in order over
 * two lists that swap roles as input and output. The multipliers and the Model placer expand each
 * input instance into copies; Radial move shifts every instance; the Rippler leaves the list alone
 * and deforms a scratch copy of the mesh, which later Ripplers of the same draw keep deforming
 * until ReleaseRippleCopy ends it. The ripple copy, the placed vertices and the placer matrix slot
 * are each single shared state, so only one object's build may run at a time.
 */
#include "mesh/manipulators.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "gl/gl.h"
#include "math/cosine_table.h"
#include "math/matrices.h"
#include "mesh/dynamic_mesh.h"
#include "mesh/mesh_file.h"
#include "mesh/normals.h"
#include "model/project.h"

namespace korvane {

namespace {

// Cosine-table steps per radian (4096 / 2 pi), as the dynamic meshes scale their angles.
constexpr double kStepsPerRadian = 651.8986469;

// Where the values of an instance sit.
constexpr int kPosition = 0;
constexpr int kRotation = 3;
constexpr int kScale = 6;

// The one copy GetRippleCopy hands out; its arrays and buffers outlive each draw until
// ReleaseRippleCopy deletes the buffers.
RippleCopy ripple_copy;
// The Model placer's second-model vertices after the placer matrix; kept between draws.
std::vector<float> placed_points;

// A count parameter: truncated toward zero, below 0 (or not a number) none, and never more
// than a list may hold.
uint32_t CountOf(float number) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0; 0.9 gives
    // 0 as well.
    if (!(number >= 1.0f))
        return 0;
    // Capped before the cast, since converting a float beyond the uint32_t range is undefined; 3.7
    // gives 3.
    if (number >= static_cast<float>(kMaxInstances))
        return kMaxInstances;
    return static_cast<uint32_t>(number);
}

// The size of a product of counts, capped at kMaxInstances.
uint32_t CappedProduct(std::initializer_list<uint64_t> factors) {
    uint64_t product = 1;
    for (uint64_t factor : factors) {
        // Capping after each factor keeps the product below 2^40, so uint64_t never overflows;
        // {1000, 2000} gives 2,000,000, capped to 1,048,576, and a zero factor gives an empty
        // list.
        product *= factor;
        if (product > kMaxInstances)
            return kMaxInstances;
    }
    return static_cast<uint32_t>(product);
}

// trunc(x) rem 4096 as the cosine table's step, for any float (one that is not a number reads
// step 0).
int32_t CosineStep(float x) {
    // Inside the int32 range the cast is defined, and % keeps the sign of x: -5000.7 gives -5000 %
    // 4096 = -904, which callers read from the table's middle.
    if (x > -2147483648.0f && x < 2147483648.0f)
        return static_cast<int32_t>(x) % kCosineStepsPerTurn;
    // Finite floats outside the int32 range are already integers; fmod keeps the sign and stays
    // inside (-4096, 4096).
    if (std::isfinite(x))
        return static_cast<int32_t>(std::fmod(std::trunc(x), kCosineStepsPerTurn));
    return 0;
}

// Copies go x-major, z innermost; index x steps the x part of position, rotation and scale (p[3],
// p[6], p[9]), y and z the next ones. With nx = 2, ny = 1, nz = 3 one input gives 6 copies, and
// copy (1, 0, 2) sits at position + (p[3], 0, 2 * p[5]).
void MultiplyXyz(const InstanceList& in, const ManipulatorParameters& p, InstanceList& out) {
    const uint32_t nx = CountOf(p[0]);
    const uint32_t ny = CountOf(p[1]);
    const uint32_t nz = CountOf(p[2]);
    const uint32_t total = CappedProduct({in.size(), nx, ny, nz});
    out.resize(total);
    ModelInstance* o = out.data();
    const ModelInstance* const end = o + total;
    for (const ModelInstance& instance : in) {
        const float* i = instance.values.data();
        for (uint32_t x = 0; x < nx; ++x) {
            const float fx = static_cast<float>(x);
            for (uint32_t y = 0; y < ny; ++y) {
                const float fy = static_cast<float>(y);
                for (uint32_t z = 0; z < nz; ++z) {
                    // Reached only when the cap cut the total: the first copies in order are kept
                    // and the rest dropped.
                    if (o == end)
                        return;
                    const float fz = static_cast<float>(z);
                    float* v = o->values.data();
                    for (int part = 0; part < 3; ++part) {
                        const int at = 3 * part;
                        v[at] = i[at] + fx * p[3 + at];
                        v[at + 1] = i[at + 1] + fy * p[4 + at];
                        v[at + 2] = i[at + 2] + fz * p[5 + at];
                    }
                    ++o;
                }
            }
        }
    }
}

// n copies per input, copy x adding x times p[1 + k] to each of the nine values.
void MultiplyX(const InstanceList& in, const ManipulatorParameters& p, InstanceList& out) {
    const uint32_t n = CountOf(p[0]);
    const uint32_t total = CappedProduct({in.size(), n});
    out.resize(total);
    ModelInstance* o = out.data();
    const ModelInstance* const end = o + total;
    for (const ModelInstance& instance : in) {
        for (uint32_t x = 0; x < n; ++x) {
            if (o == end)
                return;
            const float fx = static_cast<float>(x);
            for (int k = 0; k < kInstanceValues; ++k)
                o->values[k] = instance.values[k] + fx * p[1 + k];
            ++o;
        }
    }
}

uint32_t MakeArrayBuffer() {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    return buffer;
}

// Binding 0 again afterwards leaves the array binding as the surrounding draw code had it.
void UploadArray(uint32_t buffer, const std::vector<float>& values) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(values.size() * sizeof(float)),
                 values.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Ripple(const ManipulatorParameters& p, const MeshData& mesh, bool use_buffers,
            RippleCopy& ripple) {
    // A fresh copy is taken when none exists or the mesh's vertex count differs; otherwise this
    // Rippler displaces what earlier Ripplers left.
    if (!ripple.active || ripple.vertex_count != mesh.vertex_count) {
        // The first Rippler of this draw copies the mesh; later ones work on the copy.
        ripple.vertex_count = mesh.vertex_count;
        ripple.positions.assign(mesh.positions.begin(),
                                mesh.positions.begin() + 3 * size_t{mesh.vertex_count});
        ripple.normals.resize(ripple.positions.size());
        ripple.active = true;
        // Buffers are made once and kept through later draws until ReleaseRippleCopy.
        if (use_buffers && ripple.position_buffer == 0) {
            ripple.position_buffer = MakeArrayBuffer();
            ripple.normal_buffer = MakeArrayBuffer();
        }
    }
    RippleVertices(ripple, mesh, p[0], p[1], p[2]);
    // Uploads whenever buffers exist, after every displacement.
    if (ripple.position_buffer != 0) {
        UploadArray(ripple.position_buffer, ripple.positions);
        UploadArray(ripple.normal_buffer, ripple.normals);
    }
}

// Each input gets one copy per vertex of the second model: position is the transformed vertex plus
// the input's position, rotation adds p[3..5] plus v times p[9..11] (vertex 2, Rotate X 10, step
// 5: +20), scale is kept.
void PlaceOnVertices(const InstanceList& in, const ManipulatorParameters& p, const MeshData& second,
                     InstanceList& out) {
    const uint32_t vertices = second.vertex_count;
    // Must come first: TransformByPlacer reads the placer slot this fills.
    SetPlacerMatrix(p);
    placed_points.resize(3 * size_t{vertices});
    TransformByPlacer(second.positions.data(), vertices, placed_points.data());
    const float* q = placed_points.data();
    const uint32_t total = CappedProduct({in.size(), vertices});
    out.resize(total);
    ModelInstance* o = out.data();
    const ModelInstance* const end = o + total;
    for (const ModelInstance& instance : in) {
        const float* i = instance.values.data();
        for (uint32_t v = 0; v < vertices; ++v) {
            if (o == end)
                return;
            const float fv = static_cast<float>(v);
            float* values = o->values.data();
            for (int axis = 0; axis < 3; ++axis) {
                values[kPosition + axis] = q[3 * v + axis] + i[kPosition + axis];
                values[kRotation + axis] = i[kRotation + axis] + (p[3 + axis] + fv * p[9 + axis]);
                values[kScale + axis] = i[kScale + axis];
            }
            ++o;
        }
    }
}

void MoveRadially(const InstanceList& in, const ManipulatorParameters& p, MeshData& mesh,
                  InstanceList& out) {
    // Every instance gets the same offset, distance times the object mesh's cached centroid:
    // centroid (1, 2, 0) and distance 3 add (3, 6, 0).
    const std::array<float, 3>& centre = MeshCentroid(mesh);
    const float distance = p[0];
    out = in;
    for (ModelInstance& instance : out)
        for (int axis = 0; axis < 3; ++axis)
            instance.values[kPosition + axis] += distance * centre[axis];
}

// The Model placer's second model: a mesh file, or a dynamic mesh brought up to date first.
const MeshData* SecondModel(const ManipulatorEntry& entry, uint32_t time, Project& project) {
    if (entry.second_model == 0)
        return nullptr;
    // Source 0 is the mesh-file pool; any other value is the dynamic-mesh pool.
    if (entry.second_model_source == 0) {
        const MeshFile* file = PoolGet(project.mesh_files, entry.second_model);
        return file != nullptr ? &file->mesh : nullptr;
    }
    DynamicMesh* dynamic = PoolGet(project.dynamic_meshes, entry.second_model);
    if (dynamic == nullptr)
        return nullptr;
    // Recomputed at this time each time the entry runs, before its vertices are read.
    UpdateDynamicMesh(*dynamic, project.curves, time);
    return &dynamic->mesh;
}

} // namespace

uint8_t ManipulatorParameterCount(uint8_t kind) {
    return kind < kManipulatorCatalogue.size() ? kManipulatorCatalogue[kind].parameter_count : 1;
}

RippleCopy& GetRippleCopy() {
    return ripple_copy;
}

void ReleaseRippleCopy(RippleCopy& ripple) {
    // Names go back to 0 so a later Ripple makes new buffers.
    for (uint32_t* name : {&ripple.position_buffer, &ripple.normal_buffer}) {
        if (*name != 0) {
            GLuint buffer = *name;
            glDeleteBuffers(1, &buffer);
            *name = 0;
        }
    }
    // Inactive, the Drawn* accessors read the mesh's own arrays again.
    ripple.active = false;
}

const std::array<float, 3>& MeshCentroid(MeshData& mesh) {
    // Only computed when the mesh has no centroid yet; afterwards the kept value is returned even
    // if the vertices changed.
    if (!mesh.centroid) {
        std::array<float, 3> sum{};
        for (uint32_t v = 0; v < mesh.vertex_count; ++v)
            for (int axis = 0; axis < 3; ++axis)
                sum[axis] += mesh.positions[3 * size_t{v} + axis];
        // No vertices, no centre to move away from: 1 / 0 would make every position NaN.
        const float scale =
            mesh.vertex_count > 0 ? 1.0f / static_cast<float>(mesh.vertex_count) : 0.0f;
        for (float& value : sum)
            value *= scale;
        mesh.centroid = sum;
    }
    return *mesh.centroid;
}

void RippleVertices(RippleCopy& ripple, const MeshData& mesh, float time, float amplitude,
                    float wavelength) {
    // Converted in double, then rounded to float: time 1 gives 651.9 steps.
    const float t = static_cast<float>(static_cast<double>(time) * kStepsPerRadian);
    const float w = static_cast<float>(static_cast<double>(wavelength) * kStepsPerRadian);
    // Points at the table's middle so the negative steps from CosineStep, -4095 to 4095, index
    // valid entries.
    const float* cosine = GetCosineTable().data() + kCosineStepsPerTurn;
    float* positions = ripple.positions.data();
    const size_t coordinates = 3 * size_t{ripple.vertex_count};
    for (size_t n = 0; n < coordinates; ++n) {
        const float c = positions[n];
        // Each coordinate is displaced from its own value: c = 2, W' = 651.9, T' = 0 reads step
        // trunc(1303.8) = 1303.
        positions[n] = c + amplitude * cosine[CosineStep(w * c + t)];
    }
    // Normals come from the displaced positions over the original mesh's triangles.
    ComputeSmoothNormals(positions, ripple.normals.data(), ripple.vertex_count, mesh.indices.data(),
                         mesh.index_count);
}

void SetPlacerMatrix(const ManipulatorParameters& p) {
    MatrixSet& matrices = GetMatrixSet();
    // Reset to identity, then multiplied in the order translate, rotate x, y, z, scale.
    matrices.placer = Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Translate(MatrixSlot::kPlacer, p[0], p[1], p[2]);
    RotateX(MatrixSlot::kPlacer, p[3]);
    RotateY(MatrixSlot::kPlacer, p[4]);
    RotateZ(MatrixSlot::kPlacer, p[5]);
    Scale(MatrixSlot::kPlacer, p[6], p[7], p[8]);
}

void ApplyManipulator(const InstanceList& in, uint8_t kind, const ManipulatorParameters& parameters,
                      MeshData& object_mesh, bool use_buffers, const MeshData* second_model,
                      RippleCopy& ripple, InstanceList& out) {
    // Any kind not listed falls through to the pass-through after the switch.
    switch (static_cast<ManipulatorKind>(kind)) {
    case ManipulatorKind::kXyzMultiplier:
        MultiplyXyz(in, parameters, out);
        return;
    case ManipulatorKind::kXMultiplier:
        MultiplyX(in, parameters, out);
        return;
    case ManipulatorKind::kRippler:
        Ripple(parameters, object_mesh, use_buffers, ripple);
        out = in;
        return;
    case ManipulatorKind::kModelPlacer:
        // Without a second model the Model placer passes the list on unchanged.
        if (second_model != nullptr)
            PlaceOnVertices(in, parameters, *second_model, out);
        else
            out = in;
        return;
    case ManipulatorKind::kRadialMove:
        MoveRadially(in, parameters, object_mesh, out);
        return;
    }
    out = in;
}

const InstanceList& BuildInstanceList(const ModelInstance& first, const ManipulatorEntry* entries,
                                      int entry_count, uint32_t time, Project& project,
                                      MeshData& object_mesh, bool use_buffers, RippleCopy& ripple,
                                      InstanceLists& lists) {
    // The first instance goes into the current list; each step writes into the other, so input and
    // output never alias.
    InstanceList* in = &lists.lists[lists.current];
    in->clear();
    in->push_back(first);
    // Entries beyond seven are ignored.
    entry_count = std::min(entry_count, kMaxManipulators);
    for (int e = 0; e < entry_count; ++e) {
        const ManipulatorEntry& entry = entries[e];
        // Zeroed so parameters beyond the kind's count read 0.
        ManipulatorParameters parameters{};
        const uint8_t count = ManipulatorParameterCount(entry.kind);
        for (int j = 0; j < count; ++j)
            parameters[j] = ResolveAnimatedValue(
                entry.parameters[j], ManipulatorParameterDynamic(entry, j), time, project.curves);
        const MeshData* second = entry.kind == static_cast<uint8_t>(ManipulatorKind::kModelPlacer)
                                     ? SecondModel(entry, time, project)
                                     : nullptr;
        // After the loop current names the list holding the result, which the next build starts by
        // clearing.
        lists.current = 1 - lists.current;
        InstanceList& out = lists.lists[lists.current];
        ApplyManipulator(*in, entry.kind, parameters, object_mesh, use_buffers, second, ripple,
                         out);
        in = &out;
    }
    return *in;
}

} // namespace korvane
