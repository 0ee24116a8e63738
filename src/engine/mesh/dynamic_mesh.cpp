/*
 * Builds and animates meshes whose vertices are recomputed from curve values: two 30-by-30 water
 * grids, a flat swirl fan and an umbrella cone. CreateDynamicMesh makes the arrays for a kind, and
 * UpdateDynamicMesh evaluates the mesh's parameter curves at a time and passes the values to the
 * kind's update, which rewrites positions and recomputes smooth normals. The lake kind keeps three
 * integer height generations in its state and advances them at most one step per update.
 * LoadDynamicMeshElement fills a pool record from a document element; ValidateDynamicMeshElement
 * and DynamicMeshTypeWarning walk the same children to report what loading would read.
 */
#include "mesh/dynamic_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "data/xml.h"
#include "math/cosine_table.h"
#include "mesh/normals.h"
#include "model/checker.h"
#include "model/document.h"
#include "model/project.h"

namespace korvane {

namespace {

inline constexpr char kTypeAttribute[] = "type";
inline constexpr char kParameterElement[] = "p";
// The first number is the kind as written; the second is what it would become if narrowed to one
// byte, e.g. 300 gives 44.
inline constexpr char kTypeOutsideByte[] =
    "type %lld is outside 0 to 255: the mesh is of no known kind and stays empty (it is not read "
    "as type %u)";

// 4096 / 2pi: radians to steps of the cosine table.
constexpr double kCosineStepsPerRadian = 651.8986469;
constexpr double kPi = 3.14159265358979323846;

// Maps rand()'s range 0 ... 2^31 - 1 onto the 900 cells of the lake.
constexpr float kRandomToCell = 4.1909516e-07f;
// The lake step only computes rows 1 to side - 2, so that each cell's upper and lower neighbours
// are inside the grid.
constexpr int32_t kLakeFirstInnerCell = kWaterGridSide;
constexpr int32_t kLakeEndInnerCell = kWaterGridCells - kWaterGridSide;

constexpr int kSwirlVertices = 256;

// trunc(x) as a 32-bit integer; values beyond the range saturate and NaN gives 0, where a
// plain conversion would be undefined. Parameters come from curves a document defines.
int32_t TruncToInt32(double x) {
    // Only NaN compares unequal to itself.
    if (!(x == x)) {
        return 0;
    }
    if (x >= 2147483647.0) {
        return INT32_MAX;
    }
    if (x <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}

// The step counter plus a small offset, as the float it is compared with.
float StepPlus(int32_t step, int32_t offset) {
    // Summed in 64 bits, so a step at INT32_MAX plus 2 does not overflow before it is converted.
    return static_cast<float>(int64_t{step} + offset);
}

// Vertex i * side + j lies at (i, 0, j) with texture coordinates (i, j) / side in both sets; the
// heights in y are left to the updates.
void MakeWaterGrid(MeshData& mesh) {
    mesh = MeshData();
    mesh.vertex_count = kWaterGridCells;
    mesh.set_count = 2;
    mesh.positions.assign(3 * kWaterGridCells, 0.0f);
    mesh.normals.assign(3 * kWaterGridCells, 0.0f);
    std::vector<float> coordinates(2 * kWaterGridCells);
    const float unit = 1.0f / kWaterGridSide;
    for (int i = 0; i < kWaterGridSide; ++i) {
        for (int j = 0; j < kWaterGridSide; ++j) {
            const int v = kWaterGridSide * i + j;
            mesh.positions[3 * v] = static_cast<float>(i);
            mesh.positions[3 * v + 2] = static_cast<float>(j);
            coordinates[2 * v] = static_cast<float>(i) * unit;
            coordinates[2 * v + 1] = static_cast<float>(j) * unit;
        }
    }
    mesh.texture_sets[0] = coordinates;
    mesh.texture_sets[1] = std::move(coordinates);
    // All first triangles of the 29 x 29 squares, then all second ones.
    const int squares = kWaterGridSide - 1;
    mesh.indices.reserve(6 * squares * squares);
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < squares; ++r) {
            for (int c = 0; c < squares; ++c) {
                const int a = kWaterGridSide * r + c;
                // Square at a: the first triangle is (a, a + 1, a + side + 1), the second (a, a +
                // side + 1, a + side); together they cover the square.
                const int second = pass == 0 ? a + 1 : a + kWaterGridSide + 1;
                const int third = pass == 0 ? a + kWaterGridSide + 1 : a + kWaterGridSide;
                mesh.indices.push_back(static_cast<uint16_t>(a));
                mesh.indices.push_back(static_cast<uint16_t>(second));
                mesh.indices.push_back(static_cast<uint16_t>(third));
            }
        }
    }
    mesh.index_count = static_cast<uint32_t>(mesh.indices.size());
}

// A fan around vertex 0: triangles (0, k, k + 1) for k from 1 to 254, then (0, 255, 1), which
// closes the ring. Vertex 0 stays at the origin, since UpdateSwirl writes only from vertex 1 on.
void MakeSwirl(MeshData& mesh) {
    mesh = MeshData();
    mesh.vertex_count = kSwirlVertices;
    mesh.positions.assign(3 * kSwirlVertices, 0.0f);
    mesh.normals.assign(3 * kSwirlVertices, 0.0f);
    mesh.indices.reserve(3 * (kSwirlVertices - 1));
    for (int k = 1; k < kSwirlVertices - 1; ++k) {
        mesh.indices.insert(mesh.indices.end(),
                            {0, static_cast<uint16_t>(k), static_cast<uint16_t>(k + 1)});
    }
    mesh.indices.insert(mesh.indices.end(), {0, kSwirlVertices - 1, 1});
    mesh.index_count = static_cast<uint32_t>(mesh.indices.size());
}

// Each water vertex's distance from the grid point (15, 15), which the centre wave fades with.
const std::array<float, kWaterGridCells>& CenterDistances() {
    // Computed once, on the first call, and shared by every centre-wave mesh.
    static const std::array<float, kWaterGridCells> distances = [] {
        std::array<float, kWaterGridCells> table{};
        for (int i = 0; i < kWaterGridSide; ++i) {
            for (int j = 0; j < kWaterGridSide; ++j) {
                const int di = i - 15, dj = j - 15;
                table[kWaterGridSide * i + j] =
                    static_cast<float>(std::sqrt(static_cast<double>(di * di + dj * dj)));
            }
        }
        return table;
    }();
    return distances;
}

void LakeWaterStep(LakeWaterState& lake) {
    // fields[0] keeps a copy of the current generation, so that UpdateLakeWater can blend from it
    // after the step.
    std::copy(lake.fields[1].begin(), lake.fields[1].end(), lake.fields[0].begin());
    // The newest generation becomes the current one; the old current one still holds the
    // generation before it, which the new generation is computed against in place.
    std::swap(lake.fields[1], lake.fields[2]);
    const int32_t* b = lake.fields[1].data();
    int32_t* c = lake.fields[2].data();
    for (int32_t cell = kLakeFirstInnerCell; cell < kLakeEndInnerCell; ++cell) {
        // Half the four neighbours' sum, less the cell's older value: a wave spreads out from
        // where the previous heights differed.
        int32_t v =
            ((b[cell + 1] + b[cell - 1] + b[cell - kWaterGridSide] + b[cell + kWaterGridSide]) >>
             1) -
            c[cell];
        // Removes a 1/32 part of each height, so that waves fade out after enough steps.
        v = v - (v >> 5);
        // Crests are cut at 4 (an integer above 4.8 is one of 5 and more); troughs are not.
        if (v > 4) {
            v = 4;
        }
        c[cell] = v;
    }
    // The left and right columns are set to zero after the loop, which also discards what that
    // loop wrote there from neighbours that wrap across rows.
    for (int32_t row = 0; row < kWaterGridSide; ++row) {
        c[kWaterGridSide * row] = 0;
        c[kWaterGridSide * row + kWaterGridSide - 1] = 0;
    }
    int32_t* drops = lake.fields[1].data();
    // Four drops, 6 or 5 deep, are set into random cells of the current generation; the next step
    // spreads them out.
    for (const int32_t depth : {-6, -5, -6, -5}) {
        // The product of the largest numbers rand() gives rounds up to 900, one past the
        // last cell; those drops fall into the last cell.
        int32_t cell = static_cast<int32_t>(static_cast<float>(std::rand()) * kRandomToCell);
        cell = std::min(cell, kWaterGridCells - 1);
        drops[cell] = depth;
    }
}

void UpdateLakeWater(DynamicMesh& mesh, float t) {
    LakeWaterState& lake = mesh.lake;
    // A jump in time resynchronises the simulation instead of running it to catch up.
    if (t >= StepPlus(lake.step, 2) || t <= StepPlus(lake.step, -2)) {
        lake.step = TruncToInt32(t);
    }
    // At most one step per update. Example: at step 5, t = 6.3 sets the step to 6, runs one step,
    // and f below becomes 0.3.
    if (t >= StepPlus(lake.step, 1)) {
        lake.step = TruncToInt32(t);
        LakeWaterStep(lake);
    }
    float f = std::fabs(t - static_cast<float>(lake.step));
    // When t trails the step by more than one without having been resynchronised, e.g. by 1.5,
    // only the fraction 0.5 is used.
    if (f > 1.0f) {
        f = f - std::trunc(f);
    }
    const int32_t* a = lake.fields[0].data();
    const int32_t* b = lake.fields[1].data();
    const int32_t* c = lake.fields[2].data();
    float* positions = mesh.mesh.positions.data();
    const float rest = 1.0f - f;
    for (int32_t cell = 0; cell < kWaterGridCells; ++cell) {
        // The two blended generations are weighed in float, the sum is taken in double.
        const float older = rest * static_cast<float>(a[cell]);
        const float newer = f * static_cast<float>(c[cell]);
        // The height is 0.2 times the sum of half the current generation and half of the older and
        // newer ones, which are blended by f.
        positions[3 * cell + 1] =
            static_cast<float>(0.2 * (0.5 * older + 0.5 * newer + 0.5 * b[cell]));
    }
    ComputeSmoothNormals(mesh.mesh);
}

void UpdateCenterwaveWater(DynamicMesh& mesh, float t) {
    // Values within 0.01 of the last one leave the grid as it is. The last value starts at -1, so
    // the first update nearly always computes.
    if (std::fabs(t - mesh.last_value) < 0.01) {
        return;
    }
    mesh.last_value = t;
    const std::array<float, kWaterGridCells>& distances = CenterDistances();
    float* positions = mesh.mesh.positions.data();
    for (int v = 0; v < kWaterGridCells; ++v) {
        const float d = distances[v];
        // Example: at distance 4 the amplitude is (14 - 4) * 0.1 = 1, multiplied by the looked-up
        // cosine of 4 - t, so the rings move outwards as t grows.
        positions[3 * v + 1] =
            d > 14.0f ? 0.0f : static_cast<float>((14.0f - d) * 0.1 * CosineLookup(d - t));
    }
    ComputeSmoothNormals(mesh.mesh);
}

void UpdateSwirl(DynamicMesh& mesh, float x, float y) {
    float* positions = mesh.mesh.positions.data();
    for (int k = 1; k < kSwirlVertices; ++k) {
        const float a = x * static_cast<float>(k);
        const float c = CosineLookup(a);
        // A quarter turn later, so n is the cosine shifted by pi / 2; together with c it traces a
        // circle.
        const float n = CosineLookup(a + 1.5707963266);
        const float radius = y + static_cast<float>(k);
        // Vertex k lies at radius y + k, pushed further by its own c and n, in the plane z = 0.
        positions[3 * k] = c * (radius + c);
        positions[3 * k + 1] = n * (radius + n);
        positions[3 * k + 2] = 0.0f;
    }
    ComputeSmoothNormals(mesh.mesh);
}

void RebuildUmbrella(MeshData& mesh, int32_t sides) {
    // N sides need N + 1 vertices (the apex and one on the rim per side) and N triangles;
    // vertex_count is 16 bits, and the sides are capped at kMaxUmbrellaSides before this call.
    const int32_t vertices = sides + 1;
    mesh.vertex_count = static_cast<uint16_t>(vertices);
    mesh.index_count = 3 * static_cast<uint32_t>(sides);
    mesh.set_count = 1;
    mesh.positions.assign(3 * size_t(vertices), 0.0f);
    mesh.normals.assign(3 * size_t(vertices), 0.0f);
    mesh.texture_sets[0].assign(2 * size_t(vertices), 0.0f);
    mesh.texture_sets[1].clear();
    mesh.texture_sets[2].clear();
    mesh.indices.resize(mesh.index_count);
    for (int32_t k = 1; k <= sides; ++k) {
        uint16_t* triangle = mesh.indices.data() + 3 * (k - 1);
        triangle[0] = 0;
        triangle[1] = static_cast<uint16_t>(k);
        triangle[2] = static_cast<uint16_t>(k + 1);
    }
    // The loop's last triangle names vertex N + 1, which does not exist; this points it back to
    // the first rim vertex.
    mesh.indices.back() = 1; // the last triangle closes the ring: (0, N, 1)
    // Lines made for the old triangles would name vertices the new arrays may not have.
    mesh.line_indices.reset();
}

void UpdateUmbrella(DynamicMesh& mesh, float sides, float size, float angle) {
    // Fewer than three sides (or no number at all) make a triangle.
    const float at_least_three = sides >= 3.0f ? sides : 3.0f;
    const int32_t n = std::min(TruncToInt32(at_least_three), kMaxUmbrellaSides);
    // cos(pi / 2 - angle) is sin(angle): the rim's radius is size * sin(angle), and the rim lies
    // size * cos(angle) below the apex.
    const float radius = static_cast<float>(size * std::cos(kPi / 2 - angle));
    const float height = static_cast<float>(size * std::cos(angle));
    // The arrays are rebuilt only when the side count changes; side_count starts at -1, so the
    // first update always builds them.
    if (n != mesh.side_count) {
        mesh.side_count = n;
        RebuildUmbrella(mesh.mesh, n);
    }
    float* positions = mesh.mesh.positions.data();
    float* coordinates = mesh.mesh.texture_sets[0].data();
    positions[0] = positions[1] = positions[2] = 0.0f;
    coordinates[0] = coordinates[1] = 0.5f;
    const double step = 2 * kPi / n;
    for (int32_t k = 1; k <= n; ++k) {
        const double theta = k * step;
        const double across = std::cos(theta);
        // cos(pi / 2 - theta) is sin(theta). Example: with 4 sides, k = 4 gives theta = 2 pi, a
        // rim vertex at (radius, -height, about 0) with texture coordinates (1, 0.5).
        const double along = std::cos(kPi / 2 - theta);
        positions[3 * k] = static_cast<float>(radius * across);
        positions[3 * k + 1] = -height;
        positions[3 * k + 2] = static_cast<float>(radius * along);
        coordinates[2 * k] = static_cast<float>((across + 1) * 0.5);
        coordinates[2 * k + 1] = static_cast<float>((along + 1) * 0.5);
    }
    ComputeSmoothNormals(mesh.mesh);
}

std::string MissingAttribute(const char* name) {
    return std::string("the attribute \"") + name + "\" is missing";
}

// The curve handle a "p" child holds, as read (before it is narrowed to 16 bits).
long long ParameterCurve(const XmlNode& child) {
    return ReadDocumentInteger(child.text ? child.text->c_str() : nullptr);
}

bool IsParameterElement(const XmlNode& node) {
    return node.name && *node.name == kParameterElement;
}

} // namespace

