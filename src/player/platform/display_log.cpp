#include "player/platform/display_log.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvane {

namespace {

const char* const kErrorCaption = "Error";
const unsigned kOkButtonOnly = 0;

int CreateLogFile(const char* path) {
#if defined(_WIN32)
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
#endif
}

} // namespace

DisplayLog OpenDisplayLog(const char* path, const char* banner) {
    DisplayLog log;
    int fd = CreateLogFile(path);
    if (fd < 0)
        return log;
    log.file = fdopen(fd, "wb");
    if (log.file == nullptr) {
        close(fd);
        return log;
    }
    // Unbuffered: every line is in the file as soon as it is written, whoever writes it.
    std::setvbuf(log.file, nullptr, _IONBF, 0);
    LogLine(log, banner);
    return log;
}

void LogLine(DisplayLog& log, const char* text) {
    if (log.file == nullptr)
        return;
    std::fputs(text, log.file);
    std::fputs("\r\n", log.file);
}

void LogText(DisplayLog& log, const char* text) {
    if (log.file == nullptr)
        return;
    std::fputs(text, log.file);
}

void CloseDisplayLog(DisplayLog& log) {
    if (log.file == nullptr)
        return;
    std::fclose(log.file);
    log.file = nullptr;
}

void ShowFatalError(const char* message, MessageBoxCall message_box) {
    message_box(nullptr, message, kErrorCaption, kOkButtonOnly);
}

#if defined(_WIN32)
bool RouteStandardOutput(DisplayLog& log) {
    if (log.file == nullptr)
        return false;
    std::fflush(stdout);
    // The two descriptors share one file position, so the log's own lines and those
    // printed on standard output stay in the order they were written.
    if (_dup2(_fileno(log.file), _fileno(stdout)) != 0)
        return false;
    _setmode(_fileno(stdout), _O_TEXT);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return true;
}

int SystemMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
    return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}
#endif

} // namespace korvane
