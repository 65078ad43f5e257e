/*
 * Gathers the project name, data path and numeric limits of the import, and warns when the chosen
 * sampling would alter the data. On entry the first selected file supplies the sample interval and
 * trace length, which fill two fields and stay in members for comparison. Edits to those fields
 * rebuild a red note through handle_sampling and resampleNote. validatePage refuses a bad or taken
 * name and unacceptable numbers before it writes anything to the shared record. The two free
 * functions at the end attach the import job's declared limits to line edits passed in by the
 * caller.
 */
#include "qt/Segy/segyimportoptionswidget.h"

#include "data/Job/Import/segyimporthdf5.h"
#include "data/Job/joboptions.h"
#include "data/Seismic/segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segyimportfilewidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/widgetdialog.h"
#include "data/Shared/velmorafilesystem.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cmath>
#include <vector>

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
    // The order matters: index 0 means no decimation to checkSegyImportNumbers, and the index
    // itself is what validatePage records.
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
    // The order is minimum and maximum easting, then minimum and maximum northing. The start
    // values, the option keys below and the four writes in validatePage use the same indices, so a
    // change of order must be made in all of them.
    const char* labels[4] = {"Bounding rectangle - minimum easting", "Bounding rectangle - maximum easting",
                             "Bounding rectangle - minimum northing", "Bounding rectangle - maximum northing"};
    const char* values[4] = {"792000", "806000", "945000", "970000"};
    // The four edits take grid rows 17 to 20, directly below the check box in row 16.
    for (int i = 0; i < 4; ++i) m_leBoundingRectangle[i] = grid->addLabeledLineEdit(labels[i], values[i], 17 + i);
    // The numbers as the import job takes them; the decimation, the sensor
    // limits and the rectangle only when they are used.
    checkSegyImportNumbers(m_leMaxOffset, m_leMaxTime, m_leDigi, m_leDelay, m_leDecimate, m_comboDecimate, m_leSize);
    checkSegyImportSensors(m_leMinSensor, m_leMaxSensor, m_chkSensor);
    // The rectangle starts with an example, not the job's empty default.
    const char* keys[4] = {"leBoundingRectangleMinX", "leBoundingRectangleMaxX", "leBoundingRectangleMinY",
                           "leBoundingRectangleMaxY"};
    for (int i = 0; i < 4; ++i) {
        checkOptionOnAccept(m_leBoundingRectangle[i], labels[i], SegyImportHDF5::declaredOptions(), keys[i]);
        askChecksWhile(m_leBoundingRectangle[i], [this] { return m_chkBoundingRectangle->isChecked(); });
    }
    m_resampleNote = left->addColorLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_resampleNote->setObjectName(QStringLiteral("ResampleNote"));
    // textChanged also fires when the program sets the text, so the note follows the values filled
    // in by initializePage as well as typing.
    connect(m_leDigi, &QLineEdit::textChanged, this, &SegyImportOptionsWidget::handle_sampling);
    connect(m_leMaxTime, &QLineEdit::textChanged, this, &SegyImportOptionsWidget::handle_sampling);
    left->addStretch(10);
}

void SegyImportOptionsWidget::initializePage()
{
    const std::vector<std::string> files = m_record->stringList_get("Files");
    const RootPath first = files.empty() ? RootPath() : VelmoraAppData::root_path_of(files.front());
    // Coming back with the same first file keeps what the user typed. A different first file
    // overwrites the interval and the maximum time, and without a valid path the defaults are set
    // on each visit.
    if (first == m_scannedFile && first.valid()) return;
    m_scannedFile = first;
    // Cleared before the file is read, so that an unreadable file leaves zeros and not the numbers
    // of the previous one. resampleNote takes a zero interval as nothing to compare with.
    m_fileInterval = m_fileLength = 0.0;
    // As the file list scans it: a file of the header's size or less is no
    // SEG-Y file and is not opened.
    Segy segy;
    if (VelmoraFileSystem::instance().file_size(first) > MultiSegyFileSelectionWidget::kHeaderBytes)
        segy.setFileName(first, false);
    // Only the first file is looked at; others with a different sampling do not affect the fields
    // or the note.
    if (segy.valid() && segy.sampleInterval() > 0.0f && segy.samplesPerTrace() > 0) {
        m_fileInterval = segy.sampleInterval();
        // The length is samples times interval: 1500 samples at 2 ms give 3000 ms, so the fields
        // become "2" and "3000" and no note appears.
        m_fileLength = segy.samplesPerTrace() * m_fileInterval;
        m_leDigi->setText(QString::number(m_fileInterval, 'g', 6));
        m_leMaxTime->setText(QString::number(m_fileLength, 'g', 6));
    } else {
        m_leDigi->setText(QStringLiteral("4"));
        m_leMaxTime->setText(QStringLiteral("3200"));
    }
    // Needed although the edits are connected: setText with an unchanged text sends no signal, and
    // the signal from the interval field comes while the maximum time still holds its old value.
    handle_sampling();
}

