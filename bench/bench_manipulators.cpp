// Per-draw manipulator work against its budgets: the instance list of an "XYZ Multiplier" of
// 10 x 10 x 100 (10,000 instances; bar: under 0.5 ms) and a "Rippler" over a 64 x 64-vertex
// grid, its copy made, displaced, given new normals and let go as in one object draw (bar:
// under 0.3 ms). Each reports its time and its share of the bar, by the wall clock and by the
// processor time the program used (which a busy machine does not stretch); a share below 1
// meets the bar.
#include "math/cosine_table.h"
#include "mesh/manipulators.h"
#include "model/project.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace korvane {
namespace {

constexpr double kInstanceListBarSeconds = 0.5e-3;
constexpr double kRipplerBarSeconds = 0.3e-3;

using Clock = std::chrono::steady_clock;

struct Start {
    Clock::time_point wall = Clock::now();
    std::clock_t processor = std::clock();
};

void Report(benchmark::State& state, const Start& start, double bar_seconds) {
    const double iterations = static_cast<double>(state.iterations());
    const double wall = std::chrono::duration<double>(Clock::now() - start.wall).count();
    const double processor = static_cast<double>(std::clock() - start.processor) / CLOCKS_PER_SEC;
    state.counters["us_per_draw"] = wall / iterations * 1e6;
    state.counters["share_of_bar"] = wall / iterations / bar_seconds;
    state.counters["share_of_bar_cpu"] = processor / iterations / bar_seconds;
}

void BM_BuildInstanceListXyz(benchmark::State& state) {
    auto project = CreateProject();
    ManipulatorEntry grid;
    grid.kind = static_cast<uint8_t>(ManipulatorKind::kXyzMultiplier);
    const float parameters[12] = {10, 10, 100, 1, 1, 0.5f, 0, 3.6f, 0, 0, 0, 0.01f};
    for (int j = 0; j < 12; ++j)
        grid.parameters[j] = MakeStaticValue(parameters[j]);
    ModelInstance first;
    first.values = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    MeshData mesh;
    InstanceLists lists;
    const Start start;
    for (auto _ : state) {
        const InstanceList& list =
            BuildInstanceList(first, &grid, 1, 0, *project, mesh, false, GetRippleCopy(), lists);
        benchmark::DoNotOptimize(list.data());
    }
    Report(state, start, kInstanceListBarSeconds);
    state.counters["instances"] = 10000;
    DestroyProject(std::move(project));
}
BENCHMARK(BM_BuildInstanceListXyz);

// A 64 x 64 grid one unit apart, two triangles per cell.
MeshData Grid() {
    constexpr int side = 64;
    MeshData mesh;
    mesh.vertex_count = side * side;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            mesh.positions.insert(mesh.positions.end(), {float(j), 0.0f, float(i)});
    for (int r = 0; r + 1 < side; ++r) {
        for (int c = 0; c + 1 < side; ++c) {
            const uint16_t a = static_cast<uint16_t>(side * r + c);
            mesh.indices.insert(mesh.indices.end(),
                                {a, uint16_t(a + side), uint16_t(a + 1), uint16_t(a + 1),
                                 uint16_t(a + side), uint16_t(a + side + 1)});
        }
    }
    mesh.index_count = static_cast<uint32_t>(mesh.indices.size());
    mesh.normals.assign(mesh.positions.size(), 0.0f);
    return mesh;
}

void BM_RipplerOnAGrid(benchmark::State& state) {
    BuildCosineTable();
    MeshData grid = Grid();
    const InstanceList one(1);
    InstanceList out;
    RippleCopy& ripple = GetRippleCopy();
    float time = 0.0f;
    const Start start;
    for (auto _ : state) {
        time += 0.37f;
        const ManipulatorParameters parameters = {time, 0.3f, 0.8f};
        ApplyManipulator(one, static_cast<uint8_t>(ManipulatorKind::kRippler), parameters, grid,
                         false, nullptr, ripple, out);
        benchmark::DoNotOptimize(ripple.normals.data());
        ReleaseRippleCopy(ripple);
    }
    Report(state, start, kRipplerBarSeconds);
}
BENCHMARK(BM_RipplerOnAGrid);

} // namespace
} // namespace korvane
