/*
 * Drives the player's launcher window on an X display from a test. Each press or pointer move is
 * sent with xdotool and also fed to a model of the launcher's state through StepLauncher, which
 * tells whether the launcher will redraw. The test then waits until the captured window pixels
 * change, or sleeps a fixed quiet time when no change will come. Capture, Showing and
 * CurrentWindow each open their own short X connection and look the window up again by process id
 * and title. Find must succeed before any press, since presses address the window it stores.
 */
#include "support/launcher.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/support.h"
#include "support/x11.h"

namespace korvane::test {

namespace {

// The title of the player's windows; CurrentWindow matches on it together with the process id.
const char* const kTitle = "Korvane Engine v1.2";

// How long a press may take to show: the launcher looks at the mouse every 30 ms, but the
// machine may be busy.
constexpr double kShowSeconds = 20.0;
// How long to leave the launcher for a press or release that shows nothing: several of its
// passes.
constexpr auto kQuietWait = std::chrono::milliseconds(500);

// Installed as the X error handler so that a window vanishing between lookup and query, as when
// the launcher closes, does not end the test process.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// One X connection per use, closed when it goes out of scope. display is null when the display
// cannot be opened, and every caller checks it.
struct Connection {
    explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(IgnoreXError);
    }
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }
    Display* display;
};

void Sleep(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

} // namespace

// Coordinates are window pixels: x is the box's middle column and y is the row's top plus 13, so
// row 0 gives (88, 22). row must be below kResolutionRowCount; it is not checked.
LauncherPoint ResolutionRowPoint(int row) {
    constexpr int kRowTops[kResolutionRowCount] = {9,   35,  66,  97,  128, 159,
                                                   191, 222, 253, 284, 315, 347};
    return {88, kRowTops[row] + 13};
}
LauncherPoint AspectPoint(int option) {
    constexpr int kTops[4] = {8, 39, 70, 102};
    return {222, kTops[option] + 13};
}
// Renderer 0 gives y 328, and any other value gives 358.
LauncherPoint RendererPoint(int renderer) {
    return {320, renderer == 0 ? 328 : 358};
}
LauncherPoint TogglePoint(int toggle) {
    constexpr int kMiddles[kToggleCount] = {20, 51, 82, 113};
    return {289, kMiddles[toggle]};
}

LauncherWindow::LauncherWindow(std::string display, int pid, const std::atomic<bool>& ended)
    : display_(std::move(display)), pid_(pid), ended_(ended), model_(InitialLauncherState()) {}

unsigned long LauncherWindow::CurrentWindow() const {
    return FindWindowOfProcess(display_, pid_, kTitle, 0.1);
}

// Polls every 50 ms until the deadline passes or the player ends. A window of the launcher's size
// is not enough, because it may not be painted yet; it counts only once pixel (5, 5) differs from
// (300, 220). window_ keeps the last lookup for later presses.
bool LauncherWindow::Find(double timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
        window_ = CurrentWindow();
        if (window_ != 0 && Showing()) {
            // Drawn: the background is more than one colour.
            Picture picture = Capture();
            if (picture.ok() && picture.At(5, 5) != picture.At(300, 220))
                return true;
        }
        Sleep(std::chrono::milliseconds(50));
    }
    return false;
}

