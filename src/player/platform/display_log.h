// The Windows build's diagnostics: the display log "demo.log" in the working folder takes
// every line the desktop build prints on standard output, each ended by CR LF and flushed at
// once, and the three fatal OpenGL errors are also shown in a message box. Everything but
// the routing of standard output is plain C runtime, so that the layer is tested on every
// platform; the message box comes in as a call, MessageBoxA on Windows.
#pragma once

#include <cstdio>

namespace korvane {

constexpr const char* kDisplayLogName = "demo.log";

struct DisplayLog {
    std::FILE* file = nullptr; // binary; null when the log could not be created
};

// Creates the log (truncated when it exists) with read and write permission, opens it for
// writing in binary mode and writes the banner as its first line. A log that cannot be
// created leaves `file` null: the player goes on without diagnostics.
DisplayLog OpenDisplayLog(const char* path, const char* banner);

// The text, CR LF, flushed at once. Nothing without a log.
void LogLine(DisplayLog& log, const char* text);

// The text as given, flushed at once: the audio buffer line ends in LF alone.
void LogText(DisplayLog& log, const char* text);

// After the last line ("Bye!").
void CloseDisplayLog(DisplayLog& log);

// MessageBoxA's shape: owner window, text, caption, type.
using MessageBoxCall = int (*)(void* owner, const char* text, const char* caption, unsigned type);

// A fatal OpenGL error, already logged: shown with no owner window, the message as text,
// "Error" as caption and one OK button (type 0).
void ShowFatalError(const char* message, MessageBoxCall message_box);

#if defined(_WIN32)
// Points standard output at the log in text mode and unbuffered, so that every line the
// desktop code prints there lands in the log, its LF written as CR LF, at once. False (and
// nothing changed) without a log.
bool RouteStandardOutput(DisplayLog& log);

// MessageBoxA itself.
int SystemMessageBox(void* owner, const char* text, const char* caption, unsigned type);
#endif

} // namespace korvane
