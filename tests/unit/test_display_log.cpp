// The Windows build's display log and its message boxes, through the same layer the Windows
// player uses, with a stand-in for MessageBoxA. Under wine the routing of standard output
// into the log is tested too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/platform/display_log.h"
#include "support/support.h"

#if defined(_WIN32)
#include <io.h>
#endif

using namespace korvane;
using korvane::test::ReadFileText;
using korvane::test::TempDir;
using korvane::test::WriteFile;

namespace {

const char* const kBanner = "Korvane Engine v1.2";

TEST(DisplayLog, RunWritesEveryLineWithCrLfAndTheAudioBufferLineWithLfAlone) {
    TempDir dir;
    std::string path = dir / kDisplayLogName;
    WriteFile(path, "the log of an earlier run, longer than this one's\r\n");
    DisplayLog log = OpenDisplayLog(path.c_str(), kBanner);
    ASSERT_NE(log.file, nullptr);
    // Each line is in the file as soon as it is written: a crash loses nothing.
    EXPECT_EQ(ReadFileText(path), "Korvane Engine v1.2\r\n");
    LogLine(log, "Found demo.dpk.");
    EXPECT_EQ(ReadFileText(path), "Korvane Engine v1.2\r\nFound demo.dpk.\r\n");
    LogText(log, "Audio buffer size:8192\n");
    LogLine(log, "Benchmark result: 59.98 fps");
    LogLine(log, "Bye!");
    CloseDisplayLog(log);
    EXPECT_EQ(log.file, nullptr);
    EXPECT_EQ(ReadFileText(path), "Korvane Engine v1.2\r\n"
                                  "Found demo.dpk.\r\n"
                                  "Audio buffer size:8192\n"
                                  "Benchmark result: 59.98 fps\r\n"
                                  "Bye!\r\n");
}

TEST(DisplayLog, LogThatCannotBeCreatedSilencesTheDiagnostics) {
    TempDir dir;
    std::string path = dir / "no such folder/demo.log";
    DisplayLog log = OpenDisplayLog(path.c_str(), kBanner);
    EXPECT_EQ(log.file, nullptr);
    LogLine(log, "Starting the demo.");
    LogText(log, "Audio buffer size:8192\n");
    CloseDisplayLog(log);
    EXPECT_EQ(log.file, nullptr);
}

// What the stand-in for MessageBoxA was called with, and what the log held at that moment.
struct MessageBoxSeen {
    void* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned type = 99;
    std::string log_then;
};
std::vector<MessageBoxSeen> g_boxes;
std::string g_log_path;

int StandInMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
    g_boxes.push_back({owner, text, caption, type, ReadFileText(g_log_path)});
    return 1; // IDOK
}

TEST(DisplayLog, FatalOpenGlErrorsAreLoggedThenShownInAnOkBox) {
    const char* const messages[] = {
        "Error: OpenGL 1.3 required, please install a proper OpenGL driver.",
        "Error: failed to create opengl context, please try another resolution.",
        "Error: failed to create opengl context, please install OpenGL driver.",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        TempDir dir;
        g_log_path = dir / kDisplayLogName;
        g_boxes.clear();
        DisplayLog log = OpenDisplayLog(g_log_path.c_str(), kBanner);
        LogLine(log, message);
        ShowFatalError(message, StandInMessageBox);
        CloseDisplayLog(log);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].owner, nullptr);
        EXPECT_EQ(g_boxes[0].text, message);
        EXPECT_EQ(g_boxes[0].caption, "Error");
        EXPECT_EQ(g_boxes[0].type, 0u);
        EXPECT_EQ(g_boxes[0].log_then, std::string(kBanner) + "\r\n" + message + "\r\n");
    }
}

#if defined(_WIN32)
// Standard output taken back from the log when the test ends, so that the test's own report
// is not lost in it.
class SavedStandardOutput {
  public:
    SavedStandardOutput() : saved_(_dup(_fileno(stdout))) { std::fflush(stdout); }
    ~SavedStandardOutput() {
        std::fflush(stdout);
        _dup2(saved_, _fileno(stdout));
        _close(saved_);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    }

  private:
    int saved_;
};

TEST(DisplayLog, DesktopLinesOnStandardOutputLandInTheLogWithCrLf) {
    TempDir dir;
    g_log_path = dir / kDisplayLogName;
    g_boxes.clear();
    DisplayLog log = OpenDisplayLog(g_log_path.c_str(), kBanner);
    {
        SavedStandardOutput saved;
        ASSERT_TRUE(RouteStandardOutput(log));
        std::printf("Found %s.\n", "demo.dpk");
        std::puts("Starting the demo.");
        // Written at once: the next line of the log's own follows it in place.
        EXPECT_EQ(ReadFileText(g_log_path),
                  "Korvane Engine v1.2\r\nFound demo.dpk.\r\nStarting the demo.\r\n");
        LogText(log, "Audio buffer size:4096\n");
        std::puts("Error: failed to create opengl context, please install OpenGL driver.");
        ShowFatalError("Error: failed to create opengl context, please install OpenGL driver.",
                       StandInMessageBox);
        std::puts("Bye!");
    }
    CloseDisplayLog(log);
    ASSERT_EQ(g_boxes.size(), 1u);
    const std::string logged_line =
        "Error: failed to create opengl context, please install OpenGL driver.\r\n";
    ASSERT_GE(g_boxes[0].log_then.size(), logged_line.size());
    EXPECT_EQ(g_boxes[0].log_then.substr(g_boxes[0].log_then.size() - logged_line.size()),
              logged_line);
    EXPECT_EQ(ReadFileText(g_log_path),
              "Korvane Engine v1.2\r\n"
              "Found demo.dpk.\r\n"
              "Starting the demo.\r\n"
              "Audio buffer size:4096\n"
              "Error: failed to create opengl context, please install OpenGL driver.\r\n"
              "Bye!\r\n");
}

TEST(DisplayLog, NoRoutingWithoutALog) {
    DisplayLog log;
    EXPECT_FALSE(RouteStandardOutput(log));
}
#endif

} // namespace
