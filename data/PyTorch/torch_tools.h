#pragma once

// The network files, the device and the tensor conversions of the network
// items and the training. Torch-free: libtorch's types are only declared
// here, so that every file may include this header; the callers that use
// the tensor functions are libtorch files themselves.

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace at {
class Tensor;
}
namespace c10 {
struct Device;
}
namespace torch::nn {
class Module;
}

namespace Tarnwick {

class Array_Float_2D;

// A 4-D float array (the weights of one convolution: out, in, kernel height,
// kernel width). Every length is at least 1.
class Array_Float_4D {
public:
    Array_Float_4D(int32_t length1, int32_t length2, int32_t length3, int32_t length4);
    virtual ~Array_Float_4D();
    Array_Float_4D(const Array_Float_4D&) = delete;
    Array_Float_4D& operator=(const Array_Float_4D&) = delete;

    // An index outside the array reports "Bad index"; the read gives 0 and
    // the write stores nothing.
    float get(int32_t i, int32_t j, int32_t k, int32_t l) const;
    void set(int32_t i, int32_t j, int32_t k, int32_t l, float v);
    int64_t elementCount() const { return static_cast<int64_t>(m_data.size()); }
    // 4 bytes times the product of the lengths.
    int64_t memorySize() const { return 4 * elementCount(); }
    float* data() { return m_data.data(); }

    // This array a against an earlier one b and the one before c (the same
    // lengths; others are reported and compare nothing): d = (b - c)(a - b)
    // counts as same sign above 0 and opposite sign below; over the
    // elements with a != 0, |a - b| / |a| is summed and counted.
    void compare(const Array_Float_4D& previous, const Array_Float_4D& beforePrevious);

    int32_t length1 = 1;
    int32_t length2 = 1;
    int32_t length3 = 1;
    int32_t length4 = 1;
    int32_t SameSignCount = 0;
    int32_t OppositeSignCount = 0;
    double PercentSameSign = 0.0;
    double SumMagPercent = 0.0;
    int32_t CountNonZero = 0;

private:
    int64_t offset(int32_t i, int32_t j, int32_t k, int32_t l) const;
    std::vector<float> m_data;
};

// Whether libtorch may use a CUDA device: never in this build, the networks
// run on the CPU.
bool cuda_ok();
// cuda_ok, printing "cuda_test() -- cuda_ok() failed " when it answers false.
bool cuda_test();

// Loads the network's registered parameters and buffers from a file written
// by save_network. Throws on any failure, among them a stored tensor whose
// shape or type differs from the network's (libtorch's own reader would
// reshape it silently) and a missing entry. The file is read through the
// file layer, as every file below a data root is.
void load_network(torch::nn::Module& network, const RootPath& path, const c10::Device& device);
// Writes the network's parameters and buffers as a libtorch output archive,
// saved whole (an earlier file stays until the new one is in place).
// Throws on failure.
void save_network(torch::nn::Module& network, const RootPath& path);
// libtorch's intra-operation threads: OMP_NUM_THREADS when it names a
// positive count (the cluster scripts set it for each task), else the
// machine's share (machine_share_thread_count: the hardware threads less the
// load of the other processes); at least 1, at most kMaxTorchThreads.
// libtorch's threads wait for each other at every operation, so threads
// beyond the free processors make a training many times slower.
void torch_threads_set();
// The data root a network stream's options name ("m_combo_velmora_data"),
// asked at each gather, as the options may change between them: the root
// taken for a text is kept until the text changes, so that a gather opens
// no root again, and the stream keeps the root it opened. A text that names
// no root is reported once per stream, not at every gather of a flow.
class TorchStreamRoot {
public:
    const DataRoot& root_of(const std::string& text);

private:
    std::string m_text;
    DataRoot m_root;
    bool m_refusalTold = false;
};
// The rule of torch_threads_set for the text of OMP_NUM_THREADS (nullptr
// when unset) and the machine's share.
int torch_thread_count(const char* ompNumThreads, unsigned share);
constexpr int kMaxTorchThreads = 1024;

class Torch_Tools {
public:
    // An L1 x L2 array as a float32 tensor [1, 1, L2, L1] on the device:
    // (0, 0, r, c) = array (c, r). A null array gives a tensor [1, 1, 1, 1]
    // of 0.
    static at::Tensor tensor_dim4(const std::shared_ptr<Array_Float_2D>& array, const c10::Device& device,
                                  bool print);
    // A 4-D tensor [N, C, H, W] as a W x H array (c, r) = tensor (0, 0, r, c);
    // another rank throws.
    static std::shared_ptr<Array_Float_2D> tensor_to_array2d(const at::Tensor& tensor);
    // Every element of a 4-D tensor; another rank throws.
    static std::shared_ptr<Array_Float_4D> tensor_to_array4d(const at::Tensor& tensor);
};

}  // namespace Tarnwick
