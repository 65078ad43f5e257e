#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick {

// What this machine says of a process id, for ids that come from files and
// messages (a lock file's holder, a job monitor's row): an id is given to
// another process once its own has ended, so a running id alone proves
// nothing.
enum class ProcessState {
    Gone,          // no process of that id runs here
    OtherUser,     // it belongs to another user
    NotAProcess,   // the id names a thread of a process, not the process
    Unreadable,    // its program cannot be read
    OtherProgram,  // it runs another program than this process
    ThisProgram,   // it runs this process's own program
    Unknown,       // this system cannot tell
};

struct ProcessCheck {
    ProcessState state = ProcessState::Unknown;
    // The process's program (OtherProgram and ThisProgram).
    std::string program;
    // Its command line as the system keeps it, the program's own name first
    // (ThisProgram and Unreadable); empty when it cannot be read.
    std::vector<std::string> arguments;
    // Whether the command line could be read (an empty one is a kernel
    // thread's or an ended process's).
    bool argumentsRead = false;
};

// The process id a name part spells (1 to 18 decimal digits, as names of
// lock, temporary and staging files carry it); 0 for any other text.
int64_t process_id_of(const std::string& digits);

// Looks the id up in /proc (Linux); other systems answer Unknown. A program
// replaced on disk since its start counts as itself.
ProcessCheck process_check(int64_t pid);

// The argument that makes this program a batch job (the windows start jobs
// with it; the program takes it anywhere after its own name).
inline constexpr const char* kBatchJobArgument = "SingleCPU";

// Whether the checked process is a batch job of this program: this program
// run with kBatchJobArgument after its own name. Never on a system that
// cannot tell.
bool process_is_batch_job(const ProcessCheck& check);
// Whether the process may be such a batch job where the system cannot say
// so for sure: a process of this program run as one, or one whose program
// cannot be read unless its command line, read, names no batch job (a
// kernel thread shows none), or one of another user or a system that
// cannot tell. Never one of another program, a thread or a gone one.
bool process_may_be_batch_job(const ProcessCheck& check);

}  // namespace Tarnwick
