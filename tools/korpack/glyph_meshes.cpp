#include "glyph_meshes.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace korvane::korpack {

namespace {

// Lines per curve: enough for round letters at the sizes text is shown, few enough that a
// busy glyph stays far below the 65535 vertices a mesh holds.
constexpr int kQuadraticSteps = 6;
constexpr int kCubicSteps = 8;
// Neighbouring side walls meeting at less than this angle share a normal, so curves look
// round; sharper corners keep a crease.
const double kSmoothCosine = std::cos(35.0 * 3.14159265358979 / 180.0);

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

// The font library reads its tables wherever the file's directory says they are, without
// knowing the file's size: a file whose table directory or tables do not fit is refused first.
bool TablesFit(const std::vector<uint8_t>& bytes, uint32_t offset) {
    const size_t size = bytes.size();
    if (size < 12 || offset > size - 12)
        return false;
    const uint32_t tables = BigEndian16(&bytes[offset + 4]);
    if (tables == 0 || offset + 12 + size_t{tables} * 16 > size)
        return false;
    for (uint32_t t = 0; t < tables; ++t) {
        const uint8_t* record = &bytes[offset + 12 + size_t{t} * 16];
        const uint64_t start = BigEndian32(record + 8);
        const uint64_t length = BigEndian32(record + 12);
        if (start + length > size)
            return false;
    }
    return true;
}

// The tessellator's callbacks gather into this.
struct Tessellation {
    std::deque<std::array<double, 3>> points; // input and combined vertices; addresses stay
    std::vector<const double*> triangles;     // three per triangle
    std::vector<std::vector<const double*>> loops;
    bool boundary = false;
    bool failed = false;
};

// The tessellator calls back with OpenGL's calling convention: __stdcall on 32-bit Windows,
// the plain one elsewhere.
#if defined(_WIN32)
#define GLU_CALLBACK CALLBACK
#else
#define GLU_CALLBACK
#endif
using Callback = void(GLU_CALLBACK*)();

void GLU_CALLBACK Begin(GLenum, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    if (t->boundary)
        t->loops.emplace_back();
}
void GLU_CALLBACK Vertex(void* vertex, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    if (t->boundary)
        t->loops.back().push_back(static_cast<const double*>(vertex));
    else
        t->triangles.push_back(static_cast<const double*>(vertex));
}
void GLU_CALLBACK End(void*) {}
// Asking for edge flags makes the tessellator hand out separate triangles only.
void GLU_CALLBACK EdgeFlag(GLboolean, void*) {}
void GLU_CALLBACK Combine(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    t->points.push_back({coordinates[0], coordinates[1], coordinates[2]});
    *out = t->points.back().data();
}
void GLU_CALLBACK Error(GLenum, void* data) {
    static_cast<Tessellation*>(data)->failed = true;
}

// Runs the tessellator over the outline: triangles of the filled area, or (boundary) the
// loops that separate filled from empty, outer ones counter-clockwise and holes clockwise
// seen from +z.
bool Tessellate(const Outline& outline, bool boundary, Tessellation& t) {
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    t.boundary = boundary;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(Begin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(Vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(End));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(Combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(Error));
    if (!boundary)
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(EdgeFlag));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, boundary ? GL_TRUE : GL_FALSE);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &t);
    for (const Contour& contour : outline) {
        gluTessBeginContour(tess);
        for (const auto& point : contour) {
            t.points.push_back({point[0], point[1], 0.0});
            gluTessVertex(tess, t.points.back().data(), t.points.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return !t.failed;
}

struct MeshBuilder {
    MeshData& mesh;
    double centre_x;

    uint32_t Add(const double* point, double z, double nx, double ny, double nz) {
        const uint32_t index = static_cast<uint32_t>(mesh.positions.size() / 3);
        mesh.positions.insert(mesh.positions.end(),
                              {static_cast<float>(point[0] - centre_x),
                               static_cast<float>(point[1]), static_cast<float>(z)});
        mesh.normals.insert(mesh.normals.end(), {static_cast<float>(nx), static_cast<float>(ny),
                                                 static_cast<float>(nz)});
        mesh.texture_sets[0].insert(mesh.texture_sets[0].end(),
                                    {static_cast<float>(point[0]), static_cast<float>(point[1])});
        return index;
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        for (uint32_t index : {a, b, c})
            mesh.indices.push_back(static_cast<uint16_t>(index));
    }
};

// The unit normal of the wall along the edge from a to b: its right-hand side seen from +z,
// away from the filled area on its left.
std::array<double, 2> WallNormal(const double* a, const double* b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0)
        return {0.0, 0.0};
    return {dy / length, -dx / length};
}

void AddWalls(const std::vector<const double*>& loop, double front, double back,
              MeshBuilder& builder) {
    // Points repeated one after the other make walls of no width: leave them out.
    std::vector<const double*> points;
    for (const double* point : loop)
        if (points.empty() || point[0] != points.back()[0] || point[1] != points.back()[1])
            points.push_back(point);
    while (points.size() > 1 && points.front()[0] == points.back()[0] &&
           points.front()[1] == points.back()[1])
        points.pop_back();
    const size_t n = points.size();
    if (n < 3)
        return;
    std::vector<std::array<double, 2>> edge_normals(n);
    for (size_t i = 0; i < n; ++i)
        edge_normals[i] = WallNormal(points[i], points[(i + 1) % n]);
    // The normal of edge i at its start (vertex i) and at its end (vertex i + 1).
    auto at_vertex = [&](size_t edge, size_t vertex_edge_before, size_t vertex_edge_after) {
        const auto& a = edge_normals[vertex_edge_before];
        const auto& b = edge_normals[vertex_edge_after];
        if (a[0] * b[0] + a[1] * b[1] < kSmoothCosine)
            return edge_normals[edge];
        const double x = a[0] + b[0], y = a[1] + b[1];
        const double length = std::sqrt(x * x + y * y);
        return std::array<double, 2>{x / length, y / length};
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const auto start = at_vertex(i, (i + n - 1) % n, i);
        const auto end = at_vertex(i, i, j);
        const uint32_t a_front = builder.Add(points[i], front, start[0], start[1], 0.0);
        const uint32_t a_back = builder.Add(points[i], back, start[0], start[1], 0.0);
        const uint32_t b_front = builder.Add(points[j], front, end[0], end[1], 0.0);
        const uint32_t b_back = builder.Add(points[j], back, end[0], end[1], 0.0);
        builder.Triangle(a_front, a_back, b_front);
        builder.Triangle(b_front, a_back, b_back);
    }
}

void AppendCurve(Contour& contour, const std::array<double, 2>& from, int steps,
                 const std::array<std::array<double, 2>, 3>& controls, bool cubic) {
    for (int s = 1; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps, u = 1.0 - t;
        std::array<double, 2> point{};
        for (int axis = 0; axis < 2; ++axis) {
            if (cubic)
                point[axis] = u * u * u * from[axis] + 3 * u * u * t * controls[0][axis] +
                              3 * u * t * t * controls[1][axis] + t * t * t * controls[2][axis];
            else
                point[axis] =
                    u * u * from[axis] + 2 * u * t * controls[0][axis] + t * t * controls[2][axis];
        }
        contour.push_back(point);
    }
}

} // namespace

