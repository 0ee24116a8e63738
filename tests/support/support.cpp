/*
 * Runs the real programs as child processes for the tests. RunProgram forks and wires three pipes
 * to the child's standard streams. The child applies its working folder and environment before
 * exec; the parent feeds stdin, collects stdout and stderr with poll until both close or a
 * deadline passes, then reaps the child. RunKorplayer adds SDL's dummy audio driver unless the
 * caller chose one, a private display and a launcher thread started from the started callback, and
 * RunKorpack only sets the folder.
 */
#include "support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "player/private_display.h"
#include "support/launcher.h"

namespace korvane::test {

std::string RunResult::Describe() const {
    std::ostringstream text;
    if (timed_out)
        text << "timed out; ";
    // A signal is reported instead of the exit status, which then stays -1.
    if (signal)
        text << "killed by signal " << signal << "; ";
    else
        text << "exit status " << exit_code << "; ";
    text << "stdout:\n" << out << "\nstderr:\n" << err;
    return text.str();
}

namespace {

// The monotonic clock keeps the deadline unaffected by changes to the wall clock.
double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

} // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop the write end of its own stdin pipe, or its stdin would never reach
        // end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Its own process group, so that a timeout ends the program and its children.
        setpgid(0, 0);
        // Status 126 means the folder change failed and 127 that execv failed, so RunResult can
        // tell these apart from the program's own codes.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        for (const auto& name : options.unset_env)
            unsetenv(name.c_str());
        for (const auto& [name, value] : options.set_env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must close the child's write ends, or read would never return 0 and the loop
    // below would only end at the timeout.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.started)
        options.started(static_cast<int>(pid));
    if (!options.stdin_text.empty()) {
        // The whole input is written before any output is read, in one blocking write.
        ssize_t ignored = write(in_pipe[1], options.stdin_text.data(), options.stdin_text.size());
        (void)ignored;
    }
    close(in_pipe[1]);

    RunResult result;
    double deadline = Now() + options.timeout_seconds;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        // For example, 1.5 seconds left gives 1500 ms; at zero or less the whole process group is
        // killed and reading stops.
        int wait_ms = static_cast<int>((deadline - Now()) * 1000);
        if (wait_ms <= 0) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        // EINTR just loops again, while any other poll failure stops reading.
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // A hang-up with no data left reads 0, which closes that stream and counts it done.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    // waitpid blocks until the child ends; after a timeout it reaps the killed child, so signal
    // becomes SIGKILL.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

RunResult RunKorplayer(const std::string& folder, RunOptions options,
                       const std::vector<std::string>& arguments, std::string* display_name,
                       const std::string& program) {
    options.cwd = folder;
    auto named = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Removing SDL_AUDIODRIVER or setting it yourself both count as choosing a driver.
    bool driver_chosen = named(options.unset_env, "SDL_AUDIODRIVER");
    for (const auto& [name, value] : options.set_env)
        driver_chosen = driver_chosen || name == "SDL_AUDIODRIVER";
    if (!driver_chosen)
        options.set_env.emplace_back("SDL_AUDIODRIVER", "dummy");

    PrivateDisplay display;
    // The display lives until this function returns, after the player has ended.
    if (!named(options.unset_env, "DISPLAY")) {
        std::string error;
        if (!display.Start(1024, 768, error))
            throw std::runtime_error("no private display for korplayer: " + error);
        options.set_env.emplace_back("DISPLAY", display.name());
        options.set_env.emplace_back("LIBGL_ALWAYS_SOFTWARE", "1");
        if (display_name)
            *display_name = display.name();
    }
    std::vector<std::string> argv = {program.empty() ? ProgramPath("korplayer") : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Without a display there is no launcher window, so the player runs directly.
    if (named(options.unset_env, "DISPLAY"))
        return RunProgram(argv, options);

    // The launcher comes first: a viewer's hand on its own thread, while the player runs.
    std::atomic<bool> ended{false};
    std::thread viewer;
    std::function<void(LauncherWindow&)> in_launcher = options.launcher;
    if (!in_launcher)
        in_launcher = [](LauncherWindow& launcher) { launcher.Start(); };
    std::function<void(int)> started = options.started;
    // The thread captures display, ended, in_launcher and options by reference; joining before
    // return keeps them alive for it.
    options.started = [&](int pid) {
        if (started)
            started(pid);
        viewer = std::thread([&, pid] {
            LauncherWindow launcher(display.name(), pid, ended);
            if (launcher.Find(options.timeout_seconds))
                in_launcher(launcher);
        });
    };
    RunResult result = RunProgram(argv, options);
    // Setting ended only after the player exits tells the launcher to stop.
    ended = true;
    if (viewer.joinable())
        viewer.join();
    return result;
}

RunResult RunKorpack(const std::string& folder, std::vector<std::string> arguments) {
    // arguments is taken by value so the program path can be put first.
    arguments.insert(arguments.begin(), ProgramPath("korpack"));
    RunOptions options;
    options.cwd = folder;
    return RunProgram(arguments, options);
}

std::string ProgramPath(const std::string& name) {
    return BuildPath(name);
}

} // namespace korvane::test
