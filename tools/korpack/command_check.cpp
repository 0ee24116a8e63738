// korpack check: whether the player can play a package, without opening a window. Both
// documents go through the same checks the player makes before it builds anything.
#include "command.h"
#include "production_check.h"

namespace korvane::korpack {
namespace {

// The spec's counts of 1 and 1 mean exactly one argument arrives. A folder goes to
// CheckProductionFolder, whose status is returned unchanged. Anything else is opened as a package
// with its whole index read first. A failure there has already been printed, so only kFailure is
// returned.
int RunCheck(const Arguments& arguments) {
    const std::string& path = arguments[0];
    if (IsFolder(path))
        return CheckProductionFolder(path);
    std::vector<PackageEntry> entries;
    FilePtr package = OpenCheckedPackage(path, entries);
    if (!package)
        return kFailure;
    // Warnings say how the player reads something it plays; they never make a package fail.
    const ProductionReport report = CheckPackageDocuments(package.get());
    // Only problems decide the status. Output is "PKG: ok" with status 0, or for example "PKG: 1
    // problem" or "PKG: 3 problems" with status 1; the "s" is dropped only for exactly one.
    if (report.problems == 0) {
        std::printf("%s: ok\n", path.c_str());
        return kSuccess;
    }
    std::printf("%s: %zu problem%s\n", path.c_str(), report.problems,
                report.problems == 1 ? "" : "s");
    return kFailure;
}

} // namespace

// Both counts are 1, so korpack rejects any other number of arguments before RunCheck runs, and
// arguments[0] always exists there.
extern const CommandSpec kCheckCommand = {
    "check",
    "PKG|DIR",
    "check that the player can play the package PKG or the production folder DIR",
    "Reads loading.xmlz and demo.xmlz, each if the package holds it, and checks them as the\n"
    "player does before and while it loads them: all sections present (the music section of\n"
    "demo.xmlz too), the attributes the loader reads, handles that name existing items,\n"
    "counts within their limits (24 tracks are read, 255 layers per track, 16 segments per\n"
    "curve, 24 parameters per segment), a production of at most 6 hours, and every image,\n"
    "cube-map face and mesh file the documents name: in the package and decodable. Every\n"
    "problem is printed on standard error as the player would print it; standard output gets\n"
    "\"PKG: ok\" or \"PKG: N problems\". Status 1 when there is any problem or the package\n"
    "itself is damaged.\n\n"
    "Given a production folder DIR, it checks loading.xml and demo.xml against the package\n"
    "'korpack build' would make of DIR (nothing is written), and every line names the source\n"
    "file and line: \"Error: DIR/demo.xml:97: scenes, scene 1, object 1: ...\".\n\n"
    "Things the player plays, but most likely not as their author meant, get a \"Warning:\"\n"
    "line each on standard error after the problems: element and attribute names the\n"
    "player does not read (\"did you mean\" the known name one or two letters away), a\n"
    "section named as another one, type words other than \"static\" and \"dynamic\", numbers\n"
    "with text after them, elements opened and never closed, a negative space_before, a\n"
    "dynamic-mesh type outside 0 to 255, no demo document at all. Warnings never change the\n"
    "status. The KTX twin (NAME.ktx) of every image and cube-map face the documents name is\n"
    "checked as the OpenGL ES 2 player checks it before its upload, with the player's line.\n",
    1,
    1,
    RunCheck,
};

} // namespace korvane::korpack
