#include "data/Shared/velmora.h"

#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/filelayertext.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/line.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <iterator>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/velmora";

constexpr int64_t kNanosPerMicro = 1000;
constexpr int64_t kNanosPerMilli = 1000000;
constexpr int64_t kNanosPerSecond = 1000000000;

void printElapsed(Stopwatch& stopwatch, const std::string& label, const char* unit, int64_t divisor, bool restart)
{
    const int64_t count = (Stopwatch::now() - stopwatch.start()) / divisor;
    const std::string line = label + ", " + unit + " = " + format_c("%lld", static_cast<long long>(count)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (restart) stopwatch.setStart(Stopwatch::now());
}

}  // namespace

Stopwatch::Stopwatch() : m_start(now()) {}

Stopwatch::Stopwatch(int64_t startNanoseconds) : m_start(startNanoseconds) {}

int64_t Stopwatch::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Stopwatch::elapsed(int64_t divisor, bool restart)
{
    const int64_t count = (now() - m_start) / divisor;
    if (restart) m_start = now();
    return count;
}

int64_t Stopwatch::elapsed_microsec(bool restart)
{
    return elapsed(kNanosPerMicro, restart);
}

int64_t Stopwatch::elapsed_millisec(bool restart)
{
    return elapsed(kNanosPerMilli, restart);
}

int64_t Stopwatch::elapsed_sec(bool restart)
{
    return elapsed(kNanosPerSecond, restart);
}

std::string Stopwatch::elapsed_text() const
{
    int64_t s = (now() - m_start) / kNanosPerSecond;
    const int64_t d = s / 86400;
    s -= 86400 * d;
    const int64_t h = s / 3600;
    s -= 3600 * h;
    const int64_t m = s / 60;
    s -= 60 * m;
    const auto i = [](int64_t v) { return static_cast<long long>(v); };
    if (d >= 1) return format_c("%lld d %lld h %lld m %lld s", i(d), i(h), i(m), i(s));
    if (h >= 1) return format_c("%lld h %lld m %lld s", i(h), i(m), i(s));
    return format_c("%lld min %lld sec", i(m), i(s));
}

void elapsed_print_microsec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "microsec", kNanosPerMicro, restart);
}

void elapsed_print_millisec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "millisec", kNanosPerMilli, restart);
}

void elapsed_print_sec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "sec", kNanosPerSecond, restart);
}

int64_t& program_start_time()
{
    static int64_t start = Stopwatch::now();
    return start;
}

std::string valueTypeName(int code)
{
    switch (code) {
    case 0: return Hdr::Bool;
    case 1: return Hdr::Int32;
    case 2: return Hdr::Int16;
    case 3: return Hdr::Int64;
    case 4: return Hdr::Float_IEEE;
    case 5: return Hdr::Float_IBM;
    case 6: return Hdr::Float64;
    case 8: return Hdr::Int8;
    default: return Hdr::Int32;
    }
}

int valueTypeFromName(const std::string& name)
{
    struct Entry {
        const char* name;
        int code;
    };
    static const Entry kOrder[] = {{Hdr::Bool, 0},       {Hdr::Int8, 8},       {Hdr::Int16, 2}, {Hdr::Float_IBM, 5},
                                   {Hdr::Float_IEEE, 4}, {Hdr::Int64, 3},      {Hdr::Int32, 1}, {Hdr::Float64, 6}};
    for (const Entry& e : kOrder) {
        if (string_equal_nocase(name, e.name)) return e.code;
    }
    return 1;
}

// ---- Application data ------------------------------------------------------

