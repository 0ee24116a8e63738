// korpack build: the package of a production folder, documents compressed and OBJ models
// converted into mesh files.
#include "command.h"
#include "command_ktx.h"
#include "production_check.h"

#include "data/compressed_document.h"
#include "mesh/mesh_file.h"
#include "mesh/obj_import.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace korvane::korpack {
namespace {

// These suffixes are matched case-sensitively at the end of a file name. EntryName also uses
// sizeof kModelSuffix - 1 as the length it cuts, so changing an array changes both the match and
// the cut.
const char kDocumentSuffix[] = ".xml";
const char kModelSuffix[] = ".obj";
const char kMeshSuffix[] = ".mesh";

// N counts the literal's terminating zero, so n is the suffix length: ".xml" gives N = 5 and n =
// 4. The size test comes first so that name.size() - n cannot wrap for names shorter than the
// suffix. A name that is only ".xml" still matches.
template <size_t N> bool EndsWith(const std::string& name, const char (&suffix)[N]) {
    constexpr size_t n = N - 1;
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

bool IsDocument(const std::string& name) {
    return EndsWith(name, kDocumentSuffix);
}

bool IsModel(const std::string& name) {
    return EndsWith(name, kModelSuffix);
}

// The entry a file of the folder becomes: NAME.xml is stored as NAME.xmlz, NAME.obj as
// NAME.mesh, everything else under its own name.
std::string EntryName(const std::string& file) {
    // The entry name is derived before any conversion so that the length and duplicate checks see
    // it. "demo.xml" becomes "demo.xmlz", and "ship.obj" loses its 4 suffix bytes and becomes
    // "ship.mesh". "SHIP.OBJ" matches neither test and keeps its name.
    if (IsDocument(file))
        return file + "z";
    if (IsModel(file))
        return file.substr(0, file.size() - (sizeof kModelSuffix - 1)) + kMeshSuffix;
    return file;
}

// A document compressed, or an OBJ model converted into a framed mesh file, as
// 'korpack compress' and 'korpack mesh' write them; prints the failure and returns false.
bool ConvertFile(const std::string& path, const std::string& file, std::vector<uint8_t>& framed) {
    std::vector<uint8_t> text;
    if (!ReadInputFile(path, text))
        return false;
    std::string message;
    // Only documents and models reach ConvertFile, so anything that is not a document is taken as
    // an OBJ model below.
    if (IsDocument(file)) {
        if (CompressDocument(text.data(), text.size(), framed, message))
            return true;
        Fail(path, message);
        return false;
    }
    MeshData mesh;
    ObjImportResult imported =
        ImportObj(reinterpret_cast<const char*>(text.data()), text.size(), mesh);
    if (!imported.ok()) {
        // A line of 0 means the importer named no line, and then only the path is given; otherwise
        // the file reads as "DIR/ship.obj:12".
        Fail(imported.line != 0 ? path + ":" + std::to_string(imported.line) : path,
             imported.problem);
        return false;
    }
    // The encoded mesh goes through the same compression framing as a document before it is
    // stored.
    std::vector<uint8_t> layout = EncodeMeshFile(mesh);
    if (CompressDocument(layout.data(), layout.size(), framed, message))
        return true;
    Fail(path, message);
    return false;
}

} // namespace

int PackProductionFolder(const std::string& directory, const std::string& output,
                         const std::string& written, bool twins) {
    namespace fs = std::filesystem;

    std::vector<std::string> files;
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    // An unreadable folder fails before any entry is made, so nothing is written.
    if (error)
        return Fail(directory, "cannot read the folder: " + error.message());
    for (const auto& item : listing) {
        std::error_code ignored;
        // A package left in the folder by an earlier build is not packed into the new one.
        if (item.is_regular_file(ignored) && !fs::equivalent(item.path(), output, ignored))
            files.push_back(item.path().filename().string());
    }
    // Sorting fixes the entry order whatever order the file system lists the files in. The order
    // is by file name, not entry name, and it decides which file of a duplicate pair is reported.
    std::sort(files.begin(), files.end());

    PackageFileList list;
    std::map<std::string, std::string> made_from; // entry name -> file name
    for (const auto& file : files) {
        std::string path = directory + "/" + file;
        std::string name = EntryName(file);
        // The limit applies to the renamed entry, so a document whose file name just fits can fail
        // once ".xml" gains its "z".
        if (name.size() > kMaxPackageNameLength)
            return Fail(path, "the entry name \"" + name + "\" is longer than 31 bytes");
        // Two files can map to one entry: "a.mesh" sorts before "a.obj", so a.obj is the file
        // reported, naming a.mesh.
        auto [other, inserted] = made_from.emplace(name, file);
        if (!inserted)
            return Fail(path, "the entry name \"" + name + "\" is also made from " + other->second);
        if (!IsDocument(file) && !IsModel(file)) {
            // Other files are given the folder rather than contents; only converted files get
            // their bytes set here.
            AppendPackageFile(list, name, directory + "/");
            continue;
        }
        std::vector<uint8_t> framed;
        // ConvertFile has already printed the failure, and one bad file stops the whole build.
        if (!ConvertFile(path, file, framed))
            return kFailure;
        AppendPackageFile(list, name, std::nullopt).contents = std::move(framed);
    }
    // The twins are added after every folder file and are given the sorted file names.
    if (twins && !AppendKtxTwins(directory, files, list))
        return kFailure;
    PackageResult result = WritePackage(list, written, nullptr);
    if (!result.ok())
        return FailPackage(written, result);
    return kSuccess;
}

namespace {

// korpack has already held the count to 2 or 3. With 3 the first argument must be the --ktx
// option, and 2 arguments are always DIR and OUT. The work goes to BuildCheckedPackage, not
// straight to PackProductionFolder.
int RunBuild(const Arguments& arguments) {
    const bool twins = arguments.size() == 3 && arguments[0] == kKtxOption;
    if (arguments.size() == 3 && !twins) {
        std::fprintf(stderr, "korpack: usage: korpack build [--ktx] DIR OUT\n");
        return kUsageError;
    }
    const std::string& directory = arguments[twins ? 1 : 0];
    const std::string& output = arguments[twins ? 2 : 1];
    return BuildCheckedPackage(directory, output, twins);
}

} // namespace

extern const CommandSpec kBuildCommand = {
    "build",
    "[--ktx] DIR OUT",
    "write the package OUT of the production folder DIR",
    "Every regular file at the top level of DIR becomes one entry, in sorted name order.\n"
    "A document NAME.xml is stored compressed as the entry NAME.xmlz (see 'compress'); a\n"
    "Wavefront OBJ model NAME.obj is converted into the mesh file NAME.mesh (see 'mesh');\n"
    "every other file is stored as it is. Subfolders of DIR are not packed. Entry names are\n"
    "at most 31 bytes. With --ktx, every PNG or JPEG image NAME.png without alpha (other than\n"
    "the mip images NAME_mm1 and NAME_mm2) also gets its KTX twin NAME.ktx (see 'ktx'),\n"
    "unless the folder holds that file itself.\n\n"
    "The package is then checked as 'korpack check DIR' does, and written only when the\n"
    "player can play it: problems and warnings name the source file and line\n"
    "(\"Error: DIR/demo.xml:97: scenes, scene 1, object 1: ...\"). Standard output gets\n"
    "\"OUT: ok\" or \"OUT: N problems, not written\". Warnings never stop the build.\n",
    2,
    3,
    RunBuild,
};

} // namespace korvane::korpack
