/*
 * Runs two modal dialogs for residual statics: one edits the options of a run, the other only
 * explains the joint inversion. show_joint_dialog() reads the option record into widgets laid out
 * from the kFields table, blocks until the dialog closes, and writes the widgets back only when it
 * was accepted. The key strings tie the field table, the write order and the Qt object names
 * together. The stand-alone form adds an output path, a statics name and a help pane to what the
 * joint form shows.
 */
#include "qt/Residual/residualwidgets.h"

#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <iostream>
#include <string>
#include <vector>

namespace Tarnwick::ResidualWidgets {

namespace {

// One labelled line edit or check box of the options grid: its key, its
// label, the text it starts with when the record lacks the key, and for a
// line edit the range the residual statics job reads the key with (a count
// when `whole`).
struct Field {
    // Null marks a blank row. Otherwise the same string names the record entry, the Qt object and
    // the entry in kWriteOrder, so a change here has to be made there too.
    const char* key;
    const char* label;
    const char* initial;
    bool checkBox;
    double minimum = 0.0;
    double maximum = 0.0;
    // Chooses the check that OK runs: true casts both limits to int64_t for a count, such as 5 and
    // 50 for leiter, while false keeps them as doubles, such as 0.1 and 0.9 for leMinCorrPilot.
    bool whole = false;
};

// From the start row on, in row order; nullptr keys are blank rows.
const Field kFields[] = {
    {"leMinOff", "Minimum offset", "0", false, 0.0, 100000.0},
    {"leMaxOff", "Maximum offset", "20000", false, 0.0, 100000.0},
    {"leMinTime", "Minimum time", "500", false, 0.0, 100000.0},
    {"leMaxTime", "Maximum time", "1500", false, 0.0, 100000.0},
    {"chk_compute_cmp", "Compute CMP term", "1", true},
    {"leGridSmooth", "Grid smoother (bins)", "2", false, 0, 20, true},
    {"leiter", "Update iterations", "8", false, 5, 50, true},
    {"chk_offset", "Use offset-squared term", "0", true},
    {"lemaxofftime", "Offset-squared max time (ms)", "24", false, 0.0, 200.0},
    {nullptr, nullptr, nullptr, false},
    {"leMaxShiftPilot", "PILOT: Maximum cross corr time shift (ms)", "24", false, 8.0, 200.0},
    {"leSubWindowsPilot", "PILOT: Number of cross corr subwindows", "2", false, 1, 4, true},
    {"leMaxPicksPilot", "PILOT: Max picks per trace pair", "2", false, 1, 5, true},
    {"leMinCorrPilot", "PILOT: Minimum allowed cross-correlation", "0.4", false, 0.1, 0.9},
    {nullptr, nullptr, nullptr, false},
    {"chk_compute_ncorr", "Compute NCOR ", "1", true},
    {"leMaxShiftNCOR", "NCOR: Maximum cross corr time shift (ms)", "24", false, 8.0, 200.0},
    {"leSubWindowsNCOR", "NCOR: Number of cross corr subwindows", "2", false, 1, 4, true},
    {"leMaxPicksNCOR", "NCOR: Max picks per trace pair", "2", false, 1, 5, true},
    {"leMaxSep", "NCOR: Maximum trace-trace separation (ft/m)", "500", false, 10.0, 20000.0},
    {"leMinCorrNCOR", "NCOR: Minimum allowed cross-correlation", "0.4", false, 0.1, 0.9},
    {"leBinSearchRadiusNCOR", "NCOR: Bin search radius", "1", false, 1, 3, true},
};

// The order in which the accepted values are written back.
const char* const kWriteOrder[] = {
    "leMaxShiftPilot", "leSubWindowsPilot", "leMaxPicksPilot", "leMinCorrPilot", "chk_compute_ncorr",
    "leMaxShiftNCOR",  "leSubWindowsNCOR",  "leMaxPicksNCOR",  "leMinCorrNCOR",  "leBinSearchRadiusNCOR",
    "leiter",          "chk_compute_cmp",   "chk_offset",      "lemaxofftime",   "leMaxSep",
    "leGridSmooth",    "leMinOff",          "leMaxOff",        "leMinTime",      "leMaxTime",
};

// The record's text, or the initial one; a cancelled dialog leaves the
// record as it was, so nothing is stored by reading.
QString text_of(const std::shared_ptr<DataStore>& options, const char* key, const char* initial)
{
    return QString::fromStdString(options->value_exists(key) ? options->value_get(key, initial) : initial);
}

// Returns a browser without a parent; the caller hands it to a QSplitter, which takes ownership of
// it.
QTextBrowser* help_browser()
{
    HtmlPage page;
    page.html_begin(QString());
    for (const char* text :
         {"This analysis does not require a project.  It first scans the SEGY files to extract shot/station information.",
          "The SEGY file(s) must be CMP sorted, and should have stacking velocity and refraction statics applied.",
          "In addition to the usual shot and receiver headers, the dictionary must define  (Trace,Inline) and (Trace,Crossline) as integers.  It does NOT need the physical coordinates of the bin centers.",
          "The statics files will be saved in both CSV and space-delimited format in the selected output folder. The outout folder is (Results output path)/(Statics name) and will be created.",
          "Statics will be computed using TWO distinct approaches.",
          "The first approach is the industry-standard pilot trace method. The program automatically does a number on stack-crosscorrelate-decompose steps.",
          "NCOR, the second approach, uses trace to trace correlations of \"nearby\" traces. The number of trace to trace correlation pairs is controlled by the \"Maximum separation\" option. This approach is less sensitive to stacking velocity errors.",
          "Neither approach uses the deeply flawed least squares decomposition.",
          "Both approaches make multiple picks on each trace (or trace-to-trace pair), and so run time can be quite long"})
        page.html_paragraph(QString::fromUtf8(text));
    auto* browser = new QTextBrowser;
    browser->setReadOnly(true);
    browser->setHtml(page.html_end());
    return browser;
}

}  // namespace

// Returns true only after the dialog was accepted and the record written; a null record or a
// dialog that was not accepted gives false with nothing stored. With joint set, no output path,
// statics name or help pane is made, and an empty SEG-Y list is allowed.
bool show_joint_dialog(const std::shared_ptr<DataStore>& options, bool joint)
{
    if (!options) return false;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    panel->addWidget(new PushButtonSegyDictionary, 0);
    auto* files = new MultiSegyFileSelectionWidget(QStringLiteral("Select SEG-Y files"));
    files->m_filter = QStringLiteral("SEGY files (*.sgy *.segy);; All files (*.*)");
    // The stand-alone run has nothing to work on without a SEG-Y file.
    if (!joint)
        new DialogAcceptCheck(files, [files](QWidget* parent) {
            // refuseField() runs only when the list is empty, and its result is then the answer of
            // the check.
            return !files->selectedFiles().empty() ||
                   refuseField(parent, QStringLiteral("Select SEG-Y files"),
                               QStringLiteral("No SEG-Y file is selected: add at least one under \"Select SEG-Y files\"."));
        });
    panel->addWidget(files, 50);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    panel->addSpacing(30);

    auto* dictionary = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Header map"), true);
    dictionary->setParent(grid);
    dictionary->m_filter = QStringLiteral("SEGY dictionary files (*.segy_csv);; All files (*.*)");
    dictionary->m_lePath->setObjectName("dictFile");
    dictionary->m_lePath->setText(text_of(options, "dictFile", ));

    // Both stay null in a joint run, and the write-back below tests them for null instead of
    // asking for joint again.
    FileSelectorWidget_Grid* outpath = nullptr;
    QLineEdit* name = nullptr;
    // Row 0 holds the header map. The table starts at row 1 in a joint run and at row 3 otherwise,
    // after the output path and the name.
    int row = 1;
    if (!joint) {
        outpath = new FileSelectorWidget_Grid(grid, 1, QStringLiteral("Results output path"), false);
        outpath->setParent(grid);
        outpath->m_lePath->setObjectName("outpath");
        outpath->m_lePath->setText(text_of(options, "outpath", ));
        // The rule for the path comes from the options the job itself declares, so this dialog
        // holds no second copy of it.
        checkOptionOnAccept(outpath->m_lePath, QStringLiteral("Results output path"),
                            ResidualStatics_Segy::declaredOptions(), "outpath");
        name = grid->addLabeledLineEdit(QStringLiteral("Statics name"), text_of(options, "leName", "EDITTHIS"), 2);
        name->setObjectName("leName");
        // The job makes the output folder of that name.
        checkPathNameOnAccept(name, QStringLiteral("Statics name"));
        row = 3;
    }

    // edits[i] belongs to editFields[i] and boxes[i] to boxFields[i], so each pair must grow
    // together. The Field pointers refer to the static table and stay valid.
    std::vector<QLineEdit*> edits;
    std::vector<QCheckBox*> boxes;
    std::vector<const Field*> editFields, boxFields;
    for (const Field& f : kFields) {
        if (!f.key) {
            grid->addLabel(QStringLiteral(), row, 1);
        } else if (f.checkBox) {
            QCheckBox* box = grid->addCheckBox(QString::fromUtf8(f.label), row, 1);
            box->setObjectName(f.key);
            // A stored value wins even when it is false; the table's initial state applies only
            // when the key is absent.
            box->setChecked(options->value_exists(f.key) ? options->value_get_bool(f.key, false)
                                                         : std::string(f.initial) == "1");
            boxes.push_back(box);
            boxFields.push_back(&f);
        } else {
            QLineEdit* edit = grid->addLabeledLineEdit(QString::fromUtf8(f.label), text_of(options, f.key, f.initial),
                                                       row);
            edit->setObjectName(f.key);
            // OK refuses a text or a number the job would replace.
            if (f.whole)
                checkCountOnAccept(edit, QString::fromUtf8(f.label), static_cast<int64_t>(f.minimum),
                                   static_cast<int64_t>(f.maximum));
            else
                checkNumberOnAccept(edit, QString::fromUtf8(f.label), f.minimum, f.maximum);
            edits.push_back(edit);
            editFields.push_back(&f);
        }
        // Blank entries advance the row as well, so an entry's row is the start row plus its
        // index: leMinTime, at index 2, lands in row 5 of the stand-alone form and in row 3 of the
        // joint one.
        ++row;
    }
    // A joint run inverts for the CMP term inside the tomography only when
    // the user asks for it again.
    if (joint)
        for (QCheckBox* box : boxes)
            if (box->objectName() == QLatin1String("chk_compute_cmp")) box->setChecked(false);

    // The joint form shows the panel alone; the stand-alone form puts it left of the help text in
    // a splitter, which becomes the parent of both.
    QWidget* content = panel;
    if (!joint) {
        auto* splitter = new QSplitter(Qt::Horizontal);
        splitter->addWidget(panel);
        splitter->addWidget(help_browser());
        content = splitter;
    }
    WidgetDialog dialog(nullptr, QStringLiteral("Residual statics"), content);
    // exec() blocks until the dialog closes. The dialog object itself lives until this function
    // returns, so the widgets can still be read below.
    dialog.exec();
    if (!dialog.m_accepted) return false;

    if (name) options->value_set("leName", name->text().toStdString());
    // Each key is looked up among the line edits and then among the check boxes, and done ends
    // both searches. A key found in neither is passed over without a message, and a field added to
    // kFields but not to kWriteOrder would be shown yet never stored. Blank rows were not put in
    // the lists, so the std::string built from a key never gets a null pointer.
    for (const char* key : kWriteOrder) {
        bool done = false;
        for (size_t i = 0; i < edits.size() && !done; ++i)
            if (std::string(editFields[i]->key) == key) {
                options->value_set(key, edits[i]->text().toStdString());
                done = true;
            }
        for (size_t i = 0; i < boxes.size() && !done; ++i)
            if (std::string(boxFields[i]->key) == key) {
                options->value_set_bool(key, boxes[i]->isChecked());
                done = true;
            }
    }
    options->value_set("dictFile", dictionary->text().toStdString());
    if (outpath) options->value_set("outpath", outpath->text().toStdString());
    // Replaces the stored list with the current selection, which may be empty in a joint run
    // because no check asks for a file there.
    options->stringList_set("fileWidget", files->selectedFiles());
    std::cout << "ResidualWidgets::show_joint_dialog( ) done" << std::endl;
    return true;
}

// Stores nothing; the result only tells whether the explanation was accepted or closed in another
// way.
bool show_joint_help()
{
    HtmlPage page;
    page.html_begin(QString());
    page.html_h1(QStringLiteral("VNS tomography - residual statics joint inversion"));
    page.html_h3(QStringLiteral("Step 1 - create SEGY file"));
    page.html_ordered_list(
        {QStringLiteral("Create a preliminary set of refraction statics. It doesn't matter which  approach is used, either delay time or tomography. The statics just need to be good enough to pick stacking velocities  in your processing system."),
         QStringLiteral("In your processing system, use the preliminary statics to pick stacking velocities"),
         QStringLiteral("Export a SEGY file with the stacking velocities applied BUT NO STATICS!")});
    page.html_paragraph(QStringLiteral(
        "The SEGY file must be CMP sorted. In addition to the usual shot and receiver headers, the dictionary must define  (Trace,Inline) and (Trace,Crossline) as integers.  It does NOT need the physical coordinates of the bin centers."));
    page.html_h3(QStringLiteral("Step 2 - start VNS inversion"));
    page.html_paragraph(QStringLiteral(
        "Under the \"Analysis\" button select \"Batch job: Launch model update - joint residual statics inversion\".  A dialog will open prompting you for information about the SEGY file and asking  for a number of options relating to residual statics."));
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    auto* browser = new QTextBrowser;
    browser->setReadOnly(true);
    browser->setHtml(page.html_end());
    browser->setMinimumSize(600, 600);
    Tools_Qt::adjustFontSize(browser, 2, false);
    panel->addWidget(browser, 10);
    WidgetDialog dialog(nullptr, QStringLiteral("Joint inversion explanation"), panel);
    dialog.exec();
    return dialog.m_accepted;
}

}  // namespace Tarnwick::ResidualWidgets