namespace {

// Qt settings
constexpr const char* kSettingPath = "VELMORA_DATA_PATH";
constexpr const char* kSettingPathList = "VELMORA_DATA_PATH_LIST";

// Files and folders
constexpr const char* kDefaultsFile = "velmora_defaults.ds";
constexpr const char* kMpiDefaultsFile = "velmora_mpi_defaults.ds";
constexpr const char* kExecutionFile = "execution.data";
constexpr const char* kDataFolder = "VelmoraData";
constexpr const char* kErrorFolder = "ErrorFiles";
constexpr const char* kErrorFile = "errors.txt";
constexpr const char* kMerges = "Merges";
constexpr const char* kDatasetsFile = "Datasets.csv";
constexpr const char* kFlows = "Flows";
constexpr const char* kDatasets = "Datasets";
constexpr const char* kGravityProjects = "GravityProjects";
constexpr const char* kUpholeSurveys = "UpholeSurveys";
constexpr const char* kJobFiles = "JobFiles";
constexpr const char* kJobDetails = "JobDetails";
constexpr const char* kScratchDisk = "ScratchDisk";
constexpr const char* kScratchPrefix = "temp_";
constexpr int64_t kFirstScratch = 1000;
constexpr const char* kStreams = "Streams";
constexpr const char* kStreamSuffix = ".stream";
constexpr const char* kSqlCommandsFile = "sql_commands.txt";
constexpr const char* kLineTempFile = "line.temp";
constexpr const char* kPickerControlsFile = "picker_controls.ds";
constexpr const char* kDefaultVersion = "Default";
// A defaults file of this size or less is taken as absent.
constexpr int64_t kDefaultsMinBytes = 10;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A text at the program's edge, taken as it stands: a data root's folder as
// the settings, the defaults file or the user name it (checked where it is
// taken), and the user's own files in the home folder.
RootPath edgePath(const std::string& text) { return FileLayerText::path(text); }

// The home folder as the system names it. Qt's text of a home whose name is
// not UTF-8 holds U+FFFD where the bytes were, and so names another folder:
// such a home is taken by its bytes (and its root then refused by the
// names' rule).
std::string homeFolder()
{
    const QByteArray given = qgetenv("HOME");
    const std::string bytes(given.constData(), static_cast<size_t>(given.size()));
    if (!bytes.empty() && !utf8_valid(bytes)) return bytes;
    return QDir::homePath().toStdString();
}

QString qtext(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The absolute text of `path`, its "." components and repeated "/" taken
// out; empty where the text names nothing for certain. A ".." is taken
// only at the start of a relative text, against the working folder, whose
// name (getcwd's) holds no link, so that the text's ".." and the kernel's
// agree. Anywhere else the name before a ".." may be a link, and the
// kernel's ".." is then the folder above the link's target, not the one
// the text shows: such a text names nothing.
std::string absoluteText(const std::string& path)
{
    std::vector<std::string> parts;
    const bool relative = path[0] != '/';
    if (relative) {
        std::string working(PATH_MAX + 1, '\0');
        if (!::getcwd(&working[0], working.size())) return std::string();
        working.resize(std::strlen(working.c_str()));
        if (working.empty() || working[0] != '/') return std::string();
        parts = path_components(working);
    }
    const std::vector<std::string> given = path_components(path);
    bool leading = relative;
    for (const std::string& part : given) {
        if (part == ".") continue;
        if (part == "..") {
            if (!leading) return std::string();
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        leading = false;
        parts.push_back(part);
    }
    std::string text;
    for (const std::string& part : parts) text += "/" + part;
    return text.empty() ? std::string("/") : text;
}

// True when the name may be joined into a path; otherwise reports it.
bool nameAccepted(const std::string& name, const char* what)
{
    if (path_name_valid(name)) return true;
    VELMORA_REPORT(std::string("Refused ") + what + " name for a path: \"" + name_printable(name) + "\"");
    return false;
}

// True when the text of a data root holds no NUL or control character;
// otherwise reports it.
bool rootTextAccepted(const std::string& root)
{
    // A NUL would end the path the system is given where the text does not
    // end: the folder made would be another.
    if (std::none_of(root.begin(), root.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        return true;
    VELMORA_REPORT("Refused data root or base folder \"" + name_printable(root) +
                   "\": it holds a NUL or control character");
    return false;
}

// The folders whose presence marks a folder as a data root: those the
// program makes in a root it uses (the error reports' at every start, the
// messages', the jobs', the merges' and datasets').
constexpr const char* kRootMarks[] = {kErrorFolder, "IPC", kJobFiles, kJobDetails, kMerges, kDatasets};

// Why the folder `path`, named by a stored setting rather than chosen by the
// user now, is not taken as the data root; empty when it is one. Its path
// obeys the rule of the names below it, and it holds a folder the program
// makes in every root: a setting damaged into another text (one cut at a NUL
// or at a folder on the way) names no root.
// Why a folder whose path breaks the names' rule is no data root.
constexpr const char* kRootNamesRefusal =
    "its path is not one of names a data root may have (absolute, no NUL, control character, \\, :, \".\" or "
    "\"..\")";

// Why the folder `path` cannot be a data root at all; empty when it can.
std::string rootFolderRefusal(const std::string& path)
{
    if (!root_path_text_valid(path)) return kRootNamesRefusal;
    if (!fs().dir_exists(edgePath(path))) return "it is not a folder";
    return std::string();
}

std::string storedRootRefusal(const std::string& path)
{
    if (std::string refusal = rootFolderRefusal(path); !refusal.empty()) return refusal;
    for (const char* mark : kRootMarks) {
        const std::string folder = path + "/" + mark;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::string();
    }
    return "it holds none of the folders of a data root (such as " + std::string(kErrorFolder) + " or " +
           kMerges + ")";
}

// The text of the home folder's own data root.
std::string homeRootText(const std::string& homePath) { return homePath + "/" + kDataFolder; }

// Whether the stored root `root` is the home folder's own root (as the home
// gives it, with or without a "/" at its end): the root a start makes and
// uses when no other serves, so it is never passed over for holding nothing
// yet.
bool namesHomeRoot(std::string root, const std::string& homePath)
{
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root == homeRootText(homePath);
}

// Says once on the error stream that the stored root is passed over.
void storedRootRefused(const char* where, const std::string& path, const std::string& why)
{
    std::cerr << "velmora: the data root " << name_printable(path) << " named in " << where
              << " is not used: " << why << std::endl;
}

std::string insideRoot(const std::string& root, const std::string& path, const char* what);
RootPath keptInside(const RootPath& root, const RootPath& path, const char* what);

// <base>/<name>, made nothing; names nothing when refused.
RootPath subfolderPath(const RootPath& base, const std::string& name, const char* what)
{
    if (!base.valid() || !nameAccepted(name, what)) return RootPath();
    // Never made or used through a link that leads out of the base folder.
    return keptInside(base, base.child(name), "Folder");
}

// <base>/<name>, created; names nothing when refused.
RootPath subfolder(const RootPath& base, const std::string& name, const char* what)
{
    const RootPath path = subfolderPath(base, name, what);
    if (!path.valid()) return path;
    // A folder that cannot be made shows in the first save into it.
    static_cast<void>(fs().dir_create(path));
    return path;
}

// The first entry of `path` below `root` that is a symbolic link leading
// out of the root (or nowhere), both taken with their links resolved; empty
// when every entry that exists stays inside. The root itself may be a link.
std::string linkLeavingRoot(const std::string& root, const std::string& path)
{
    // Below the root only: "/x/rootB" is not below "/x/root".
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        (root.back() != '/' && path[root.size()] != '/'))
        return std::string();
    const QString base = QFileInfo(qtext(root)).canonicalFilePath();
    if (base.isEmpty()) return std::string();
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    const std::vector<std::string> parts = path_components(path.substr(root.size()));
    std::string entry = root;
    for (const std::string& part : parts) {
        entry += "/" + part;
        const QFileInfo info(qtext(entry));
        if (!info.isSymLink()) {
            if (!info.exists()) break;
            continue;
        }
        const QString target = info.canonicalFilePath();
        if (target.isEmpty() || !(target == base || target.startsWith(prefix))) return entry;
    }
    return std::string();
}

// The last refusal of a path through a link out of its root that this
// thread reported, in words (VelmoraAppData::link_refusal_last).
thread_local std::string t_lastLinkRefusal;

std::string linkRefusal(const std::string& root, const std::string& path, const char* what)
{
    if (path.empty()) return path;
    const std::string link = linkLeavingRoot(root, path);
    if (link.empty()) return link;
    return std::string(what) + " " + name_printable(path) + " is reached through the link " + name_printable(link) +
           ", which leads out of the data root " + name_printable(root);
}

// The path, or empty (after a report naming the link) when it leaves the
// data root through a link.
std::string insideRoot(const std::string& root, const std::string& path, const char* what)
{
    const std::string refusal = linkRefusal(root, path, what);
    if (refusal.empty()) return path;
    VELMORA_REPORT(refusal + ": not used");
    t_lastLinkRefusal = refusal;
    return std::string();
}

// The path, or one that names nothing (after the same report) when it
// names nothing already or leaves the folder `root` (a data root, or a
// folder below one) through a link.
RootPath keptInside(const RootPath& root, const RootPath& path, const char* what)
{
    if (!path.valid() || !root.valid() || insideRoot(root.text(), path.text(), what).empty()) return RootPath();
    return path;
}

// A file directly in the data root, not reached through a link leading out
// of it; names nothing (after a report) where one does.
RootPath rootFile(const DataRoot& root, const std::string& name)
{
    return root.valid() ? keptInside(root.path(), root.path().child(name), "File") : RootPath();
}

std::string join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? std::string() : folder + "/" + name;
}

// <root>/<part>/<part>..., named and not made: naming nothing, after a
// report, when a part is refused or the path (its last entry included) is reached through
// a link leading out of the root.
RootPath namedBelow(const DataRoot& root, std::initializer_list<const std::string*> parts, const char* what)
{
    if (!root.valid()) return RootPath();
    RootPath path = root.path();
    for (const std::string* part : parts) {
        if (!nameAccepted(*part, what)) return RootPath();
        path = path.child(*part);
    }
    return keptInside(root.path(), path, "Folder");
}

std::vector<std::string> subfolderNames(const RootPath& folder)
{
    std::vector<std::string> names;
    if (folder.valid()) fs().dir_list(folder, names);
    return names;
}

std::shared_ptr<DataStore> descriptionRead(const RootPath& folder)
{
    if (!folder.valid()) return std::make_shared<DataStore>();
    return fs().dataStore_read(folder.child(Hdr::DescriptionFile));
}

RootPath modelPath(const DataRoot& root, const std::string& merge, const char* kind, const std::string& model)
{
    if (!nameAccepted(model, "model")) return RootPath();
    const RootPath mergePath = VelmoraAppData::merge_path_get(root, merge);
    if (!mergePath.valid()) return RootPath();
    return keptInside(root.path(), mergePath.child(kind, model), "Model folder");
}

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& item : list) out.push_back(item.toStdString());
    return out;
}

QStringList toQt(const std::vector<std::string>& list)
{
    QStringList out;
    for (const auto& item : list) out.push_back(qtext(item));
    return out;
}

}  // namespace

