/*
 * Forks one child per job and gathers the answers over pipes. RunJobs tops up its list of running
 * workers through Start, waits on their pipes with poll and hands the ready ones to Drain, which
 * turns lines into ticks, a result or an error. RunChild writes those lines on the other side and
 * exits without returning to its caller. The end of a pipe tells the parent to reap that child and
 * judge its exit status.
 */
#include "balance/Workers.h"

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace Quarrow::Balance {

namespace {

namespace fs = std::filesystem;

struct Worker {
    size_t job = 0;
    pid_t pid = -1;
    int fd = -1;
    std::string buffer;
    std::string result;
    std::string error;
    // Set by a result line, so an empty result still differs from none at all.
    bool done = false;
};

// A pipe may take only part of the text, so this loops until all is sent. Any error but an
// interruption drops the rest silently; a result line cut short that way never sets `done` in the
// parent.
void WriteAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += size_t(n);
    }
}

// The child's side: a private data folder, the job, one line back, and out.
[[noreturn]] void RunChild(const Job& job, int fd) {
    int code = 0;
    std::string folder = (fs::temp_directory_path() / "quarrow-balance-XXXXXX").string();
    try {
        // mkdtemp fills in the X's in place, so `folder` holds the real name from here on.
        if (!::mkdtemp(folder.data())) throw std::runtime_error("cannot make a data folder: " + std::string(std::strerror(errno)));
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetupDataFolder(folder);
        // The folder goes when the worker does: its saves need not wait for the disk.
        engine::files::SetDurable(false);
        // Nobody sees a worker's figures: their animations still run (their events end a boss
        // fight), but no limb is posed. Every collider and muzzle hangs above the limbs.
        engine::Animator::SetPosing(false);
        // The text must hold no newline, since Drain ends the result at the first one.
        const std::string text = job.run([fd] { WriteAll(fd, "t\n"); });
        WriteAll(fd, "r " + text + "\n");
    } catch (const std::exception& e) {
        WriteAll(fd, std::string("e ") + e.what() + "\n");
        code = 1;
    }
    engine::Log::SetFile("");
    std::error_code ec;
    fs::remove_all(folder, ec);
    ::close(fd);
    // Skips the exit handlers and static destructors the child inherited from the parent's
    // process.
    std::_Exit(code);
}

// The parent has to close its copy of the write end, or the pipe would never report its end and
// Drain would never return false.
Worker Start(const std::vector<Job>& jobs, size_t index) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("cannot start a worker for the " + jobs[index].name + ": no pipe");
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start a worker for the " + jobs[index].name + ": " + std::strerror(errno));
    if (pid == 0) {
        ::close(pipeFds[0]);
        RunChild(jobs[index], pipeFds[1]);
    }
    ::close(pipeFds[1]);
    Worker w;
    w.job = index;
    w.pid = pid;
    w.fd = pipeFds[0];
    return w;
}

// Reads what the worker sent; false once its pipe is closed.
bool Drain(Worker& w, int& ticks) {
    char chunk[4096];
    const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    w.buffer.append(chunk, size_t(n));
    size_t line;
    // A read can stop mid-line: "t\nr 4" counts one tick and leaves "r 4" in the buffer until its
    // newline arrives.
    while ((line = w.buffer.find('\n')) != std::string::npos) {
        const std::string text = w.buffer.substr(0, line);
        w.buffer.erase(0, line + 1);
        if (text == "t") ++ticks;
        else if (text.rfind("r ", 0) == 0) w.result = text.substr(2), w.done = true;
        else if (text.rfind("e ", 0) == 0) w.error = text.substr(2);
    }
    return true;
}

void ShowProgress(size_t finished, size_t total, int ticks, bool tty) {
    constexpr int kWidth = 30;
    // 7 of 20 jobs fill 30 * 7 / 20 = 10 cells; with no jobs the bar is full.
    const int filled = total ? int(kWidth * finished / total) : kWidth;
    if (tty)
        std::fprintf(stderr, "\r[%.*s%.*s] %zu/%zu jobs, %d runs", filled, "##############################", kWidth - filled,
                     "..............................", finished, total, ticks);
    else
        std::fprintf(stderr, "balance: %zu/%zu jobs done, %d runs\n", finished, total, ticks);
    std::fflush(stderr);
}

}

int DefaultWorkers(int jobs) {
    // hardware_concurrency may return 0 when it cannot tell, and clamp needs an upper bound of at
    // least 1.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(jobs, 1, cores);
}

std::vector<std::string> RunJobs(const std::vector<Job>& jobs, int workers, bool progressBar) {
    std::vector<std::string> results(jobs.size());
    std::vector<Worker> running;
    size_t next = 0, finished = 0;
    int ticks = 0;
    const bool tty = ::isatty(2);
    std::string failure;
    // After a failure no new job starts, but those running are still drained and reaped before the
    // throw.
    while ((next < jobs.size() && failure.empty()) || !running.empty()) {
        while (failure.empty() && next < jobs.size() && int(running.size()) < std::max(workers, 1)) running.push_back(Start(jobs, next++));
        std::vector<pollfd> fds;
        for (const Worker& w : running) fds.push_back({w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) throw std::runtime_error("balance: poll failed");
        const int ticksBefore = ticks;
        for (size_t i = 0; i < running.size();) {
            Worker& w = running[i];
            // Only a ready pipe is read, so one silent worker cannot block the others.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || Drain(w, ticks)) {
                ++i;
                continue;
            }
            ::close(w.fd);
            int status = 0;
            ::waitpid(w.pid, &status, 0);
            // A clean exit is not enough: the result line must have arrived whole as well.
            if (w.done && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                results[w.job] = w.result;
            } else if (failure.empty()) {
                // Only the first failure is kept, with the child's own message preferred over its
                // signal or status.
                failure = "the worker for the " + jobs[w.job].name + " failed: " +
                          (!w.error.empty()        ? w.error
                           : WIFSIGNALED(status)   ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                   : "it exited with status " + std::to_string(WEXITSTATUS(status)));
            }
            ++finished;
            // Both lists shrink together so that fds[i] still belongs to running[i]; `i` stays put
            // because the next worker has moved into its place.
            fds.erase(fds.begin() + std::ptrdiff_t(i));
            running.erase(running.begin() + std::ptrdiff_t(i));
            if (progressBar) ShowProgress(finished, jobs.size(), ticks, tty);
        }
        // Ticks redraw the bar only on a terminal; elsewhere a line is printed per finished job.
        if (progressBar && tty && ticks != ticksBefore) ShowProgress(finished, jobs.size(), ticks, tty);
    }
    if (progressBar && tty) std::fputc('\n', stderr);
    if (!failure.empty()) throw std::runtime_error(failure);
    return results;
}

}
