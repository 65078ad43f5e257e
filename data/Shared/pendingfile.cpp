#include "data/Shared/pendingfile.h"

#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"


#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include <unistd.h>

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

PendingFiles::PendingFiles(std::string claimFolder) : m_claimFolder(std::move(claimFolder)) {}

PendingFiles::~PendingFiles()
{
    // Members that were not committed remove their temporaries first.
    m_files.clear();
    release();
}

void PendingFiles::release() { build_lock_drop(m_claim, m_claimPath); }

bool PendingFiles::list(const std::string& temporary)
{
    if (m_claim < 0) {
        if (m_claimFolder.empty()) {
            const size_t slash = temporary.rfind('/');
            m_claimFolder = slash == std::string::npos ? std::string(".") : temporary.substr(0, slash);
        }
        m_claimPath = m_claimFolder + "/." + BuildClaim::unique_key() + kClaimSuffix;
        bool busy = false;
        m_claim = build_lock_take(m_claimPath, true, busy);
        if (m_claim < 0) return false;
    }
    const std::string line = temporary + "\n";
    return ::write(m_claim, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

PendingFile& PendingFiles::add(const std::string& target)
{
    m_files.push_back(std::make_unique<PendingFile>(target));
    PendingFile& file = *m_files.back();
    // A member whose temporary cannot be listed could be left behind
    // unfound: it fails, and so does the group's commit.
    if (!list(file.path())) file.fail();
    return file;
}

int PendingFiles::sweep(const std::string& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string suffix = PendingFile::kSuffix;
    return claims_sweep(folder, kClaimSuffix, [&](const std::string&, int lock, int& removed) {
        // The list is read through the held lock, a bounded number of bytes.
        std::string text;
        char block[65536];
        ssize_t got = 0;
        while (text.size() < kMaxListBytes && (got = ::read(lock, block, sizeof block)) > 0)
            text.append(block, static_cast<size_t>(got));
        std::vector<std::string> listed;
        string_split_nonempty(text, listed, '\n');
        for (const std::string& temporary : listed) {
            if (!string_ends_with(temporary, suffix) || fs.link_at(temporary) || !fs.plain_file_at(temporary))
                continue;
            std::cout << "PendingFiles: removing what a stopped run left: " << temporary << std::endl;
            fs.file_remove(temporary);
            if (!fs.entry_at(temporary)) ++removed;
        }
        return true;
    });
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
        release();
        return false;
    }
    m_files.clear();
    release();
    return true;
}

}  // namespace Tarnwick
