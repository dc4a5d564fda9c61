#pragma once

// What the copy-mode tests share: variables set for a scope, folders of
// stand-in tools, a stand-in clipboard kept in a file, and the pending
// clears that the runs leave behind, found and waited for as processes.
// Another user and the sockets it reaches: other_user.h.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transcript.h"

namespace quenvale::testing {

// The answers of a typical copy through a pipe, and what its dialogue
// shows before the result.
inline const std::string typicalInput = "my master password\ngithub.com\n\n";
inline const std::string typicalDialogue =
    banner + originPrompt + std::string(18, '*') + scenePrompt + menu + selectionPrompt;

// Sets and unsets variables for the scope; puts them back after.
class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment();
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void save(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A new folder under /tmp, removed with all it holds at the end of the scope.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "quenvale-test");
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    std::string path;
};

// A folder that holds only the named tools, for PATH: which clipboard tool
// the program finds is then the test's choice.
class ToolFolder : public TemporaryFolder {
public:
    ToolFolder() : TemporaryFolder("quenvale-tools") {}
    // /usr/bin/TOOL, linked in.
    void link(const std::string& tool) const;
    // A stand-in tool: a shell script. The clipboard tools are given no
    // PATH, so it names every program by its full path.
    void script(const std::string& tool, const std::string& body) const;
};

// Writes an executable shell script with `body` to `file`.
void writeScript(const std::string& file, const std::string& body);

// The whole content of a file ("" when there is none).
std::string contents(const std::string& file);

// For the scope, this process is the one that the orphans of its children
// are given to (PR_SET_CHILD_SUBREAPER): the detached clear of a run then
// becomes a child of the test, found among its children without a look at
// anyone else's, and waited for as a child. Where that cannot be (qemu-user
// refuses it), the runs carry a variable that names this process, and
// their clears are found by it (which needs root, their memory being
// closed to others).
class AdoptingOrphans {
public:
    AdoptingOrphans();
    AdoptingOrphans(const AdoptingOrphans&) = delete;
    AdoptingOrphans& operator=(const AdoptingOrphans&) = delete;
    ~AdoptingOrphans();

private:
    Environment environment_;
};

// A stand-in X11 clipboard: an `xclip` that keeps the text in a file, on a
// display number of its own that no server has, so that its pending clear
// is apart from every other test's. Sets PATH and DISPLAY for the scope
// and unsets WAYLAND_DISPLAY; ends the pending clears left at the end.
class FileClipboard {
public:
    FileClipboard();
    ~FileClipboard();
    FileClipboard(const FileClipboard&) = delete;
    FileClipboard& operator=(const FileClipboard&) = delete;
    std::string text() const { return contents(file_); }
    std::string number;  // the display's number: DISPLAY is ":" + number
    AdoptingOrphans adopting;
    ToolFolder tools;
    Environment environment;

private:
    std::string file_;
};

// Whether `done` holds within `limit`, looked at every 20 ms.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The orphans adopted (or the processes that carry this process's mark),
// whose command line holds `program`.
std::vector<pid_t> adoptedProcesses(const std::string& program);

// The pending clears that this process's runs of the program have left
// behind while it adopted orphans.
std::vector<pid_t> pendingClears();

// The one pending clear that a run has just left; fails the calling test
// and gives -1 when there is not exactly one.
pid_t onlyPendingClear();

// Waits for a pending clear to end and reaps it if it is a child; false if
// it is still running after `limit`.
bool waitForEnd(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Ends every pending clear left (at the end of a test).
void endPendingClears();

}  // namespace quenvale::testing