VelmoraAppData& VelmoraAppData::instance(const std::string& path, bool mpiFlag)
{
    static VelmoraAppData data(path, mpiFlag);
    return data;
}

std::shared_ptr<DataStore> VelmoraAppData::defaultsRead(const RootPath& file)
{
    if (!fs().file_exists(file) || fs().file_size(file) <= kDefaultsMinBytes) return nullptr;
    return fs().dataStore_read(file);
}

namespace {
bool s_batchRole = false;
}  // namespace

void VelmoraAppData::batchRole_set() { s_batchRole = true; }

bool VelmoraAppData::batchRole() { return s_batchRole; }

std::shared_ptr<DataStore> VelmoraAppData::userDefaultsRead()
{
    const RootPath path = defaults_file_path();
    const std::string& file = path.text();
    if (m_defaultsDamaged || !fs().file_exists(path) || fs().file_size(path) <= kDefaultsMinBytes) return nullptr;
    bool ok = false;
    std::shared_ptr<DataStore> store = fs().dataStore_read(path, &ok);
    if (ok && store) {
        // A list whose text was cut at a NUL names, in the item cut, the
        // folder before the NUL: an item that names a folder holding no data
        // root is passed over with a word (the one cut is among them), so
        // that nothing is made there. The home folder's own root, which this
        // process makes and uses in any case, is kept without a word even
        // while it is new and holds nothing yet.
        const std::vector<std::string>& cut = store->texts_cut();
        if (std::find(cut.begin(), cut.end(), Hdr::VelmoraPathList) != cut.end()) {
            std::vector<std::string> kept;
            for (const std::string& root : store->stringList_get(Hdr::VelmoraPathList)) {
                const std::string refusal = !namesHomeRoot(root, m_homePath) && fs().dir_exists(edgePath(root))
                                                ? storedRootRefusal(root)
                                                : std::string();
                if (refusal.empty()) kept.push_back(root);
                else storedRootRefused(kDefaultsFile, root, refusal);
            }
            store->stringList_set(Hdr::VelmoraPathList, kept);
        }
        return store;
    }
    // The file holds the user's list of data roots: the fresh defaults never
    // replace it. A batch job leaves it where it is; a window's process moves
    // it aside, where it stays for the user.
    m_defaultsDamaged = true;
    if (s_batchRole) {
        std::cerr << "velmora: the defaults file " << file
                  << " is damaged; this job works with fresh defaults and leaves the file as it is" << std::endl;
        return nullptr;
    }
    const std::string aside =
        file + ".damaged_" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")).toStdString();
    if (QFile::rename(qtext(file), qtext(aside))) {
        m_damagedDefaultsCopy = aside;
        std::cerr << "velmora: the defaults file " << file << " is damaged; it is kept as " << aside
                  << " and fresh defaults are used" << std::endl;
    } else {
        // Not moved: then it is not written over either (see defaults_save).
        m_damagedDefaultsKept = true;
        std::cerr << "velmora: the defaults file " << file
                  << " is damaged and cannot be moved aside; fresh defaults are used and the file is left as it is"
                  << std::endl;
    }
    return nullptr;
}

std::string VelmoraAppData::defaults_damagedCopy()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_damagedDefaultsCopy;
}

VelmoraAppData::VelmoraAppData(const std::string& path, bool mpiFlag)
    : m_mpiFlag(mpiFlag), m_homePath(homeFolder()), m_velmoraPath(path)
{
    // Until the list of data roots is shared (at the end of the start), the
    // file layer knows the places a root may be: the user's defaults file
    // in the home folder lies outside them, so that reading it leaves no
    // lock file beside it.
    {
        const QSettings settings;
        std::vector<std::string> roots = toStd(settings.value(kSettingPathList).toStringList());
        roots.push_back(path);
        roots.push_back(settings.value(kSettingPath).toString().toStdString());
        // The home folder's root, where its path may be one (a refused one
        // is told once, as the start's failure, below).
        if (root_path_text_valid(homeRootText(m_homePath))) roots.push_back(homeRootText(m_homePath));
        fs().data_roots_set(roots);
    }
    // The root's text as it stands now, from the caller, the settings, the
    // defaults file or the home folder.
    const auto rootIsFolder = [this] { return fs().dir_exists(edgePath(m_velmoraPath)); };
    // A given root: the cluster worker's own defaults file in it.
    if (rootIsFolder()) {
        m_defaultDataStore = defaultsRead(edgePath(m_velmoraPath).child(kMpiDefaultsFile));
        if (!m_defaultDataStore) m_defaultDataStore = std::make_shared<DataStore>();
        m_defaultDataStore->value_set(Hdr::Path, m_velmoraPath);
        // The file layer reports a failure; the record is saved again at its
        // next change, and this process works on with it in memory.
        static_cast<void>(defaults_save());
    } else {
        m_velmoraPath.clear();
    }

    // The root the user chose.
    if (!rootIsFolder()) {
        const QString setting = QSettings().value(kSettingPath).toString();
        if (setting.size() > 2) {
            m_velmoraPath = setting.toStdString();
            const std::string refusal = storedRootRefusal(m_velmoraPath);
            if (!refusal.empty()) storedRootRefused("the settings", m_velmoraPath, refusal);
            if (refusal.empty()) {
                if (!m_defaultDataStore) m_defaultDataStore = userDefaultsRead();
                if (!m_defaultDataStore) m_defaultDataStore = std::make_shared<DataStore>();
                // A root whose defaults cannot be stored serves this run (the
                // file layer has reported why).
                static_cast<void>(path_set(m_velmoraPath));
            } else {
                m_velmoraPath.clear();
            }
        }
    }

    // Why the home folder's root could not be made, for the user.
    std::string homeRefusal;
    // The root remembered in the defaults record, else the home folder's.
    if (m_velmoraPath.size() < 3 || !m_defaultDataStore) {
        if (auto stored = userDefaultsRead()) {
            m_defaultDataStore = stored;
            m_velmoraPath = m_defaultDataStore->value_get(Hdr::Path, "");
            // A Path that names no folder is the home root's case below, and
            // so is the home root itself while it is new.
            if (!m_velmoraPath.empty() && !namesHomeRoot(m_velmoraPath, m_homePath) &&
                (rootIsFolder() || !root_path_text_valid(m_velmoraPath))) {
                const std::string refusal = storedRootRefusal(m_velmoraPath);
                if (!refusal.empty()) {
                    storedRootRefused(kDefaultsFile, m_velmoraPath, refusal);
                    m_velmoraPath.clear();
                }
            }
        }
        if (m_defaultDataStore) {
            std::cout << "VelmoraAppData::VelmoraAppData() m_defaultDataStore OK " << std::endl;
        } else {
            m_defaultDataStore = std::make_shared<DataStore>();
        }
        if (!rootIsFolder()) {
            const std::string home = homeRootText(m_homePath);
            std::cout << "VelmoraAppData::VelmoraAppData() path = " << home << std::endl;
            // A folder that cannot be made ends the process just below; a root
            // whose defaults cannot be stored serves this run. A home whose
            // path breaks the names' rule (a ":" in a name) holds no root:
            // nothing is made or written below it.
            const RootPath homeRoot = edgePath(home);
            if (!root_path_text_valid(home)) homeRefusal = kRootNamesRefusal;
            else if (!fs().dir_create(homeRoot)) homeRefusal = fs().failure_reason(homeRoot);
            if (homeRefusal.empty()) static_cast<void>(path_set(home));
        }
    }

    if (!rootIsFolder()) {
        // The program's main says so and ends with a failure; nothing here
        // ends the process.
        const std::string home = homeRootText(m_homePath);
        const bool homeNamed = root_path_text_valid(home);
        if (!homeNamed) homeRefusal = kRootNamesRefusal;
        if (homeRefusal.empty()) homeRefusal = fs().failure_reason(edgePath(home));
        m_startupFailure = "no data root: " +
                           (m_velmoraPath.empty() ? std::string("none is set") : m_velmoraPath + " is not a folder") +
                           ", and " + name_printable(home) + (homeNamed ? " could not be made: " : " is not used: ") +
                           homeRefusal;
        VELMORA_REPORT("Error, m_velmoraPath not valid" + m_velmoraPath);
        return;
    }
    // The error reports' folder: without it the reports still reach standard
    // output.
    const RootPath root = edgePath(m_velmoraPath);
    static_cast<void>(fs().dir_create(root.child(kErrorFolder)));
    ErrorReporter::instance().setErrorFilePath(root.child(kErrorFile));
    dataRootsShare();
}