float CosineLookup(double x) {
    // Truncated toward zero, then reduced to -4095 to 4095, so the index is between 1 and 8191.
    // Example: x = 1 gives 651.9, step 651, index 4747; x = -1 gives index 3445.
    const double scaled = x * kCosineStepsPerRadian;
    int32_t k = 0;
    if (scaled > -2147483648.0 && scaled < 2147483648.0) {
        k = static_cast<int32_t>(scaled) % kCosineStepsPerTurn;
    } else if (std::isfinite(scaled)) {
        // Finite products too large for int32 are reduced in double; NaN and infinity keep step 0.
        k = static_cast<int32_t>(std::fmod(std::trunc(scaled), kCosineStepsPerTurn));
    }
    return GetCosineTable()[kCosineStepsPerTurn + k];
}

DynamicMesh CreateDynamicMesh(uint8_t kind) {
    DynamicMesh mesh;
    mesh.kind = kind;
    switch (static_cast<DynamicMeshKind>(kind)) {
    case DynamicMeshKind::kLakeWater:
        MakeWaterGrid(mesh.mesh);
        for (std::vector<int32_t>& field : mesh.lake.fields) {
            field.assign(kWaterGridCells, 0);
        }
        mesh.lake.step = 0;
        break;
    case DynamicMeshKind::kCenterwaveWater:
        MakeWaterGrid(mesh.mesh);
        mesh.last_value = -1.0f;
        break;
    case DynamicMeshKind::kSwirl:
        MakeSwirl(mesh.mesh);
        break;
    // The umbrella kind and any unknown kind get no arrays here; side_count = -1 makes the
    // umbrella's first update build them.
    default:
        mesh.side_count = -1;
        break;
    }
    return mesh;
}

