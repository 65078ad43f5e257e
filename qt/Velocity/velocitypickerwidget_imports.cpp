// The velocity function imports of the merge velocity picking window: Echos
// (X/Y and inline/crossline), TGS, OpenCPS and Cardovane XML files replace
// the locations of the velocity set. A file is read whole into a new
// collection first; the set's locations are replaced only when the file
// yields at least one location, so a file of another format erases nothing.
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/pr_velocity.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/widgetdialog.h"

#include <QDebug>
#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string_view>
#include <unordered_map>

namespace Tarnwick {

namespace {

constexpr double kRadius = 200.0;
constexpr double kOpenCpsRadius = 20.0;
constexpr double kPickTolerance = 5.0;

// The pieces of a line split at spaces, each trimmed of white space, empty
// pieces dropped (views into the line).
std::vector<std::string_view> tokens(const std::string& line)
{
    std::vector<std::string_view> out;
    const std::string_view text(line);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        size_t a = start, b = end;
        while (a < b && space(text[a])) ++a;
        while (b > a && space(text[b - 1])) --b;
        if (b > a) out.push_back(text.substr(a, b - a));
        start = end + 1;
    }
    return out;
}

// The number at the start of a token in the C locale (trailing characters
// such as a comma ignored); 0 when it starts with none.
double number(std::string_view token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    if (first < last && *first == '+') ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return value;
}

bool evenPairs(const std::vector<std::string_view>& t) { return t.size() >= 2 && t.size() % 2 == 0; }

void addPairs(PickLocation& location, const std::vector<std::string_view>& t)
{
    PickList& list = *location.pickList_get("Velocity");
    for (size_t k = 0; k + 1 < t.size(); k += 2) list.add_pick(number(t[k]), number(t[k + 1]), kPickTolerance);
}

// The location search of `PickCollection::location_get` (the nearest
// location closer than the radius, the first of equally near ones, else a
// new one appended) over a grid of cells one radius wide, so that a file of
// many functions is not searched location by location for each of them.
class ImportLocations {
public:
    ImportLocations(PickCollection& collection, double radius) : m_collection(collection), m_radius(radius) {}