void VelmoraAppData::dataRootsShare()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const QStringList stored = QSettings().value(kSettingPathList).toStringList();
    std::vector<std::string> roots =
        stored.isEmpty() ? defaults_get()->stringList_get(Hdr::VelmoraPathList) : toStd(stored);
    roots.push_back(m_velmoraPath);
    fs().data_roots_set(roots);
}

std::shared_ptr<DataStore> VelmoraAppData::defaults_get()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_defaultDataStore) m_defaultDataStore = std::make_shared<DataStore>();
    return m_defaultDataStore;
}

bool VelmoraAppData::defaults_save()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // The user's defaults are the windows' to write: a batch job keeps its
    // changes for itself (a cluster worker has a file of its own), and a
    // damaged file that could not be moved aside is not written over.
    if ((s_batchRole && !m_mpiFlag) || m_damagedDefaultsKept) return true;
    return fs().dataStore_save(defaults_file_path(), defaults_get());
}

RootPath VelmoraAppData::defaults_file_path()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const RootPath root = edgePath(m_velmoraPath);
    const RootPath home = edgePath(m_homePath);
    const bool rootExists = fs().dir_exists(root);
    if (m_mpiFlag && rootExists) return root.child(kMpiDefaultsFile);
    if (!fs().dir_exists(home) && rootExists) return root.child(kDefaultsFile);
    return home.child(kDefaultsFile);
}

bool VelmoraAppData::path_set(const std::string& path, std::string* refused)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (refused) refused->clear();
    // A folder whose path breaks the names' rule is no data root: the file
    // layer would know no root, and take what is written below it as a
    // user's place.
    const std::string refusal = rootFolderRefusal(path);
    if (!refusal.empty()) {
        if (!root_path_text_valid(path))
            VELMORA_REPORT("Refused data root \"" + name_printable(path) + "\": " + refusal);
        if (refused) *refused = refusal;
        return false;
    }
    m_velmoraPath = path;
    defaults_get()->value_set(Hdr::Path, path);
    const bool saved = defaults_save();
    dataRootsShare();
    return saved;
}

DataRoot VelmoraAppData::velmoraPath()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return data_root(m_velmoraPath);
}

bool VelmoraAppData::pathList_contains(const std::string& root)
{
    const auto trimmed = [](std::string path) {
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        return path;
    };
    const std::string wanted = trimmed(root);
    for (const auto& r : pathList_get())
        if (trimmed(r) == wanted) return true;
    return false;
}

namespace {

// Whether `inner` is `root` (with `rootItself`) or lies below it; false when
// either is empty.
bool pathWithin(const QString& inner, const QString& root, bool rootItself)
{
    if (inner.isEmpty() || root.isEmpty()) return false;
    if (rootItself && inner == root) return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return inner.size() > prefix.size() && inner.startsWith(prefix);
}

}  // namespace

bool VelmoraAppData::pathList_holds(const std::string& path, bool rootItself)
{
    if (path.empty() || !QDir::isAbsolutePath(qtext(path))) return false;
    const QString target = QFileInfo(qtext(path)).canonicalFilePath();
    if (target.isEmpty()) return false;
    for (const auto& root : pathList_get()) {
        if (root.empty()) continue;
        if (pathWithin(target, QFileInfo(qtext(root)).canonicalFilePath(), rootItself)) return true;
    }
    return false;
}

bool VelmoraAppData::pathList_names(const std::string& path)
{
    if (path.empty()) return false;
    const QString cleaned = QDir::cleanPath(qtext(path));
    if (!QDir::isAbsolutePath(cleaned)) return false;
    for (const auto& root : pathList_get())
        if (!root.empty() && pathWithin(cleaned, QDir::cleanPath(qtext(root)), true)) return true;
    return pathList_holds(path, true);
}

namespace {

// The program's own folders at the top of a data root: every folder a part
// of the program makes there.
constexpr const char* kProgramFolders[] = {
    kMerges, kDatasets, kGravityProjects, kUpholeSurveys, kJobFiles, kJobDetails, "MPI_JobFiles", kScratchDisk,
    kErrorFolder, kStreams, "IPC", "AppLockFiles", "Torch", "StackCompare", "Stacks", "RefractionProjects",
    "VelocityProjects", "TemporaryVelmora", "WellCollection", "WellLogTest", "ScreenCapsNN", "Jobs", "ColorScales",
};

// An absolute path as the system would reach it: each symbolic link on the
// way followed (a dangling one too: a write through it makes its target),
// "." dropped and ".." taken from the folder reached so far, the part that
// does not exist kept as written. Empty for a relative path and for links
// that do not end (more than 40 on the way, as the system allows).
std::string reachedPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return std::string();
    // The entries still to walk, the next one last.
    std::vector<std::string> ahead;
    const auto push = [&ahead](const std::string& text) {
        const std::vector<std::string> parts = path_components(text);
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) ahead.push_back(*part);
    };
    push(path);
    std::string at;  // the folder reached, "" for "/"
    int links = 0;
    while (!ahead.empty()) {
        const std::string part = ahead.back();
        ahead.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            at.erase(at.empty() ? 0 : at.rfind('/'));
            continue;
        }
        const std::string next = at + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++links > 40) return std::string();
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(next.c_str(), &target[0], target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::string();
        target.resize(static_cast<size_t>(n));
        if (target[0] == '/') at.clear();
        push(target);
    }
    return at.empty() ? std::string("/") : at;
}

}  // namespace

std::vector<std::string> VelmoraAppData::program_folders()
{
    return std::vector<std::string>(std::begin(kProgramFolders), std::end(kProgramFolders));
}

bool VelmoraAppData::program_folder(const std::string& name)
{
    if (!name.empty() && name[0] == '.') return true;
    for (const char* folder : kProgramFolders)
        if (name == folder) return true;
    return false;
}