void UpdateDynamicMeshWith(DynamicMesh& mesh, const float* parameters) {
    // The arrays a kind writes into are made by CreateDynamicMesh; a record that was not made
    // by it keeps its arrays untouched.
    const bool has_grid = mesh.mesh.positions.size() == 3 * size_t{kWaterGridCells};
    switch (static_cast<DynamicMeshKind>(mesh.kind)) {
    case DynamicMeshKind::kLakeWater:
        // Each kind is updated only if its arrays have the size CreateDynamicMesh gives that kind.
        if (has_grid && mesh.lake.fields[0].size() == kWaterGridCells) {
            UpdateLakeWater(mesh, parameters[0]);
        }
        break;
    case DynamicMeshKind::kCenterwaveWater:
        if (has_grid) {
            UpdateCenterwaveWater(mesh, parameters[0]);
        }
        break;
    case DynamicMeshKind::kSwirl:
        if (mesh.mesh.positions.size() == 3 * size_t{kSwirlVertices}) {
            UpdateSwirl(mesh, parameters[0], parameters[1]);
        }
        break;
    case DynamicMeshKind::kUmbrella:
        UpdateUmbrella(mesh, parameters[0], parameters[1], parameters[2]);
        break;
    default:
        break;
    }
}

void UpdateDynamicMesh(DynamicMesh& mesh, ResourcePool<FunctionCurve>& curves, uint32_t time) {
    if (mesh.kind >= kDynamicMeshCatalogue.size()) {
        return;
    }
    const int count = kDynamicMeshCatalogue[mesh.kind].parameter_count;
    std::array<float, 3> parameters{};
    // Parameters beyond the kind's count stay 0.
    for (int i = 0; i < count; ++i) {
        parameters[i] = EvaluateCurveHandle(curves, mesh.parameter_curves[i], time);
    }
    UpdateDynamicMeshWith(mesh, parameters.data());
}