QString SegyImportOptionsWidget::resampleNote() const
{
    if (!(m_fileInterval > 0.0)) return QString();
    // What the two fields hold, within the import job's ends; they keep
    // what was typed, so that moving on still refuses what does not read.
    const auto interval = static_cast<int32_t>(previewCount(m_leDigi, 4));
    const auto maxTime = static_cast<int32_t>(previewCount(m_leMaxTime, 2000));
    QStringList notes;
    // The tolerance absorbs floating-point rounding in the file's interval. A file at 2 ms with 4
    // in the field gives "resamples from 2 ms to 4 ms".
    if (std::fabs(interval - m_fileInterval) > 0.001)
        notes << QStringLiteral("The import resamples from %1 ms to %2 ms")
                     .arg(QString::number(m_fileInterval, 'g', 6), QString::number(interval));
    // Only a shorter maximum time is worth a line: 3000 against a file of 6000 ms cuts the traces,
    // while 6000 or more says nothing. Both notes can appear, one below the other.
    if (maxTime + 0.001 < m_fileLength)
        notes << QStringLiteral("The import cuts the traces at %1 ms (the file holds %2 ms)")
                     .arg(QString::number(maxTime), QString::number(m_fileLength, 'g', 6));
    return notes.join(QStringLiteral("\n"));
}

void SegyImportOptionsWidget::handle_sampling()
{
    const QString note = resampleNote();
    if (note.isEmpty()) m_resampleNote->clear();
    else label_setText_red(m_resampleNote, note);
}

bool SegyImportOptionsWidget::validatePage()
{
    // The name becomes the merge folder's name.
    const auto refuse = [this](const QString& text) {
        AskUser::instance().critical(this, "Cannot go to next page", text);
        return false;
    };
    const std::string mergeName = m_leMergeName->text().toStdString();
    // With several files the next page may give each a dataset (and a
    // merge) of its own, "<name>_file_<n>".
    const size_t files = m_record->stringList_get("Files").size();
    // The permitted length depends on the number of files, and the flag is set from two files on,
    // where the suffix may be added. The returned reason is empty when the name will do.
    const std::string why = path_name_refusal(mergeName, SegyImportHDF5::name_limit(files, files >= 2));
    if (!why.empty()) return refuse(QStringLiteral("Must enter a valid Merge name: %1").arg(QString::fromStdString(why)));
    // The import would write into the merge of that name.
    const DataRoot root = VelmoraAppData::data_root(m_cmbVelmoraData->currentText().toStdString());
    // Looked up only after the name itself has passed, and only under the data path selected on
    // this page.
    if (VelmoraAppData::merge_path_existing(root, mergeName).valid())
        return refuse(QStringLiteral("A merge named \"%1\" exists already: choose another name")
                          .arg(m_leMergeName->text()));
    // The last check before the writes. A refused page leaves the record as it was, with no
    // mixture of old and new options.
    if (!fieldsAccepted(this)) return false;
    auto text = [](QLineEdit* edit) { return edit->text().toStdString(); };
    DataStore& o = *m_record;
    o.value_set("cmbUnits", m_cmbUnits->currentText().toStdString());
    // The rectangle, sensor and decimation values are stored even when their option is off.
    // Whoever reads them must look at "chkBoundingRectangle", "chkSensor" or "comboDecimate"
    // first.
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
    // Stored as the index, unlike the units and the data path, which are stored as their shown
    // text.
    o.value_set_int("comboDecimate", m_comboDecimate->currentIndex());
    o.value_set("cmbVelmoraData", m_cmbVelmoraData->currentText().toStdString());
    o.value_set("leMergeName", text(m_leMergeName));
    o.value_set("leMaxOffset", text(m_leMaxOffset));
    o.value_set("leMaxTime", text(m_leMaxTime));
    o.value_set("leDigi", text(m_leDigi));
    o.value_set("leDelay", text(m_leDelay));
    return true;
}

// Each edit is tied to a declared option by its key, and validatePage stores the value under that
// same key, so renaming one means renaming both. The labels repeat the captions on the page.
void checkSegyImportNumbers(QLineEdit* maxOffset, QLineEdit* maxTime, QLineEdit* sampleInterval, QLineEdit* delay,
                            QLineEdit* decimate, const ComboStringList* decimation, QLineEdit* binSize)
{
    const JobOptions& declared = SegyImportHDF5::declaredOptions();
    checkOptionOnAccept(maxOffset, "Maximum offset (ft/m)", declared, "leMaxOffset");
    checkOptionOnAccept(maxTime, "Maximum time (ms)", declared, "leMaxTime");
    checkOptionOnAccept(sampleInterval, "Sample interval (ms)", declared, "leDigi");
    checkOptionOnAccept(delay, "System recording delay (ms)", declared, "leDelay");
    checkOptionOnAccept(decimate, "Decimation (if used)", declared, "leDecimate");
    // The condition is evaluated later through the captured pointer, so the combo box must live as
    // long as the edit's checks. With index 0 the decimation number is not checked.
    askChecksWhile(decimate, [decimation] { return decimation->currentIndex() != 0; });
    checkOptionOnAccept(binSize, "Default bin size", declared, "leSize");
}

// Both limits are checked one by one against their declared options, and only while the box is
// ticked. The box is captured by pointer and must outlive the checks.
void checkSegyImportSensors(QLineEdit* minimum, QLineEdit* maximum, const QCheckBox* limited)
{
    const JobOptions& declared = SegyImportHDF5::declaredOptions();
    checkOptionOnAccept(minimum, "Minimum sensor value", declared, "leMinSensor");
    checkOptionOnAccept(maximum, "Maximum sensor value", declared, "leMaxSensor");
    for (QLineEdit* edit : {minimum, maximum}) askChecksWhile(edit, [limited] { return limited->isChecked(); });
}

}  // namespace Tarnwick
