/*
 * Lets the user pick one file or folder: the button opens a dialog, and the chosen path goes into
 * a line edit that takes no typing and is then announced with valueChanged. Both classes read
 * m_isFile and m_openFile at the click, so a caller can still switch between the open and the save
 * dialog after construction. The row widget shares its folder through the defaults record and
 * touches it under the mutex of VelmoraAppData; the grid variant puts its controls into a caller's
 * panel.
 */
#include "qt/Shared/fileselectorwidget.h"

#include "qt/Shared/resources.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <mutex>

namespace Tarnwick {

namespace {

QIcon fileIcon(bool isFile)
{
    // The ":" paths name Qt resources, so the resources are initialised before the icon is made.
    resources_init();
    return QIcon(isFile ? QStringLiteral(":Images/Open file.png") : QStringLiteral(":Images/Open folder.png"));
}

}  // namespace

FileSelectorWidget::FileSelectorWidget(const QString& title, bool isFile)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_isFile(isFile), m_title(title)
{
    addLabel(title, 0, Qt::AlignCenter);
    std::string home;
    {
        VelmoraAppData& app = VelmoraAppData::instance();
        // Held while the record is fetched and read, and released before the controls are built.
        // Without a record or the key, home stays empty.
        std::lock_guard<std::recursive_mutex> lock(app.mutex());
        const std::shared_ptr<DataStore> defaults = app.defaults_get();
        if (defaults && defaults->value_exists("BrellinHome")) home = defaults->value_get("BrellinHome", "");
    }
    m_lePath = addLineEdit(QString::fromStdString(home), 10);
    // Blocks typing only; setText() from handleClicked() still works.
    m_lePath->setEnabled(false);
    m_button = addToolButton(fileIcon(isFile), QString(), 0, this, SLOT(handleClicked()));
}

void FileSelectorWidget::handleClicked()
{
    QString chosen;
    if (m_isFile && m_openFile)
        chosen = Tools_Path::getOpenFileName(this, m_title, QString());
    else if (m_isFile)
        chosen = Tools_Path::getSaveFileName(this, m_title, QString());
    else
        chosen = Tools_Path::getPath(m_title);
    // An empty choice keeps the old path and sends no signal.
    if (chosen.isEmpty()) return;
    m_lePath->setText(chosen);
    if (!m_isFile) {
        VelmoraAppData& app = VelmoraAppData::instance();
        std::lock_guard<std::recursive_mutex> lock(app.mutex());
        const std::shared_ptr<DataStore> defaults = app.defaults_get();
        if (defaults) {
            defaults->value_set("BrellinHome", chosen.toStdString());
            saveDefaults(this);
        }
    }
    // Sent after the block above has released the mutex, so slots do not run under this lock.
    Q_EMIT valueChanged(this);
}

FileSelectorWidget_Grid::FileSelectorWidget_Grid(GridLayoutGroupBox* panel, int row, const QString& title,
                                                 bool isFile)
    : m_panel(panel), m_isFile(isFile), m_title(title)
{
    // Without a panel no controls are made: text() then returns an empty string and setVisible()
    // does nothing.
    if (!panel) return;
    m_lePath = panel->addLabeledLineEdit(title, QString(), row);
    m_lePath->setEnabled(false);
    addButton(panel, row);
}

FileSelectorWidget_Grid::FileSelectorWidget_Grid(GridLayoutWidget* panel, int row, const QString& title,
                                                 bool isFile)
    : m_panel(panel), m_isFile(isFile), m_title(title)
{
    if (!panel) return;
    m_label = panel->addLabel(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_lePath = panel->addLineEdit(QString(), row, 1);
    // Read-only rather than disabled, so the path can still be selected and copied.
    m_lePath->setReadOnly(true);
    addButton(panel, row);
}

// Takes column 2, next to the label and the path. It reads m_isFile, which the constructors set
// before calling it.
void FileSelectorWidget_Grid::addButton(GridLayoutHelpers* panel, int row)
{
    m_button = panel->addToolButton(fileIcon(m_isFile),
                                    m_isFile ? QStringLiteral("Select file") : QStringLiteral("Select path"), row, 2,
                                    this, SLOT(handleClicked()));
}

QString FileSelectorWidget_Grid::text() const
{
    return m_lePath ? m_lePath->text() : QString();
}

void FileSelectorWidget_Grid::setVisible(bool visible)
{
    if (m_label) m_label->setVisible(visible);
    if (m_lePath) m_lePath->setVisible(visible);
    if (m_button) m_button->setVisible(visible);
}

void FileSelectorWidget_Grid::handleClicked()
{
    QString chosen;
    if (!m_isFile) {
        chosen = Tools_Path::getPath(m_title);
    } else if (m_openFile) {
        chosen = Tools_Path::getOpenFileName(nullptr, m_title, m_filter);
    } else {
        chosen = Tools_Path::getSaveFileName(nullptr, m_title, QString());
        // The suffix is added only to a real choice: an empty one has to stay empty to be caught
        // by the check below.
        if (!chosen.isEmpty() && !m_suffix.isEmpty()) chosen = Tools_Qt::withExtension(chosen, m_suffix);
    }
    if (chosen.isEmpty() || !m_lePath) return;
    m_lePath->setText(chosen);
    Q_EMIT valueChanged();
}

// The text is not passed on; a receiver reads it through text().
void FileSelectorWidget_Grid::handle_text_edited(const QString&)
{
    Q_EMIT valueChanged();
}

void FileSelectorWidget_Grid::handle_line()
{
    Q_EMIT valueChanged();
}

}  // namespace Tarnwick
