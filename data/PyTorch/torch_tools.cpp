/*
 * Connects the program's arrays and files with libtorch: arrays become four-dimensional tensors
 * and back, networks pass through archives held in memory, and the thread count is set from the
 * environment or the machine. `load_network` reads a whole file and lets `loadChecked` copy its
 * values into a network that the caller has already built in the right shape. Failures to load or
 * save are thrown, so callers need a catch around them. TorchStreamRoot keeps the data root of the
 * last text, so that an unchanged option is not resolved again.
 */
#include "data/PyTorch/torch_tools.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <torch/torch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace Tarnwick {

namespace {
const char* kSource = "data/PyTorch/torch_tools";

std::string sizesText(const torch::Tensor& t)
{
    std::ostringstream s;
    s << "[";
    for (int64_t k = 0; k < t.dim(); ++k) s << (k ? ", " : "") << t.size(k);
    s << "]";
    return s.str();
}

// libtorch's Module::load reads each stored tensor with set_, which takes
// over the stored shape whatever the network's is; this reader refuses any
// stored tensor that does not match the network's in shape and type.
void loadChecked(torch::nn::Module& module, torch::serialize::InputArchive& archive, const std::string& prefix)
{
    const auto take = [&](const std::string& key, torch::Tensor& target, bool buffer) {
        torch::Tensor stored;
        archive.read(key, stored, buffer);
        // The test must come before `copy_`, which would broadcast a smaller shape and convert
        // another type without complaint.
        if (!stored.defined() || stored.sizes() != target.sizes() || stored.scalar_type() != target.scalar_type())
            throw std::runtime_error("stored tensor " + prefix + key + " " +
                                     (stored.defined() ? sizesText(stored) : std::string("undefined")) +
                                     " does not fit the network's " + sizesText(target));
        target.copy_(stored);
    };
    // libtorch refuses in-place writes to parameters that record gradients unless recording is
    // off.
    torch::NoGradGuard noGrad;
    // `false` limits the list to the module's own tensors. Those of children lie in nested
    // archives, which the recursion below opens; `prefix` only builds the full name for the error
    // text.
    for (auto& p : module.named_parameters(false)) take(p.key(), p.value(), false);
    for (auto& b : module.named_buffers(false)) take(b.key(), b.value(), true);
    for (const auto& child : module.named_children()) {
        torch::serialize::InputArchive childArchive;
        archive.read(child.key(), childArchive);
        loadChecked(*child.value(), childArchive, prefix + child.key() + ".");
    }
}
}  // namespace

// ---- Array_Float_4D ---------------------------------------------------------------------

Array_Float_4D::Array_Float_4D(int32_t l1, int32_t l2, int32_t l3, int32_t l4)
    : length1(std::max(l1, 1)), length2(std::max(l2, 1)), length3(std::max(l3, 1)), length4(std::max(l4, 1))
{
    // Lengths below 1 were raised to 1, so the data is not empty after construction and `compare`
    // can divide by its size. The cast comes first so that the product is not formed in 32 bits.
    m_data.assign(static_cast<size_t>(length1) * length2 * length3 * length4, 0.0f);
}

Array_Float_4D::~Array_Float_4D() = default;

// The last index runs fastest. With lengths 2, 3, 4, 5 the index (1, 2, 3, 4) gives ((1 * 3 + 2) *
// 4 + 3) * 5 + 4 = 119, the last of 120 values. An index out of range gives -1, which `get` and
// `set` report.
int64_t Array_Float_4D::offset(int32_t i, int32_t j, int32_t k, int32_t l) const
{
    if (i < 0 || j < 0 || k < 0 || l < 0 || i >= length1 || j >= length2 || k >= length3 || l >= length4) return -1;
    return ((static_cast<int64_t>(i) * length2 + j) * length3 + k) * length4 + l;
}

float Array_Float_4D::get(int32_t i, int32_t j, int32_t k, int32_t l) const
{
    const int64_t at = offset(i, j, k, l);
    if (at < 0) {
        VELMORA_REPORT("Bad index");
        return 0.0f;
    }
    return m_data[static_cast<size_t>(at)];
}

void Array_Float_4D::set(int32_t i, int32_t j, int32_t k, int32_t l, float v)
{
    const int64_t at = offset(i, j, k, l);
    if (at < 0) {
        VELMORA_REPORT("Bad index");
        return;
    }
    m_data[static_cast<size_t>(at)] = v;
}

