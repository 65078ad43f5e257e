#include "data/Shared/pendingfile.h"

#include "data/Shared/buffer.h"
#include "data/Shared/velmorafilesystem.h"

#include <filesystem>
#include <system_error>

namespace Tarnwick {

PendingFile::PendingFile(const std::string& target)
    : m_target(target), m_temporary(target + kSuffix)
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
    if (!m_pending) m_pending = std::make_shared<Buffer>(kBlockBytes);
    m_pending->putBytes(text.data(), text.size());
    return m_pending->position() < kBlockBytes || flush();
}

bool PendingFile::flush()
{
    if (m_failed) return false;
    if (m_started && !m_pending) return true;
    // An empty text is a file too.
    if (!m_pending) m_pending = std::make_shared<Buffer>(4);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first block makes the file, later ones extend it.
    const bool written = m_started ? fs.buffer_append(m_temporary, m_pending, m_pending->position())
                                   : fs.buffer_save_file(m_temporary, m_pending, true);
    m_started = true;
    m_pending->m_position = 0;
    if (!written) m_failed = true;
    return written;
}

bool PendingFile::finish()
{
    if (m_appended) flush();
    m_pending.reset();
    return !m_failed;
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

PendingFile& PendingFiles::add(const std::string& target)
{
    m_files.push_back(std::make_unique<PendingFile>(target));
    return *m_files.back();
}

bool PendingFiles::commit(std::string& failed)
{
    failed.clear();
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i]->commit()) continue;
        failed = m_files[i]->target();
        for (size_t k = i + 1; k < m_files.size(); ++k) m_files[k]->discard();
        // What this group moved into place goes again: removals go on while
        // a process is being ended.
        for (size_t k = 0; k < i; ++k) VelmoraFileSystem::instance().file_remove(m_files[k]->target());
        m_files.clear();
        return false;
    }
    m_files.clear();
    return true;
}

}  // namespace Tarnwick
