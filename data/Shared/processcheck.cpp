#include "data/Shared/processcheck.h"

#ifdef __linux__
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace Tarnwick {

#ifdef __linux__
namespace {

// Where a symbolic link of /proc points; empty when it cannot be read. A
// program replaced on disk since its start reads with " (deleted)" added.
std::string linkTarget(const std::string& link)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::string();
    target.resize(static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

// The process (thread group) of a task id; -1 when it cannot be read.
long long threadGroup(const std::string& proc)
{
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 5, "Tgid:") != 0) continue;
        std::istringstream value(line.substr(5));
        long long group = -1;
        value >> group;
        return value ? group : -1;
    }
    return -1;
}

}  // namespace
#endif

ProcessCheck process_check(int64_t pid)
{
    ProcessCheck check;
#ifdef __linux__
    if (pid <= 0) {
        check.state = ProcessState::Gone;
        return check;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat info = {};
    if (::stat(proc.c_str(), &info) != 0) {
        check.state = ProcessState::Gone;
        return check;
    }
    if (info.st_uid != ::getuid()) {
        check.state = ProcessState::OtherUser;
        return check;
    }
    // A thread's id names its whole process to the system calls.
    if (threadGroup(proc) != pid) {
        check.state = ProcessState::NotAProcess;
        return check;
    }
    check.program = linkTarget(proc + "/exe");
    if (check.program.empty()) {
        check.state = ProcessState::Unreadable;
        return check;
    }
    check.state = check.program == linkTarget("/proc/self/exe") ? ProcessState::ThisProgram
                                                                 : ProcessState::OtherProgram;
#else
    (void)pid;
#endif
    return check;
}

}  // namespace Tarnwick