bool OpenFontFile(FontFile& font) {
    if (font.bytes.size() < 12)
        return false;
    const int offset = stbtt_GetFontOffsetForIndex(font.bytes.data(), 0);
    if (offset < 0 || !TablesFit(font.bytes, static_cast<uint32_t>(offset)))
        return false;
    if (!stbtt_InitFont(&font.info, font.bytes.data(), offset))
        return false;
    font.em_scale = stbtt_ScaleForMappingEmToPixels(&font.info, 1.0f);
    return font.em_scale > 0.0 && std::isfinite(font.em_scale);
}

int FindGlyph(const FontFile& font, uint32_t code_point) {
    return stbtt_FindGlyphIndex(&font.info, static_cast<int>(code_point));
}

double GlyphAdvance(const FontFile& font, int glyph) {
    int advance = 0, left_side_bearing = 0;
    stbtt_GetGlyphHMetrics(&font.info, glyph, &advance, &left_side_bearing);
    return advance * font.em_scale;
}

Outline GlyphOutline(const FontFile& font, int glyph) {
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&font.info, glyph, &vertices);
    Outline outline;
    std::array<double, 2> pen{};
    const double s = font.em_scale;
    for (int v = 0; v < count; ++v) {
        const stbtt_vertex& vertex = vertices[v];
        const std::array<double, 2> to{vertex.x * s, vertex.y * s};
        switch (vertex.type) {
        case STBTT_vmove:
            outline.emplace_back();
            outline.back().push_back(to);
            break;
        case STBTT_vline:
            if (!outline.empty())
                outline.back().push_back(to);
            break;
        case STBTT_vcurve:
            if (!outline.empty())
                AppendCurve(outline.back(), pen, kQuadraticSteps,
                            {{{vertex.cx * s, vertex.cy * s}, {}, to}}, false);
            break;
        case STBTT_vcubic:
            if (!outline.empty())
                AppendCurve(
                    outline.back(), pen, kCubicSteps,
                    {{{vertex.cx * s, vertex.cy * s}, {vertex.cx1 * s, vertex.cy1 * s}, to}}, true);
            break;
        default:
            break;
        }
        pen = to;
    }
    stbtt_FreeShape(&font.info, vertices);
    // Contours are closed implicitly; a last point on the first adds nothing.
    for (Contour& contour : outline)
        if (contour.size() > 1 && contour.front() == contour.back())
            contour.pop_back();
    outline.erase(std::remove_if(outline.begin(), outline.end(),
                                 [](const Contour& contour) { return contour.size() < 3; }),
                  outline.end());
    return outline;
}

