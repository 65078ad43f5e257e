#pragma once

namespace Tarnwick {

// Adds the network stream items to the stream-item factory and the network
// training jobs to the job class table, and installs the CUDA test and the
// training stop file for the windows (TorchServices). The tests that link
// velmora_torch and read streams with these items call it once; later calls
// do nothing. The program links none of this: it opens the same classes in
// velmora_torch_module through `velmora_torch_module_entries`
// (torchmoduleentries.h).
void registerTorchClasses();

}  // namespace Tarnwick