// Each pixel is masked and shifted by 16, 8 and 0 into red, green and blue. The picture stays
// empty (not ok) when the display cannot be opened, no window was found, or XGetImage returns
// nothing.
Picture LauncherWindow::Capture() const {
    Picture picture;
    Connection connection(display_);
    if (!connection.display || window_ == 0)
        return picture;
    XImage* image = XGetImage(connection.display, window_, 0, 0, kLauncherWidth, kLauncherHeight,
                              AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = kLauncherWidth;
    picture.height = kLauncherHeight;
    picture.rgb.resize(static_cast<size_t>(kLauncherWidth) * kLauncherHeight * 3);
    for (int y = 0; y < kLauncherHeight; ++y)
        for (int x = 0; x < kLauncherWidth; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            size_t i = (static_cast<size_t>(y) * kLauncherWidth + x) * 3;
            picture.rgb[i] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
            picture.rgb[i + 1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
            picture.rgb[i + 2] = static_cast<uint8_t>(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}

// A window counts as the launcher only while it has the launcher's exact size. Once the player
// moves to its OpenGL window this turns false, and Start waits for that.
bool LauncherWindow::Showing() const {
    Connection connection(display_);
    unsigned long window = CurrentWindow();
    XWindowAttributes attributes;
    return connection.display && window != 0 &&
           XGetWindowAttributes(connection.display, window, &attributes) &&
           attributes.width == kLauncherWidth && attributes.height == kLauncherHeight;
}

// Counts amber pixels (red above 200, green 121 to 199, blue below 100) in a 22 by 22 box at x 279
// and the toggle's top. More than 10 means the tick is drawn, so a few stray edge pixels do not
// count.
bool LauncherWindow::TickShown(int toggle) const {
    // The tick is amber; the empty box has none.
    constexpr int kTickTops[kToggleCount] = {10, 40, 71, 103};
    Picture picture = Capture();
    if (!picture.ok())
        return false;
    int amber = 0;
    for (int y = kTickTops[toggle]; y < kTickTops[toggle] + 22; ++y)
        for (int x = 279; x < 279 + 22; ++x) {
            auto [r, g, b] = picture.At(x, y);
            if (r > 200 && g > 120 && g < 200 && b < 100)
                ++amber;
        }
    return amber > 10;
}

// The exit status is dropped, so a failed command shows up only as a window that does not change.
void LauncherWindow::Xdotool(const std::string& arguments) const {
    std::string command = "DISPLAY=" + display_ + " xdotool " + arguments + " >/dev/null 2>&1";
    int ignored = std::system(command.c_str());
    (void)ignored;
}

// Compares the whole RGB buffers, so a change in any one pixel counts. Polls every 20 ms.
bool LauncherWindow::WaitForChange(const Picture& before, double seconds) const {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
        Picture now = Capture();
        if (now.ok() && now.rgb != before.rgb)
            return true;
        Sleep(std::chrono::milliseconds(20));
    }
    return false;
}

// Advances model_ with the same input the real launcher sees, which keeps the model and the window
// in step. Every press, move and release must pass through here, in order.
void LauncherWindow::Step(LauncherPoint point, bool held, bool& redraws) {
    redraws = StepLauncher(model_, point.x, point.y, held) == LauncherStep::redraw;
}

// The before picture is taken ahead of the xdotool call so that a fast redraw is not missed. When
// the model predicts no redraw, or the change does not show within kShowSeconds, it waits
// kQuietWait so the launcher still gets several passes to read the press.
void LauncherWindow::Press(LauncherPoint point) {
    Picture before = Capture();
    Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(point.x) + " " +
            std::to_string(point.y) + " mousedown 1");
    pointer_ = point;
    bool redraws = false;
    Step(point, true, redraws);
    if (!redraws || !WaitForChange(before, kShowSeconds))
        Sleep(kQuietWait);
}

void LauncherWindow::MoveHeld(LauncherPoint point) {
    Picture before = Capture();
    Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(point.x) + " " +
            std::to_string(point.y));
    pointer_ = point;
    bool redraws = false;
    Step(point, true, redraws);
    if (!redraws || !WaitForChange(before, kShowSeconds))
        Sleep(kQuietWait);
}

// The model is stepped at pointer_, the last point pressed or moved to, because xdotool lets go
// wherever the pointer is.
void LauncherWindow::Release() {
    Xdotool("mouseup 1");
    bool redraws = false;
    Step(pointer_, false, redraws);
    // A release shows nothing; the launcher must see it before the next press, or that
    // press would count as the same one.
    Sleep(kQuietWait);
}

void LauncherWindow::Click(LauncherPoint point) {
    Press(point);
    Release();
}

// Waits up to 60 seconds for the launcher-sized window to go away, or for the player to end.
void LauncherWindow::Start() {
    Click(kStartPoint);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended_ && Showing() && std::chrono::steady_clock::now() < deadline)
        Sleep(std::chrono::milliseconds(50));
}

void LauncherWindow::Close() {
    CloseWindow(display_, window_);
}

} // namespace korvane::test
