/*
 * Keeps the state that a project's panels share and moves it between memory and the project
 * folder. Volumes live in parallel vectors, where one index selects the enabled flag, SEG-Y file,
 * dictionary and volume together; load fills them in step and save refuses to run when they
 * disagree. The grid is also held by the overlay, so code that replaces it here hands the new one
 * on. Controls made elsewhere are read on demand through guarded pointers. Saving records the path
 * that failed, which saveLandedIn then shows, so it belongs after a save; offerCdpRescan likewise
 * relies on the refusal left by load.
 */
#include "qt/Segy/svcw_shareddata.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Segy/svcw_shareddata";

// The index counts from 0, while the description numbers its entries from 1: the volume in
// "volume0" is described by "Stack1" and "Map1".
RootPath volumePath(const RootPath& folder, size_t i)
{
    return folder.child("volume" + std::to_string(i));
}

// The volume index counts from 0 and the horizon number from 1, so the first volume's third
// horizon goes to "volume_0_horizon_3.csv".
RootPath horizonPath(const RootPath& folder, size_t i, int32_t n)
{
    return folder.child("volume_" + std::to_string(i) + "_horizon_" + std::to_string(n) + ".csv");
}

}  // namespace

SVCW_SharedData::SVCW_SharedData()
    : QObject(nullptr),
      m_cmpGathers(std::make_shared<SegyCmpManager_NoGeometry>()),
      m_grid(std::make_shared<Grid3D>()),
      m_overlay(std::make_shared<PR_Grid3D>(nullptr)),
      m_selectedGather(std::make_shared<Gather>())
{
}

SVCW_SharedData::~SVCW_SharedData() = default;

// The counter is raised before it is read: starting from 100000, the first key is "100001". Keys
// are unique within this object, not across projects.
std::string SVCW_SharedData::nextPanelKey()
{
    ++m_panelCounter;
    return std::to_string(m_panelCounter);
}

// Whatever step fails, the caller gets a gather and not null, so it can ask for the trace count
// without a check. The bins are fetched first and dead traces dropped afterwards, which is why the
// two logged counts can differ.
std::shared_ptr<Gather> SVCW_SharedData::cmp_gather(int32_t inlineNumber, int32_t crosslineNumber,
                                                    int32_t extentInline, int32_t extentCrossline)
{
    std::cout << "cmp_gather " << " i " << inlineNumber << " c " << crosslineNumber << " radi " << extentInline
              << " radc " << extentCrossline << std::endl;
    if (!m_cmpGathers || !m_cmpGathers->isValid()) return std::make_shared<Gather>();
    auto gather = m_cmpGathers->gather(inlineNumber, crosslineNumber, std::max(0, extentInline),
                                       std::max(0, extentCrossline));
    if (!gather) return std::make_shared<Gather>();
    std::cout << "cmp_gather nt " << gather->traceCount() << std::endl;
    auto live = gather->subsetLiveTraces();
    if (!live) return std::make_shared<Gather>();
    std::cout << "cmp_gather nt " << live->traceCount() << std::endl;
    return live;
}

// Starts from the struct's defaults and overwrites an option only while its control exists. The
// two fallbacks differ: with no clip field the clip is 1.3, while a field that cannot be read
// gives 1.5; a typed 30 becomes 20. In the same way the trace spacing is 3 without its field and 1
// for an unreadable one.
SVCW_WiggleOptions SVCW_SharedData::wiggleOptions() const
{
    SVCW_WiggleOptions o;
    if (m_chkTraceScaling) o.individualScaling = m_chkTraceScaling->isChecked();
    if (m_leWiggleOverlap)
        o.overlap = static_cast<float>(Tools_Qt::readDoubleClamped(m_leWiggleOverlap, 1.5, 0.5, 20));
    if (m_leWiggleClip) o.clip = static_cast<float>(Tools_Qt::readDoubleClamped(m_leWiggleClip, 1.5, 0.5, 20));
    if (m_btnApply) o.applyClip = m_btnApply->isChecked();
    if (m_chkFillPositive) o.fillPositive = m_chkFillPositive->isChecked();
    if (m_chkFillNegative) o.fillNegative = m_chkFillNegative->isChecked();
    if (m_colorPositive) o.colorPositive = m_colorPositive->m_color;
    if (m_colorNegative) o.colorNegative = m_colorNegative->m_color;
    if (m_leMinTraceSpacing) o.minSpacing = Tools_Qt::readIntClamped(m_leMinTraceSpacing, 1, 1, 100);
    return o;
}

