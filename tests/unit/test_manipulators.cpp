// Model manipulators without a GL context: each kind on small instance lists, their nesting
// through BuildInstanceList with animated parameters and second models, the Rippler's copy
// and the centroid that Radial move keeps with a mesh.
#include "mesh/manipulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/cosine_table.h"
#include "math/matrices.h"
#include "mesh/dynamic_mesh.h"
#include "mesh/mesh_file.h"
#include "mesh/normals.h"
#include "model/project.h"

namespace korvane {
namespace {

using Values = std::array<float, kInstanceValues>;

// Sets only the values array, so each helper instance differs from a default one in its nine
// values alone.
ModelInstance Instance(const Values& values) {
    ModelInstance instance;
    instance.values = values;
    return instance;
}

// From the tests below: indices 0 to 2 are the position, 3 to 5 the rotation in degrees and 6 to 8
// the scale, so this is an unrotated instance of unit scale at the origin.
const Values kAtOrigin = {0, 0, 0, 0, 0, 0, 1, 1, 1};

// Fills the leading slots in the order given, and the value-initialised rest stay zero.
// Parameters({3, 2}) therefore reads as number 3, x step 2 and all other steps 0.
ManipulatorParameters Parameters(std::initializer_list<float> values) {
    ManipulatorParameters parameters{};
    int j = 0;
    for (float value : values)
        parameters[j++] = value;
    return parameters;
}

// A flat square of four vertices in the xy plane around (1, 2, 0), two triangles.
MeshData Square() {
    // The vertices are (0,1,0), (2,1,0), (2,3,0) and (0,3,0), so the centroid is (1,2,0). The
    // zeroed normals and the one texture set of two floats per vertex only give the mesh the sizes
    // the code reads.
    MeshData mesh;
    mesh.vertex_count = 4;
    mesh.positions = {0, 1, 0, 2, 1, 0, 2, 3, 0, 0, 3, 0};
    mesh.normals.assign(12, 0.0f);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.index_count = 6;
    mesh.set_count = 1;
    mesh.texture_sets[0].assign(8, 0.0f);
    return mesh;
}

// One manipulator on one list, with no buffers.
InstanceList Apply(const InstanceList& in, ManipulatorKind kind,
                   const ManipulatorParameters& parameters, MeshData* object_mesh = nullptr,
                   const MeshData* second = nullptr) {
    // When no object mesh is given, an empty mesh stands in for the reference parameter. The fresh
    // RippleCopy is dropped with the call, so a Rippler applied here leaves no trace between
    // calls.
    MeshData none;
    RippleCopy ripple;
    // Five sentinel instances of nines sit in the output before the call. Any that are left over
    // would show up as extra entries, so every expected list here also proves that the output is
    // replaced.
    InstanceList out(5, Instance(Values{9, 9, 9, 9, 9, 9, 9, 9, 9})); // replaced, not added to
    ApplyManipulator(in, static_cast<uint8_t>(kind), parameters,
                     object_mesh != nullptr ? *object_mesh : none, false, second, ripple, out);
    return out;
}

// Reduces a list to its value arrays, so that whole lists compare with EXPECT_EQ and print on
// failure.
std::vector<Values> ValuesOf(const InstanceList& list) {
    std::vector<Values> values;
    for (const ModelInstance& instance : list)
        values.push_back(instance.values);
    return values;
}

TEST(ManipulatorCatalogueTest, KindsReadTheirParameterCounts) {
    // These counts match the parameter lists used below. Kind 0 reads x, y and z counts plus nine
    // steps, kind 1 one count plus nine steps, kind 2 time, amplitude and wavelength, kind 3 nine
    // placement values plus three rotation steps, and kind 4 one distance.
    const uint8_t counts[] = {12, 10, 3, 12, 1};
    for (uint8_t kind = 0; kind < 5; ++kind)
        EXPECT_EQ(ManipulatorParameterCount(kind), counts[kind]) << int(kind);
    // Kinds past the catalogue still report one parameter rather than zero.
    EXPECT_EQ(ManipulatorParameterCount(5), 1);
    EXPECT_EQ(ManipulatorParameterCount(255), 1);
    EXPECT_TRUE(kManipulatorCatalogue[3].uses_second_model);
    EXPECT_STREQ(kManipulatorCatalogue[4].name, "Radial move");
}

TEST(MultiplierTest, XNumberThreeStepTwoGivesZeroTwoFour) {
    // Copy n gets the input value plus n times the step: x = 0 + 0*2, 0 + 1*2, 0 + 2*2.
    const InstanceList out =
        Apply({Instance(kAtOrigin)}, ManipulatorKind::kXMultiplier, Parameters({3, 2}));
    EXPECT_EQ(ValuesOf(out), (std::vector<Values>{{0, 0, 0, 0, 0, 0, 1, 1, 1},
                                                  {2, 0, 0, 0, 0, 0, 1, 1, 1},
                                                  {4, 0, 0, 0, 0, 0, 1, 1, 1}}));
}

TEST(MultiplierTest, EveryValueOfXMultiplierStepsWithItsOwnStep) {
    // Steps add, the scale ones included, instead of multiplying. The second copy is (1+1, 2+2,
    // 3+3, 10+4, 20+5, 30+6, 1+0.5, 2+0.25, 3-1).
    const InstanceList out =
        Apply({Instance({1, 2, 3, 10, 20, 30, 1, 2, 3})}, ManipulatorKind::kXMultiplier,
              Parameters({2, 1, 2, 3, 4, 5, 6, 0.5f, 0.25f, -1}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].values, (Values{2, 4, 6, 14, 25, 36, 1.5f, 2.25f, 2}));
}

// The count is truncated toward zero, so 2.9 gives 2 and 0.99 gives 0. Negative, NaN and
// minus-infinity counts give no copies. With x count 2 and z count 3, the XYZ multiplier yields 2
// * count * 3 = 6 * count.
TEST(MultiplierTest, CountsAreTruncatedAndNeverNegative) {
    const struct {
        float number;
        size_t count;
    } cases[] = {{2.9f, 2},  {1.0f, 1},  {0.99f, 0},         {0.0f, 0},
                 {-1.0f, 0}, {-0.5f, 0}, {std::nanf(""), 0}, {-INFINITY, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(
            Apply({Instance(kAtOrigin)}, ManipulatorKind::kXMultiplier, Parameters({c.number, 1}))
                .size(),
            c.count)
            << c.number;
        EXPECT_EQ(Apply({Instance(kAtOrigin)}, ManipulatorKind::kXyzMultiplier,
                        Parameters({2, c.number, 3}))
                      .size(),
                  6 * c.count)
            << c.number;
    }
}

TEST(MultiplierTest, AListNeverGrowsPastItsLimit) {
    // Numbers that would ask for billions of instances, or overflow 32 bits, stop at the limit
    // with the first instances in their order.
    const InstanceList x = Apply({Instance(kAtOrigin), Instance(kAtOrigin)},
                                 ManipulatorKind::kXMultiplier, Parameters({1e30f, 1}));
    ASSERT_EQ(x.size(), kMaxInstances);
    EXPECT_EQ(x.back().values[0], static_cast<float>(kMaxInstances - 1));
    // 70000 cubed does not fit in 32 bits. Index 70000 is x 0, y 1, z 0, because z runs through
    // all 70000 values before y steps once.
    const InstanceList xyz = Apply({Instance(kAtOrigin)}, ManipulatorKind::kXyzMultiplier,
                                   Parameters({70000, 70000, 70000, 1, 1, 1}));
    ASSERT_EQ(xyz.size(), kMaxInstances);
    EXPECT_EQ(xyz[70000].values[1], 1.0f) << "z varies fastest, then y";
}

TEST(MultiplierTest, XyzVariesZFastestThenYThenX) {
    // Counts x 2, y 1, z 3. Position steps 10, 100, 1000, rotation steps 1, 2, 3 and scale steps
    // 0.5, 0.25, 0.125, with y always at index 0. The loops below build the expected order, with x
    // outer and z inner.
    const InstanceList out =
        Apply({Instance({1, 1, 1, 0, 0, 0, 1, 1, 1})}, ManipulatorKind::kXyzMultiplier,
              Parameters({2, 1, 3, 10, 100, 1000, 1, 2, 3, 0.5f, 0.25f, 0.125f}));
    std::vector<Values> expected;
    for (float x : {0.0f, 1.0f})
        for (float z : {0.0f, 1.0f, 2.0f})
            expected.push_back(
                {1 + 10 * x, 1, 1 + 1000 * z, x, 0, 3 * z, 1 + 0.5f * x, 1, 1 + 0.125f * z});
    EXPECT_EQ(ValuesOf(out), expected);
}

TEST(MultiplierTest, NestedMultipliersMultiplyEachInstanceOfTheFirst) {
    InstanceList first =
        Apply({Instance(kAtOrigin)}, ManipulatorKind::kXMultiplier, Parameters({2, 10}));
    // Each of the two first copies (x 0 and x 10) becomes three with y steps of 1. Output stays
    // grouped by input: all copies of x 0, then all of x 10.
    const InstanceList second = Apply(first, ManipulatorKind::kXMultiplier, Parameters({3, 0, 1}));
    ASSERT_EQ(second.size(), 6u);
    const float expected[6][2] = {{0, 0}, {0, 1}, {0, 2}, {10, 0}, {10, 1}, {10, 2}};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(second[n].values[0], expected[n][0]) << n;
        EXPECT_EQ(second[n].values[1], expected[n][1]) << n;
    }
}

TEST(ModelPlacerTest, IdentityPlacesAnInstanceOnEveryVertex) {
    const MeshData square = Square();
    const InstanceList in = {Instance({10, 20, 30, 1, 2, 3, 2, 2, 2}),
                             Instance({-1, -1, -1, 0, 0, 0, 1, 1, 1})};
    // The placement is the identity (position 0, rotation 0, scale 1) and the rotation steps are
    // 5, 10, 15. Each input becomes four instances, one per vertex, grouped by input.
    const InstanceList out =
        Apply(in, ManipulatorKind::kModelPlacer, Parameters({0, 0, 0, 0, 0, 0, 1, 1, 1, 5, 10, 15}),
              nullptr, &square);
    ASSERT_EQ(out.size(), 8u);
    for (int i = 0; i < 2; ++i) {
        for (int v = 0; v < 4; ++v) {
            const Values& o = out[4 * i + v].values;
            const Values& input = in[i].values;
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(o[axis], input[axis] + square.positions[3 * v + axis]) << i << v;
                EXPECT_EQ(o[6 + axis], input[6 + axis]) << "scale is the input's";
            }
            // Vertex v adds v times its step to each rotation. For vertex 3 of the first input,
            // rotation x is 1 + 15.
            EXPECT_EQ(o[3], input[3] + 5.0f * v);
            EXPECT_EQ(o[4], input[4] + 10.0f * v);
            EXPECT_EQ(o[5], input[5] + 15.0f * v);
        }
    }
}

TEST(ModelPlacerTest, TheVerticesGoThroughThePlacerMatrix) {
    ResetMatrices();
    const MeshData square = Square();
    // Scaled by 2, turned a quarter about z, moved by (1, 0, 5); the rotation parameters also
    // start the instance rotations.
    const InstanceList out =
        Apply({Instance(kAtOrigin)}, ManipulatorKind::kModelPlacer,
              Parameters({1, 0, 5, 0, 0, 90, 2, 2, 2, 0, 0, 1}), nullptr, &square);
    // Vertex (2,1,0) is scaled to (4,2,0), turned to (-2,4,0) and moved to (-1,4,5), which matches
    // 1 - 2y = -1 and 2x = 4. The rotation z is 90 plus the step 1 times the vertex index.
    ASSERT_EQ(out.size(), 4u);
    for (int v = 0; v < 4; ++v) {
        const float x = square.positions[3 * v], y = square.positions[3 * v + 1];
        EXPECT_NEAR(out[v].values[0], 1 - 2 * y, 1e-5f) << v;
        EXPECT_NEAR(out[v].values[1], 2 * x, 1e-5f) << v;
        EXPECT_NEAR(out[v].values[2], 5, 1e-5f) << v;
        EXPECT_EQ(out[v].values[5], 90.0f + v);
    }
}

// Nonzero placement parameters make no difference when no second model is given.
TEST(ModelPlacerTest, WithoutASecondModelTheListPassesOn) {
    const InstanceList in = {Instance({1, 2, 3, 4, 5, 6, 7, 8, 9})};
    EXPECT_EQ(
        ValuesOf(Apply(in, ManipulatorKind::kModelPlacer, Parameters({5, 5, 5, 0, 0, 0, 1, 1, 1}))),
        ValuesOf(in));
}

TEST(RadialMoveTest, MovesEveryInstanceAlongTheCentroid) {
    MeshData square = Square(); // centroid (1, 2, 0)
    const InstanceList in = {Instance({1, 1, 1, 4, 5, 6, 7, 8, 9}), Instance(kAtOrigin)};
    // Distance 0 leaves every instance as it was.
    EXPECT_EQ(ValuesOf(Apply(in, ManipulatorKind::kRadialMove, Parameters({0}), &square)),
              ValuesOf(in));
    // Each position gains the distance times the centroid, which is not normalised: (1,1,1) +
    // 3*(1,2,0) = (4,7,1), and the origin becomes (3,6,0). Rotation and scale stay as they were.
    const InstanceList out = Apply(in, ManipulatorKind::kRadialMove, Parameters({3}), &square);
    EXPECT_EQ(out[0].values, (Values{4, 7, 1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(out[1].values, (Values{3, 6, 0, 0, 0, 0, 1, 1, 1}));
}

TEST(RadialMoveTest, TheCentroidIsKeptOnceComputed) {
    MeshData square = Square();
    // The first call stores the centroid with the mesh. Later calls return that stored value even
    // after the positions change.
    EXPECT_EQ(MeshCentroid(square), (std::array<float, 3>{1, 2, 0}));
    square.positions.assign(12, 50.0f); // a dynamic mesh moving later
    EXPECT_EQ(MeshCentroid(square), (std::array<float, 3>{1, 2, 0}));
    MeshData empty;
    // With no vertices the result is the zero vector instead of a division by a zero count.
    EXPECT_EQ(MeshCentroid(empty), (std::array<float, 3>{0, 0, 0})) << "no vertices, no NaN";
}

class RipplerTest : public ::testing::Test {
  protected:
    // The Rippler reads the cosine table, so the table is built before each of these tests.
    void SetUp() override { BuildCosineTable(); }
};

TEST_F(RipplerTest, AmplitudeZeroKeepsPositionsButRecomputesNormals) {
    MeshData square = Square();
    square.normals.assign(12, 7.0f); // stale normals, as a mesh file may carry
    RippleCopy ripple;
    InstanceList out;
    const InstanceList in = {Instance(kAtOrigin)};
    // With amplitude 0 the copy keeps the mesh positions. The instance list passes through
    // unchanged, because the Rippler only makes the displaced copy.
    ApplyManipulator(in, static_cast<uint8_t>(ManipulatorKind::kRippler),
                     Parameters({12.5f, 0.0f, 3.0f}), square, false, nullptr, ripple, out);
    EXPECT_EQ(ValuesOf(out), ValuesOf(in));
    ASSERT_TRUE(ripple.active);
    EXPECT_EQ(ripple.positions, square.positions);
    // The normals come from the copy's geometry, not from the stale ones. The square is flat in
    // the xy plane, so each normal is (0,0,±1).
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(ripple.normals[3 * v], 0.0f);
        EXPECT_FLOAT_EQ(ripple.normals[3 * v + 1], 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(ripple.normals[3 * v + 2]), 1.0f) << v;
    }
    EXPECT_EQ(square.normals, std::vector<float>(12, 7.0f)) << "the mesh itself is untouched";
}

TEST_F(RipplerTest, EveryCoordinateMovesByTheCosineOfItsOwnValue) {
    MeshData square = Square();
    RippleCopy ripple;
    InstanceList out;
    const float time = 0.25f, amplitude = 0.5f, wavelength = 1.5f;
    ApplyManipulator({Instance(kAtOrigin)}, static_cast<uint8_t>(ManipulatorKind::kRippler),
                     Parameters({time, amplitude, wavelength}), square, false, nullptr, ripple,
                     out);
    // Time and wavelength are scaled by the same factor the Rippler uses before they index the
    // table.
    const float t = static_cast<float>(time * 651.8986469);
    const float w = static_cast<float>(wavelength * 651.8986469);
    const CosineTable& cosine = GetCosineTable();
    ASSERT_EQ(ripple.positions.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        const float c = square.positions[n];
        // The table is read at offset 4096, so a negative remainder from % (as low as -4095) still
        // lands inside it. For c = 2, w*c + t is about 1955.70 + 162.97 = 2118.67, so k is 2118.
        const int k = static_cast<int>(w * c + t) % 4096;
        EXPECT_EQ(ripple.positions[n], c + amplitude * cosine[4096 + k]) << n;
    }
    // The normals are those of the displaced copy.
    std::vector<float> normals(12);
    // The expected normals are the smooth normals of the displaced positions, over four vertices
    // and six indices.
    ComputeSmoothNormals(ripple.positions.data(), normals.data(), 4, square.indices.data(), 6);
    EXPECT_EQ(ripple.normals, normals);

    // A second Rippler of the same draw works on the copy, not on the mesh again.
    const std::vector<float> once = ripple.positions;
    InstanceList again;
    // Time 0, amplitude 1 and wavelength 0 make every k zero, so each coordinate gains
    // cosine[4096]. The base is the first copy, so the second Rippler works on what the first one
    // left.
    ApplyManipulator(out, static_cast<uint8_t>(ManipulatorKind::kRippler), Parameters({0, 1, 0}),
                     square, false, nullptr, ripple, again);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(ripple.positions[n], once[n] + cosine[4096]) << n;

    // Releasing clears the active flag and the position buffer handle.
    ReleaseRippleCopy(ripple);
    EXPECT_FALSE(ripple.active);
    EXPECT_EQ(ripple.position_buffer, 0u);
}

TEST_F(RipplerTest, FarOffAndUndefinedArgumentsReadTheTable) {
    MeshData square = Square();
    // Huge and NaN coordinates make w*c + t enormous or undefined. The test only requires that the
    // copy still has all twelve coordinates.
    square.positions[0] = 1e30f;
    square.positions[1] = -1e30f;
    square.positions[2] = std::nanf("");
    RippleCopy ripple;
    InstanceList out;
    ApplyManipulator({Instance(kAtOrigin)}, static_cast<uint8_t>(ManipulatorKind::kRippler),
                     Parameters({0, 1, 1}), square, false, nullptr, ripple, out);
    EXPECT_EQ(ripple.positions.size(), 12u);
}

TEST(ManipulatorTest, KindsBeyondTheCatalogueAndEmptyListsPassOn) {
    const InstanceList in = {Instance({1, 2, 3, 4, 5, 6, 7, 8, 9})};
    RippleCopy ripple;
    MeshData mesh;
    // Kinds outside the catalogue copy their input unchanged, whatever parameters they get.
    for (uint8_t kind : {5, 17, 255}) {
        InstanceList out;
        ApplyManipulator(in, kind, Parameters({3, 3, 3}), mesh, false, nullptr, ripple, out);
        EXPECT_EQ(ValuesOf(out), ValuesOf(in)) << int(kind);
    }
    const MeshData square = Square();
    // An empty input gives an empty output for each of these kinds, even with an object mesh and a
    // second model supplied.
    for (ManipulatorKind kind : {ManipulatorKind::kXyzMultiplier, ManipulatorKind::kXMultiplier,
                                 ManipulatorKind::kModelPlacer, ManipulatorKind::kRadialMove})
        EXPECT_TRUE(
            Apply({}, kind, Parameters({3, 3, 3, 0, 0, 0, 1, 1, 1}), &mesh, &square).empty());
}

// An object's whole list: its placement, then its entries with curves and second models.
class BuildInstanceListTest : public ::testing::Test {
  protected:
    // The cosine table and the matrices are set up before each build, as the Rippler and Model
    // placer tests above also do.
    void SetUp() override {
        BuildCosineTable();
        ResetMatrices();
        project = CreateProject();
        // Curve 1: 2 at every time before 100; curve 2: t / 10.
        for (int c = 0; c < 2; ++c) {
            // These are the first two curves, handles 1 and 2. Each has one segment 100 long:
            // curve 1 is the constant 2 and curve 2 rises with slope 0.1.
            FunctionCurve& curve = *PoolGet(project->curves, PoolAdd(project->curves));
            curve.segment_count = 1;
            curve.segment_lengths[0] = 100;
            curve.segment_kinds[0] = c == 0 ? CurveKind::kConstant : CurveKind::kLinear;
            curve.segment_parameters[0][0] = c == 0 ? 2.0f : 0.1f;
        }
        // The square becomes mesh file 1, and an umbrella becomes dynamic mesh 1. Its mesh stays
        // empty until something needs it.
        PoolGet(project->mesh_files, PoolAdd(project->mesh_files))->mesh = Square();
        *PoolGet(project->dynamic_meshes, PoolAdd(project->dynamic_meshes)) =
            CreateDynamicMesh(static_cast<uint8_t>(DynamicMeshKind::kUmbrella));
    }
    void TearDown() override { DestroyProject(std::move(project)); }

    // Every listed parameter is stored as a static value, and dynamic_flags keep their defaults.
    ManipulatorEntry Entry(ManipulatorKind kind, std::initializer_list<float> parameters) {
        ManipulatorEntry entry;
        entry.kind = static_cast<uint8_t>(kind);
        int j = 0;
        for (float value : parameters)
            entry.parameters[j++] = MakeStaticValue(value);
        return entry;
    }

    const InstanceList& Build(const std::vector<ManipulatorEntry>& entries, uint32_t time) {
        // Each build starts from one instance at the origin and uses the fixture's project, object
        // mesh, ripple copy and lists.
        return BuildInstanceList(Instance(kAtOrigin), entries.data(),
                                 static_cast<int>(entries.size()), time, *project, object_mesh,
                                 false, ripple, lists);
    }

    std::unique_ptr<Project> project;
    MeshData object_mesh = Square();
    RippleCopy ripple;
    InstanceLists lists;
};

TEST_F(BuildInstanceListTest, WithoutEntriesTheObjectIsDrawnOnce) {
    // With no entries, the starting instance alone makes up the list.
    const InstanceList& list = Build({}, 0);
    EXPECT_EQ(ValuesOf(list), std::vector<Values>{kAtOrigin});
}

TEST_F(BuildInstanceListTest, DynamicParametersAreEvaluatedAtTheTime) {
    ManipulatorEntry multiplier = Entry(ManipulatorKind::kXMultiplier, {0, 0});
    multiplier.parameters[0] = MakeDynamicValue(1); // number: 2
    multiplier.parameters[1] = MakeDynamicValue(2); // x step: t / 10
    // 0xC0 sets the two highest bits of the first flag byte, one for each of the two dynamic
    // parameters. At time 30, curve 1 gives the count 2 and curve 2 gives the step 3, so the
    // second copy has x 3.
    multiplier.dynamic_flags = {0xC0, 0x00};
    const InstanceList& list = Build({multiplier}, 30);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[1].values[0], 3.0f);
}

TEST_F(BuildInstanceListTest, EntriesApplyInOrder) {
    // The x multiplier gives x 0 and 10. The XYZ multiplier with y count 3 and y step 1 gives y 0,
    // 1, 2 for each. The radial move of 1 then adds (1,2,0). Entry 4 is x 10, y 1, which becomes
    // (11, 3).
    const std::vector<ManipulatorEntry> entries = {
        Entry(ManipulatorKind::kXMultiplier, {2, 10}),
        Entry(ManipulatorKind::kXyzMultiplier, {1, 3, 1, 0, 1}),
        Entry(ManipulatorKind::kRadialMove, {1}),
    };
    const InstanceList& list = Build(entries, 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[4].values[0], 11.0f);
    EXPECT_EQ(list[4].values[1], 3.0f);
}

TEST_F(BuildInstanceListTest, TheModelPlacerFindsItsSecondModel) {
    ManipulatorEntry on_file = Entry(ManipulatorKind::kModelPlacer, {0, 0, 0, 0, 0, 0, 1, 1, 1});
    // Source 0 with handle 1 is the square mesh file, so there is one instance per vertex, four in
    // all.
    on_file.second_model = 1;
    EXPECT_EQ(Build({on_file}, 0).size(), 4u);

    // A dynamic mesh is brought up to date first: the umbrella of 6 sides has 7 vertices.
    ManipulatorEntry on_dynamic = on_file;
    on_dynamic.second_model_source = 1;
    DynamicMesh& umbrella = *PoolGet(project->dynamic_meshes, 1);
    // The new curve keeps its default segment kind and holds 6 over its segment. It drives the
    // umbrella's first parameter.
    const uint16_t sides = PoolAdd(project->curves);
    FunctionCurve& curve = *PoolGet(project->curves, sides);
    curve.segment_count = 1;
    curve.segment_lengths[0] = 100;
    curve.segment_parameters[0][0] = 6.0f;
    umbrella.parameter_curves[0] = sides;
    EXPECT_EQ(umbrella.mesh.vertex_count, 0);
    EXPECT_EQ(Build({on_dynamic}, 0).size(), 7u);

    // None, or a handle that names nothing: the list passes on.
    ManipulatorEntry none = on_file;
    // Handle 0 names no model and handle 9 names nothing in the pool. Both placers pass the single
    // instance on.
    none.second_model = 0;
    ManipulatorEntry dangling = on_file;
    dangling.second_model = 9;
    EXPECT_EQ(Build({none, dangling}, 0).size(), 1u);

    // Only the Model placer looks its model up.
    ManipulatorEntry radial = Entry(ManipulatorKind::kRadialMove, {0});
    radial.second_model = 1;
    radial.second_model_source = 1;
    // The umbrella is cleared and given an unusable side count. If the radial move regenerated it,
    // the mesh would change, but it stays empty.
    umbrella.parameter_curves[0] = 0;
    umbrella.side_count = -1;
    umbrella.mesh = MeshData();
    Build({radial}, 0);
    EXPECT_EQ(umbrella.mesh.vertex_count, 0);
}

TEST_F(BuildInstanceListTest, AtMostSevenEntriesAreApplied) {
    // Only the first seven doublings count: 2^7 = 128, and the last two entries are ignored.
    const std::vector<ManipulatorEntry> entries(9, Entry(ManipulatorKind::kXMultiplier, {2}));
    EXPECT_EQ(Build(entries, 0).size(), 128u);
}

TEST_F(BuildInstanceListTest, ARipplerLeavesTheCopyOfTheObjectMesh) {
    // Time 1, amplitude 0.25 and wavelength 2 leave the list at one instance but displace the
    // four-vertex copy.
    const InstanceList& list = Build({Entry(ManipulatorKind::kRippler, {1, 0.25f, 2})}, 0);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_TRUE(ripple.active);
    EXPECT_EQ(ripple.vertex_count, 4u);
    EXPECT_NE(ripple.positions, object_mesh.positions);
    // After release, a build without a Rippler entry must not make the copy active again.
    ReleaseRippleCopy(ripple);
    Build({}, 0);
    EXPECT_FALSE(ripple.active) << "a draw without a Rippler makes no copy";
}

} // namespace
} // namespace korvane
