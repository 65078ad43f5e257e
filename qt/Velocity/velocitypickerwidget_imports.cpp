// The velocity function imports of the merge velocity picking window: Echos
// (X/Y and inline/crossline), TGS, OpenCPS and Cardovane XML files replace
// the locations of the velocity set. A file is read whole into a new
// collection first; the set's locations are replaced only when the file
// yields at least one location, so a file of another format erases nothing.
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/pr_velocity.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/widgetdialog.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr double kRadius = 200.0;
constexpr double kOpenCpsRadius = 20.0;
constexpr double kPickTolerance = 5.0;

// The pieces of a line split at spaces, each trimmed of white space, empty
// pieces dropped.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        size_t a = start, b = end;
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (a < b && space(line[a])) ++a;
        while (b > a && space(line[b - 1])) --b;
        if (b > a) out.push_back(line.substr(a, b - a));
        start = end + 1;
    }
    return out;
}

// The number at the start of a token in the C locale (trailing characters
// such as a comma ignored); 0 when it starts with none.
double number(const std::string& token)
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

bool evenPairs(const std::vector<std::string>& t) { return t.size() >= 2 && t.size() % 2 == 0; }

void addPairs(PickLocation& location, const std::vector<std::string>& t)
{
    for (size_t k = 0; k + 1 < t.size(); k += 2)
        location.pickList_get("Velocity")->add_pick(number(t[k]), number(t[k + 1]), kPickTolerance);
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

bool VelocityPickerWidget::import_lines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    VelmoraFileSystem::instance().text_read(path, lines, false);
    return lines.size() >= 2;
}

void VelocityPickerWidget::import_EchosASCII()
{
    const QString path = Tools_Path::getOpenFileName(this, "ECHOS velocity file name", QString());
    if (!path.isEmpty()) import_echos_xy(path.toStdString());
}

bool VelocityPickerWidget::import_echos_xy(const std::string& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    std::shared_ptr<PickLocation> current;
    for (const auto& line : lines) {
        const auto t = tokens(line);
        if (t.size() == 3 && (t[0] == "XYVFUNC" || t[0] == "VFUNC"))
            current = read->location_get(number(t[1]), number(t[2]), kRadius);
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
    import_echos_ic(grid.text().toStdString(), velocity.text().toStdString());
}

bool VelocityPickerWidget::import_echos_ic(const std::string& gridPath, const std::string& path)
{
    // An unreadable grid (reported by its reader) would put every function
    // on one point: nothing changes.
    Grid3D grid;
    if (!grid.import_ascii(gridPath, true)) return false;
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    std::shared_ptr<PickLocation> current;
    for (const auto& line : lines) {
        const auto t = tokens(line);
        if (t.size() == 3 && t[0] == "VFUNC") {
            const double il = number(t[1]), xl = number(t[2]);
            current = read->location_get(grid.cdpX(il, xl), grid.cdpY(il, xl), kRadius);
        } else if (current && evenPairs(t)) {
            addPairs(*current, t);
        }
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_TgsASCII()
{
    const QString path = Tools_Path::getOpenFileName(this, "TGS velocity file name", QString());
    if (!path.isEmpty()) import_tgs(path.toStdString());
}

bool VelocityPickerWidget::import_tgs(const std::string& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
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
            current = read->location_get(number(t[0]), number(t[1]), kRadius);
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
    if (!path.isEmpty()) import_opencps(path.toStdString());
}

bool VelocityPickerWidget::import_opencps(const std::string& path)
{
    std::vector<std::string> lines;
    if (!import_lines(path, lines)) return false;
    auto read = new_import_collection();
    for (size_t k = 1; k < lines.size(); ++k) {
        const auto t = tokens(lines[k]);
        if (t.size() < 5) continue;
        auto location = read->location_get(number(t[0]), number(t[1]), kOpenCpsRadius);
        location->pickList_get("Velocity")->add_pick(number(t[3]), number(t[4]), kPickTolerance);
    }
    return import_replace(read);
}

void VelocityPickerWidget::import_CardovaneXML()
{
    const QString path = Tools_Path::getOpenFileName(this, "Cardovane XML file name", QString());
    if (!path.isEmpty()) import_xml(path.toStdString());
}

bool VelocityPickerWidget::import_xml(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Cannot open file";
        save_velocity_set();
        m_map->forcePaint();
        return false;
    }
    auto read = new_import_collection();
    // Qt's reader resolves no external entity and limits entity expansion;
    // elements are skipped iteratively. At a syntax error the functions read
    // so far stay.
    QXmlStreamReader xml(&file);
    const auto decimal = [](const QXmlStreamAttributes& a, const char* name) {
        bool ok = false;
        const double v = a.value(QString::fromLatin1(name)).toString().toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Location")) continue;
        const double x = decimal(xml.attributes(), "X"), y = decimal(xml.attributes(), "Y");
        auto current = read->location_get(x, y, kRadius);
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
    file.close();
    if (!import_replace(read)) {
        save_velocity_set();
        m_map->forcePaint();
        return false;
    }
    return true;
}

}  // namespace Tarnwick