namespace {

// The walk of `linkedProgramFile` (nftw takes a plain function).
thread_local struct stat t_linkedFile {};
thread_local std::string t_linkedFound;

int linkedProgramEntry(const char* path, const struct stat* info, int type, struct FTW* walk)
{
    // Below the root only the program's folders, and the files of the root
    // itself.
    if (walk->level == 1 && type == FTW_D && !VelmoraAppData::program_folder(path + walk->base))
        return FTW_SKIP_SUBTREE;
    if (type == FTW_F && info->st_dev == t_linkedFile.st_dev && info->st_ino == t_linkedFile.st_ino) {
        t_linkedFound = path;
        return FTW_STOP;
    }
    return FTW_CONTINUE;
}

// The program's own file below the data root `base` (resolved) that is the
// same file as `info` (a hard link of it), found by device and inode; empty
// when none is. Links met are not followed, other volumes not entered.
std::string linkedProgramFile(const std::string& base, const struct stat& info)
{
    struct stat root {};
    if (::stat(base.c_str(), &root) != 0 || root.st_dev != info.st_dev) return std::string();
    t_linkedFile = info;
    t_linkedFound.clear();
    constexpr int kDescriptors = 32;
    ::nftw(base.c_str(), &linkedProgramEntry, kDescriptors, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL);
    return t_linkedFound;
}

}  // namespace

std::string VelmoraAppData::output_path_refusal(const std::string& path, bool folder)
{
    if (path.empty()) return std::string();
    if (path[0] != '/')
        return "a relative path: it would be written in whatever folder the job works in; name the " +
               std::string(folder ? "folder" : "file") + " with its whole path";
    const std::string reached = reachedPath(path);
    if (reached.empty()) return "its links do not end";
    // The list as it stands, read without storing anything (pathList_get
    // stores a list that lacks the current root): a check has no effects.
    std::vector<std::string> roots;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        const QStringList stored = QSettings().value(kSettingPathList).toStringList();
        roots = stored.isEmpty() ? defaults_get()->stringList_get(Hdr::VelmoraPathList) : toStd(stored);
        roots.push_back(m_velmoraPath);
    }
    for (const std::string& root : roots) {
        const std::string base = reachedPath(root);
        if (base.empty() || base == "/") continue;
        std::string given = root;
        while (given.size() > 1 && given.back() == '/') given.pop_back();
        const std::string shown = name_printable(given);
        if (reached == base) return "it is the data root " + shown;
        if (reached.size() <= base.size() + 1 || reached.compare(0, base.size(), base) != 0 ||
            reached[base.size()] != '/')
            continue;
        const std::string below = reached.substr(base.size() + 1);
        const size_t slash = below.find('/');
        const std::string top = below.substr(0, slash);
        if (program_folder(top))
            return "it lies in the folder \"" + name_printable(top) + "\" of the data root " + shown +
                   ", which holds the program's own files";
        if (slash == std::string::npos && !folder)
            return "it would be a file of the data root " + shown +
                   " itself, where the program keeps its own files (such as execution.data)";
    }
    // A file with another name (a hard link) below a root is the program's
    // file as well: writing it in place would change that file.
    struct stat info {};
    if (folder || ::stat(reached.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2)
        return std::string();
    for (const std::string& root : roots) {
        const std::string base = reachedPath(root);
        if (base.empty() || base == "/") continue;
        const std::string linked = linkedProgramFile(base, info);
        if (!linked.empty())
            return "it is a hard link of the program's file " + name_printable(linked) +
                   ": writing it would change that file";
    }
    return std::string();
}

std::vector<std::string> VelmoraAppData::pathList_get()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<std::string> list = defaults_get()->stringList_get(Hdr::VelmoraPathList);
    QSettings settings;
    const QStringList stored = settings.value(kSettingPathList).toStringList();
    // A batch job reads the list and leaves the user's settings as they are
    // (as pathList_set does).
    if (!stored.isEmpty()) {
        list = toStd(stored);
    } else if (!s_batchRole) {
        settings.setValue(kSettingPathList, toQt(list));
        settings.sync();
    }
    // An item whose text breaks the names' rule (one holding a NUL) names no
    // root: the system would reach the folder named before the NUL.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::string& root) { return !root_path_text_valid(root); }),
               list.end());
    if (std::find(list.begin(), list.end(), m_velmoraPath) == list.end()) {
        list.push_back(m_velmoraPath);
        // The current root is added again at every reading while it cannot
        // be stored; the file layer has reported why.
        static_cast<void>(pathList_set(list));
    }
    return list;
}

bool VelmoraAppData::pathList_set(const std::vector<std::string>& list)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    defaults_get()->stringList_set(Hdr::VelmoraPathList, list);
    const bool saved = defaults_save();
    // The settings are the user's, written by the windows only, as the
    // defaults are (defaults_save).
    if (!s_batchRole) {
        QSettings settings;
        settings.setValue(kSettingPathList, toQt(list));
        settings.sync();
    }
    dataRootsShare();
    return saved;
}

std::shared_ptr<DataStore> VelmoraAppData::executionData_Load()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_launchRecord) return m_launchRecord;
    const char* given = std::getenv(kExecutionFileVariable);
    if (!given || !*given) {
        // A first start has none yet: that is no damaged record.
        const RootPath path = rootFile(velmoraPath(), kExecutionFile);
        m_executionPath = path;
        m_executionFound = path.valid() && fs().file_exists(path);
        m_executionReadable = false;
        if (!m_executionFound) return std::make_shared<DataStore>();
        return fs().dataStore_read(path, &m_executionReadable);
    }

    // The name is read once: children of this process get names of their own.
    const std::string name = given;
    qunsetenv(kExecutionFileVariable);
    m_executionPath = RootPath();
    m_executionFound = m_executionReadable = false;
    if (!executionData_launchName_valid(name)) {
        VELMORA_REPORT("Refused execution record name \"" + name + "\"");
        m_launchRecord = std::make_shared<DataStore>();
        return m_launchRecord;
    }
    const RootPath path = rootFile(velmoraPath(), name);
    m_executionPath = path;
    bool ok = path.valid() && fs().file_exists(path);
    m_executionFound = ok;
    if (ok) m_launchRecord = fs().dataStore_read(path, &ok);
    m_executionReadable = ok;
    if (!ok) VELMORA_REPORT("Cannot read the execution record " + path.text());
    if (!ok || !m_launchRecord) m_launchRecord = std::make_shared<DataStore>();
    fs().file_remove(path);
    return m_launchRecord;
}

RootPath VelmoraAppData::executionData_path()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_executionPath;
}

bool VelmoraAppData::executionData_found()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_executionFound;
}

bool VelmoraAppData::executionData_readable()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_executionReadable;
}

bool VelmoraAppData::executionData_launchName_valid(const std::string& name)
{
    static const std::string prefix = "execution_";
    static const std::string suffix = ".data";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
    return true;
}

std::string VelmoraAppData::executionData_SaveForLaunch(const std::shared_ptr<DataStore>& store)
{
    if (!store) return std::string();
    // Process id, a count within the process and the time: unique among the
    // launches of every process sharing the data root.
    static std::atomic<int64_t> count{0};
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string name = "execution_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
                             std::to_string(++count) + "_" + std::to_string(ms) + ".data";
    if (!fs().dataStore_save(rootFile(velmoraPath(), name), store)) return std::string();
    return name;
}