// Works in two passes: the fields of the chosen group are checked first, and the settings are
// written once they have passed. A refusal therefore leaves the caller's settings untouched, never
// half updated.
bool SVCW_SharedData::pickerSettings(SVCW_PickerSettings& settings, bool tracking) const
{
    struct Field {
        QLineEdit* edit;
        const char* label;
        double minimum, maximum;
        bool count;
    };
    // The order matters to the user, because checking stops at the first refused field. The flag
    // at the end of a row marks a whole-number setting; its limits are held as doubles and cast
    // back, so 40000.0 becomes exactly 40000.
    const std::vector<Field> fields =
        tracking ? std::vector<Field>{{m_leMinCorrelation, "Track minimum correlation", 0.01, 0.999, false},
                                      {m_leMaxShift, "Maximum track shift (ms)", 1.0, 200.0, false},
                                      {m_leCorrWindow, "Correlation window (ms)", 20.0, 400.0, false},
                                      {m_leSeedRadius, "Seed pick search radius (bins)", 0.0, 40000.0, true}}
                 : std::vector<Field>{{m_leDeleteRadius, "Pick deletion radius (F key)", 0.0, 1000.0, true}};
    for (const Field& f : fields) {
        // The control was never made or is already gone: it cannot refuse anything, and the
        // caller's value for that setting stays.
        if (!f.edit) continue;
        // Checked from its first use on, once.
        if (!f.edit->findChild<DialogAcceptCheck*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The check attached here is found again as a direct child of the field on the next
            // call; without that lookup each key press would attach one more.
            if (f.count)
                checkCountOnAccept(f.edit, QString::fromLatin1(f.label), static_cast<int64_t>(f.minimum),
                                   static_cast<int64_t>(f.maximum));
            else
                checkNumberOnAccept(f.edit, QString::fromLatin1(f.label), f.minimum, f.maximum);
        }
        if (!fieldsAccepted(f.edit)) return false;
    }
    // The null tests are repeated because the loop above passes over missing controls. The
    // narrowing to 32 bits loses nothing, since accepted counts are at most 40000.
    if (tracking) {
        if (m_leMinCorrelation) settings.minCorrelation = acceptedNumber(m_leMinCorrelation);
        if (m_leMaxShift) settings.maxShift = acceptedNumber(m_leMaxShift);
        if (m_leCorrWindow) settings.window = acceptedNumber(m_leCorrWindow);
        if (m_leSeedRadius) settings.seedRadius = static_cast<int32_t>(acceptedCount(m_leSeedRadius));
    } else if (m_leDeleteRadius) {
        settings.deleteRadius = static_cast<int32_t>(acceptedCount(m_leDeleteRadius));
    }
    return true;
}

void SVCW_SharedData::applyWiggleOptions(PR_Wiggles& wiggles) const
{
    const SVCW_WiggleOptions o = wiggleOptions();
    wiggles.m_individualScaling = o.individualScaling;
    wiggles.m_overlap = o.overlap;
    wiggles.m_clip = o.clip;
    wiggles.m_applyClip = o.applyClip;
    wiggles.m_fillPositive = o.fillPositive;
    wiggles.m_fillNegative = o.fillNegative;
    wiggles.m_colorPositive = o.colorPositive;
    wiggles.m_colorNegative = o.colorNegative;
    wiggles.m_minSpacing = o.minSpacing;
}

