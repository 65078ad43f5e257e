#include "data/Shared/pendingfile.h"

#include "data/Shared/buffer.h"
#include "data/Shared/velmorafilesystem.h"

#include <filesystem>
#include <system_error>

namespace Tarnwick {

PendingFile::PendingFile(const std::string& target)
    : m_target(target), m_temporary(target + kSuffix), m_pending(std::make_shared<Buffer>(kBlockBytes))
{
    // What a killed run left goes first: an append must not extend it.
    VelmoraFileSystem::instance().file_remove(m_temporary);
}

PendingFile::~PendingFile()
{
    if (!m_done) discard();
}

bool PendingFile::append(const std::string& text)
{
    if (m_failed) return false;
    m_appended = true;
    m_pending->putBytes(text.data(), text.size());
    return m_pending->position() < kBlockBytes || flush();
}

bool PendingFile::flush()
{
    if (m_failed) return false;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first block makes the file, later ones extend it.
    const bool written = m_started ? fs.buffer_append(m_temporary, m_pending, m_pending->position())
                                   : fs.buffer_save_file(m_temporary, m_pending, true);
    m_started = true;
    m_pending->reset(kBlockBytes);
    if (!written) m_failed = true;
    return written;
}

bool PendingFile::commit()
{
    if (m_done) return false;
    if (m_appended) flush();
    // A process being ended writes nothing more, its renames included.
    if (m_failed || VelmoraFileSystem::instance().writes_stopped()) {
        discard();
        return false;
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(m_temporary), std::filesystem::u8path(m_target), error);
    if (error) {
        discard();
        return false;
    }
    m_done = true;
    // The temporary's lock file, where the file layer made one.
    VelmoraFileSystem::instance().file_remove(m_temporary);
    return true;
}

void PendingFile::discard()
{
    m_done = true;
    VelmoraFileSystem::instance().file_remove(m_temporary);
}

}  // namespace Tarnwick
