#include "production_check.h"

#include "command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "data/package.h"
#include "load/loader.h"

namespace korvane::korpack {
namespace {

// The documents the player reads, as the folder holds them and as the package does. The
// player reads the music element whenever music is switched on, so it is required of demo.
struct ProductionDocument {
    const char* source;
    const char* entry;
    bool read_music;
};
constexpr ProductionDocument kProductionDocuments[] = {
    {"loading.xml", kLoadingDocument, false},
    {"demo.xml", kDemoDocument, true},
};

// Problems first, then the warnings, which never change the status.
ProductionReport Print(const std::vector<std::string>& problems,
                       const std::vector<std::string>& warnings) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    return ProductionReport{problems.size(), warnings.size()};
}

std::string Plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Removes a file when it goes out of scope, unless it is kept.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

} // namespace

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

ProductionReport CheckPackageDocuments(std::FILE* package) {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
    for (const ProductionDocument& document : kProductionDocuments)
        CheckProjectDocument(package, document.entry, document.read_music, problems, &warnings);
    // Not a refusal: the player ends at once, as it should for a package of other things.
    if (ReadPackageEntry(package, kDemoDocument).status == PackageStatus::kAbsent)
        warnings.push_back(std::string("Warning: ") + kDemoDocument + ": the package holds no " +
                           kDemoDocument + ", so the player has nothing to play.");
    return Print(problems, warnings);
}

ProductionReport CheckFolderDocuments(const std::string& directory, std::FILE* package) {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
    for (const ProductionDocument& document : kProductionDocuments) {
        // "demo.xml" for the folder ".", "prods/intro/demo.xml" for "prods/intro/".
        const std::string path =
            (std::filesystem::path(directory) / document.source).lexically_normal().string();
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            if (document.read_music)
                warnings.push_back("Warning: " + path + ": there is no such file, so the " +
                                   "player will have nothing to play.");
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!ReadInputFile(path, bytes)) {
            problems.push_back(std::string());
            continue;
        }
        // The parser reads up to the first NUL, as it does the inflated document.
        const std::string text(bytes.begin(), bytes.end());
        CheckProjectSource(package, path.c_str(), text, document.read_music, problems, &warnings);
    }
    // A document that could not be read has said so already.
    std::vector<std::string> printed;
    for (const std::string& problem : problems)
        if (!problem.empty())
            printed.push_back(problem);
    ProductionReport report = Print(printed, warnings);
    report.problems = problems.size();
    return report;
}

int BuildCheckedPackage(const std::string& directory, const std::string& output, bool twins) {
    namespace fs = std::filesystem;
    // Written under a hidden name beside OUT and renamed once checked, so that a production
    // the player would refuse never becomes a package, and an old OUT stays until a new one
    // is ready.
    const fs::path out_path(output);
    TemporaryFile written{
        (out_path.parent_path() / ("." + out_path.filename().string() + ".unchecked")).string()};
    if (PackProductionFolder(directory, output, written.path, twins) != kSuccess)
        return kFailure;
    FilePtr package = OpenPackage(written.path);
    if (!package)
        return kFailure;
    const ProductionReport report = CheckFolderDocuments(directory, package.get());
    package.reset();
    if (report.problems != 0) {
        std::printf("%s: %s, not written\n", output.c_str(),
                    Plural(report.problems, "problem").c_str());
        return kFailure;
    }
    std::error_code error;
    fs::rename(written.path, output, error);
    if (error)
        return Fail(output, "cannot write: " + error.message());
    written.path.clear();
    std::printf("%s: ok\n", output.c_str());
    return kSuccess;
}

int CheckProductionFolder(const std::string& directory) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korpack-check-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        return Fail(pattern, std::string("cannot make a temporary file: ") + std::strerror(errno));
    close(descriptor);
    TemporaryFile written{name.data()};
    if (PackProductionFolder(directory, written.path, written.path, false) != kSuccess)
        return kFailure;
    FilePtr package = OpenPackage(written.path);
    if (!package)
        return kFailure;
    const ProductionReport report = CheckFolderDocuments(directory, package.get());
    if (report.problems == 0) {
        std::printf("%s: ok\n", directory.c_str());
        return kSuccess;
    }
    std::printf("%s: %s\n", directory.c_str(), Plural(report.problems, "problem").c_str());
    return kFailure;
}

} // namespace korvane::korpack
