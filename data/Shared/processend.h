#pragma once

// The one place where code below the program's main ends its process. A
// library that fails returns or reports its failure, or throws
// InternalError; only three ends cannot wait for main: the error reporter at
// its report limit, a job's run whose signal came after its summary was
// written, and the merge manager window that cannot open its merge. The
// build checks that no other object file calls exit, _exit, _Exit, abort or
// quick_exit.

namespace Tarnwick {

// Ends the process with the code, what was printed flushed first; static
// destructors and exit handlers run.
[[noreturn]] void process_end(int code);

// Ends the process at once with the code: nothing is flushed and no
// destructor runs, so it may be called from a signal handler or from a
// thread while others hold locks that an ordinary end would wait on.
[[noreturn]] void process_end_at_once(int code);

}  // namespace Tarnwick