// Takes this array as the newest of three successive states and measures how its values moved. For
// 1, then 2, then 4, both changes are upward, which counts as the same sign, and the relative
// change is |4 - 2| / 4 = 0.5. The results stay zero when the sizes differ.
void Array_Float_4D::compare(const Array_Float_4D& previous, const Array_Float_4D& beforePrevious)
{
    SameSignCount = OppositeSignCount = CountNonZero = 0;
    PercentSameSign = SumMagPercent = 0.0;
    if (previous.m_data.size() != m_data.size() || beforePrevious.m_data.size() != m_data.size()) {
        VELMORA_REPORT("bad lengths");
        return;
    }
    double magnitude = 0.0;
    for (size_t n = 0; n < m_data.size(); ++n) {
        const float a = m_data[n], b = previous.m_data[n], c = beforePrevious.m_data[n];
        // The product of the earlier and the later change: positive when both went the same way. A
        // value that stood still in either step counts for neither side.
        const float d = (b - c) * (a - b);
        if (d > 0.0f) ++SameSignCount;
        else if (d < 0.0f) ++OppositeSignCount;
        // Zeros are left out because the change is divided by the newest value.
        if (a != 0.0f) {
            magnitude += std::fabs(a - b) / std::fabs(a);
            ++CountNonZero;
        }
    }
    // A mean, in percent, over the nonzero values only, whereas the line below divides by the
    // number of all values.
    if (CountNonZero > 0) SumMagPercent = magnitude * 100.0 / CountNonZero;
    PercentSameSign = SameSignCount * 100.0 / static_cast<double>(m_data.size());
}

// ---- device and files ---------------------------------------------------------------------

bool cuda_ok()
{
    // A constant answer, so `cuda_test` below takes its failure branch and the gather filter
    // leaves its card index alone.
    return false;
}

bool cuda_test()
{
    try {
        if (!cuda_ok()) {
            std::cout << "cuda_test() -- cuda_ok() failed " << std::endl;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::cout << "cuda_test()  exception = " << e.what() << std::endl;
    }
    return false;
}

// Tensors are overwritten one after another, so a mismatch found midway leaves the network partly
// replaced. Callers should drop the network when this throws, as both stream classes do.
void load_network(torch::nn::Module& network, const RootPath& path, const c10::Device& device)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A missing file reads as 4 zero bytes: it is no network file.
    if (!fs.plain_file_at(path)) throw std::runtime_error("no network file " + path.text());
    bool ok = false;
    const std::shared_ptr<Buffer> bytes = fs.buffer_read_file(path, &ok);
    if (!ok || !bytes) throw std::runtime_error("cannot read the network file " + path.text());
    torch::serialize::InputArchive archive;
    archive.load_from(reinterpret_cast<const char*>(bytes->data()), static_cast<size_t>(bytes->length()), device);
    loadChecked(network, archive, "");
}

void save_network(torch::nn::Module& network, const RootPath& path)
{
    torch::serialize::OutputArchive archive;
    network.save(archive);
    std::string bytes;
    // The archive may hand over its bytes in several chunks; returning the full size reports each
    // as written.
    archive.save_to([&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return size;
    });
    const auto buffer = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!VelmoraFileSystem::instance().buffer_save_file(path, buffer, false))
        throw std::runtime_error("cannot save the network file " + path.text());
}

// The variable wins over `share` only if it starts with a positive number that fits; "0" or plain
// words leave `share` in force. The result is held between 1 and kMaxTorchThreads.
int torch_thread_count(const char* ompNumThreads, unsigned share)
{
    int64_t count = share;
    if (ompNumThreads) {
        bool rangeError = false;
        const char* end = ompNumThreads;
        const int64_t n = strtoll_c(ompNumThreads, &end, &rangeError);
        if (end != ompNumThreads && !rangeError && n > 0) count = n;
    }
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(count, kMaxTorchThreads)));
}

const DataRoot& TorchStreamRoot::root_of(const std::string& text)
{
    // The empty text at the start names no root, as the root kept then.
    if (text == m_text) return m_root;
    m_text = text;
    std::optional<ErrorReporter::Quiet> quiet;
    // Once a nonempty text has been refused, later lookups run with reports silenced until this
    // function returns. Otherwise each further bad text would be reported again.
    if (m_refusalTold) quiet.emplace();
    m_root = VelmoraAppData::data_root(text);
    m_refusalTold = m_refusalTold || (!m_root.valid() && !text.empty());
    // The reference is to the member, so a later call with another text changes what the caller
    // sees through it; copy the root to keep it.
    return m_root;
}