// Save and saveHorizons rely on this check to index the parallel vectors by one counter and to
// dereference their entries without further tests. A project without volumes passes as long as it
// has a grid object.
bool SVCW_SharedData::isConsistent() const
{
    if (!m_grid) return false;
    const size_t n = m_volumeEnabled.size();
    if (m_segyFiles.size() != n || m_dictionaries.size() != n || m_volumes.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!m_segyFiles[i] || !m_dictionaries[i] || !m_volumes[i]) return false;
    return true;
}

bool SVCW_SharedData::load(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath descriptionPath = folder.child("description");
    // This test comes before the first assignment, so a folder that is no project leaves the one
    // in memory as it was.
    if (!fs.file_exists(descriptionPath)) return false;

    // A new manager is made for each load so that nothing of the former project's gathers remains.
    // A refusal stays in it until offerCdpRescan reads it.
    m_cmpGathers = std::make_shared<SegyCmpManager_NoGeometry>();
    m_cmpGathers->load(folder.child("cmpgatherdata"));

    // A missing or unreadable grid file leaves a default grid in place, not null, so the project
    // still passes isConsistent and can be saved.
    auto grid = std::make_shared<Grid3D>();
    const RootPath gridPath = folder.child("grid");
    if (fs.file_exists(gridPath)) {
        bool ok = false;
        const auto buffer = fs.buffer_read_file(gridPath, &ok);
        if (ok && buffer && buffer->length() > 0) grid->load(buffer);
        else VELMORA_REPORT("cannot read " + gridPath.text());
    }
    m_grid = grid;
    // The overlay holds its own pointer and would go on drawing the former project's grid without
    // this.
    m_overlay->m_grid = m_grid;

    m_volumeEnabled.clear();
    m_segyFiles.clear();
    m_dictionaries.clear();
    m_volumes.clear();

    const auto description = fs.dataStore_read(descriptionPath);
    // A description that is unreadable or has no count gives -9, so the loop does not run and the
    // project loads with no volumes.
    const int32_t count = description ? description->value_get_int("Count", -9) : -9;
    for (int32_t i = 0; i < count; ++i) {
        const RootPath path = volumePath(folder, static_cast<size_t>(i));
        if (!fs.file_exists(path)) {
            // With a count of 3 and "volume2" missing, the report says 3 described, 2 found, and
            // volumes 0 and 1 stay. Stopping at the gap keeps the index in memory equal to the
            // number in the file name.
            VELMORA_REPORT("project " + folder.text() + " describes " + std::to_string(count) + " volumes, found " +
                           std::to_string(i));
            break;
        }
        auto volume = std::make_shared<SimpleVolume>(path);
        volume->m_currentVolumeName = "Data";
        volume->m_currentVolume = volume->volume("Data");
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->readFile(VelmoraAppData::root_path_of(description->value_get_or_error("Map" + std::to_string(i + 1))));
        auto segy = std::make_shared<Segy>();
        segy->setFileName(
            VelmoraAppData::root_path_of(description->value_get_or_error("Stack" + std::to_string(i + 1))));
        // The four lists grow together, after the entry is complete; a new per-volume list has to
        // be cleared, filled and checked in isConsistent alongside them.
        m_volumes.push_back(volume);
        m_dictionaries.push_back(dictionary);
        m_segyFiles.push_back(segy);
        m_volumeEnabled.push_back(true);
    }
    return true;
}

bool SVCW_SharedData::written(bool saved, const RootPath& path)
{
    // A file whose name was refused has no path: the project's folder is named.
    if (!saved) m_saveFailure = path.valid() ? path : m_folder;
    return saved;
}

