#pragma once

#include "data/Shared/rootpath.h"

#include <memory>
#include <string>

namespace Tarnwick {

class DataStore;
class Job_Base;
class StreamItem;
class StreamSharedData;

// What the network module (velmora_torch_module) gives the program that opens
// it: the makers of its stream items and training jobs and the windows'
// services, from one C function named kTorchModuleEntryName. The module uses
// the program's engine (its factory, job class table, error reporter), so
// the objects it makes belong to the program like any other.
struct TorchModuleEntries {
    // kVersion and sizeof(TorchModuleEntries) of the build that made the
    // module; a program of another build refuses it.
    int version;
    int size;
    std::shared_ptr<StreamItem> (*segmentationPicker)(const std::shared_ptr<StreamSharedData>& shared,
                                                      const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> (*gatherFilter)(const std::shared_ptr<StreamSharedData>& shared,
                                                const std::shared_ptr<DataStore>& options);
    std::unique_ptr<Job_Base> (*training)();
    std::unique_ptr<Job_Base> (*trainingFC)();
    bool (*cudaTest)();
    RootPath (*stopFilePath)();

    static constexpr int kVersion = 2;
};

using TorchModuleEntry = const TorchModuleEntries* (*)();
constexpr const char* kTorchModuleEntryName = "velmora_torch_module_entries";

}  // namespace Tarnwick
