#pragma once

// Saves that fail for real, also for a test run as root (whom permission bits
// do not stop): a plain file put where a folder or file of the save stood,
// and a disk that takes no more bytes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>

namespace Tarnwick::Test {

// While it lives, a plain file stands at `path`: what was there waits beside
// it, and every save into (or below) the path fails. Put back on destruction
// or by `restore`.
class FileInTheWay {
public:
    explicit FileInTheWay(const std::string& path) : m_path(QString::fromStdString(path)), m_aside(m_path + ".aside")
    {
        m_moved = QFileInfo::exists(m_path);
        if (m_moved) EXPECT_TRUE(QDir().rename(m_path, m_aside)) << path;
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    }
    ~FileInTheWay() { restore(); }
    void restore()
    {
        if (m_restored) return;
        m_restored = true;
        EXPECT_TRUE(QFile::remove(m_path));
        if (m_moved) EXPECT_TRUE(QDir().rename(m_aside, m_path));
    }

private:
    QString m_path;
    QString m_aside;
    bool m_moved = false;
    bool m_restored = false;
};

// While it lives, this process cannot make any file longer than it is, as on
// a full disk: a write fails (SIGXFSZ ignored) and a whole-file save leaves
// the old file. Only the soft limit is lowered, so that it can be raised
// again.
class FullDisk {
public:
    FullDisk()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_old), 0);
        rlimit full = m_old;
        full.rlim_cur = 0;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    }
    ~FullDisk() { restore(); }
    void restore()
    {
        if (m_restored) return;
        m_restored = true;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &m_old), 0);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_restored = false;
};

}  // namespace Tarnwick::Test
