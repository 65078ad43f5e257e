#pragma once

#include "data/Shared/rootpath.h"

#include <string>

namespace Tarnwick {

// What the windows ask of the neural-network library, which the engine does
// not link (libtorch adds some 0.7 s to every start of a process that links
// it). `registerTorchClasses` installs the library's answers where it is
// linked; the program installs stand-ins that open its network module on
// first use (app/torchmodule.h). A process without either answers as a
// machine without a GPU would.
namespace TorchServices {

using CudaTest = bool (*)();
using StopFilePath = RootPath (*)();

void install(CudaTest cudaTest, StopFilePath stopFilePath);
bool installed();

// libtorch's `cuda_test`; false ("cuda_test() -- not linked" printed) when
// nothing was installed.
bool cuda_test();
// The stop request of training jobs (`stop_file_path`); names nothing when
// nothing was installed.
RootPath stop_file_path();

}  // namespace TorchServices

}  // namespace Tarnwick
