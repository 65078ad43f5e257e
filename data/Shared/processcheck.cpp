#include "data/Shared/processcheck.h"

#include <algorithm>

#ifdef __linux__
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#endif

namespace Tarnwick {

int64_t process_id_of(const std::string& digits)
{
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoll(digits);
}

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

// The command line of a process: its arguments, each ended by a NUL. Read
// up to a bound; a process may have changed it, so it is only what the
// process shows of itself.
std::vector<std::string> commandLine(const std::string& proc, bool* read = nullptr)
{
    constexpr std::streamsize kMaxCommandLine = 1 << 16;
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    if (read) *read = in.is_open();
    std::string bytes(static_cast<size_t>(kMaxCommandLine), '\0');
    in.read(bytes.data(), kMaxCommandLine);
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            arguments.push_back(bytes.substr(start));
            break;
        }
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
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
        check.arguments = commandLine(proc, &check.argumentsRead);
        return check;
    }
    check.state = check.program == linkTarget("/proc/self/exe") ? ProcessState::ThisProgram
                                                                 : ProcessState::OtherProgram;
    if (check.state == ProcessState::ThisProgram) check.arguments = commandLine(proc, &check.argumentsRead);
#else
    (void)pid;
#endif
    return check;
}

namespace {

bool namesBatchJob(const std::vector<std::string>& arguments)
{
    return std::find(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end(),
                     kBatchJobArgument) != arguments.end();
}

}  // namespace

bool process_is_batch_job(const ProcessCheck& check)
{
    return check.state == ProcessState::ThisProgram && namesBatchJob(check.arguments);
}

bool process_may_be_batch_job(const ProcessCheck& check)
{
    switch (check.state) {
    case ProcessState::ThisProgram: return namesBatchJob(check.arguments);
    case ProcessState::Unreadable: return !check.argumentsRead || namesBatchJob(check.arguments);
    case ProcessState::OtherUser:
    case ProcessState::Unknown: return true;
    case ProcessState::OtherProgram:
    case ProcessState::NotAProcess:
    case ProcessState::Gone: return false;
    }
    return false;
}

}  // namespace Tarnwick
