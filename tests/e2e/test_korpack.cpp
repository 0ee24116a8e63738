// korpack as a user runs it: round trips through create, list, extract, build, compress and
// decompress; one clear line and status 1 for every kind of broken input; status 2 for wrong
// usage; and outputs that are never left half-written.
#include "data/compressed_document.h"
#include "data/package.h"
#include "support/production.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

using test::Lines;
using test::ReadFileText;
using test::RunResult;
using test::WriteFile;

// Each test gets a fresh temporary folder, korpack runs with that folder as its working directory,
// so the relative names in the arguments and the paths that Path builds point at the same files.
class Korpack : public testing::Test {
  protected:
    test::TempDir dir;

    RunResult Run(std::vector<std::string> arguments) {
        return test::RunKorpack(dir.path(), std::move(arguments));
    }
    std::string Path(const std::string& name) { return dir / name; }
    void Write(const std::string& name, const std::string& bytes) { WriteFile(Path(name), bytes); }
    // Lists one level only, names without their folder, sorted because directory_iterator gives no
    // fixed order; with no argument it lists the temporary folder itself.
    std::vector<std::string> Listing(const std::string& sub = "") {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(Path(sub)))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Korpack, CreateListAndExtractRoundTrip) {
    Write("a.txt", "hello");
    std::filesystem::create_directory(Path("sub"));
    // Bytes 0 to 6 including a NUL, so the round trip must keep binary content and not stop at the
    // first zero byte.
    Write("sub/b.bin", std::string("\0\1\2\3\4\5\6", 7));
    // The entry is stored under the last part of its path, so sub/b.bin is listed and extracted as
    // b.bin.
    RunResult created = Run({"create", "out.dpk", "a.txt", "sub/b.bin"});
    ASSERT_EQ(created.exit_code, 0) << created.Describe();
    EXPECT_EQ(created.err, "");

    RunResult listed = Run({"list", "out.dpk"});
    ASSERT_EQ(listed.exit_code, 0) << listed.Describe();
    // Each line is name, size, first and last byte offset: the 5 bytes of a.txt run from 115 to
    // 119, and b.bin follows at 120 and ends at 120 + 7 - 1 = 126.
    EXPECT_EQ(listed.out, "a.txt\t5\t115\t119\nb.bin\t7\t120\t126\n");

    // The folder named after the package is created by extract; with no entry names every entry is
    // written into it.
    RunResult all = Run({"extract", "out.dpk", "all"});
    ASSERT_EQ(all.exit_code, 0) << all.Describe();
    EXPECT_EQ(Listing("all"), (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(ReadFileText(Path("all/a.txt")), "hello");
    EXPECT_EQ(ReadFileText(Path("all/b.bin")), ReadFileText(Path("sub/b.bin")));

    RunResult some = Run({"extract", "out.dpk", "some", "b.bin"});
    ASSERT_EQ(some.exit_code, 0) << some.Describe();
    EXPECT_EQ(Listing("some"), (std::vector<std::string>{"b.bin"}));
}

TEST_F(Korpack, BuildPacksAProductionFolderTheEngineCanRead) {
    std::filesystem::create_directories(Path("prod/assets"));
    // Playable documents: the build checks them and writes only what the player can play.
    test::DocumentSections sections;
    sections.scenes = test::EmptyScene();
    sections.tracks = test::TrackXml(test::LayerXml(test::LayerSpec{}));
    const std::string demo = test::BuildDocument(sections);
    Write("prod/demo.xml", demo);
    Write("prod/loading.xml", demo);
    // Only the first six bytes of a PNG signature; the build stores the entry and its bytes come
    // back unchanged at the read below.
    Write("prod/image.png", std::string("\x89PNG\r\n", 6));
    // A file in a subfolder, which the build leaves out: the listing holds only the three
    // top-level files.
    Write("prod/assets/skipped.txt", "not packed");
    RunResult built = Run({"build", "prod", "prod.dpk"});
    ASSERT_EQ(built.exit_code, 0) << built.Describe();
    EXPECT_EQ(built.out, "prod.dpk: ok\n");

    RunResult listed = Run({"list", "prod.dpk"});
    std::vector<std::string> names;
    for (const auto& line : Lines(listed.out))
        names.push_back(line.substr(0, line.find('\t')));
    // The two XML documents are stored compressed under an .xmlz name, while the image keeps its
    // name.
    EXPECT_EQ(names, (std::vector<std::string>{"demo.xmlz", "image.png", "loading.xmlz"}));

    std::FILE* package = std::fopen(Path("prod.dpk").c_str(), "rb");
    ASSERT_NE(package, nullptr);
    // Reads the package through the engine's own loader rather than korpack, so the check covers
    // what the player would read.
    CompressedDocument document = LoadCompressedDocument(package, "demo.xmlz");
    EXPECT_TRUE(document.ok()) << document.message;
    EXPECT_EQ(document.text, demo);
    PackageEntryResult image = ReadPackageEntry(package, "image.png");
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), "\x89PNG\r\n");
    std::fclose(package);

    ASSERT_EQ(Run({"extract", "prod.dpk", "x", "demo.xmlz"}).exit_code, 0);
    RunResult inflated = Run({"decompress", "x/demo.xmlz", "demo.out"});
    ASSERT_EQ(inflated.exit_code, 0) << inflated.Describe();
    EXPECT_EQ(ReadFileText(Path("demo.out")), demo);

    // Building again next to the old package leaves that package out of the new one.
    RunResult again = Run({"build", ".", "self.dpk"});
    ASSERT_EQ(again.exit_code, 0) << again.Describe();
    // The first build just wrote self.dpk into ".", so this second run is the one that finds it in
    // the folder and must leave it out.
    ASSERT_EQ(Run({"build", ".", "self.dpk"}).exit_code, 0);
    EXPECT_EQ(Run({"list", "self.dpk"}).out.find("self.dpk"), std::string::npos);
}

