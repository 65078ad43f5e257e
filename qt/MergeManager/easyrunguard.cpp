#include "qt/MergeManager/easyrunguard.h"

#include "data/Shared/processcheck.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const std::string kPid = "pid ";
const std::string kHost = "host ";

std::string thisHost() { return QHostInfo::localHostName().toStdString(); }

// The value of the line that starts with `key`; empty when none does.
std::string valueOf(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines)
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    return std::string();
}

}  // namespace

EasyRunGuard::EasyRunGuard(const DataRoot& dataRoot, const std::string& mergeName)
    : m_dataRoot(dataRoot), m_mergeName(mergeName)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = m_dataRoot.path().child("AppLockFiles");
    // A lock file only: a folder that cannot be made fails the lock file
    // below, which leaves the window unguarded as any unwritable lock does.
    static_cast<void>(fs.dir_create(folder));
    m_file = folder.child(m_mergeName + ".txt");
    // The two lines, then who holds the lock, so that a later window can
    // tell a lock whose window has gone.
    const std::vector<std::string> own = ownLines();
    const std::vector<std::string> lines{"line1", "line2", own[0], own[1]};
    // A name the path cannot hold makes no lock file, as an unwritable one.
    int made = m_file.valid() ? fs.text_save_new(m_file, lines) : -1;
    if (made == 0 && holderGone()) {
        std::cout << "EasyRunGuard::EasyRunGuard STALE " << m_file.text() << std::endl;
        fs.file_remove(m_file);
        m_staleRemoved = !fs.file_exists(m_file);
        // Another window may take the path first: it then holds the lock.
        if (m_staleRemoved) made = fs.text_save_new(m_file, lines);
    }
    if (made == 0) {
        m_created = false;
        std::cout << "EasyRunGuard::EasyRunGuard EXISTS " << m_file.text() << std::endl;
        return;
    }
    std::cout << "EasyRunGuard::EasyRunGuard New FileName " << m_file.text() << std::endl;
    m_created = true;
}

EasyRunGuard::~EasyRunGuard()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::cout << "EasyRunGuard::~EasyRunGuard " << std::endl;
    // Only a window that holds the lock lets it go: a second window of the
    // merge that found the file and did not join leaves it alone.
    if (!m_created && !m_joined) {
        std::cout << "EasyRunGuard::~EasyRunGuard kept, held by another window " << m_file.text() << std::endl;
        return;
    }
    if (!fs.file_exists(m_file)) {
        std::cout << "EasyRunGuard::~EasyRunGuard does not exist " << m_file.text() << std::endl;
        return;
    }
    std::vector<std::string> lines;
    if (!fs.text_read(m_file, lines, true)) return;
    // This window's own holder lines go; the file stays while another window
    // that joined it is named there.
    const std::vector<std::string> own = ownLines();
    auto mine = lines.begin();
    while (mine != lines.end() && !(*mine == own[0] && mine + 1 != lines.end() && *(mine + 1) == own[1])) ++mine;
    if (mine == lines.end()) {
        std::cout << "EasyRunGuard::~EasyRunGuard kept, taken by another process " << m_file.text() << std::endl;
        return;
    }
    lines.erase(mine, mine + 2);
    if (!valueOf(lines, kPid).empty()) {
        std::cout << "EasyRunGuard::~EasyRunGuard kept, held by a window that joined " << m_file.text() << std::endl;
        // Not rewritten (the file layer has said why): the file still names
        // this window, and is stale once the other one has gone too.
        if (!fs.text_save(m_file, lines))
            std::cout << "EasyRunGuard::~EasyRunGuard not rewritten " << m_file.text() << std::endl;
        return;
    }
    std::cout << "EasyRunGuard::~EasyRunGuard delete " << m_file.text() << std::endl;
    fs.file_remove(m_file);
}

bool EasyRunGuard::holderGone() const
{
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(m_file, lines, true)) return false;
    // Every window that holds the lock must have gone. A lock of another
    // host, or one that does not name its holder, cannot be checked from
    // here: the user is asked as before.
    bool named = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, kPid.size(), kPid) != 0) continue;
        named = true;
        const std::string pid = lines[i].substr(kPid.size());
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 18) return false;
        if (i + 1 >= lines.size() || lines[i + 1] != kHost + thisHost()) return false;
        const ProcessState state = process_check(std::stoll(pid)).state;
        if (state != ProcessState::Gone && state != ProcessState::NotAProcess && state != ProcessState::OtherProgram)
            return false;
    }
    return named;
}

void EasyRunGuard::join()
{
    if (m_created || m_joined) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> lines;
    const std::vector<std::string> own = ownLines();
    if (!fs.text_read(m_file, lines, true)) {
        // The other window closed meanwhile: this one holds the lock alone
        // (one that cannot be written counts as held, as at the start).
        if (fs.text_save_new(m_file, {"line1", "line2", own[0], own[1]}) != 0) {
            m_created = true;
            std::cout << "EasyRunGuard::join New FileName " << m_file.text() << std::endl;
            return;
        }
        if (!fs.text_read(m_file, lines, true)) return;
    }
    lines.insert(lines.end(), own.begin(), own.end());
    m_joined = fs.text_save(m_file, lines);
    std::cout << "EasyRunGuard::join " << (m_joined ? "joined " : "not joined ") << m_file.text() << std::endl;
}

std::vector<std::string> EasyRunGuard::ownLines()
{
    return {kPid + std::to_string(QCoreApplication::applicationPid()), kHost + thisHost()};
}

}  // namespace Tarnwick