// The description is written near the end, after the volumes it counts. Since load refuses a
// folder without one, a first save that breaks off earlier does not leave a folder that opens as a
// project.
bool SVCW_SharedData::save(const RootPath& folder)
{
    // Cleared before the consistency check, so a save that writes nothing cannot make saveLandedIn
    // show the path of an earlier failure.
    m_saveFailure = RootPath();
    if (!isConsistent()) return false;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The project's folder is made by its first save.
    if (!written(fs.dir_create(folder), folder)) return false;
    // The first file that cannot be written ends the save: the rest would
    // fail alike.
    const RootPath cmpGathers = folder.child("cmpgatherdata");
    if (!written(cmpGathers.valid() && m_cmpGathers->save(cmpGathers), cmpGathers)) return false;

    // This call may switch the current version to "Default", so the file name below has to be
    // taken from m_pickVersion after it. Just the current version is written, not the others held
    // in the map.
    const auto picks = currentPickCollection();
    if (picks && m_pickVersionFolder.valid()) {
        // A folder that cannot be made fails the picks saved into it.
        const RootPath& versions = m_pickVersionFolder;
        const RootPath path = versions.child(m_pickVersion);
        if (!written(fs.dir_create(versions) && path.valid() && picks->save(path), path)) return false;
    }

    const RootPath gridCsv = folder.child("grid.csv");
    if (!gridCsv.valid() || !m_grid->save_csv(gridCsv)) {
        VELMORA_REPORT("cannot save " + gridCsv.text());
        return false;
    }
    auto buffer = std::make_shared<Buffer>(10000);
    buffer->m_swap = false;
    m_grid->save(buffer);
    const RootPath gridPath = folder.child("grid");
    if (!written(fs.buffer_save_file(gridPath, buffer, true), gridPath)) {
        VELMORA_REPORT("cannot save " + gridPath.text());
        return false;
    }

    auto description = std::make_shared<DataStore>();
    description->value_set_int("Count", volumeCount());
    std::vector<std::string> files;
    for (size_t i = 0; i < m_volumes.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        description->value_set("Stack" + n, m_segyFiles[i]->path().text());
        description->value_set("Map" + n, m_dictionaries[i]->fileName().text());
        const RootPath volume = volumePath(folder, i);
        if (!written(volume.valid() && m_volumes[i]->save(volume), volume)) return false;
        files.push_back(m_segyFiles[i]->path().text());
    }
    const RootPath fileList = folder.child("file_list");
    const RootPath descriptionPath = folder.child("description");
    if (!written(fs.text_save(fileList, files), fileList) ||
        !written(fs.dataStore_save(descriptionPath, description), descriptionPath))
        return false;

    // The exports come last and their outcome does not change the result. Load does not read them
    // back; the picks it restores come with the volume files.
    for (size_t i = 0; i < m_volumes.size(); ++i)
        for (int32_t n = 1; n <= kHorizonCount; ++n) {
            const RootPath horizon = horizonPath(folder, i, n);
            if (horizon.valid()) m_volumes[i]->pick_export(horizon, n);
        }
    return true;
}

// Unlike save it makes no folder and leaves the description, grid and gathers alone, so it suits a
// project that has been saved before.
bool SVCW_SharedData::saveHorizons(const RootPath& folder)
{
    m_saveFailure = RootPath();
    if (!isConsistent()) return false;
    for (size_t i = 0; i < m_volumes.size(); ++i) {
        const RootPath volume = volumePath(folder, i);
        if (!written(volume.valid() && m_volumes[i]->grid_save(volume), volume)) return false;
    }
    return true;
}

// A failure without a recorded path, such as an inconsistent project, is passed back without a
// message.
bool SVCW_SharedData::saveLandedIn(QWidget* window, bool saved) const
{
    if (saved || !m_saveFailure.valid()) return saved;
    return saveLanded(window, QStringLiteral("Project not saved"), QStringLiteral("project"), m_saveFailure, false);
}

