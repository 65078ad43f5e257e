// The residual statics import of the model database button.
#include "qt/Database/modeldatabasebutton.h"

#include "data/Refraction/model_base.h"
#include "data/Shared/grids.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

// The search radius the interpolator keeps for its callers; the nearest
// search itself widens until it finds points.
constexpr double kRadius = 300.0;

const char* const kColumns[] = {"Statics_NCOR", "NCOR_Error", "Statics_Pilot"};

// The points of each of the three statics of one solution file.
std::vector<std::unique_ptr<Interpolator2D>> readStatics(const std::shared_ptr<Table>& file, double binSize)
{
    std::vector<std::unique_ptr<Interpolator2D>> statics;
    for (const char* column : kColumns) {
        statics.push_back(std::make_unique<Interpolator2D>(binSize, kRadius));
        statics.back()->add_table_columns(file, "Easting", "Northing", column);
    }
    return statics;
}

bool anyPoint(const std::vector<std::unique_ptr<Interpolator2D>>& statics)
{
    for (const auto& s : statics)
        if (s->count() > 0) return true;
    return false;
}

// The three statics of one solution file into the model table, by position.
void import_table(const std::vector<std::unique_ptr<Interpolator2D>>& statics, const std::shared_ptr<Table>& target,
                  const std::string& suffix)
{
    if (!target) return;
    for (size_t k = 0; k < statics.size(); ++k)
        statics[k]->interpolate_table(target, std::string(kColumns[k]) + "_" + suffix);
}

}  // namespace

void ModelDatabaseButton::import_residual_statics()
{
    if (!m_model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral("Import options"), 0, 3, 3);
    auto* folder = new FileSelectorWidget_Grid(options, 0, QStringLiteral("Residual solution directory"), false);
    folder->setParent(options);
    QLineEdit* leSuffix = options->addLabeledLineEdit(QStringLiteral("Suffix appended to statics names"), QString(), 1);
    leSuffix->setObjectName(QStringLiteral("suffix"));
    panel->addSpacing(30);
    HtmlPage page;
    page.html_begin(QString());
    page.html_paragraph(QStringLiteral("The selected directory must contain files named final_shot.csv and final_station.csv. "));
    page.html_paragraph(QStringLiteral("Two statics columns will be imported. One will be named Statics_NCOR_Suffix and ") +
                        QStringLiteral(" the other named Statics_Pilot_Suffix, where ") + QStringLiteral("\"Suffix\) +
                        QStringLiteral(" is defined above"));
    auto* browser = new QTextBrowser;
    browser->setReadOnly(true);
    browser->setHtml(page.html_end());
    panel->addWidget(browser, 10);

    // The suffix ends up in column file names: refused on OK, so that the
    // folder chosen stays.
    auto suffixAccepted = [leSuffix](QWidget* parent) {
        return leSuffix->text().isEmpty() ||
               Tools_Qt::pathNameAccepted(parent, QStringLiteral("Suffix appended to statics names"),
                                          QStringLiteral("Statics_NCOR_") + leSuffix->text());
    };
    new DialogAcceptCheck(leSuffix, suffixAccepted);
    WidgetDialog dialog(this, QStringLiteral("Import information from CSV files"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const QString suffixText = leSuffix->text();
    if (!suffixAccepted(this)) return;
    const std::string suffix = suffixText.toStdString();
    const std::string path = folder->text().toStdString();
    // The folder chosen may be below a data root (a solution the program
    // wrote) or the user's own.
    const RootPath folderPath = VelmoraAppData::root_path_of(path);
    const RootPath shotFile = folderPath.child("final_shot.csv");
    const RootPath stationFile = folderPath.child("final_station.csv");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(shotFile) || !fs.file_exists(stationFile)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import residual statics"),
                                     QStringLiteral("Required ahot/station files do not exist"));
        return;
    }
    std::vector<std::string> shotLines, stationLines;
    fs.text_read(shotFile, shotLines, false);
    fs.text_read(stationFile, stationLines, false);
    auto shots = std::make_shared<Table>("Shot", shotLines, false, false);
    auto stations = std::make_shared<Table>("Station", stationLines, false, false);

    const double spacing = m_model->grid() ? m_model->grid()->nodeSpacingH() : 100.0;
    const auto shotStatics = readStatics(shots, 2.0 * spacing);
    const auto stationStatics = readStatics(stations, 2.0 * spacing);
    // Files of another kind would overwrite the columns with the no-value.
    if (!anyPoint(shotStatics) && !anyPoint(stationStatics)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import residual statics"),
                                     QStringLiteral("No statics with Easting and Northing were read from ") +
                                         QString::fromStdString(path) + QStringLiteral(";\nthe model is unchanged."));
        return;
    }
    import_table(shotStatics, m_model->table_shot(), suffix);
    import_table(stationStatics, m_model->table_station(), suffix);
    for (const char* column : {"NCOR_Error_", "Statics_NCOR_", "Statics_Pilot_"})
        if (!modelSaveLanded(this, *m_model, m_model->geom_saveColumn(column + suffix))) break;
    Q_EMIT modelModified();
}

}  // namespace Tarnwick
