#include "qt/Segy/segyimportoptionswidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segyimportfilewidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

namespace Tarnwick {

SegyImportOptionsWidget::SegyImportOptionsWidget(const std::shared_ptr<DataStore>& record) : m_record(record)
{
    setTitle("Import options");
    BoxLayoutWidget* left = segyImportPageLayout(this, help_data_directory_page());
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    QStringList roots;
    for (const std::string& root : VelmoraAppData::instance().pathList_get()) roots << QString::fromStdString(root);
    m_cmbVelmoraData = grid->addLabeledComboStringListItems("VelmoraData path", 0, roots);
    m_leMergeName = grid->addLabeledLineEdit("Project name", "", 1);
    grid->addLabel(" ", 2, 1);
    m_leMaxOffset = grid->addLabeledLineEdit("Maximum offset (ft/m)", "50000", 3);
    m_leMaxTime = grid->addLabeledLineEdit("Maximum time (ms)", "3200", 4);
    m_leDigi = grid->addLabeledLineEdit("Sample interval (ms)", "4", 5);
    m_leDelay = grid->addLabeledLineEdit("System recording delay (ms)", "0", 6);
    m_comboDecimate = grid->addLabeledComboStringListItems(
        "Decimation options", 7,
        {"Do not decimate", "Apply decimation - simple approach", "Apply decimation - uniform shot/station fold"});
    m_leDecimate = grid->addLabeledLineEdit("Decimation (if used)", "5", 8);
    m_leSize = grid->addLabeledLineEdit("Default bin size", "50", 9);
    m_cmbUnits = grid->addLabeledComboStringListItems("Units", 10, {"Feet", "Meters"});
    m_cmbUnits->selectText("Meters");
    grid->addLabel(" ", 11, 1);
    m_chkSensor = grid->addCheckBox("Apply (Station,Sensor) limits", 12, 1);
    m_leMinSensor = grid->addLabeledLineEdit("Minimum sensor value", "6", 13);
    m_leMaxSensor = grid->addLabeledLineEdit("Maximum sensor value", "6", 14);
    grid->addLabel(" ", 15, 1);
    m_chkBoundingRectangle = grid->addCheckBox("Require shot/stations inside bounding rectangle", 16, 1);
    const char* labels[4] = {"Bounding rectangle - minimum easting", "Bounding rectangle - maximum easting",
                             "Bounding rectangle - minimum northing", "Bounding rectangle - maximum northing"};
    const char* values[4] = {"792000", "806000", "945000", "970000"};
    for (int i = 0; i < 4; ++i) m_leBoundingRectangle[i] = grid->addLabeledLineEdit(labels[i], values[i], 17 + i);
    left->addStretch(10);
}

bool SegyImportOptionsWidget::validatePage()
{
    // The name becomes the merge folder's name.
    if (!path_name_valid(m_leMergeName->text().toStdString())) {
        QMessageBox box(QMessageBox::Critical, "Cannot go to next page", "Must enter a valid Merge name",
                        QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    auto text = [](QLineEdit* edit) { return edit->text().toStdString(); };
    DataStore& o = *m_record;
    o.value_set("cmbUnits", m_cmbUnits->currentText().toStdString());
    o.value_set("chkBoundingRectangle", m_chkBoundingRectangle->isChecked() ? "1" : "0");
    o.value_set("leBoundingRectangleMinX", text(m_leBoundingRectangle[0]));
    o.value_set("leBoundingRectangleMaxX", text(m_leBoundingRectangle[1]));
    o.value_set("leBoundingRectangleMinY", text(m_leBoundingRectangle[2]));
    o.value_set("leBoundingRectangleMaxY", text(m_leBoundingRectangle[3]));
    o.value_set("chkSensor", m_chkSensor->isChecked() ? "1" : "0");
    o.value_set("leMinSensor", text(m_leMinSensor));
    o.value_set("leMaxSensor", text(m_leMaxSensor));
    o.value_set("leSize", text(m_leSize));
    o.value_set("leDecimate", text(m_leDecimate));
    o.value_set_int("comboDecimate", m_comboDecimate->currentIndex());
    o.value_set("cmbVelmoraData", m_cmbVelmoraData->currentText().toStdString());
    o.value_set("leMergeName", text(m_leMergeName));
    o.value_set("leMaxOffset", text(m_leMaxOffset));
    o.value_set("leMaxTime", text(m_leMaxTime));
    o.value_set("leDigi", text(m_leDigi));
    o.value_set("leDelay", text(m_leDelay));
    return true;
}

}  // namespace Tarnwick
