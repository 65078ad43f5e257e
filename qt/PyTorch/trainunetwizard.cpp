/*
 * Collects the settings of a U-Net training job in a seven-page wizard and launches the job with
 * them. `train_unet_wizard` builds the pages first, through `help_page`, `options_panel` and
 * `add_wizard_page`, then runs the wizard and reads the widgets back into one `DataStore` record.
 * The option pages share the `keyed` list, which links an edit or check box to the key its value
 * is stored under. The dataset and name checks are made before the widgets they read, so they hold
 * references to local pointers that are filled in later. A wizard that does not finish starts no
 * job.
 */
#include "qt/PyTorch/trainunetwizard.h"

#include "data/Job/torchtrainingoptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/velmora.h"
#include "qt/Cardovane/cardovanemultiprojectselectionwidget.h"
#include "qt/Refraction/velmoraoxlarkmergeselectionwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

// A line edit or check box of an options page with the key it is stored
// under.
struct Keyed {
    // Only the pointer is kept, and the `Row` it comes from is gone once the page is built; the
    // text lives on because the keys are string literals.
    const char* key;
    // Exactly one of `edit` and `box` is set, and the null one tells the lookups which kind of
    // widget the key has. Both are borrowed: the wizard's widget tree owns them.
    QLineEdit* edit;
    QCheckBox* box;
};

struct Row {
    const char* label;  // nullptr: a blank row
    const char* initial;
    const char* key;
    bool checkBox;
};

// Leaves the page open: `html_end` is called later by `add_wizard_page`, so the result must go
// through it to be shown. An empty list gives a page without paragraphs.
HtmlPage help_page(const std::vector<const char*>& paragraphs)
{
    HtmlPage page;
    page.html_begin(QString());
    for (const char* p : paragraphs) page.html_paragraph(QString::fromUtf8(p));
    return page;
}

// An options page of labelled line edits and check boxes, in row order;
// Next takes in each edit what the training job's declaration takes.
BoxLayoutWidget* options_panel(const std::vector<Row>& rows, std::vector<Keyed>& keyed)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    int row = 0;
    for (const Row& r : rows) {
        if (!r.label) {
            // The single space gives the row a height; a grid row with nothing in it would
            // collapse and the gap would vanish.
            grid->addLabel(QStringLiteral(" "), row, 1);
        } else if (r.checkBox) {
            QCheckBox* box = grid->addCheckBox(QString::fromUtf8(r.label), row, 1);
            box->setChecked(false);
            box->setObjectName(r.key);
            // Appended to a list shared by all option pages. Keys must be unique across the pages,
            // since the later lookups stop at the first match.
            keyed.push_back({r.key, nullptr, box});
        } else {
            const QString label = QString::fromUtf8(r.label);
            QLineEdit* edit = grid->addLabeledLineEdit(label, QString::fromUtf8(r.initial), row);
            edit->setObjectName(r.key);
            // The key does double duty: it goes with the job's declared options into this check,
            // and later names the value in the record.
            checkOptionOnAccept(edit, label, TorchTrainingOptions::declared(), r.key);
            keyed.push_back({r.key, edit, nullptr});
        }
        // Blank rows count too: on the epochs page the edits land in rows 0, 2, 3, 5 and 6, with
        // gaps at 1 and 4.
        ++row;
    }
    panel->addStretch(10);
    return panel;
}

// Returns false whatever happens in the box, so a check can show its message and fail in one
// expression.
bool refuse(QWidget* parent, const QString& text)
{
    AskUser::instance().critical(parent, QStringLiteral("Cannot train model"), text);
    return false;
}

}  // namespace

