/*
 * Follows a traced program and every process it forks with ptrace, taking an image of each at its
 * exit_group and, for forked processes on x86-64, at the start of the read and wait calls that
 * waitingCall names. One waitpid(-1, __WALL) loop serves every tracee. A map from process id to
 * its slot in image.forked, and to whether it has exec'd, decides how each one is resumed: forked
 * processes that have not exec'd go on with PTRACE_SYSCALL so they stop at each system call, while
 * the program and exec'd processes go on with PTRACE_CONT. takeImage does the copying for every
 * stop.
 */
#include "image_taking.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>

namespace quenvale::testing {
namespace {

#if defined(__x86_64__)
// The system calls of a forked process at whose start an image is taken.
std::string waitingCall(unsigned long long call) {
    // Turns an x86-64 system call number into the name kept as a WaitImage's `at`; the empty
    // string means no image is taken at that call.
    switch (call) {
        case SYS_read: return "read";
        case SYS_poll: return "poll";
        case SYS_ppoll: return "ppoll";
        case SYS_wait4: return "wait4";
        default: return "";
    }
}
#endif

}  // namespace

int followForks(pid_t pid, ExitImage& image) {
    struct Traced {
        std::size_t index;  // in image.forked; the program itself: none
        bool execed = false;
    };
    // The program's entry has an index that is never read, because its exit image goes into
    // `image` itself rather than into a slot.
    std::map<pid_t, Traced> traced{{pid, {static_cast<std::size_t>(-1), false}}};
    int programStatus = 0;
    // Resumes a stopped process: the forked ones stop at every system call.
    const auto resume = [&](pid_t who, int deliver) {
        // traced[who] would insert a default entry for an unknown id, but every caller passes a
        // process that is already in the map.
        const bool forked = who != pid && !traced[who].execed;
        ptrace(forked ? PTRACE_SYSCALL : PTRACE_CONT, who, nullptr, deliver);
    };
    resume(pid, 0);
    // The loop ends once every tracee has ended and been erased, or when waitpid fails for any
    // reason other than EINTR, such as ECHILD.
    while (!traced.empty()) {
        int status = 0;
        const pid_t who = waitpid(-1, &status, __WALL);
        if (who < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // An exit or a death by signal. Only the program's own wait status is kept; the statuses
        // of forked processes are dropped.
        if (!WIFSTOPPED(status)) {
            if (who == pid) programStatus = status;
            traced.erase(who);
            continue;
        }
        if (traced.find(who) == traced.end()) {
            // A new process's first stop, which may come before its parent's
            // fork event.
            traced[who] = {image.forked.size(), false};
            image.forked.emplace_back();
            resume(who, 0);
            continue;
        }
        // In a ptrace event stop the event number sits in bits 16 and up of the status; plain
        // signal stops and system-call stops have 0 there.
        const int event = status >> 16;
        int deliver = 0;
        if (event == PTRACE_EVENT_EXIT) {
            // A forked process's image goes into its own slot, but `image` is passed too, so
            // reading failures are recorded on the top-level image.
            ExitImage& of = who == pid ? image : image.forked[traced[who].index];
            takeImage(who, image, of.regions);
        } else if (event == PTRACE_EVENT_EXEC) {
            // From now on this process is resumed with PTRACE_CONT, so its system-call stops end.
            traced[who].execed = true;
        } else if (event == PTRACE_EVENT_FORK) {
            // The child's id comes from the event message. If the child's own first stop came
            // first, it keeps the slot it already has.
            unsigned long child = 0;
            ptrace(PTRACE_GETEVENTMSG, who, nullptr, &child);
            const auto made = static_cast<pid_t>(child);
            if (traced.find(made) == traced.end()) {
                traced[made] = {image.forked.size(), false};
                image.forked.emplace_back();
            }
        } else if (event == 0 && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
#if defined(__x86_64__)
            // SIGTRAP|0x80 marks a system-call stop. At entry, rax holds -ENOSYS and orig_rax
            // holds the call number, so a stop with any other rax is taken as an exit stop and
            // skipped.
            user_regs_struct regs{};
            if (ptrace(PTRACE_GETREGS, who, nullptr, &regs) == 0 &&
                regs.rax == static_cast<unsigned long long>(-ENOSYS)) {
                if (const std::string call = waitingCall(regs.orig_rax); !call.empty()) {
                    ExitImage& of = image.forked[traced[who].index];
                    WaitImage wait{call, {}};
                    takeImage(who, image, wait.regions);
                    of.waits.push_back(std::move(wait));
                }
            }
#endif
        } else if (event == 0 && WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
            // Other signals are passed on when the process is resumed; SIGTRAP and SIGSTOP are
            // held back.
            deliver = WSTOPSIG(status);
        }
        resume(who, deliver);
    }
    return programStatus;
}

}  // namespace quenvale::testing
