#include "clipboard_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.h"

namespace quenvale::testing {

Environment::~Environment() {
    // Restores in reverse, so a name saved twice ends with its earliest value: set X from "a" to
    // "b" then "c", and the "b" then "a" entries are restored in that order.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void Environment::set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void Environment::unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
}

void Environment::save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp fills the XXXXXX in place, so `pattern` then holds the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void ToolFolder::link(const std::string& tool) const {
    std::filesystem::create_symlink("/usr/bin/" + tool, path + "/" + tool);
}

void ToolFolder::script(const std::string& tool, const std::string& body) const {
    writeScript(path + "/" + tool, body);
}

void writeScript(const std::string& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body;
    ::chmod(file.c_str(), 0755);
}

std::string contents(const std::string& file) {
    // By descriptor: a file of /proc whose process ends meanwhile fails the
    // read, which a stream would throw for.
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        readAll(fd, text);
        ::close(fd);
    }
    return text;
}

// Adding the pid keeps each test process on its own display number, e.g. pid 4321 gives ":704321".
FileClipboard::FileClipboard() : number(std::to_string(700000 + ::getpid())), file_(tools.path + "/clipboard") {
    // `cat > file` takes the text, and with empty input clears it.
    tools.script("xclip", "case \"$*\" in\n*-out*) exec /bin/cat " + file_ + " ;;\n*) exec /bin/cat > " + file_ +
                              " ;;\nesac\n");
    environment.set("PATH", tools.path);
    environment.set("DISPLAY", ":" + number);
    environment.unset("WAYLAND_DISPLAY");
    environment.unset("XAUTHORITY");
}

// Runs before the members are destroyed, so the subreaper flag or mark and the test's PATH are
// still in effect while the clears are found.
FileClipboard::~FileClipboard() { endPendingClears(); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // `done` is checked before the deadline, so it is looked at at least once even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

// The parent's process id from /proc/PID/stat, after the parenthesised name.
pid_t parentOf(const std::string& pid) {
    const std::string stat = contents("/proc/" + pid + "/stat");
    // The last ')' is used because the process name inside the parentheses may itself hold ')' or
    // spaces.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

}  // namespace

namespace {

// The variable that marks this process's runs where orphans are not adopted.
constexpr char markVariable[] = "QUENVALE_TEST_RUN_OF";

bool adopting() {
    int on = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &on, 0, 0, 0) == 0 && on != 0;
}

// Whether the process `pid` carries this process's mark.
bool marked(const std::string& pid) {
    const std::string mark = std::string(markVariable) + "=" + std::to_string(::getpid());
    const std::string variables = contents("/proc/" + pid + "/environ");
    for (std::size_t at = 0; at < variables.size();) {
        const std::size_t end = variables.find('\0', at);
        // Matches a whole NUL-separated entry, so a longer pid that begins with this one's does
        // not count.
        if (variables.compare(at, end - at, mark) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

AdoptingOrphans::AdoptingOrphans() {
    // When the kernel refuses the flag, children inherit the mark variable instead and are found
    // by `marked`.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        environment_.set(markVariable, std::to_string(::getpid()));
    }
}

AdoptingOrphans::~AdoptingOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }

std::vector<pid_t> pendingClears() { return adoptedProcesses(QUENVALE_BINARY); }

std::vector<pid_t> adoptedProcesses(const std::string& program) {
    std::vector<pid_t> found;
    const bool children = adopting();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // In the marked case this process carries the mark too, so it is skipped by pid.
        if (children ? parentOf(pid) != ::getpid() : (pid == std::to_string(::getpid()) || !marked(pid))) continue;
        // The arguments are overwritten; the program's name is left.
        const std::string line = contents("/proc/" + pid + "/cmdline");
        if (line.find(program) != std::string::npos) found.push_back(std::stoi(pid));
    }
    ::closedir(proc);
    return found;
}

pid_t onlyPendingClear() {
    const std::vector<pid_t> clears = pendingClears();
    // A non-fatal expectation: the caller goes on and gets -1.
    EXPECT_EQ(clears.size(), 1u) << "pending clears";
    return clears.size() == 1 ? clears[0] : -1;
}

namespace {

// Whether a process that is not a child of this one has ended: gone, or a
// zombie that its parent has yet to reap.
bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string stat = contents("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    // A missing stat file counts as ended; the character two past ')' is the state field.
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

}  // namespace

bool waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    // Zero or a negative pid would make waitpid wait for any child or a whole group.
    if (pid <= 0) return false;
    return waitUntil(
        [&] {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) return true;
            // ECHILD means the process is not this one's child, so it cannot be reaped and is
            // judged from /proc.
            return done < 0 && errno == ECHILD && ended(pid);
        },
        limit);
}

void endPendingClears() {
    for (const pid_t pid : pendingClears()) {
        ::kill(pid, SIGKILL);
        waitForEnd(pid, std::chrono::seconds(10));
    }
}

}  // namespace quenvale::testing