// Stacks `content` above its help text and appends the result to the wizard, so the order of calls
// is the order of pages. `help` is not const because it is closed here.
void add_wizard_page(QWizard* wizard, QWidget* content, HtmlPage& help, const QString& title,
                     DialogAcceptCheck::Check check)
{
    // The page keeps the check, but not what the check refers to: the locals it names in
    // `train_unet_wizard` must live as long as the wizard can run.
    QWizardPage* page = checkedWizardPage(std::move(check));
    page->setTitle(title);
    auto* layout = new QVBoxLayout(page);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(content);
    auto* browser = new QTextBrowser;
    browser->setHtml(help.html_end());
    splitter->addWidget(browser);
    // The controls take most of the height, the help the rest.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 10);
    layout->addStretch(0);
    wizard->addPage(page);
}

// `source` picks the dataset table: "Velmora" for merges, "Cardovane" for projects. With any other
// text no table is made, the selection stays empty and `datasetCheck` refuses it.
void train_unet_wizard(const std::string& source)
{
    std::cout << "train_unet_wizard " << std::endl;
    // Lives on the stack and owns its pages, so widget pointers stay usable after the wizard
    // closes, until this function returns. The record is filled in within that time.
    QWizard wizard;
    std::vector<Keyed> keyed;

    // 1. The training data.
    VelmoraOxlarkMergeSelectionWidget* merges = nullptr;
    CardovaneMultiProjectSelectionWidget* projects = nullptr;
    // At most one of the two pointers is set. They are read at call time, so the result is the
    // selection as it stands when a check or the final record asks.
    auto entries = [&] {
        if (projects) return projects->selected_projects();
        if (merges) return merges->selected_merges();
        return QStringList();
    };
    // Each page refuses what cannot be used before the wizard goes on, so
    // that nothing typed on the other pages is lost.
    const DialogAcceptCheck::Check datasetCheck = [&entries](QWidget* parent) {
        return !entries().isEmpty() || refuse(parent, QStringLiteral("Must select at least one dataset"));
    };
    // Must be declared before `nameCheck`, which captures the pointer itself by reference. It is
    // null until the model page is built, so the check must not be called earlier.
    QLineEdit* leName = nullptr;
    const DialogAcceptCheck::Check nameCheck = [&leName](QWidget* parent) {
        const QString name = leName->text();
        if (name.isEmpty()) return refuse(parent, QStringLiteral("Must enter model name"));
        // The name becomes the model's file names.
        return Tools_Qt::pathNameAccepted(parent, QStringLiteral("Model Name"), name);
    };
    {
        auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        QWidget* table = nullptr;
        if (source == "Velmora") table = merges = new VelmoraOxlarkMergeSelectionWidget;
        else if (source == "Cardovane") table = projects = new CardovaneMultiProjectSelectionWidget(true, true, true, true);
        if (table) {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setWidget(table);
            // The wizard opens as wide as the table's columns need, where the
            // screen has room for it.
            const int wanted = table->sizeHint().width() + 2 * scroll->frameWidth() +
                               scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const QScreen* screen = QGuiApplication::primaryScreen();
            // Example: with 900 for the columns, 2 for the frame and 16 for the scroll bar,
            // `wanted` is 918. A screen room of 1280 allows 1220, so 918 is used; a room of 800
            // allows 740, and the rest is reached by scrolling. Without a screen there is no cap.
            scroll->setMinimumWidth(screen ? std::min(wanted, Tools_Qt::screenRoom(screen).width() - 60) : wanted);
            panel->addWidget(scroll, 10);
        }
        HtmlPage help = help_page(
            {"Selected projects must have a moveout trend defined",
             "Be sure to select the correct pick version for each project",
             "In general the selected projects should have somewhat  similar first breaks. For example, select only "
             "projects  from the Delaware basin, or only sand dune projects, etc"});
        add_wizard_page(&wizard, panel, help, QStringLiteral("Training data selection"), datasetCheck);
    }

    // 2. The model.
    ComboStringList* cmbPath = nullptr;
    ComboStringList* cmbPatch = nullptr;
    ComboStringList* cmbModel = nullptr;
    ComboStringList* cmbLoss = nullptr;
    int devCount = 0;  // CUDA is never available: training runs on the CPU
    {
        auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
        QStringList roots;
        for (const auto& r : VelmoraAppData::instance().pathList_get()) roots << QString::fromStdString(r);
        cmbPath = grid->addLabeledComboStringListFrom(QStringLiteral("VelmoraData path"), 0, roots);
        cmbPath->setObjectName("VelmoraPath");
        if (cmbPath->count() > 0) cmbPath->setCurrentIndex(0);
        leName = grid->addLabeledLineEdit(QStringLiteral("Model Name"), QString(), 1);
        leName->setObjectName("leName");
        cmbPatch = grid->addLabeledComboStringListFrom(QStringLiteral("Filter patch size"), 2,
                                                       {QStringLiteral("3x3"), QStringLiteral("5x5")});
        cmbPatch->setObjectName("cmb_patch");
        // Greyed out, so the entry it starts with is the one recorded as `cmb_patch`.
        cmbPatch->setEnabled(false);
        grid->addLabel(QStringLiteral("CUDA not available"), 3, 0);
        QLabel* cpu = grid->addLabel(QString(), 3, 1);
        label_setText_red(cpu, QStringLiteral("Training will be done on CPU"));
        cmbModel = grid->addLabeledComboStringListFrom(
            QStringLiteral("Model"), 4,
            {QStringLiteral("Standard Unet approach"), QStringLiteral("Unet variant, three-layer atrous convolutions"),
             QStringLiteral("Unet variant, four-layer atrous convolutions")});
        cmbModel->setObjectName("cmb_model");
        cmbModel->setEnabled(false);
        // Recorded by position, 0 for mean squared error, 1 for L1 and 2 for Huber, so reordering
        // the entries would change what a stored number means.
        cmbLoss = grid->addLabeledComboStringListFrom(QStringLiteral("Loss function"), 5,
                                                      {QStringLiteral("Mean squared error (Libtorch function mse_loss)"),
                                                       QStringLiteral("L1 norm (Libtorch function l1_loss)"),
                                                       QStringLiteral("Huber (Libtorch function huber_loss)")});
        cmbLoss->setObjectName("cmb_loss");
        panel->addStretch(10);
        HtmlPage help = help_page({"The selected GPU should be used for nothing else during the training run",
                                   "The filter patch size is limited to 3x3 for now. ",
                                   "The model and training options will be saved in subdirectory of (VelmoraData)/Torch"});
        add_wizard_page(&wizard, panel, help, QStringLiteral("Model description"), nameCheck);
    }
    std::cout << "train_unet_wizard devCount " << devCount << std::endl;

    // 3. to 7. The training options.
    {
        HtmlPage help = help_page(
            {"After the moveout trend has been applied to each gather the program will extract a time window "
             "defined by the Window options",
             "Oxlark will determine the underlying pick polarity of each dataset,unless ignore polarity is selected",
             "The pick shift and transition window options define the location of the segmentation boundary and its "
             "sharpness",
             "Picks on very noisy traces may be ignored. Setting the measurement cutoff to 0.01 will only use very "
             "clean data, while 0.8 will use essentially all data"});
        // No check is passed for the options pages: the edits carry their own from
        // `options_panel`. Starting values are text because they go straight into line edits, and
        // they are recorded as text too.
        add_wizard_page(&wizard,
                        options_panel({{"Window minimum time", "-400", "leMinTime", false},
                                       {"Window sample count", "200", "leNumSample", false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Ignore trace polarity (for example, training with onset picks)", nullptr,
                                        "chk_ignore_polarity", true},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Start time randomizer (ms)", "100", "leWobble", false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Pick shift (ms)", "0", "lePickShift", false},
                                       {"Transition window (ms)", "16", "leSegmentWindow", false},
                                       {"Minimum offset range", "0", "leMinOffRange", false},
                                       {"Maximum intraline offset gap", "1000", "leMaxOffGap", false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Noise measurement cutoff", "0.999", "leNoiseCutoff", false},
                                       {"Noise measurement window (ms)", "200", "leNoiseWindow", false}},
                                      keyed),
                        help, QStringLiteral("Training data options - time window and noise limits"));
    }
    {
        HtmlPage help = help_page({"The order of the input data is randomized for each epoch",
                                   "The learning rate will be reduced in a nonlinear manner for each epoch.",
                                   "Likewise, the gather decimation rate will be reduced in a nonlinear manner for "
                                   "each epoch."});
        // The factor named in the learning rate labels is not applied here: a first rate left at
        // 2000 is recorded as the text 2000, and scaling is up to whatever reads it.
        add_wizard_page(&wizard,
                        options_panel({{"Training epochs", "5", "leNumEpoch", false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Learning rate, first epoch (times 10e-6)", "2000", "leStartLR", false},
                                       {"Learning rate, last epoch (times 10e-6)", "10", "leFinalLR", false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"Gather decimation, first epoch", "50", "leStartDec", false},
                                       {"Gather decimation, last epoch", "1", "leFinalDec", false}},
                                      keyed),
                        help, QStringLiteral("Training data options - epochs, learning rates"));
    }
    {
        HtmlPage help = help_page(
            {"If selected, the program will compute the pick fold for each shot (or station  for station ordered "
             "data). The computation will use the correct offset range for each selected dataset",
             "Shots that do not have the required fold will not be used for training",
             "This option takes a little extra time but is necessary for sparsely picked surveys"});
        // The minimum is recorded even with the box clear, so the two values travel separately: by
        // default the record holds false and 20.
        add_wizard_page(&wizard,
                        options_panel({{"Ignore shots with low pick fold", nullptr, "chk_use_pick_fold", true},
                                       {"Minimum required pick fold", "20", "le_min_pick_fold", false}},
                                      keyed),
                        help, QStringLiteral("Training data options - pick fold computation"));
    }
    {
        HtmlPage help = help_page(
            {"Adding noise to the input gathers can significantly improve the final model",
             "The training routine will add clusters of sinusoidal noise to each gather. Change the relative "
             "amplitudes to zero to override this feature",
             "The training routine will also add random, white noise to each gather. Set the relative max amplitude "
             "to zero shut this option off"});
        add_wizard_page(&wizard,
                        options_panel({{"Sinusoidal noise, relative min amplitude", "1", "leNoiseSine_MinAmp", false},
                                       {"Sinusoidal noise, relative max amplitude", "2", "leNoiseSine_MaxAmp", false},
                                       {"Sinusoidal noise, minimum frequency", "15", "leNoiseSine_MinFreq", false},
                                       {"Sinusoidal noise, maximum frequency", "70", "leNoiseSine_MaxFreq", false},
                                       {"Sinusoidal noise, min traces/cluster", "4", "leNoiseSine_MinTraceCluster",
                                        false},
                                       {"Sinusoidal noise, max traces/cluster", "16", "leNoiseSine_MaxTraceCluster",
                                        false},
                                       {nullptr, nullptr, nullptr, false},
                                       {"White noise, relative max amplitude", "0.5", "leNoiseRandom_MaxAmp", false}},
                                      keyed),
                        help, QStringLiteral("Training data options - noise contamination"));
    }
    {
        // No paragraphs, but the page still gets a help browser, an empty one, so its layout
        // matches the others.
        HtmlPage help = help_page({});
        // The corners stay editable and are recorded whatever the box says; `chkBandpass` alone
        // carries the on or off choice.
        add_wizard_page(&wizard,
                        options_panel({{"Apply bandpass filter", nullptr, "chkBandpass", true},
                                       {"Bandpass, corner #1", "3", "leFreq1", false},
                                       {"Bandpass, corner #2", "6", "leFreq2", false},
                                       {"Bandpass, corner #3", "25", "leFreq3", false},
                                       {"Bandpass, corner #4", "30", "leFreq4", false}},
                                      keyed),
                        help, QStringLiteral("Training data options - input data processing"));
    }

    // Both page checks are handed over once more for the wizard as a whole, datasets first; a
    // failure there skips the name check, so only one message appears. On a false result nothing
    // is recorded or launched.
    if (!runCheckedWizard(wizard, [&](QWidget* parent) { return datasetCheck(parent) && nameCheck(parent); }))
        return;
    const std::string home = projects ? projects->m_home.text() : std::string();
    const QString name = leName->text();

    // Compares as `std::string`, since `==` on two `const char*` would compare addresses. An
    // unknown key, or one that belongs to a check box such as `chkBandpass`, gives an empty string
    // rather than an error, so keys must be spelled as in the option rows.
    auto text = [&](const char* key) {
        for (const Keyed& k : keyed)
            if (std::string(k.key) == key && k.edit) return k.edit->text().toStdString();
        return std::string();
    };
    auto checked = [&](const char* key) {
        for (const Keyed& k : keyed)
            if (std::string(k.key) == key && k.box) return k.box->isChecked();
        return false;
    };
    auto record = std::make_shared<DataStore>();
    record->value_set_int("cmb_patch", cmbPatch->currentIndex());
    // `projects` is enough to tell the sources apart: with neither table `datasetCheck` would have
    // refused, so a null here means merges were chosen.
    record->value_set("DataSource", projects ? "Cardovane" : "Velmora");
    record->value_set("BrellinHome", home);
    record->value_set_bool("chkBandpass", checked("chkBandpass"));
    for (const char* key : {"leFreq1", "leFreq2", "leFreq3", "leFreq4"}) record->value_set(key, text(key));
    record->value_set_bool("chk_use_pick_fold", checked("chk_use_pick_fold"));
    record->value_set("le_min_pick_fold", text("le_min_pick_fold"));
    record->value_set_bool("chk_ignore_polarity", checked("chk_ignore_polarity"));
    // A new option row reaches the job only if its key is also written to the record here;
    // otherwise it would be shown and checked, then dropped.
    for (const char* key :
         {"leWobble", "lePickShift", "leSegmentWindow", "leMinOffRange", "leMaxOffGap", "leNoiseCutoff",
          "leNoiseWindow", "leNoiseSine_MinAmp", "leNoiseSine_MaxAmp", "leNoiseSine_MinFreq", "leNoiseSine_MaxFreq",
          "leNoiseSine_MinTraceCluster", "leNoiseSine_MaxTraceCluster", "leNoiseRandom_MaxAmp", "leStartLR",
          "leFinalLR", "leStartDec", "leFinalDec"})
        record->value_set(key, text(key));
    record->value_set_int("cmb_card", -1);
    record->value_set("leNumEpoch", text("leNumEpoch"));
    record->value_set("leName", name.toStdString());
    record->value_set("leMinTime", text("leMinTime"));
    record->value_set("leNumSample", text("leNumSample"));
    // Stored by its text, unlike the other boxes: the list of roots can differ between runs, so an
    // index would not identify one.
    record->value_set("VelmoraPath", cmbPath->currentText().toStdString());
    record->value_set("ModelType", "Unet");
    record->value_set_int("cmb_model", cmbModel->currentIndex());
    record->value_set_int("cmb_loss", cmbLoss->currentIndex());
    std::vector<std::string> list;
    for (const QString& e : entries()) list.push_back(e.toStdString());
    // Holds the chosen projects as well when the source is Cardovane; `DataSource` tells a reader
    // which kind the entries are.
    record->stringList_set("Merges", list);
    record->value_set(Hdr::ClassName, "TorchTraining");
    // Comes last because the record has to be complete when it is handed over.
    Tools_Qt::launchSingleCPU(record);
}

}  // namespace Tarnwick