bool SVCW_SharedData::offerCdpRescan(QWidget* window)
{
    if (!m_cmpGathers || m_cmpGathers->refusal.empty()) return false;
    const QString title = QStringLiteral("CDP gathers not used");
    const QString why = QString::fromStdString(m_cmpGathers->refusal);
    const RootPath segyFile = m_cmpGathers->refusedSegyFile;
    const RootPath dictionaryFile = m_cmpGathers->refusedDictionaryFile;
    AskUser& ask = AskUser::instance();
    // With no SEG-Y file to index there is nothing to offer, so the user is just told the reason.
    if (!segyFile.valid()) {
        ask.critical(window, title, why);
        return false;
    }
    if (!ask.question(window, title,
                      why + QStringLiteral("\n\nTake ") + QString::fromStdString(segyFile.text()) +
                          QStringLiteral(" again? Its CDP gathers are indexed anew as the file is now.")))
        return false;
    const bool defined = m_grid && m_grid->m_valid;
    // The scan goes into a separate manager, so the present one stays in use if the scan is
    // refused or finds nothing. Without a valid project grid, null is passed and the file's own
    // grid can be taken below.
    auto fresh = std::make_shared<SegyCmpManager_NoGeometry>();
    fresh->scan(defined ? m_grid : nullptr, segyFile, dictionaryFile);
    if (!fresh->refusal.empty() || !fresh->isValid()) {
        ask.critical(window, QStringLiteral("Cannot use CDP gathers"),
                     fresh->refusal.empty() ? QString::fromStdString(segyFile.text() + " holds no CDP gathers")
                                            : QString::fromStdString(fresh->refusal));
        return false;
    }
    // A single trace outside the project's grid is enough to turn the file down. A project without
    // a valid grid skips this, having nothing to match.
    if (defined && fresh->offGridTraces > 0) {
        ask.critical(window, QStringLiteral("Cannot use CDP gathers"),
                     QStringLiteral("Grid used by gathers does not match current grid"));
        return false;
    }
    m_cmpGathers = fresh;
    if (!defined && fresh->grid) {
        // A clone is taken so that the project's grid and the one held by the gathers are separate
        // objects.
        m_grid = Grid3D::clone(fresh->grid);
        m_overlay->m_grid = m_grid;
    }
    // A failed save is shown to the user but does not change the result: the gathers are already
    // in use in memory.
    saveLandedIn(window, save(m_folder));
    return true;
}

// Call it after setting the cursor's line numbers and before repainting; it needs a grid object.
// It sends no message, so telling the other panels is left to the caller.
void SVCW_SharedData::updateCursor()
{
    m_cursor.x = m_grid->cdpX(m_cursor.inlineNumber, m_cursor.crosslineNumber);
    m_cursor.y = m_grid->cdpY(m_cursor.inlineNumber, m_cursor.crosslineNumber);
    m_overlay->m_grid = m_grid;
    m_overlay->m_showCursor = true;
    m_overlay->m_cursorInline = m_cursor.inlineNumber;
    m_overlay->m_cursorCrossline = m_cursor.crosslineNumber;
    m_overlay->m_cursorX = m_cursor.x;
    m_overlay->m_cursorY = m_cursor.y;
}

// The first request for a name reads its file, or makes an empty collection when there is none,
// and keeps it in the map. Later requests return that same object, so edits by one panel are seen
// by the others and the file is not read again.
std::shared_ptr<VIC_PickCollection> SVCW_SharedData::pickCollection(const std::string& name)
{
    auto found = m_pickVersions.find(name);
    if (found != m_pickVersions.end() && found->second) return found->second;
    auto collection = std::make_shared<VIC_PickCollection>();
    const RootPath path = m_pickVersionFolder.child(name);
    if (VelmoraFileSystem::instance().file_exists(path)) collection->load(path);
    m_pickVersions[name] = collection;
    return collection;
}

// The call below is made for its side effect: it puts the version into the map, where
// currentPickCollection expects to find it.
void SVCW_SharedData::selectPickVersion(const std::string& name)
{
    m_pickVersion = name;
    pickCollection(name);
}

std::shared_ptr<VIC_PickCollection> SVCW_SharedData::currentPickCollection()
{
    // A name shorter than two characters counts as no choice. A longer name that was assigned
    // without being loaded is also replaced by "Default" on the next line, so versions should be
    // chosen through selectPickVersion.
    if (m_pickVersion.size() < 2) selectPickVersion("Default");
    if (m_pickVersions.find(m_pickVersion) == m_pickVersions.end()) selectPickVersion("Default");
    return m_pickVersions[m_pickVersion];
}

}  // namespace Tarnwick
