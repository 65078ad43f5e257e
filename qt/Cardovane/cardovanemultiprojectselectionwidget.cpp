#include "qt/Cardovane/cardovanemultiprojectselectionwidget.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

QStringList subFolders(const RootPath& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (fs.dir_exists(folder)) fs.dir_list(folder, names);
    QStringList out;
    for (const auto& name : names) out << QString::fromStdString(name);
    return out;
}

}  // namespace

CardovaneMultiProjectSelectionWidget::CardovaneMultiProjectSelectionWidget(bool requireSeismic, bool requireTrend,
                                                                           bool showOffsets, bool showWeight)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_requireSeismic(requireSeismic), m_requireTrend(requireTrend),
      m_showOffsets(showOffsets), m_showWeight(showWeight)
{
    setObjectName(QStringLiteral("CardovaneMultiProjectSelectionWidget"));
    m_loading = true;
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Select BrellinHome directory"), 0, this, SLOT(select_brellin_home()));
    m_status = top->addColorLabel(QString(), 10, kLeft);

    m_grid = addGridLayoutWidget(0, 3, 3);
    struct Header {
        const char* text;
        int stretch;
        bool shown;
    };
    const Header headers[] = {
        {" ", 1, true},
        {" Project name ", 10, true},
        {"Min offset", 4, m_showOffsets},
        {"Max offset", 4, m_showOffsets},
        {" Relative weight ", 4, m_showWeight},
        {" Has seismic? ", 1, true},
        {" Trace count ", 5, true},
        {" Version ", 10, true},
        {" Pick ", 5, true},
        {" CSV OK? ", 1, true},
        {" Trend defined? ", 1, true},
    };
    int column = 0;
    for (const Header& h : headers) {
        if (!h.shown) continue;
        m_grid->addLabel(QString::fromUtf8(h.text), 0, column, kLeft);
        m_grid->m_layout->setColumnStretch(column, h.stretch);
        ++column;
    }
    add_row();
    addStretch(10);

    const auto defaults = VelmoraAppData::instance().defaults_get();
    if (defaults) m_home = VelmoraAppData::root_path_of(defaults->value_get("BrellinHome", ""));
    m_loading = false;
    reload();
}

CardovaneMultiProjectSelectionWidget::~CardovaneMultiProjectSelectionWidget() = default;

void CardovaneMultiProjectSelectionWidget::add_row()
{
    const int row = m_nextRow;
    int column = 0;
    QCheckBox* check = m_grid->addCheckBox(QStringLiteral("Selected"), row, column++);
    QLabel* name = m_grid->addLabel(QString(), row, column++, kLeft);
    QLineEdit* minOffset = nullptr;
    QLineEdit* maxOffset = nullptr;
    QLineEdit* weight = nullptr;
    if (m_showOffsets) {
        minOffset = m_grid->addLineEdit(QStringLiteral("0"), row, column++);
        maxOffset = m_grid->addLineEdit(QStringLiteral("20000"), row, column++);
        minOffset->setEnabled(false);
        maxOffset->setEnabled(false);
    } else {
        minOffset = new QLineEdit(QStringLiteral("0"), this);
        maxOffset = new QLineEdit(QStringLiteral("20000"), this);
        minOffset->hide();
        maxOffset->hide();
    }
    if (m_showWeight) {
        weight = m_grid->addLineEdit(QStringLiteral("100"), row, column++);
    } else {
        weight = new QLineEdit(QStringLiteral("100"), this);
        weight->hide();
    }
    QLabel* seismic = m_grid->addLabel(QString(), row, column++, kLeft);
    QLabel* traces = m_grid->addLabel(QString(), row, column++, kLeft);
    ComboStringList* version = m_grid->addComboStringList(row, column++, this, SLOT(handle_version()));
    ComboStringList* pick = m_grid->addComboStringList(row, column++);
    QLabel* csv = m_grid->addLabel(QString(), row, column++, kLeft);
    QLabel* trend = m_grid->addLabel(QString(), row, column++, kLeft);

    m_check << check;
    m_name << name;
    m_minOffset << minOffset;
    m_maxOffset << maxOffset;
    m_weight << weight;
    m_seismic << seismic;
    m_traceCount << traces;
    m_version << version;
    m_pick << pick;
    m_csv << csv;
    m_trend << trend;
    m_eligible.push_back(false);
    ++m_nextRow;
}

void CardovaneMultiProjectSelectionWidget::setRowEnabled(int row, bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_check[row], m_weight[row], m_name[row], m_seismic[row],
                                                      m_traceCount[row], m_version[row], m_pick[row], m_csv[row],
                                                      m_trend[row]})
        w->setEnabled(enabled);
    // The offsets are shown for reference only.
    m_minOffset[row]->setEnabled(false);
    m_maxOffset[row]->setEnabled(false);
}