bool VelmoraAppData::executionData_Save(const std::shared_ptr<DataStore>& store)
{
    if (!store) {
        std::cout << "VelmoraAppData::executionData_Save DataStore is null" << std::endl;
        return false;
    }
    const DataRoot root = velmoraPath();
    std::cout << "VelmoraAppData::executionData_Save m_velmoraPath 1 " << root.text() << std::endl;
    return fs().dataStore_save(root.path().child(kExecutionFile), store);
}

bool VelmoraAppData::suggestions_get()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return defaults_get()->value_get_bool(Hdr::SuggestionsOn, false);
}

bool VelmoraAppData::suggestions_set(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    defaults_get()->value_set_bool(Hdr::SuggestionsOn, on);
    return defaults_save();
}

// ---- folders below a given data root ------------------------------------------

RootPath VelmoraAppData::merges_path_get(const DataRoot& root)
{
    const RootPath merges = merges_path(root);
    // A folder that cannot be made shows in the first save into it.
    if (merges.valid()) static_cast<void>(fs().dir_create(merges));
    return merges;
}

RootPath VelmoraAppData::merges_path(const DataRoot& root)
{
    if (!root.valid()) return RootPath();
    return keptInside(root.path(), root.path().child(kMerges), "Merges folder");
}

RootPath VelmoraAppData::merges_path_existing(const DataRoot& root)
{
    const RootPath merges = merges_path(root);
    return merges.valid() && fs().dir_exists(merges) ? merges : RootPath();
}

bool VelmoraAppData::merge_name_taken(const DataRoot& root, const std::string& merge)
{
    // A name the rule refuses names no merge (and is refused when made).
    if (!path_name_stored(merge)) return false;
    const RootPath path = root.path().child(kMerges, merge);
    // The same name spelt with other bytes ("Café" in another Unicode
    // form) is the name of that merge.
    return path.valid() && (fs().entry_at(path) || !fs().lookalike(path).empty());
}

RootPath VelmoraAppData::merge_model_path_get(const DataRoot& root, const std::string& merge, const char* kind,
                                              const std::string& model)
{
    return modelPath(root, merge, kind, model);
}

bool VelmoraAppData::merge_name_accepted(const DataRoot& root, const std::string& merge)
{
    // A merge stored before hidden names were refused, or a build's own
    // hidden folder, is still opened where its folder is.
    return path_name_valid(merge) ||
           (path_name_stored(merge) && root.valid() && fs().dir_exists(root.path().child(kMerges, merge)));
}

RootPath VelmoraAppData::merge_path_get(const DataRoot& root, const std::string& merge)
{
    // The report of a refused name.
    if (!root.valid() || (!merge_name_accepted(root, merge) && !nameAccepted(merge, "merge"))) return RootPath();
    return keptInside(root.path(), root.path().child(kMerges, merge), "Merge folder");
}

RootPath VelmoraAppData::path_within_root(const DataRoot& root, const RootPath& path, const char* what)
{
    return keptInside(root.path(), path, what);
}

DataRoot VelmoraAppData::data_root(const std::string& text) { return rootTaken(text, nullptr); }

DataRoot VelmoraAppData::data_root(const RootPath& folder)
{
    return folder.valid() ? rootTaken(folder.text(), &folder) : DataRoot();
}

DataRoot VelmoraAppData::rootTaken(const std::string& text, const RootPath* held)
{
    if (text.empty() || !rootTextAccepted(text)) return DataRoot();
    // The folder as the kernel takes the text ("//", "/./" and a trailing
    // "/" gone, relative to the working folder); a ".." past the start
    // names nothing (the name before it may be a link).
    const RootPath spelt = held ? *held : root_path_of(text);
    // A known root, as the file layer opened it.
    if (spelt.valid() && FileLayerText::root_itself(spelt)) return DataRoot(spelt);
    // A folder of the user's own that serves as a root (the work area of a
    // Cardovane run, which its jobs take as their root; a folder below no
    // data root, or one in a folder of the user's own at the top of a data
    // root): its names are the user's, as for every path there.
    if (spelt.valid() && (spelt.user_place() || FileLayerText::user_folder(spelt))) return DataRoot(spelt);
    // A folder inside the program's own folders of a data root is none.
    VELMORA_REPORT("not a data root: " + name_printable(text));
    return DataRoot();
}

RootPath VelmoraAppData::root_path_of(const std::string& path)
{
    if (path.empty()) return RootPath();
    // The path as the file layer takes it: absolute and clean, a ".." only
    // where the text and the kernel agree on it (`absoluteText`); the
    // callers refuse a path that names nothing.
    std::string text = path;
    if (text[0] != '/' || text.find("/.") != std::string::npos || text.find("//") != std::string::npos)
        text = absoluteText(path);
    if (text.empty()) return RootPath();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const RootPath root = FileLayerText::root_of(text);
    if (!root.valid()) return FileLayerText::outside(text);
    return FileLayerText::below(root, text);
}

std::string VelmoraAppData::link_refusal(const DataRoot& root, const RootPath& path, const char* what)
{
    return linkRefusal(root.text(), path.text(), what);
}

std::string VelmoraAppData::link_refusal_last() { return t_lastLinkRefusal; }

void VelmoraAppData::link_refusal_clear() { t_lastLinkRefusal.clear(); }

std::string VelmoraAppData::merge_place_refusal(const DataRoot& root, const std::string& merge)
{
    if (!root.valid() || !merge_name_accepted(root, merge)) return std::string();
    return linkRefusal(root.text(), root.path().child(kMerges, merge).text(), "Merge folder");
}

std::string VelmoraAppData::merge_absence(const DataRoot& root, const std::string& merge)
{
    const std::string link = merge_place_refusal(root, merge);
    if (!link.empty()) return "the merge \"" + merge + "\" is not opened: " + link;
    const RootPath path = merge_path_get(root, merge);
    if (!path.valid() || !fs().dir_exists(path)) return "no merge \"" + merge + "\" in " + root.text();
    const RootPath record = path.child(Hdr::DescriptionFile);
    const std::string out = fs().link_out(record);
    const std::string why = !out.empty()             ? "is reached through a link out of the data root (" + out + ")"
                            : fs().dir_exists(record) ? "is a folder"
                            : fs().entry_at(record)   ? "is not a plain file"
                                                      : "is missing";
    return "the merge \"" + merge + "\" is not whole: its record " + record.text() + " " + why;
}

std::string VelmoraAppData::link_leaving_roots(const std::string& path)
{
    for (const std::string& root : pathList_get()) {
        const std::string base = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
        if (base.empty() || path.size() <= base.size() || path.compare(0, base.size(), base) != 0 ||
            path[base.size()] != '/')
            continue;
        const std::string link = linkLeavingRoot(base, path);
        if (!link.empty()) return link;
    }
    return std::string();
}

bool VelmoraAppData::folder_make(const DataRoot& root, const RootPath& folder)
{
    if (!path_within_root(root, folder, "Folder").valid()) return false;
    if (fs().dir_create(folder)) return true;
    VELMORA_REPORT("cannot make the folder " + name_printable(folder.text()) + ": " + fs().failure_reason(folder));
    return false;
}

std::vector<std::string> VelmoraAppData::merge_list(const DataRoot& root)
{
    // A list names what is there: it makes no "Merges" folder.
    return subfolderNames(merges_path(root));
}

