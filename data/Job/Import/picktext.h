#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick {

class Buffer;
class Job_Base;
class PendingFile;

// The two pick text formats: one pick per line, five fields, the pick last
// with two decimals, lines ended by a line feed, no header. XYP lines give
// the two positions as Easting and Northing with one decimal
// ("%0.1f,%0.1f,%0.1f,%0.1f,%0.2f"), line/point lines the line and point
// numbers ("%d,%d,%d,%d,%0.2f"). The delimiter is a comma, or one blank in
// the blank form. Field order: the receiver first and the shot second, or,
// with `shotFirst`, the shot first ("combShotOrRec" other than 0). Numbers are
// written and read in the C locale.
namespace PickText {

// "Space" exactly chooses the blank form.
inline bool blankForm(const std::string& delimit) { return delimit == "Space"; }

// Removes a UTF-8 byte-order mark (EF BB BF) from the start of `line`, the
// first line of a text file; true when there was one.
bool byteOrderMark_strip(std::string& line);

// One line into `out` (at least 128 bytes), its length returned.
int xyp_line(char* out, size_t size, bool blank, bool shotFirst, double shotX, double shotY, double recX, double recY,
             double pick);
int linePoint_line(char* out, size_t size, bool blank, bool shotFirst, int32_t shotLine, int32_t shotPoint,
                   int32_t recLine, int32_t recPoint, double pick);

// The tokens of a line: split at every blank (blank form) or comma, each
// trimmed of white space, empty tokens dropped.
void tokens(const std::string& line, bool blank, std::vector<std::string>& out);

// One XYP line read: the shot and receiver positions in the file's field
// order, the pick, whether the fifth token is a finite number, and the
// first two tokens as written.
struct XypLine {
    double shotX = 0.0, shotY = 0.0, recX = 0.0, recY = 0.0, pick = 0.0;
    bool pickIsNumber = false;
    std::string_view first, second;
};

// A pick line of exactly five tokens (the same tokens as `tokens`) whose
// first four begin with numbers (trailing text ignored; C locale); the pick
// is 0, and `pickIsNumber` false, when the fifth token does not begin with a
// finite number ("nan", "inf", text). False for any other line. The views
// point into `line`.
bool xyp_read(const std::string& line, bool blank, bool shotFirst, XypLine& out);

// The file of a text export (picks, GLI), written through the file layer in
// blocks, aside (PendingFile), and put at its name in one rename by `close`
// once whole, replacing one that stands there: an export that writes
// nothing, fails or is killed leaves the file at the name as it was. A
// block that cannot be written fails the job with the path and why
// (Job_Base::save_failed), once; every later write is refused. A name that
// another run writes now fails the job with why at the first write or the
// close.
class ExportFile {
public:
    ExportFile(Job_Base& job, const RootPath& path);
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    ~ExportFile();

    // False once a block could not be written.
    bool write(const char* text, size_t n);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    bool failed() const { return m_failed; }
    // Ends the export: the last block written and "Result" "Success", or
    // "nothing to do" (`nothing`) when not a byte was written; nothing more
    // after a failed block.
    void close(const std::string& nothing);
    // Ends the export unfinished: the job fails with the reason, and what was
    // written aside goes (a part of an export is no export); the file at the
    // name stays as it was.
    void abandon(const std::string& reason);

    static constexpr uint64_t kBlockBytes = 1 << 20;

private:
    bool flush();
    // The claim of the name was refused: the job fails, once.
    bool refused();

    Job_Base& m_job;
    RootPath m_path;
    std::unique_ptr<PendingFile> m_file;
    // The pending file's temporary, where the blocks go.
    RootPath m_temporary;
    std::shared_ptr<Buffer> m_block;
    uint64_t m_pending = 0;
    uint64_t m_bytes = 0;
    bool m_made = false;
    bool m_failed = false;
};

}  // namespace PickText

}  // namespace Tarnwick
