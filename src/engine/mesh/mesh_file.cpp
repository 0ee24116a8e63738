/*
 * Reads mesh files out of the package, checks their inflated layout, optionally copies them into
 * GL buffer objects, and writes the same layout back. LoadMeshFileElement adds a pool record and
 * reads the filename attribute. LoadMeshFile then fetches the package entry, DecodeMeshFile
 * inflates it, and ParseMeshFile checks every count and index before copying the arrays into the
 * record's MeshData. MakeBuffers runs only after a successful parse and fills the buffer names
 * that the MeshFile destructor later deletes. EncodeMeshFile writes the byte order that
 * ParseMeshFile reads, so the two must change together.
 */
#include "mesh/mesh_file.h"

#include <cstring>
#include <utility>

#include "data/compressed_document.h"
#include "data/package.h"
#include "data/xml.h"
#include "gl/gl.h"
#include "model/checker.h"
#include "model/project.h"

namespace korvane {

// The arrays are copied out of the file bytes as they are stored.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mesh files are little-endian");

namespace {

// Loading and validation both use this name, so a missing attribute is found by both under the
// same name.
inline constexpr char kFilenameAttribute[] = "filename";

// Every damage message starts with the file name, as in "rock.mesh: the texture set count is 0; a
// mesh file has at least one set".
MeshFileResult Damaged(const char* name, const std::string& problem) {
    return MeshFileResult{MeshFileStatus::kDamaged, std::string(name) + ": " + problem};
}

// count is in elements of T, not bytes: positions and normals pass 3 per vertex and texture sets
// 2, which gives the 12 and 8 bytes per vertex of the layout. The guard skips memcpy when there is
// nothing to copy.
template <typename T> void CopyArray(std::vector<T>& array, const uint8_t* from, size_t count) {
    array.resize(count);
    if (count > 0) {
        std::memcpy(array.data(), from, count * sizeof(T));
    }
}

// Writes the values' raw bytes in host order; the little-endian static_assert makes that the file
// order.
template <typename T> void AppendBytes(std::vector<uint8_t>& out, const T* values, size_t count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

// The new buffer is left bound to target; MakeBuffers unbinds both targets once all buffers are
// made.
uint32_t MakeBuffer(GLenum target, const void* data, size_t bytes) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

// Byte sizes follow the layout: 12 per vertex for positions and normals, 8 per vertex for each
// texture set, 2 per index. Buffers are made only for the first set_count texture sets, so the
// other names stay 0.
void MakeBuffers(MeshFile& record) {
    const MeshData& mesh = record.mesh;
    const size_t vertices = mesh.vertex_count;
    record.position_buffer = MakeBuffer(GL_ARRAY_BUFFER, mesh.positions.data(), 12 * vertices);
    for (int set = 0; set < mesh.set_count; ++set) {
        record.texture_set_buffers[set] =
            MakeBuffer(GL_ARRAY_BUFFER, mesh.texture_sets[set].data(), 8 * vertices);
    }
    record.normal_buffer = MakeBuffer(GL_ARRAY_BUFFER, mesh.normals.data(), 12 * vertices);
    record.index_buffer =
        MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), 2 * size_t{mesh.index_count});
    // Unbinding here means no mesh buffer is left bound to either target after loading.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace

// Deletes only the nonzero names and sets each one back to 0. A record whose buffers were never
// made, for example one loaded without use_buffers, therefore issues no GL calls.
MeshFile::~MeshFile() {
    uint32_t* names[] = {&position_buffer,        &texture_set_buffers[0], &texture_set_buffers[1],
                         &texture_set_buffers[2], &normal_buffer,          &index_buffer};
    for (uint32_t* name : names) {
        if (*name != 0) {
            GLuint buffer = *name;
            glDeleteBuffers(1, &buffer);
            *name = 0;
        }
    }
}

// The mesh is reset first, so every Damaged return below leaves it empty, as the header promises.
MeshFileResult ParseMeshFile(const uint8_t* bytes, size_t size, const char* name, MeshData& mesh) {
    mesh = MeshData();
    if (size < kMeshFileHeaderSize) {
        return Damaged(name, std::to_string(size) + " bytes are too few for the 4-byte header");
    }
    // The vertex count is a little-endian u16 in bytes 0 and 1. Byte 3 is reserved and never read.
    const uint32_t vertices = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
    const uint32_t sets = bytes[2];
    if (sets == 0) {
        return Damaged(name, "the texture set count is 0; a mesh file has at least one set");
    }
    // 12 bytes of position, 12 of normal and 8 per texture set for every vertex.
    const uint64_t vertex_bytes = uint64_t{24 + 8 * sets} * vertices;
    // size is at least the header size here, so the subtraction cannot wrap. Example: 2 vertices
    // with 1 set need 32 * 2 = 64 vertex bytes, so the file needs at least 68 bytes.
    if (size - kMeshFileHeaderSize < vertex_bytes) {
        return Damaged(name, "the file has " + std::to_string(size) + " bytes, too few for " +
                                 std::to_string(vertices) + " vertices with " +
                                 std::to_string(sets) + " texture sets (" +
                                 std::to_string(kMeshFileHeaderSize + vertex_bytes) +
                                 " bytes before the indices)");
    }
    // Everything after the vertex arrays is index data. Example: an 80-byte file with 2 vertices
    // and 1 set has 80 - 4 - 64 = 12 index bytes, which makes 6 indices and 2 triangles.
    const uint64_t index_bytes = size - kMeshFileHeaderSize - vertex_bytes;
    if (index_bytes % 2 != 0) {
        return Damaged(name, "the index data has an odd byte count (" +
                                 std::to_string(index_bytes) + ")");
    }
    const uint64_t indices = index_bytes / 2;
    if (indices % 3 != 0) {
        return Damaged(name, std::to_string(indices) + " indices do not make whole triangles");
    }
    // index_count is 32-bit, so a larger count is refused before it is narrowed.
    if (indices > UINT32_MAX) {
        return Damaged(name, std::to_string(indices) + " indices are more than a mesh can hold");
    }

    const uint8_t* at = bytes + kMeshFileHeaderSize;
    const uint8_t* index_data = at + vertex_bytes;
    // Every index is checked before anything is copied, so a bad index leaves the mesh empty. The
    // triangle is numbered from 1: the index at i = 7 belongs to triangle 3.
    for (uint64_t i = 0; i < indices; ++i) {
        const uint32_t index = uint32_t{index_data[2 * i]} | uint32_t{index_data[2 * i + 1]} << 8;
        if (index >= vertices) {
            return Damaged(name, "index " + std::to_string(index) + " is beyond the " +
                                     std::to_string(vertices) + " vertices (triangle " +
                                     std::to_string(i / 3 + 1) + ")");
        }
    }

    // vertices was read from 16 bits, so this narrowing loses nothing.
    mesh.vertex_count = static_cast<uint16_t>(vertices);
    mesh.index_count = static_cast<uint32_t>(indices);
    // At most kMaxTextureSets sets are kept, but the file position still advances past every
    // stored set.
    mesh.set_count = static_cast<uint8_t>(sets < kMaxTextureSets ? sets : kMaxTextureSets);
    CopyArray(mesh.positions, at, 3 * size_t{vertices});
    at += 12 * size_t{vertices};
    for (uint32_t set = 0; set < sets; ++set) {
        // Sets beyond the third take their place in the file but are not kept.
        if (set < kMaxTextureSets) {
            CopyArray(mesh.texture_sets[set], at, 2 * size_t{vertices});
        }
        at += 8 * size_t{vertices};
    }
    CopyArray(mesh.normals, at, 3 * size_t{vertices});
    // Indices are copied straight from the file bytes, two bytes each, in the order they are
    // stored.
    CopyArray(mesh.indices, index_data, mesh.index_count);
    return {};
}

// The reset here also covers an inflate failure, which returns before ParseMeshFile can reset the
// mesh.
MeshFileResult DecodeMeshFile(const uint8_t* entry, size_t entry_size, const char* name,
                              MeshData& mesh) {
    mesh = MeshData();
    InflatedEntry inflated = InflateEntry(entry, entry_size);
    if (!inflated.ok()) {
        return Damaged(name, inflated.message);
    }
    return ParseMeshFile(inflated.bytes.data(), inflated.bytes.size(), name, mesh);
}

MeshFileResult LoadMeshFile(MeshFile& record, std::FILE* package, const char* filename,
                            bool use_buffers) {
    // Only an absent entry gives kAbsent. Any other package failure counts as damage and keeps the
    // package's own message.
    PackageEntryResult entry = ReadPackageEntry(package, filename);
    if (!entry.found()) {
        if (entry.status == PackageStatus::kAbsent) {
            return MeshFileResult{MeshFileStatus::kAbsent,
                                  std::string(filename) + ": not in the package"};
        }
        return Damaged(filename, entry.message);
    }
    MeshFileResult result =
        DecodeMeshFile(entry.bytes.data(), entry.bytes.size(), filename, record.mesh);
    // Buffers are made only for a mesh that parsed, so a failed load leaves all six names at 0.
    if (result.ok() && use_buffers) {
        MakeBuffers(record);
    }
    return result;
}

std::vector<uint8_t> EncodeMeshFile(const MeshData& mesh) {
    // The set count is clamped to 1 ... 3. A mesh with set_count 0 is written with one set of
    // zeros, and one with 5 sets is written with its first 3.
    const int sets = mesh.set_count < 1 ? 1 : mesh.set_count > 3 ? 3 : mesh.set_count;
    const size_t vertices = mesh.vertex_count;
    std::vector<uint8_t> out;
    // Reserves exactly the encoded size: header, (24 + 8 per set) bytes per vertex, and 2 bytes
    // per index.
    out.reserve(kMeshFileHeaderSize + (24 + 8 * sets) * vertices + 2 * size_t{mesh.index_count});
    out.push_back(static_cast<uint8_t>(mesh.vertex_count & 0xff));
    out.push_back(static_cast<uint8_t>(mesh.vertex_count >> 8));
    out.push_back(static_cast<uint8_t>(sets));
    // The reserved header byte is written as 0.
    out.push_back(0);
    AppendBytes(out, mesh.positions.data(), 3 * vertices);
    for (int set = 0; set < sets; ++set) {
        if (set < mesh.set_count) {
            AppendBytes(out, mesh.texture_sets[set].data(), 2 * vertices);
        } else {
            out.insert(out.end(), 8 * vertices, 0); // a mesh without sets gets zeros
        }
    }
    AppendBytes(out, mesh.normals.data(), 3 * vertices);
    AppendBytes(out, mesh.indices.data(), mesh.index_count);
    return out;
}

MeshFileResult LoadMeshFileElement(const XmlNode& element, Project& project, std::FILE* package,
                                   bool use_buffers) {
    // A handle of 0 means the pool is full; no record was added, so there is nothing to load into.
    const uint16_t handle = PoolAdd(project.mesh_files);
    if (handle == 0) {
        return MeshFileResult{MeshFileStatus::kDamaged,
                              "more mesh files than the pool holds (" +
                                  std::to_string(ResourcePool<MeshFile>::kCapacity) + ")"};
    }
    const char* filename = GetXmlAttribute(element, kFilenameAttribute);
    // ValidateMeshFileElement reports through a bare Checker, so the returned message is the
    // validation's own line, without document framing.
    if (filename == nullptr) {
        std::vector<std::string> problems;
        ValidateMeshFileElement(element, Checker(problems));
        return MeshFileResult{MeshFileStatus::kDamaged, problems.front()};
    }
    return LoadMeshFile(*PoolGet(project.mesh_files, handle), package, filename, use_buffers);
}

void ValidateMeshFileElement(const XmlNode& element, const Checker& mesh_file) {
    mesh_file.Require(element, kFilenameAttribute);
}

} // namespace korvane