void CardovaneMultiProjectSelectionWidget::reload()
{
    m_folders.clear();
    m_names.clear();
    m_loading = true;
    for (int row = 0; row < m_check.size(); ++row) setRowEnabled(row, false);

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The home the user chose, or the one the defaults hold.
    const RootPath home = m_home;
    if (!fs.dir_exists(home)) {
        label_setText_red(m_status, QStringLiteral("BrellinHome directory not valid"));
        m_loading = false;
        m_home = RootPath();
        return;
    }
    label_setText_blue(m_status, QString::fromStdString(m_home.text()));
    VelmoraAppData& appData = VelmoraAppData::instance();
    if (auto defaults = appData.defaults_get()) {
        defaults->value_set("BrellinHome", m_home.text());
        saveDefaults(this);
    }

    const RootPath projects = home.child("RefractionProjects");
    m_projectsFolder = projects;
    if (!fs.dir_exists(projects)) {
        label_setText_red(m_status,
                          QStringLiteral("Error, ") + QString::fromStdString(m_projectsFolder.text()) + " not valid");
        m_loading = false;
        m_home = RootPath();
        m_projectsFolder = RootPath();
        return;
    }

    for (const QString& entry : subFolders(projects)) {
        const std::string folder = entry.toStdString();
        std::vector<std::string> parts;
        string_split_nonempty(folder, parts, '.');
        std::vector<std::string> trimmed;
        for (const auto& p : parts) {
            const QString t = QString::fromStdString(p).trimmed();
            if (!t.isEmpty()) trimmed.push_back(t.toStdString());
        }
        if (trimmed.size() < 2) continue;
        const RootPath projectPath = projects.child(folder);
        const int row = static_cast<int>(m_folders.size());
        while (m_check.size() <= row) add_row();
        setRowEnabled(row, true);

        m_version[row]->setStrings(subFolders(projectPath.child("Versions")));
        QStringList picks;
        for (const auto& p : Cardovane_Project::pick_column_names(projectPath)) picks << QString::fromStdString(p);
        m_pick[row]->setStrings(picks);
        if (picks.contains(QStringLiteral("Pick_User"))) m_pick[row]->selectText(QStringLiteral("Pick_User"));
        m_name[row]->setText(QString::fromStdString(trimmed[0]));

        const bool seismic = Cardovane_Project::has_seismic(projectPath);
        const bool trend = Cardovane_Project::has_trend(projectPath);
        m_eligible[row] = (seismic || !m_requireSeismic) && (trend || !m_requireTrend);
        m_seismic[row]->setText(seismic ? QStringLiteral("Yes") : QStringLiteral("No"));
        m_trend[row]->setText(trend ? QStringLiteral("Yes") : QStringLiteral("No"));
        m_traceCount[row]->setText(
            QString::fromStdString(int_to_text_grouped(std::max<int64_t>(0, Cardovane_Project::trace_count(projectPath)))));

        m_names.push_back(trimmed[0]);
        m_folders.push_back(folder);
        check_version(row);
    }
    m_loading = false;
}

void CardovaneMultiProjectSelectionWidget::select_brellin_home()
{
    const QString path = Tools_Path::getPath(QStringLiteral("Select BrellinHome directory"));
    if (path.size() <= 2) return;
    m_home = VelmoraAppData::root_path_of(path.toStdString());
    reload();
}

void CardovaneMultiProjectSelectionWidget::handle_version()
{
    if (m_loading) return;
    for (int row = 0; row < m_version.size(); ++row)
        if (m_version[row] == sender()) check_version(row);
}

void CardovaneMultiProjectSelectionWidget::check_version(int row)
{
    if (row < 0 || row >= projectCount()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string version = m_version[row]->currentText().toStdString();
    const RootPath csv = version.empty() ? RootPath()
                                         : m_projectsFolder.child(m_folders[row])
                                               .child("Versions")
                                               .child(version, "CSV");
    const bool present = csv.valid() && fs.file_exists(csv.child("SHOT.csv")) && fs.file_exists(csv.child("RECEIVER.csv"));
    if (present) {
        label_setText_darkgreen(m_csv[row], QStringLiteral("Yes"));
        m_check[row]->setEnabled(m_eligible[row]);
    } else {
        m_check[row]->setEnabled(false);
        label_setText_red(m_csv[row], QStringLiteral("No"));
    }
    // A row that cannot be ticked is never left ticked from an earlier home
    // or version.
    if (!m_check[row]->isEnabled()) m_check[row]->setChecked(false);
}

QStringList CardovaneMultiProjectSelectionWidget::selected_projects() const
{
    QStringList out;
    for (int row = 0; row < projectCount(); ++row) {
        if (!m_check[row]->isChecked()) continue;
        QStringList fields{QString::fromStdString(m_folders[row]), m_version[row]->currentText(),
                           m_pick[row]->currentText()};
        if (m_showOffsets) fields << m_minOffset[row]->text() << m_maxOffset[row]->text();
        if (m_showWeight) fields << m_weight[row]->text();
        out << fields.join(QLatin1Char(','));
    }
    return out;
}

}  // namespace Tarnwick
