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
#include <cstdio>
#include <iostream>
#include <string>

#include <sys/resource.h>

namespace Tarnwick::Test {

// While it lives, a plain file (with `folder`, a folder holding one) stands
// at `path`: what was there waits beside it, and every save of the path, or
// into it, fails. Put back on destruction or by `restore`.
class FileInTheWay {
public:
    explicit FileInTheWay(const std::string& path, bool folder = false)
        : m_path(QString::fromStdString(path)), m_aside(m_path + ".aside")
    {
        m_moved = QFileInfo::exists(m_path);
        if (m_moved) {
            EXPECT_TRUE(QDir().rename(m_path, m_aside)) << path;
        }
        if (folder) {
            EXPECT_TRUE(QDir().mkpath(m_path));
        }
        QFile file(folder ? m_path + "/inside" : m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    }
    ~FileInTheWay() { restore(); }
    void restore()
    {
        if (m_restored) return;
        m_restored = true;
        if (QFileInfo(m_path).isDir()) {
            EXPECT_TRUE(QDir(m_path).removeRecursively());
        } else {
            EXPECT_TRUE(QFile::remove(m_path));
        }
        if (m_moved) {
            EXPECT_TRUE(QDir().rename(m_aside, m_path));
        }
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
// again. Output of the process into a file is lost meanwhile.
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
        // Standard output into a file failed meanwhile; the streams would
        // drop all later output.
        std::cout.clear();
        std::clearerr(stdout);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_restored = false;
};

}  // namespace Tarnwick::Test