std::string LoadDynamicMeshElement(const XmlNode& element, Project& project) {
    const uint16_t handle = PoolAdd(project.dynamic_meshes);
    // The pool returns handle 0 when it is full.
    if (handle == 0) {
        return "more dynamic meshes than the pool holds (" +
               std::to_string(ResourcePool<DynamicMesh>::kCapacity) + ")";
    }
    DynamicMesh& record = *PoolGet(project.dynamic_meshes, handle);
    const char* type = GetXmlAttribute(element, kTypeAttribute);
    // The pool slot is already taken when this problem is returned.
    if (type == nullptr) {
        return MissingAttribute(kTypeAttribute);
    }
    const long long kind = ReadDocumentInteger(type);
    record = CreateDynamicMesh(kind >= 0 && kind <= UINT8_MAX ? static_cast<uint8_t>(kind)
                                                              : kUnknownDynamicMeshKind);
    int i = 0;
    // Only the leading run of "p" children is read, up to kMaxDynamicMeshParameters; the first
    // child of another name ends the parameters.
    for (const XmlNode* child = element.first_child.get();
         child != nullptr && IsParameterElement(*child) && i < kMaxDynamicMeshParameters;
         child = child->next_sibling.get(), ++i) {
        const long long curve = ParameterCurve(*child);
        // A number no handle can hold names no curve, rather than another one by wrapping.
        record.parameter_curves[i] =
            curve > 0 && curve <= UINT16_MAX ? static_cast<uint16_t>(curve) : 0;
    }
    return std::string();
}

