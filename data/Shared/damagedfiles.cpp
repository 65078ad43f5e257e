/*
 * Keeps one process-wide map from a path to the fingerprint of the damaged bytes last noted for
 * it, and answers whether a report is due. The `note` overloads end in the one that does the work,
 * while `known` only compares. Both hash outside the mutex, so that a long file holds up no other
 * thread, and look at the map again afterwards.
 */
#include "data/Shared/damagedfiles.h"

#include "data/Shared/buffer.h"

namespace Tarnwick {

DamagedFiles& DamagedFiles::instance()
{
    static DamagedFiles files;
    return files;
}

void DamagedFiles::setRemembering(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remembering = on;
    if (!on) m_files.clear();
}

bool DamagedFiles::remembering() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_remembering;
}

std::pair<uint64_t, uint64_t> DamagedFiles::print(const uint8_t* data, uint64_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint64_t i = 0; data && i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return {size, hash};
}

bool DamagedFiles::note(const std::string& path, const uint8_t* data, uint64_t size)
{
    // Batch jobs remember nothing: no fingerprint is made for them.
    if (!remembering()) return true;
    const std::pair<uint64_t, uint64_t> p = print(data, size);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_remembering) return true;
    auto [it, added] = m_files.emplace(path, p);
    if (added) return true;
    if (it->second == p) return false;
    // Changed bytes replace the old fingerprint: a path keeps only its latest, so going back to
    // earlier bytes counts as new.
    it->second = p;
    return true;
}

bool DamagedFiles::note(const std::string& path, const Buffer& bytes)
{
    return note(path, bytes.data(), bytes.length());
}

bool DamagedFiles::note(const std::string& key)
{
    // Null data hashes to the starting value with size 0, so a key matches itself from its second
    // note on.
    return note(key, nullptr, 0);
}

bool DamagedFiles::known(const std::string& path, const Buffer& bytes)
{
    {
        // Files never found damaged, the usual case, are not fingerprinted.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_remembering || m_files.find(path) == m_files.end()) return false;
    }
    const std::pair<uint64_t, uint64_t> p = print(bytes.data(), bytes.length());
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_files.find(path);
    return it != m_files.end() && it->second == p;
}

}  // namespace Tarnwick