bool VelmoraAppData::merge_exists(const DataRoot& root, const std::string& merge)
{
    return merge_path_existing(root, merge).valid();
}

RootPath VelmoraAppData::merge_path_existing(const DataRoot& root, const std::string& merge)
{
    const RootPath path = merge_path_get(root, merge);
    return path.valid() && fs().dir_exists(path) && fs().file_exists(path.child(Hdr::DescriptionFile)) ? path
                                                                                                       : RootPath();
}

std::shared_ptr<DataStore> VelmoraAppData::merge_description_read(const DataRoot& root, const std::string& merge)
{
    return descriptionRead(merge_path_get(root, merge));
}

RootPath VelmoraAppData::merge_datasets_path_get(const DataRoot& root, const std::string& merge)
{
    return merge_path_get(root, merge).child(kDatasetsFile);
}

std::vector<std::pair<std::string, std::string>> VelmoraAppData::merge_datasets_read(const DataRoot& root,
                                                                                   const std::string& merge)
{
    std::vector<std::pair<std::string, std::string>> datasets;
    const RootPath file = merge_datasets_path_get(root, merge);
    if (!file.valid()) return datasets;
    std::vector<std::string> lines;
    fs().text_read(file, lines, false);
    for (const auto& line : lines) {
        std::vector<std::string> tokens;
        string_split(line, tokens);
        // A line needs a name and a root; anything less names no dataset.
        if (tokens.size() < 2) continue;
        datasets.emplace_back(tokens[0], tokens[1]);
    }
    return datasets;
}

bool VelmoraAppData::merge_datasets_save(const DataRoot& root, const std::string& merge,
                                         const std::vector<std::pair<std::string, std::string>>& datasets)
{
    const RootPath file = merge_datasets_path_get(root, merge);
    if (!file.valid()) return false;
    std::vector<std::string> lines;
    lines.reserve(datasets.size());
    for (const auto& d : datasets) lines.push_back(d.first + "," + d.second);
    return fs().text_save(file, lines);
}

RootPath VelmoraAppData::merge_aans_path_get(const DataRoot& root, const std::string& merge,
                                             const std::string& model)
{
    return modelPath(root, merge, Hdr::AANS, model);
}

RootPath VelmoraAppData::merge_delayTime_path_get(const DataRoot& root, const std::string& merge,
                                                  const std::string& model)
{
    return modelPath(root, merge, Hdr::DelayTime, model);
}

RootPath VelmoraAppData::merge_vns_path_get(const DataRoot& root, const std::string& merge,
                                            const std::string& model)
{
    return modelPath(root, merge, Hdr::VNS, model);
}

RootPath VelmoraAppData::merge_flows_path_get(const DataRoot& root, const std::string& merge)
{
    return merge_path_get(root, merge).child(kFlows);
}

RootPath VelmoraAppData::merge_file_path(const DataRoot& root, const std::string& merge, const std::string& name)
{
    if (!nameAccepted(name, "merge entry")) return RootPath();
    return keptInside(root.path(), merge_path_get(root, merge).child(name), "File");
}

namespace {
// "<root>/Datasets", named and not made: a question about a dataset leaves
// the root as it was.
RootPath datasetsNamed(const DataRoot& root)
{
    const std::string folder = kDatasets;
    return namedBelow(root, {&folder}, "folder");
}
}  // namespace

RootPath VelmoraAppData::datasets_path_get(const DataRoot& root)
{
    return subfolder(root.path(), kDatasets, "folder");
}

RootPath VelmoraAppData::datasets_kind_path(const DataRoot& root, const std::string& kind)
{
    // Named, not made: looking a dataset name up leaves the root as it was.
    if (!root.valid() || !nameAccepted(kind, "folder")) return RootPath();
    return keptInside(root.path(), root.path().child(kDatasets, kind), "Folder");
}

RootPath VelmoraAppData::dataset_path_get(const DataRoot& root, const std::string& dataset)
{
    if (!nameAccepted(dataset, "dataset")) return RootPath();
    return subfolder(datasets_path_get(root), dataset, "dataset");
}

bool VelmoraAppData::dataset_exists(const DataRoot& root, const std::string& dataset)
{
    if (!nameAccepted(dataset, "dataset")) return false;
    const RootPath datasets = datasetsNamed(root);
    if (!datasets.valid()) return false;
    const RootPath path = datasets.child(dataset);
    return fs().dir_exists(path) && fs().file_exists(path.child(Hdr::DescriptionFile));
}

std::shared_ptr<DataStore> VelmoraAppData::dataset_description_read(const DataRoot& root,
                                                                    const std::string& dataset)
{
    if (!nameAccepted(dataset, "dataset")) return std::make_shared<DataStore>();
    const RootPath datasets = datasetsNamed(root);
    return descriptionRead(datasets.valid() ? datasets.child(dataset) : RootPath());
}

RootPath VelmoraAppData::gravityProjects_path_get(const DataRoot& root)
{
    return subfolder(root.path(), kGravityProjects, "folder");
}

RootPath VelmoraAppData::gravityProjects_path(const DataRoot& root)
{
    const std::string folder = kGravityProjects;
    return namedBelow(root, {&folder}, "folder");
}

RootPath VelmoraAppData::gravityProject_path(const DataRoot& root, const std::string& project)
{
    const std::string folder = kGravityProjects;
    return namedBelow(root, {&folder, &project}, "gravity project");
}

RootPath VelmoraAppData::scratchDisk_path(const DataRoot& root)
{
    const std::string folder = kScratchDisk;
    return namedBelow(root, {&folder}, "folder");
}

std::vector<std::string> VelmoraAppData::gravityProject_list(const DataRoot& root)
{
    // Listing makes nothing: a root without the folder holds no project, and
    // the first project made makes it.
    if (!root.valid()) return {};
    return subfolderNames(gravityProjects_path(root));
}

RootPath VelmoraAppData::gravityProject_path_get(const DataRoot& root, const std::string& project)
{
    if (!nameAccepted(project, "gravity project")) return RootPath();
    return subfolder(gravityProjects_path_get(root), project, "gravity project");
}

RootPath VelmoraAppData::upholeSurveys_path_get(const DataRoot& root)
{
    return subfolder(root.path(), kUpholeSurveys, "folder");
}

RootPath VelmoraAppData::upholeSurveys_path(const DataRoot& root)
{
    const std::string folder = kUpholeSurveys;
    return namedBelow(root, {&folder}, "folder");
}

RootPath VelmoraAppData::uphole_path(const DataRoot& root, const std::string& survey)
{
    const std::string folder = kUpholeSurveys;
    return namedBelow(root, {&folder, &survey}, "survey");
}

std::vector<std::string> VelmoraAppData::uphole_list(const DataRoot& root)
{
    // Listing makes nothing: a root without the folder holds no survey, and
    // the first survey made makes it.
    if (!root.valid()) return {};
    return subfolderNames(upholeSurveys_path(root));
}

RootPath VelmoraAppData::uphole_path_get(const DataRoot& root, const std::string& survey)
{
    if (!nameAccepted(survey, "survey")) return RootPath();
    return subfolder(upholeSurveys_path_get(root), survey, "survey");
}

