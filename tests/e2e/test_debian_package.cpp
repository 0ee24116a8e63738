// The Debian package as a user gets it: CPack makes the .deb from this build, lintian finds
// no error in it, dpkg -x unpacks it into a scratch root, and the unpacked korrender renders
// the unpacked showcase, a frame and a short video with the music found beside the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::RunResult;

TEST(DebianPackage, UnpacksIntoARootWhoseKorrenderRendersTheShowcase) {
    test::TempDir dir;
    RunResult packed = test::RunProgram({KORVANE_CPACK, "-G", "DEB", "--config",
                                         test::BuildPath("CPackConfig.cmake"), "-B", dir / "out"});
    ASSERT_EQ(packed.exit_code, 0) << packed.Describe();
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << packed.Describe();

    // The dependencies come from the programs' libraries.
    RunResult fields = test::RunProgram({"/usr/bin/dpkg-deb", "-f", deb, "Depends"});
    ASSERT_EQ(fields.exit_code, 0) << fields.Describe();
    EXPECT_NE(fields.out.find("libsdl1.2"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;

    // Debian's own checks find no error in it.
    RunResult lint = test::RunProgram({"/usr/bin/lintian", "--no-tag-display-limit", deb});
    for (const std::string& line : test::Lines(lint.out))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_EQ(lint.exit_code, 0) << lint.Describe();

    const std::string root = dir / "root";
    RunResult unpacked = test::RunProgram({"/usr/bin/dpkg", "-x", deb, root});
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.Describe();
    for (const char* path :
         {"usr/bin/korplayer", "usr/bin/korpack", "usr/bin/korrender",
          "usr/share/korvane/showcase.dpk", "usr/share/korvane/showcase.ogg",
          "usr/share/man/man1/korplayer.1.gz", "usr/share/man/man1/korpack.1.gz",
          "usr/share/man/man1/korrender.1.gz", "usr/share/doc/korvane/copyright"})
        EXPECT_TRUE(std::filesystem::exists(root + "/" + path)) << path;

    const std::string korrender = root + "/usr/bin/korrender";
    const std::string showcase = root + "/usr/share/korvane/showcase.dpk";
    RunResult frame = test::RunProgram(
        {korrender, "--size", "320x180", "--time", "250", "--out", dir / "frame.png", showcase});
    ASSERT_EQ(frame.exit_code, 0) << frame.Describe();
    test::Picture picture = test::LoadPng(dir / "frame.png");
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.width, 320);

    RunResult video =
        test::RunProgram({korrender, "--size", "320x180", "--from", "0", "--to", "100", "--fps",
                          "10", "--video", dir / "showcase.mp4", showcase});
    ASSERT_EQ(video.exit_code, 0) << video.Describe();
    EXPECT_EQ(video.err.find("cannot"), std::string::npos)
        << "the music is found beside the package: " << video.err;
    RunResult probe =
        test::RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                          "-of", "csv=p=0", dir / "showcase.mp4"});
    EXPECT_EQ(test::Lines(probe.out), (std::vector<std::string>{"video", "audio"}))
        << probe.Describe();
}

} // namespace
} // namespace korvane
