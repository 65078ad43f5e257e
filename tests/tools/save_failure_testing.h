#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Saves that fail for real, also for a test run as root (whom permission bits
// do not stop): a plain file put where a folder or file of the save stood,
// a disk that takes no more bytes, and a file or folder that cannot be
// changed.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// While it lives, the file or folder at `path` is immutable, as on a
// read-only volume and also for root: it reads as before, but nothing can
// write it (a folder takes no new entries). `held` is false where the file
// system has no such flag (the test skips then). Cleared on destruction or
// by `restore`, before the temporary folder holding it is removed.
class Immutable {
public:
    explicit Immutable(const std::string& path) : m_path(path) { m_held = set(true); }
    ~Immutable() { restore(); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool held() const { return m_held; }
    void restore()
    {
        if (!m_held) return;
        m_held = false;
        EXPECT_TRUE(set(false)) << m_path;
    }

private:
    bool set(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_held = false;
};

}  // namespace Tarnwick::Test