bool VelmoraAppData::uphole_exists(const DataRoot& root, const std::string& survey)
{
    if (!root.valid()) return false;
    const RootPath path = uphole_path(root, survey);
    if (!path.valid()) return false;
    std::cout << "DPM:: uphole_exists() " << path.text() << std::endl;
    return fs().dir_exists(path);
}

RootPath VelmoraAppData::path_subdir_create(const DataRoot& root, const std::string& name)
{
    return subfolder(root.path(), name, "folder");
}

// ---- folders and files below the current data root ------------------------------

RootPath VelmoraAppData::subdir_path(const std::string& name)
{
    return subfolderPath(velmoraPath().path(), name, "folder");
}

RootPath VelmoraAppData::subdir_path_get(const std::string& name)
{
    return subfolder(velmoraPath().path(), name, "folder");
}

std::string VelmoraAppData::month_folder_name(std::time_t when)
{
    return local_time_text("%B_%Y", when);
}

RootPath VelmoraAppData::monthFolder(const char* parent)
{
    const DataRoot root = velmoraPath();
    // Reached through a link out of the data root: not used (after a report).
    const RootPath path =
        keptInside(root.path(), root.path().child(parent, month_folder_name(std::time(nullptr))), "Job folder");
    // A folder that cannot be made shows in the first save into it.
    if (path.valid() && !fs().dir_exists(path)) static_cast<void>(fs().dir_create(path));
    return path;
}

RootPath VelmoraAppData::jobFiles_path_get()
{
    return monthFolder(kJobFiles);
}

RootPath VelmoraAppData::jobDetails_path_get()
{
    return monthFolder(kJobDetails);
}

RootPath VelmoraAppData::scratch_path_create()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const RootPath scratch = subdir_path_get(kScratchDisk);
    // No scratch folder (its place is refused): no folder below it.
    if (!scratch.valid()) return scratch;
    for (int64_t n = kFirstScratch;; ++n) {
        const RootPath candidate = scratch.child(kScratchPrefix + std::to_string(n));
        if (fs().dir_exists(candidate)) continue;
        // Made here, so this caller owns it; another process may have taken
        // the number since the test above.
        if (fs().dir_create_new(candidate)) return candidate;
        if (fs().entry_at(candidate)) continue;
        // Nothing can be made here: the caller's file operations will fail.
        return candidate;
    }
}

RootPath VelmoraAppData::stream_path_get(const std::string& name)
{
    if (!nameAccepted(name, "stream")) return RootPath();
    const DataRoot root = velmoraPath();
    const RootPath streams = subfolderPath(root.path(), kStreams, "folder");
    return streams.valid() ? keptInside(root.path(), streams.child(name + kStreamSuffix), "Stream file") : RootPath();
}

RootPath VelmoraAppData::pickerStream_path_get(const std::string& file)
{
    const std::string name = std::string(kStreams) + file;
    if (!nameAccepted(name, "stream")) return RootPath();
    return rootFile(velmoraPath(), name);
}

RootPath VelmoraAppData::sqlCommands_path()
{
    return rootFile(velmoraPath(), kSqlCommandsFile);
}

std::shared_ptr<Line> VelmoraAppData::lineTemp_load()
{
    const RootPath path = rootFile(velmoraPath(), kLineTempFile);
    // Until a window shares a segment the default one is read; reading
    // stores nothing.
    if (!fs().file_exists(path)) return std::make_shared<Line>(0.0, 0.0, 1.0, 1.0);
    return fs().line_read(path);
}

void VelmoraAppData::lineTemp_save(const std::shared_ptr<Line>& line)
{
    // The segment the windows share for the moment: one that cannot be
    // written leaves the others with the earlier one (the file layer
    // reports the failure).
    static_cast<void>(fs().line_save(rootFile(velmoraPath(), kLineTempFile), line));
}

std::shared_ptr<UpholeSurvey> VelmoraAppData::uphole_read(const DataRoot& root, const std::string& survey)
{
    const RootPath folder = uphole_path_get(root, survey);
    const RootPath data = folder.child("data");
    if (folder.valid() && fs().file_exists(data)) {
        bool ok = false;
        auto buffer = fs().buffer_read_file(data, &ok);
        if (ok) return std::make_shared<UpholeSurvey>(buffer);
    }
    return std::make_shared<UpholeSurvey>(root, survey);
}

std::vector<std::string> VelmoraAppData::sqlCommands_load()
{
    std::vector<std::string> lines;
    fs().text_read(sqlCommands_path(), lines, false);
    return lines;
}

void VelmoraAppData::sqlCommand_add(const std::string& command)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<std::string> list = sqlCommands_load();
    const std::string upper = string_to_upper(command);
    for (const auto& line : list)
        if (string_to_upper(line) == upper) return;
    list.insert(list.begin(), command);
    // A list of recent commands to choose from: the command itself has run.
    static_cast<void>(fs().text_save(sqlCommands_path(), list));
}

void VelmoraAppData::sqlCommands_clear()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // The list of recent commands is a convenience; the file layer reports a
    // failure.
    static_cast<void>(fs().text_save(sqlCommands_path(), {}));
}

std::shared_ptr<DataStore> VelmoraAppData::pickerControls_read(const RootPath& file)
{
    // The file is shared by every process of the user and may be cut short
    // or overwritten by anything: read without the record layer's reports,
    // and a damaged file counts as empty (one report), so that the panels
    // write fresh bindings over it.
    bool read = false;
    const auto buffer = fs().buffer_read_file(file, &read);
    bool parsed = false;
    auto record = read && buffer ? DataStore::read_untrusted(buffer, parsed) : nullptr;
    if (!record || !parsed) {
        VELMORA_REPORT("Damaged picker controls file " + file.text() + " read as empty");
        return std::make_shared<DataStore>();
    }
    return record;
}

std::shared_ptr<DataStore> VelmoraAppData::pickerControls_get(const std::string& version)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const RootPath file = pickerControls_path();
    if (!fs().file_exists(file)) {
        auto record = std::make_shared<DataStore>();
        auto child = record->tree_get(version);
        // An empty file of defaults, written again while missing.
        static_cast<void>(fs().dataStore_save(file, record));
        return child;
    }
    return pickerControls_read(file)->tree_get(version);
}

RootPath VelmoraAppData::pickerControls_path() const { return edgePath(m_homePath).child(kPickerControlsFile); }

bool VelmoraAppData::pickerControls_set(const std::string& version, const std::shared_ptr<DataStore>& store)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!store) return true;
    const RootPath file = pickerControls_path();
    auto record = pickerControls_read(file);
    record->tree_set(version, store);
    return fs().dataStore_save(file, record);
}

std::vector<std::string> VelmoraAppData::pickerControls_versions()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const RootPath file = pickerControls_path();
    std::shared_ptr<DataStore> record;
    if (fs().file_exists(file)) {
        record = pickerControls_read(file);
    } else {
        record = std::make_shared<DataStore>();
        record->tree_get(kDefaultVersion);
        // The file of defaults is written again while missing.
        static_cast<void>(fs().dataStore_save(file, record));
    }
    std::vector<std::string> names = record->tree_keys();
    if (names.empty()) {
        record->tree_set(kDefaultVersion, std::make_shared<DataStore>());
        // The default version is added again at the next reading while it
        // cannot be stored.
        static_cast<void>(fs().dataStore_save(file, record));
        names = record->tree_keys();
    }
    return names;
}

}  // namespace Tarnwick
