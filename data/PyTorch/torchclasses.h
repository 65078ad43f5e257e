#pragma once

namespace Tarnwick {

// Adds the network stream items to the stream-item factory and the network
// training jobs to the job class table, and installs the CUDA test and the
// training stop file for the windows (TorchServices). The program and the
// tests that read streams with these items call it once at start-up; later
// calls do nothing.
void registerTorchClasses();

}  // namespace Tarnwick
