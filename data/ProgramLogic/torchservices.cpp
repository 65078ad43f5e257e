/*
 * Forwards each query to a function pointer stored by `install`, with a fixed fallback answer
 * while that pointer is null.
 */
#include "data/ProgramLogic/torchservices.h"

#include <atomic>
#include <iostream>

namespace Tarnwick::TorchServices {

namespace {
std::atomic<CudaTest> g_cudaTest{nullptr};
std::atomic<StopFilePath> g_stopFilePath{nullptr};
}  // namespace

void install(CudaTest cudaTest, StopFilePath stopFilePath)
{
    g_cudaTest = cudaTest;
    g_stopFilePath = stopFilePath;
}

bool installed() { return g_cudaTest.load() != nullptr; }

bool cuda_test()
{
    // One load serves both the test and the call, so an `install` meanwhile cannot change the
    // pointer between them.
    if (CudaTest test = g_cudaTest.load()) return test();
    std::cout << "cuda_test() -- not linked" << std::endl;
    return false;
}

RootPath stop_file_path()
{
    if (StopFilePath path = g_stopFilePath.load()) return path();
    return RootPath();
}

}  // namespace Tarnwick::TorchServices