// Walks the children exactly as LoadDynamicMeshElement does, so it checks the same parameters the
// loader reads. Curve 0 is accepted, as is any number up to curve_count.
void ValidateDynamicMeshElement(const XmlNode& element, uint32_t curve_count, const Checker& mesh) {
    if (mesh.Require(element, kTypeAttribute) == nullptr)
        return;
    int i = 0;
    for (const XmlNode* child = element.first_child.get();
         child != nullptr && IsParameterElement(*child) && i < kMaxDynamicMeshParameters;
         child = child->next_sibling.get(), ++i) {
        const long long curve = ParameterCurve(*child);
        // Only the first parameter that names no curve is reported.
        if (curve < 0 || curve > static_cast<long long>(curve_count)) {
            mesh.Item("parameter", static_cast<uint32_t>(i), *child)
                .Report(FormatProblem(kNamesNothing, "curve", curve));
            return;
        }
    }
}

std::string DynamicMeshTypeWarning(const XmlNode& element) {
    const char* type = GetXmlAttribute(element, kTypeAttribute);
    if (type == nullptr)
        return std::string();
    const long long kind = ReadDocumentInteger(type);
    // Kinds 0 to 255 are stored as they are. Others load as the unknown kind, and this warning
    // names that, e.g. 300 rather than the 44 it would narrow to.
    if (kind >= 0 && kind <= UINT8_MAX)
        return std::string();
    return FormatProblem(kTypeOutsideByte, kind, static_cast<unsigned>(static_cast<uint8_t>(kind)));
}

} // namespace korvane
