/*
 * Turns picks into text lines and back, and gathers exported text in a memory block on its way to
 * disk. The line writers and xyp_read share the field order set by shotFirst, so a written XYP
 * line reads back under the same delimiter and order. ExportFile::write fills the block, flush
 * moves it to the pending file's temporary, and close commits that under the final name. Once
 * m_failed is set, no more text is taken and no second result is reported.
 */
#include "data/Job/Import/picktext.h"

#include "data/Job/job_base.h"
#include "data/Shared/buffer.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <charconv>
#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <utility>

namespace Tarnwick {

namespace PickText {

namespace {

locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The calling thread in the C locale for the scope's life.
struct CScope {
    // uselocale changes the calling thread alone. Under a locale with a decimal comma, 12.5 would
    // print as 12,5 and add a field to a comma-delimited line.
    CScope() : m_old(uselocale(cLocale())) {}
    ~CScope() { uselocale(m_old); }
    locale_t m_old;
};

int clamped(int n, size_t size)
{
    // snprintf returns the length the full text would have had, not what fitted: with size 128 and
    // n 140 the result is 127, the last byte holding the terminator.
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size) - 1;
}

}  // namespace

int xyp_line(char* out, size_t size, bool blank, bool shotFirst, double shotX, double shotY, double recX, double recY,
             double pick)
{
    CScope scope;
    const char* format = blank ? "%0.1f %0.1f %0.1f %0.1f %0.2f\n" : "%0.1f,%0.1f,%0.1f,%0.1f,%0.2f\n";
    // Positions swap as whole pairs and the pick stays last: receiver (10, 20), shot (30, 40) and
    // pick 12.5 give "10.0,20.0,30.0,40.0,12.50" without shotFirst.
    const int n = shotFirst ? std::snprintf(out, size, format, shotX, shotY, recX, recY, pick)
                            : std::snprintf(out, size, format, recX, recY, shotX, shotY, pick);
    return clamped(n, size);
}

int linePoint_line(char* out, size_t size, bool blank, bool shotFirst, int32_t shotLine, int32_t shotPoint,
                   int32_t recLine, int32_t recPoint, double pick)
{
    CScope scope;
    const char* format = blank ? "%d %d %d %d %0.2f\n" : "%d,%d,%d,%d,%0.2f\n";
    const int n = shotFirst ? std::snprintf(out, size, format, shotLine, shotPoint, recLine, recPoint, pick)
                            : std::snprintf(out, size, format, recLine, recPoint, shotLine, shotPoint, pick);
    return clamped(n, size);
}

bool byteOrderMark_strip(std::string& line)
{
    // compare looks at no more than the line holds, so an empty or shorter line is simply unequal.
    if (line.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
    line.erase(0, 3);
    return true;
}

void tokens(const std::string& line, bool blank, std::vector<std::string>& out)
{
    out.clear();
    string_split_nonempty(line, out, blank ? ' ' : ',');
}

namespace {

bool whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The number at the start of a token (C locale; text after it ignored);
// false when the token does not begin with one or it is not finite.
bool leadingNumber(std::string_view token, double& value)
{
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars also accepts "inf" and "nan", hence the finite test after a successful parse.
    if (error == std::errc() && end != token.data()) return std::isfinite(value);
    // Forms from_chars leaves to strtod ("+5", "0x1p3") and numbers out of
    // range.
    const std::string text(token);
    // Parsing runs on the copy because a token view has no terminator of its own; strtod could
    // read on past its end.
    const char* stop = nullptr;
    value = strtod_c(text.c_str(), &stop);
    return stop != text.c_str() && std::isfinite(value);
}

}  // namespace

bool xyp_read(const std::string& line, bool blank, bool shotFirst, XypLine& out)
{
    const char delimiter = blank ? ' ' : ',';
    std::string_view t[5];
    int count = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        const char* stop = static_cast<const char*>(std::memchr(p, delimiter, static_cast<size_t>(end - p)));
        if (!stop) stop = end;
        const char* a = p;
        const char* b = stop;
        while (a < b && whitespace(*a)) ++a;
        while (b > a && whitespace(b[-1])) --b;
        if (b > a) {
            // A sixth token refuses the line and keeps t within bounds. Empty tokens never count:
            // "10,20,,30,40,1.5" still has five.
            if (count == 5) return false;
            t[count++] = std::string_view(a, static_cast<size_t>(b - a));
        }
        if (stop == end) break;
        p = stop + 1;
    }
    double v[4];
    if (count != 5 || !leadingNumber(t[0], v[0]) || !leadingNumber(t[1], v[1]) || !leadingNumber(t[2], v[2]) ||
        !leadingNumber(t[3], v[3]))
        return false;
    out.shotX = shotFirst ? v[0] : v[2];
    out.shotY = shotFirst ? v[1] : v[3];
    out.recX = shotFirst ? v[2] : v[0];
    out.recY = shotFirst ? v[3] : v[1];
    out.pickIsNumber = leadingNumber(t[4], out.pick);
    if (!out.pickIsNumber) out.pick = 0.0;
    out.first = t[0];
    out.second = t[1];
    return true;
}

// ---- ExportFile -----------------------------------------------------------------

ExportFile::ExportFile(Job_Base& job, const RootPath& path)
    : m_job(job), m_path(path), m_file(std::make_unique<PendingFile>(m_path)),
      m_temporary(m_file->path()), m_block(std::make_shared<Buffer>(kBlockBytes))
{
}

// An uncommitted temporary goes with its pending file.
ExportFile::~ExportFile() = default;

bool ExportFile::refused()
{
    if (m_file->ok() || m_file->refusal().empty()) return false;
    if (!m_failed) m_job.result_failed("Could not save " + m_path.text() + ": " + m_file->refusal());
    m_failed = true;
    return true;
}

bool ExportFile::write(const char* text, size_t n)
{
    if (m_failed || refused()) return false;
    // A text is never split over two blocks: with 1048570 bytes pending, 30 more would pass
    // 1048576, so the block is flushed and the text starts at offset 0. The block grows only after
    // that flush, when nothing pending could be lost.
    if (m_pending + n > m_block->length()) {
        if (!flush()) return false;
        if (n > m_block->length()) m_block->ensureSize(n);
    }
    std::memcpy(m_block->data() + m_pending, text, n);
    m_pending += n;
    m_bytes += n;
    return true;
}

bool ExportFile::flush()
{
    if (m_failed) return false;
    if (m_pending == 0) return true;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first block creates the temporary and later ones are appended; m_made turns true only
    // after a successful save.
    const bool saved = m_made ? fs.buffer_append(m_temporary, m_block, m_pending)
                              : fs.buffer_save(m_temporary, 0, m_pending, m_block, true);
    m_pending = 0;
    if (saved) {
        m_made = true;
        return true;
    }
    m_failed = true;
    // Asked right after the failed save, while the folder is as it left it.
    m_job.save_failed(m_path);
    // The file at the name is as it was.
    m_file->discard();
    return false;
}

void ExportFile::abandon(const std::string& reason)
{
    m_pending = 0;
    if (!m_failed) m_job.result_failed(reason);
    m_failed = true;
    // What was written went aside: the file at the name is as it was.
    m_file->discard();
}

void ExportFile::close(const std::string& nothing)
{
    // The refusal is tested before the empty case, so a name held by another run fails the job
    // even when nothing was written.
    if (m_failed || refused()) return;
    if (m_bytes == 0) {
        m_file->discard();
        m_job.result_nothing_to_do(nothing);
        return;
    }
    // flush has already reported its own failure, so close just returns.
    if (!flush()) return;
    if (!m_file->commit()) {
        m_failed = true;
        m_job.save_failed(m_path);
        return;
    }
    m_job.result_success();
}

}  // namespace PickText

}  // namespace Tarnwick
