#pragma once

#include <mutex>
#include <string>

namespace Tarnwick {

struct TorchModuleEntries;

// The network module (velmora_torch_module, a build product beside the
// program), opened on first use. The program does not link libtorch: at
// start-up it registers stand-ins under the network classes' names (the two
// network stream items in the stream-item factory, the two training jobs in
// the job class table, the GPU check and the training stop file in
// TorchServices); the first of them asked for opens the module, and every one
// then hands over to the module's real maker or service.
//
// A module that cannot be opened (missing, damaged, of another build) is
// reported once, naming its path and the loader's reason; the stand-ins then
// make no stream item (the stream skips it, so a batch flow fails), a job
// that records "ResultFailed", and the answers of a machine without the
// networks (no GPU, no stop file).
class TorchModule {
public:
    explicit TorchModule(std::string path);
    TorchModule(const TorchModule&) = delete;
    TorchModule& operator=(const TorchModule&) = delete;

    // The module's entries, opening it on the first call (from any thread);
    // null when it cannot be opened. The module stays open until the process
    // ends.
    const TorchModuleEntries* entries();
    const std::string& path() const { return m_path; }

    // The module file in the running program's folder.
    static std::string besideProgram();
    // Registers the stand-ins for the module at `path`; the first call fixes
    // the process's module, later calls do nothing.
    static void standIns_register(const std::string& path);
    // The process's module; null before standIns_register.
    static TorchModule* program();

private:
    const TorchModuleEntries* open();

    std::string m_path;
    std::once_flag m_once;
    const TorchModuleEntries* m_entries = nullptr;
};

}  // namespace Tarnwick
