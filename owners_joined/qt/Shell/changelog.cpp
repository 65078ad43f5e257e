/*
 * Builds a change log table from a static list of releases. The constructor does all the work in
 * two passes: it flattens the releases into pairs of date and text through add and add_separator,
 * which append to m_entries, then copies each pair into a row of a two-column text table. Nothing
 * is sorted on the way, so the order of the list is the order of the rows. The build date is a
 * separate fixed string.
 */
#include "qt/Shell/changelog.h"

#include "data/Shared/table.h"

#include <QDate>
#include <QLocale>

#include <initializer_list>

namespace Tarnwick {

// A literal, so it changes only when this line is edited, and it isn't derived from kReleases. It
// has the same layout as the dates that ChangeLog::add writes.
std::string build_date() { return "Mon Mar 16 2026"; }

namespace {

// Has to stay an aggregate: an initializer_list doesn't own its elements, and only aggregate
// initialization extends the life of the inner arrays to that of kReleases. A constructor that
// took the list and stored it would leave changes pointing at an array that is already gone.
struct Release {
    int year, month, day;
    std::initializer_list<const char*> changes;
};

// Newest first.
const std::initializer_list<Release> kReleases = {
    {2026, 3, 19, {"Much improved station gather load times"}},
    {2026, 3, 13,
     {"Fixed bug in shot/station stack computation", "Added hot key to pick single trace with no snap",
      "Intermediate datum added to tomo segy export", "Plus other minor fixes"}},
    {2026, 3, 3,
     {"Move shots and stations to original locations",
      "Batch move shots and stations to locations predicted by delay time",
      "Added interemdiate datum to VNS segy export"}},
    {2026, 2, 20, {"Faster pick saving for large merges", "Pick QC window remembers its layout"}},
    {2026, 2, 11, {"Residual statics options remembered per merge", "Residual statics columns can be removed"}},
    {2026, 1, 28, {"Fixed serious window sizing issue", "Wait cursor shown during long geometry edits"}},
    {2026, 1, 19, {"Kill lists accept comma separated files", "Report of shots at the same location"}},
    {2026, 1, 8, {"Profile collections from imported processing grids"}},
    {2025, 12, 17,
     {"Surface-wave models created from CMP gathers", "Fixed crash when closing a picker while a job runs"}},
    {2025, 12, 4, {"Statics export to text files", "Geometry corrections export"}},
    {2025, 11, 24, {"Trace noise and amplitude QC attributes"}},
    {2025, 11, 13, {"Pick time versus offset plots added", "Offset range filters in pick displays"}},
    {2025, 11, 6, {"Velocity volume comparison using Velmora models added"}},
    {2025, 10, 22,
     {"Polygon edits of geometry columns", "Elevation smoothing inside the merge polygon",
      "Interpolation of geometry columns across the polygon"}},
    {2025, 10, 9, {"Project grid fitted to the geometry", "Project grid import from corner files"}},
    {2025, 9, 25, {"Merge notes tab added", "Merge history shows pick modifications"}},
    {2025, 9, 10, {"SEGY import wizard remembers header dictionaries"}},
    {2025, 8, 27, {"UDP status shown in the launcher", "Job monitor lists jobs of every host"}},
    {2025, 8, 13, {"Slurm job script preparation", "MPI tests from the launcher"}},
    {2025, 7, 30,
     {"Neural network picker training wizard", "Training jobs can be halted and keep their networks"}},
    {2025, 7, 16, {"GPU availability check"}},
    {2025, 7, 2, {"Shot and station stacks for delay time QC", "Faster branch stacks"}},
    {2025, 6, 18, {"Faster VNS ray tracing on many cores"}},
    {2025, 6, 2, {"Changed Cardovane++ user interface", "Launcher window with tool descriptions"}},
    {2025, 5, 20, {"AANS model blending tools", "AANS model update from profiles"}},
    {2025, 5, 6, {"Uphole survey import", "LAS well log import", "Well collections shown on maps"}},
    {2025, 4, 22, {"FTG gravity projects and forward modelling"}},
    {2025, 4, 8, {"Gauss-Seidel gravity inversion", "Gravity grids exported as text"}},
    {2025, 3, 25, {"CMP sorts with offset and time ranges", "Residual statics on SEGY files"}},
    {2025, 3, 11, {"Stack comparison projects", "Cross-correlation time shifts between stacks"}},
    {2025, 2, 25, {"Velocity picker projects on SEGY files"}},
    {2025, 2, 11, {"Delay time model branches shown in profiles", "Delay time pick QC window"}},
    {2025, 2, 3,
     {"Huge modification to the VNS algorithm which enable inversions to be run on surveys larger than 10,000 sq km"}},
    {2025, 1, 21, {"Pick versions copied, folded and shifted in batch", "Pick kills by delay time error"}},
    {2025, 1, 9, {"Geometry-only merges from shot and station files"}},
    {2024, 12, 30, {"Create Velmora Merge using unmodified Cardovane projects", "Cardovane VNS models loaded"}},
    {2024, 12, 16, {"GLI3D project import", "Binary pick file import"}},
    {2024, 12, 5, {"Merge manager window lock files", "SEGY header map editor"}},
    {2024, 11, 25, {"Change log added", "Synthetic P-P and P-SV SEGY generation"}},
};

}  // namespace

ChangeLog::ChangeLog()
{
    bool first = true;
    for (const Release& release : kReleases) {
        const QDate date(release.year, release.month, release.day);
        for (const char* change : release.changes) add(date, change);
        if (!first) add_separator();
        first = false;
    }
    // The table starts with zero rows and grows by one for each entry. Both columns hold text,
    // dates included, so sorting on the date column as text would order by weekday name and not by
    // time.
    m_table = std::make_shared<Table>("Changes", 0);
    const int32_t dateColumn = m_table->column_add("Date", ColumnType::Text);
    const int32_t textColumn = m_table->column_add("Modification", ColumnType::Text);
    for (const auto& [date, text] : m_entries) {
        const auto row = static_cast<uint64_t>(m_table->addRow());
        m_table->putString(row, dateColumn, date);
        m_table->putString(row, textColumn, text);
    }
}

// The C locale keeps day and month names in English whatever the user's settings. The day has two
// digits and the weekday is worked out from the date: 2026, 1, 8 becomes "Thu Jan 08 2026". An
// impossible date would give an empty date string beside its text.
void ChangeLog::add(const QDate& date, const std::string& text)
{
    m_entries.emplace_back(QLocale::c().toString(date, QStringLiteral("ddd MMM dd yyyy")).toStdString(), text);
}

// A pair of empty strings passes through the same loop as real entries and ends up as a blank row.
void ChangeLog::add_separator() { m_entries.emplace_back(std::string(), std::string()); }

}  // namespace Tarnwick
