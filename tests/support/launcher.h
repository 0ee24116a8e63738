// korplayer's launcher window driven as a viewer drives it: the pointer moved and button 1
// pressed and let go with xdotool on the real window, and the window looked at to see
// that the launcher took each press before the next one comes.
#pragma once

#include <atomic>
#include <string>

#include "player/launcher.h"
#include "support/frames.h"

namespace korvane::test {

// Window points a viewer clicks: the middle of each box.
struct LauncherPoint {
    int x, y;
};
LauncherPoint ResolutionRowPoint(int row);
LauncherPoint AspectPoint(int option);
LauncherPoint RendererPoint(int renderer); // 0 fixed function, 1 GLSL shaders
LauncherPoint TogglePoint(int toggle);     // 0 fullscreen, 1 antialiasing, 2 music, 3 vbo
constexpr LauncherPoint kStartPoint{318, 218};
constexpr LauncherPoint kOutsidePoint{318, 160}; // the name above the start button

class LauncherWindow {
  public:
    // `ended` turns true once the player has ended; waits give up then.
    LauncherWindow(std::string display, int pid, const std::atomic<bool>& ended);

    // Waits until the player's launcher window is on the display and drawn; false when the
    // player ended or no launcher appeared in time.
    bool Find(double timeout_seconds);

    // Button 1 pressed at a point and held; returns once the window shows what the press
    // does (or, for a press that changes nothing on screen, after a while).
    void Press(LauncherPoint point);
    // The pointer moved with the button held, as in Press.
    void MoveHeld(LauncherPoint point);
    // Button 1 let go where the pointer is.
    void Release();
    void Click(LauncherPoint point);
    // Clicks the start button and waits until the launcher has made way for the player's
    // window (or the player ended).
    void Start();
    // Closes the launcher window as a window manager's close button does.
    void Close();

    // What the window shows now (an empty picture when it cannot be read).
    Picture Capture() const;
    // Whether the launcher window is still up: the process's window has the launcher's size.
    bool Showing() const;
    // Whether the tick of a toggle is drawn in the window now.
    bool TickShown(int toggle) const;

    const std::string& display() const { return display_; }
    int pid() const { return pid_; }
    bool Ended() const { return ended_; }
    // The process's window with the player's title (the launcher, or the OpenGL window
    // after it); 0 when there is none now.
    unsigned long CurrentWindow() const;

  private:
    // Runs xdotool on the display with these arguments.
    void Xdotool(const std::string& arguments) const;
    // Waits until the window differs from `before`, at most the given time.
    bool WaitForChange(const Picture& before, double seconds) const;
    // The press or pointer move the launcher will see next, applied to the model of its
    // state: whether it will draw anything.
    void Step(LauncherPoint point, bool held, bool& redraws);

    std::string display_;
    int pid_;
    const std::atomic<bool>& ended_;
    unsigned long window_ = 0;
    LauncherState model_;
    LauncherPoint pointer_{0, 0};
};

} // namespace korvane::test
