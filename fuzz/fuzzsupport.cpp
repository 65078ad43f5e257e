#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/loopbackmessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Tarnwick::Fuzz {

namespace {

std::string g_scratch;
int64_t g_reached = 0;
bool g_counting = false;

// Printed at the end of a libFuzzer run (the seed writer, which shares the
// set-up, reads nothing).
void printReached()
{
    if (g_counting) std::fprintf(stderr, "==fuzz== readings past the refusal: %lld\n", (long long)g_reached);
}
// Every target links this file: its messages stay on loopback.
const bool g_loopback = Test::keepMessagesOnLoopback();

}  // namespace

void initialize(int* argc, char*** argv)
{
    // Removed when the process ends through exit (a finding included).
    static QTemporaryDir home(QDir::tempPath() + "/velmora_fuzz_XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "fuzz: no temporary folder\n");
        std::abort();
    }
    const QByteArray path = home.path().toUtf8();
    const QByteArray config = path + "/.config";
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    // The scratch folder lies inside the fresh home's data root
    // ("<home>/VelmoraData"), as a user's datasets do: the program opens a
    // dataset folder named by a stored record only there.
    const QString scratch = home.path() + "/VelmoraData/scratch";
    QDir().mkpath(scratch);
    g_scratch = scratch.toStdString();
    std::atexit(printReached);

    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
}

void beginOperation()
{
    auto& reporter = ErrorReporter::instance();
    reporter.resetCount();
    reporter.forgetLines();
}

int64_t reportCount() { return ErrorReporter::instance().errorCount(); }

std::shared_ptr<Buffer> bufferOf(const uint8_t* data, size_t size, bool swap)
{
    auto buffer = std::make_shared<Buffer>(data, static_cast<uint64_t>(size));
    buffer->m_swap = swap;
    return buffer;
}

std::shared_ptr<Buffer> bufferOf(const std::vector<uint8_t>& bytes) { return bufferOf(bytes.data(), bytes.size()); }

std::vector<uint8_t> written(const std::function<void(const std::shared_ptr<Buffer>&)>& write)
{
    auto buffer = std::make_shared<Buffer>(uint64_t(64));
    write(buffer);
    const uint64_t n = std::min(buffer->position(), buffer->length());
    return std::vector<uint8_t>(buffer->data(), buffer->data() + n);
}

const std::string& scratchFolder() { return g_scratch; }

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::_Exit(2);
    }
}

void reached()
{
    g_counting = true;
    ++g_reached;
}

void reachedWith(const std::shared_ptr<Gather>& gather)
{
    if (gather && gather->traceCount() > 0) reached();
}

void fail(const std::string& what)
{
    std::cout.flush();
    std::fprintf(stderr, "\n==fuzz== FAILED PROPERTY: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace Tarnwick::Fuzz
