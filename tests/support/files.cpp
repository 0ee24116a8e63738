// The test helpers that need no processes or windows: temporary folders, files, captured
// output, paths and package records. Plain C++ and C runtime, so that the unit tests built for
// Windows share them.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace korvane::test {

// On Windows, names are built from the process id and a counter shared by every TempDir in the
// process. When create_directory returns false with no error, the name already exists and the loop
// tries the next count; a real error throws. Elsewhere mkdtemp replaces the six X's in place,
// which is why the pattern is copied into a writable buffer ending in NUL.
TempDir::TempDir() {
#if defined(_WIN32)
    // No mkdtemp: the process id and a count, taken by the first that create_directory makes.
    static unsigned count = 0;
    for (;;) {
        std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            ("korvane-test-" + std::to_string(_getpid()) + "-" + std::to_string(count++));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
            break;
        }
        if (error)
            throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
#endif
}

// Removes the folder and everything in it. Errors go into the error_code, so the destructor never
// throws.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The stream is binary and truncating, so the bytes land exactly as given and any older, longer
// content is gone. A failure to open is not reported.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Reads until the end of the stream; a missing file yields an empty vector rather than an error.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Joins the relative path onto the build folder compiled in as KORVANE_BUILD_DIR, using a forward
// slash.
std::string BuildPath(const std::string& relative) {
    return std::string(KORVANE_BUILD_DIR) + "/" + relative;
}
std::string SourcePath(const std::string& relative) {
    return std::string(KORVANE_SOURCE_DIR) + "/" + relative;
}

// Runs body with a FILE* and returns everything it wrote. open_memstream's buffer and size are
// only final after fclose, so the string is built after closing, and the buffer is then freed.
std::string CaptureOutput(const std::function<void(std::FILE*)>& body) {
#if defined(_WIN32)
    // No open_memstream: a file in a folder of its own, read back.
    TempDir dir;
    std::string path = dir / "captured";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    body(out);
    std::fclose(out);
    return ReadFileText(path);
#else
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    body(out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
#endif
}

// The record is the name padded with NULs or cut to exactly 32 bytes, then start and end as four
// big-endian bytes each: 40 bytes in all. For example, start 258 appends 00 00 01 02.
std::string PackageRecord(const std::string& name, uint32_t start, uint32_t end) {
    std::string record = name;
    record.resize(32, '\0');
    for (uint32_t value : {start, end})
        for (int shift = 24; shift >= 0; shift -= 8)
            record += static_cast<char>((value >> shift) & 0xff);
    return record;
}

// getline drops each newline, so a trailing newline adds no empty last line, and empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace korvane::test