void torch_threads_set()
{
    torch::set_num_threads(torch_thread_count(std::getenv("OMP_NUM_THREADS"),
                                              machine_share_thread_count(static_cast<unsigned>(kMaxTorchThreads))));
}

// ---- tensors --------------------------------------------------------------------------------

at::Tensor Torch_Tools::tensor_dim4(const std::shared_ptr<Array_Float_2D>& array, const c10::Device& device,
                                    bool print)
{
    // A null array becomes a 1 by 1 image holding zero.
    const int32_t columns = array ? array->length1 : 1;
    const int32_t rows = array ? array->length2 : 1;
    const torch::Device cpu(torch::kCPU);
    if (print) {
        std::cout << "Torch_Tools::tensor_dim4   device_cpu " << cpu << std::endl;
        std::cout << "Torch_Tools::tensor_dim4   device " << device << std::endl;
        std::cout << "Torch_Tools::tensor_dim4   imageRows " << rows << std::endl;
        std::cout << "Torch_Tools::tensor_dim4   imageCols " << columns << std::endl;
    }
    // Built in host memory because the values are written through a plain pointer; the move to the
    // device follows.
    torch::Tensor t = torch::zeros({1, 1, rows, columns}, torch::TensorOptions()
                                                              .dtype(torch::kFloat32)
                                                              .layout(torch::kStrided)
                                                              .device(cpu)
                                                              .requires_grad(true));
    if (array && array->m_data) {
        // Raw writes: indexed assignment into a leaf that records gradients
        // is refused by libtorch.
        float* out = t.data_ptr<float>();
        for (int32_t c = 0; c < columns; ++c) {
            const float* row = array->m_data[c];
            // Swaps the axes: the array's first index becomes the tensor's last. With 3 columns,
            // array value [2][1] lands at 1 * 3 + 2 = 5.
            for (int32_t r = 0; r < rows; ++r) out[static_cast<int64_t>(r) * columns + c] = row[r];
        }
    }
    // A failed move is printed and the CPU tensor is returned, so the caller gets a filled tensor
    // either way.
    try {
        return t.to(device);
    } catch (const std::exception& e) {
        std::cout << "Torch_Tools::tensor_dim4 error  exception = " << e.what() << std::endl;
    }
    return t;
}

std::shared_ptr<Array_Float_2D> Torch_Tools::tensor_to_array2d(const at::Tensor& tensor)
{
    // The accessor below needs CPU data of type float, whatever the network delivered, and throws
    // unless there are four dimensions.
    const torch::Tensor t = tensor.detach().to(torch::kCPU).to(torch::kFloat32).contiguous();
    const auto a = t.accessor<float, 4>();
    // Only batch 0 and channel 0 are copied, so both must exist before the loop reads them.
    if (t.size(0) < 1 || t.size(1) < 1) throw std::runtime_error("tensor_to_array2d: empty batch or channel");
    const int32_t rows = static_cast<int32_t>(t.size(2));
    const int32_t columns = static_cast<int32_t>(t.size(3));
    auto out = std::make_shared<Array_Float_2D>(columns, rows);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) out->set(c, r, a[0][0][r][c]);
    return out;
}

std::shared_ptr<Array_Float_4D> Torch_Tools::tensor_to_array4d(const at::Tensor& tensor)
{
    const torch::Tensor t = tensor.detach().to(torch::kCPU).to(torch::kFloat32).contiguous();
    const auto a = t.accessor<float, 4>();
    // Keeps all batches and channels. A dimension of size 0 becomes length 1 in the array and
    // holds zeros, since the loops then copy nothing.
    auto out = std::make_shared<Array_Float_4D>(static_cast<int32_t>(t.size(0)), static_cast<int32_t>(t.size(1)),
                                                static_cast<int32_t>(t.size(2)), static_cast<int32_t>(t.size(3)));
    for (int64_t i = 0; i < t.size(0); ++i)
        for (int64_t j = 0; j < t.size(1); ++j)
            for (int64_t k = 0; k < t.size(2); ++k)
                for (int64_t l = 0; l < t.size(3); ++l)
                    out->set(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int32_t>(k),
                             static_cast<int32_t>(l), a[i][j][k][l]);
    return out;
}

}  // namespace Tarnwick