TEST_F(Korpack, CompressAndDecompressRoundTrip) {
    // The empty text, one byte, and a long run of one byte, so both ends of the size range go
    // through compress and decompress.
    for (const std::string& text : {std::string(), std::string("x"), std::string(100000, 'a')}) {
        Write("in", text);
        ASSERT_EQ(Run({"compress", "in", "in.z"}).exit_code, 0);
        RunResult back = Run({"decompress", "in.z", "out"});
        ASSERT_EQ(back.exit_code, 0) << back.Describe();
        EXPECT_EQ(ReadFileText(Path("out")), text);
    }
}

TEST_F(Korpack, ReportsBrokenInputInOneLineNamingTheFile) {
    Write("a.txt", "hello");
    // A header, one record for entry "a" whose first and last byte are both 75, a 32-byte run of
    // zeros after the record, then the one data byte "A" at offset 75.
    Write("good.dpk", std::string("DP\x01", 3) + test::PackageRecord("a", 75, 75) +
                          std::string(32, '\0') + "A");
    // Cut at 50 bytes, inside the record, so the index cannot be read to its end.
    Write("truncated.dpk", ReadFileText(Path("good.dpk")).substr(0, 50));
    // The record ends at 900 while the file holds only 75 bytes.
    Write("outside.dpk",
          std::string("DP\x01", 3) + test::PackageRecord("a", 75, 900) + std::string(32, '\0'));
    // The record's last byte, 10, comes before its first, 75.
    Write("backwards.dpk",
          std::string("DP\x01", 3) + test::PackageRecord("a", 75, 10) + std::string(32, '\0'));
    Write("empty", "");
    // A size prefix followed by compressed bytes that do not inflate, expected to be reported as
    // damaged.
    Write("damaged.xmlz", std::string("\x20\0\0\0\x78\x5e\xff\xff", 8));
    // A 32-character file name, one more than create accepts.
    Write(std::string(32, 'n'), "long");
    struct Case {
        std::vector<std::string> arguments;
        std::string line_start;
        std::string words;
    };
    // Each case gives the start the one error line must have, naming the file at fault, and a
    // phrase it must contain.
    const Case cases[] = {
        {{"list", "truncated.dpk"}, "korpack: truncated.dpk: ", "index is truncated"},
        {{"list", "outside.dpk"}, "korpack: outside.dpk: ", "outside the file"},
        {{"list", "backwards.dpk"}, "korpack: backwards.dpk: ", "before it starts"},
        {{"list", "a.txt"}, "korpack: a.txt: ", "not a package"},
        {{"list", "empty"}, "korpack: empty: ", "not a package"},
        {{"list", "missing.dpk"}, "korpack: missing.dpk: ", "No such file"},
        {{"list", "."}, "korpack: .: ", "Is a directory"},
        {{"extract", "truncated.dpk", "x"}, "korpack: truncated.dpk: ", "index is truncated"},
        {{"extract", "good.dpk", "x", "a", "nothere"}, "korpack: good.dpk: ", "\"nothere\""},
        {{"create", "out.dpk", "a.txt", "missing.txt"}, "korpack: missing.txt: ", "No such file"},
        {{"create", "out.dpk", std::string(32, 'n')}, "korpack: nnnn", "longer than 31 bytes"},
        {{"create", "out.dpk", "a.txt", "./a.txt"}, "korpack: ./a.txt: ", "also named"},
        {{"create", "nodir/out.dpk", "a.txt"}, "korpack: nodir/out.dpk: ", "No such file"},
        {{"build", "nodir", "out.dpk"}, "korpack: nodir: ", "cannot read the folder"},
        {{"decompress", "damaged.xmlz", "out"}, "korpack: damaged.xmlz: ", "damaged"},
        {{"decompress", "a.txt", "out"}, "korpack: a.txt: ", "size prefix"},
        {{"decompress", "empty", "out"}, "korpack: empty: ", "too few"},
        {{"compress", "missing", "out"}, "korpack: missing: ", "No such file"},
    };
    // Every broken input must give status 1, exactly one line on standard error that starts with
    // the expected prefix, and nothing on standard output.
    for (const auto& c : cases) {
        RunResult result = Run(c.arguments);
        std::string command = c.arguments[0] + " " + c.arguments[1];
        EXPECT_EQ(result.exit_code, 1) << command << "\n" << result.Describe();
        ASSERT_EQ(Lines(result.err).size(), 1u) << command << "\n" << result.Describe();
        // rfind from position 0 finds the text only at the very start, so this checks a prefix.
        EXPECT_EQ(result.err.rfind(c.line_start, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << command;
    }
    // No failure left an output or a temporary file behind.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "backwards.dpk", "damaged.xmlz",
                                                   "empty", "good.dpk", std::string(32, 'n'),
                                                   "outside.dpk", "truncated.dpk"}));
}