bool ExtrudeOutline(const Outline& outline, double depth, GlyphMesh& glyph, std::string& problem) {
    glyph = GlyphMesh();
    MeshData& mesh = glyph.mesh;
    mesh.set_count = 1;
    if (outline.empty())
        return true;
    double min_x = outline[0][0][0], max_x = min_x;
    for (const Contour& contour : outline)
        for (const auto& point : contour) {
            min_x = std::min(min_x, point[0]);
            max_x = std::max(max_x, point[0]);
        }
    glyph.centre_x = 0.5 * (min_x + max_x);

    Tessellation fill, walls;
    if (!Tessellate(outline, false, fill) || !Tessellate(outline, true, walls)) {
        problem = "the outline cannot be filled";
        return false;
    }
    MeshBuilder builder{mesh, glyph.centre_x};
    const double front = 0.5 * depth, back = -0.5 * depth;
    // The tessellator winds all its triangles one way, which follows the outline's direction;
    // the faces are turned as a whole (triangles without area, which close the faces against
    // the walls along straight runs, included) so that each is counter-clockwise seen from
    // the side it faces.
    double area = 0.0;
    for (size_t t = 0; t + 2 < fill.triangles.size(); t += 3) {
        const double* a = fill.triangles[t];
        const double* b = fill.triangles[t + 1];
        const double* c = fill.triangles[t + 2];
        area += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    // Front and back share their vertices within each face.
    for (const double z : {front, back}) {
        std::map<const double*, uint32_t> indices;
        const double nz = z == front ? 1.0 : -1.0;
        auto index_of = [&](const double* point) {
            auto [at, added] = indices.emplace(point, 0);
            if (added)
                at->second = builder.Add(point, z, 0.0, 0.0, nz);
            return at->second;
        };
        const bool turn = (area > 0.0) != (nz > 0.0);
        for (size_t t = 0; t + 2 < fill.triangles.size(); t += 3) {
            const double* a = fill.triangles[t];
            const double* b = fill.triangles[t + 1];
            const double* c = fill.triangles[t + 2];
            if (turn)
                std::swap(b, c);
            builder.Triangle(index_of(a), index_of(b), index_of(c));
        }
    }
    for (const auto& loop : walls.loops)
        AddWalls(loop, front, back, builder);

    const size_t vertices = mesh.positions.size() / 3;
    if (vertices > 65535) {
        problem = "the glyph needs " + std::to_string(vertices) + " vertices, more than 65535";
        glyph = GlyphMesh();
        return false;
    }
    mesh.vertex_count = static_cast<uint16_t>(vertices);
    mesh.index_count = static_cast<uint32_t>(mesh.indices.size());
    return true;
}

} // namespace korvane::korpack