    std::shared_ptr<PickLocation> get(double x, double y)
    {
        const int64_t cx = cell(x), cy = cell(y);
        double best = m_radius;
        size_t found = kNone;
        for (int64_t i = cx - 1; i <= cx + 1; ++i)
            for (int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto it = m_cells.find({i, j});
                if (it == m_cells.end()) continue;
                for (const size_t k : it->second) {
                    const PickLocation& l = *m_collection.m_locations[k];
                    const double dx = x - l.m_x, dy = y - l.m_y;
                    const double d = std::sqrt(dx * dx + dy * dy + 1e-10);
                    if (d < best || (d == best && found != kNone && k < found)) {
                        best = d;
                        found = k;
                    }
                }
            }
        if (found != kNone) return m_collection.m_locations[found];
        auto location = std::make_shared<PickLocation>(x, y, m_collection.m_time0, m_collection.m_digi,
                                                       m_collection.m_count);
        m_collection.m_locations.push_back(location);
        m_cells[{cx, cy}].push_back(m_collection.m_locations.size() - 1);
        return location;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    int64_t cell(double v) const
    {
        // Clamped, so that far-out values keep neighbouring cells apart by
        // at most one.
        const double q = v / m_radius;
        return std::isnan(q) ? 0 : static_cast<int64_t>(std::floor(std::clamp(q, -1e15, 1e15)));
    }
    struct Hash {
        // Unsigned, so that far-out cells wrap instead of overflowing.
        size_t operator()(const std::pair<int64_t, int64_t>& p) const
        {
            return std::hash<uint64_t>()(static_cast<uint64_t>(p.first) * 1000003u ^ static_cast<uint64_t>(p.second));
        }
    };
    PickCollection& m_collection;
    double m_radius;
    std::unordered_map<std::pair<int64_t, int64_t>, std::vector<size_t>, Hash> m_cells;
};

// A file that gave no velocity function has changed nothing; the user is
// told so once.
void importRefused(QWidget* parent, const QString& path)
{
    AskUser::instance().critical(parent, "Cannot import velocities",
                                 "No velocity function was read from " + path + ";\nthe velocity set is unchanged.");
}

}  // namespace

std::shared_ptr<PickCollection> VelocityPickerWidget::new_import_collection() const
{
    return std::make_shared<PickCollection>(m_time0, m_digi, m_count);
}

bool VelocityPickerWidget::import_replace(const std::shared_ptr<PickCollection>& read)
{
    if (!read || read->m_locations.empty()) return false;
    m_velocity->m_picks->m_locations = read->m_locations;
    m_location.reset();
    m_locations->m_selected.reset();
    save_velocity_set();
    m_map->forcePaint();
    return true;
}

bool VelocityPickerWidget::import_lines(const RootPath& path, std::vector<std::string>& lines)
{
    lines.clear();
    VelmoraFileSystem::instance().text_read(path, lines, false);
    return lines.size() >= 2;
}

void VelocityPickerWidget::import_EchosASCII()
{
    const QString path = Tools_Path::getOpenFileName(this, "ECHOS velocity file name", QString());
    if (!path.isEmpty() && !import_echos_xy(VelmoraAppData::root_path_of(path.toStdString())))
        importRefused(this, path);
}

bool VelocityPickerWidget::import_echos_xy(const RootPath& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    ImportLocations found(*read, kRadius);
    std::shared_ptr<PickLocation> current;
    for (const auto& line : lines) {
        const auto t = tokens(line);
        if (t.size() == 3 && (t[0] == "XYVFUNC" || t[0] == "VFUNC"))
            current = found.get(number(t[1]), number(t[2]));
        else if (current && evenPairs(t))
            addPairs(*current, t);
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_EchosASCII_IC()
{
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid grid(panel, 0, "Grid file", true);
    FileSelectorWidget_Grid velocity(panel, 1, "Velocity file", true);
    WidgetDialog dialog(this, "Import Echos velocity file", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    if (!import_echos_ic(VelmoraAppData::root_path_of(grid.text().toStdString()),
                         VelmoraAppData::root_path_of(velocity.text().toStdString())))
        importRefused(this, velocity.text());
}

bool VelocityPickerWidget::import_echos_ic(const RootPath& gridPath, const RootPath& path)
{
    // An unreadable grid (reported by its reader) would put every function
    // on one point: nothing changes.
    Grid3D grid;
    if (!grid.import_ascii(gridPath, true)) return false;
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    ImportLocations found(*read, kRadius);
    std::shared_ptr<PickLocation> current;
    for (const auto& line : lines) {
        const auto t = tokens(line);
        if (t.size() == 3 && t[0] == "VFUNC") {
            const double il = number(t[1]), xl = number(t[2]);
            current = found.get(grid.cdpX(il, xl), grid.cdpY(il, xl));
        } else if (current && evenPairs(t)) {
            addPairs(*current, t);
        }
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_TgsASCII()
{
    const QString path = Tools_Path::getOpenFileName(this, "TGS velocity file name", QString());
    if (!path.isEmpty() && !import_tgs(VelmoraAppData::root_path_of(path.toStdString()))) importRefused(this, path);
}

bool VelocityPickerWidget::import_tgs(const RootPath& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    ImportLocations found(*read, kRadius);
    std::shared_ptr<PickLocation> current;
    int state = 0;
    for (const auto& line : lines) {
        const auto t = tokens(line);
        if (t.size() != 2) {
            state = 0;
        } else if (state == 0) {
            std::cout << "VelocityPickerWidget::import_TgsASCII() new loc" << std::endl;
            state = 1;
        } else if (state == 1) {
            current = found.get(number(t[0]), number(t[1]));
            state = 2;
        } else {
            if (current) addPairs(*current, t);
            ++state;
        }
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_OpenCPSASCII()
{
    const QString path = Tools_Path::getOpenFileName(this, "velocity file name", QString());
    if (!path.isEmpty() && !import_opencps(VelmoraAppData::root_path_of(path.toStdString()))) importRefused(this, path);
}

bool VelocityPickerWidget::import_opencps(const RootPath& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    ImportLocations found(*read, kOpenCpsRadius);
    for (size_t k = 1; k < lines.size(); ++k) {
        const auto t = tokens(lines[k]);
        if (t.size() < 5) continue;
        auto location = found.get(number(t[0]), number(t[1]));
        location->pickList_get("Velocity")->add_pick(number(t[3]), number(t[4]), kPickTolerance);
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_CardovaneXML()
{
    const QString path = Tools_Path::getOpenFileName(this, "Cardovane XML file name", QString());
    if (!path.isEmpty() && !import_xml(VelmoraAppData::root_path_of(path.toStdString()))) importRefused(this, path);
}

bool VelocityPickerWidget::import_xml(const RootPath& path)
{
    auto& files = VelmoraFileSystem::instance();
    bool read = files.plain_file_at(path);
    const std::shared_ptr<Buffer> bytes = read ? files.buffer_read_file(path, &read) : nullptr;
    if (!read || !bytes) {
        qDebug() << "Cannot open file";
        save_velocity_set();
        m_map->forcePaint();
        return false;
    }
    // A missing or empty file reads as 4 zero bytes: only the file's own length is parsed.
    const int64_t length = std::min<int64_t>(files.file_size(path), static_cast<int64_t>(bytes->length()));
    const QByteArray text(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(std::max<int64_t>(length, 0)));
    auto collection = new_import_collection();
    ImportLocations found(*collection, kRadius);
    // Qt's reader resolves no external entity and limits entity expansion;
    // elements are skipped iteratively. At a syntax error the functions read
    // so far stay.
    QXmlStreamReader xml(text);
    const auto decimal = [](const QXmlStreamAttributes& a, const char* name) {
        bool ok = false;
        const double v = a.value(QString::fromLatin1(name)).toString().toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Location")) continue;
        const double x = decimal(xml.attributes(), "X"), y = decimal(xml.attributes(), "Y");
        auto current = found.get(x, y);
        qDebug() << "Location:" << x << "," << y;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Entry")) {
                const double time = decimal(xml.attributes(), "Time");
                const double velocity = decimal(xml.attributes(), "Velocity");
                qDebug() << "    Entry: Time =" << time << ", Velocity =" << velocity;
                current->pickList_get("Velocity")->add_pick(time, velocity, kPickTolerance);
            }
            xml.skipCurrentElement();
        }
    }
    if (!import_replace(collection)) {
        save_velocity_set();
        m_map->forcePaint();
        return false;
    }
    return true;
}

}  // namespace Tarnwick