// out.dpk already holds other bytes; the create fails on missing.txt after a.txt was found.
TEST_F(Korpack, AFailedWriteKeepsTheOldOutput) {
    Write("a.txt", "hello");
    Write("out.dpk", "OLD");
    EXPECT_EQ(Run({"create", "out.dpk", "a.txt", "missing.txt"}).exit_code, 1);
    // The old bytes stay in place and no temporary file is left beside them.
    EXPECT_EQ(ReadFileText(Path("out.dpk")), "OLD");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "out.dpk"}));
}

TEST_F(Korpack, WrongUsageEndsWithStatus2) {
    // No command, an unknown command, and each command with too few or too many operands.
    const std::vector<std::string> usages[] = {
        {},
        {"pack"},
        {"create", "out.dpk"},
        {"list"},
        {"list", "a", "b"},
        {"extract", "p.dpk"},
        {"build", "dir"},
        {"compress", "in"},
        {"decompress", "a", "b", "c"},
    };
    for (const auto& arguments : usages) {
        RunResult result = Run(arguments);
        EXPECT_EQ(result.exit_code, 2) << result.Describe();
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.Describe();
        EXPECT_EQ(result.err.rfind("korpack: ", 0), 0u) << result.err;
    }
}

TEST_F(Korpack, HelpDescribesTheCommands) {
    RunResult help = Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Each command must appear indented by two spaces and followed by a space, as in a table of
    // commands.
    for (const char* command : {"create", "list", "extract", "build", "compress", "decompress"})
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    RunResult build = Run({"build", "--help"});
    EXPECT_EQ(build.exit_code, 0);
    EXPECT_NE(build.out.find("Usage: korpack build [--ktx] DIR OUT"), std::string::npos);
    EXPECT_NE(build.out.find("Subfolders of DIR are not packed"), std::string::npos);
}

} // namespace
} // namespace korvane
