#include "qt/Synthetic/syntheticdialogs.h"

#include "data/Job/Import/syntheticexport.h"
#include "data/Job/Import/syntheticexport_2d.h"
#include "data/Job/Import/syntheticreflectors.h"
#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Synthetic/jobprogresswindow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSyntheticsDir = "synthetics_dir";

// The controls of one generator dialog and the record keys they fill. Every
// text travels as typed; a field of an option the job declares takes what
// the declaration takes, and starts with the form's preset.
class GeneratorForm {
public:
    GeneratorForm(GridLayoutWidget* grid, const JobOptions& declared) : m_grid(grid), m_declared(declared) {}

    void setGrid(GridLayoutWidget* grid) { m_grid = grid; }

    void spacer(int row) { m_grid->addLabel(QStringLiteral("  "), row, 0, Qt::AlignLeft | Qt::AlignVCenter); }
    void heading(int row, const QString& text)
    {
        label_setText_blue(m_grid->addColorLabel(QString(), row, 1, Qt::AlignLeft | Qt::AlignVCenter), text);
    }
    void note(int row, const QString& text)
    {
        label_setText_red(m_grid->addColorLabel(QString(), row, 1, Qt::AlignLeft | Qt::AlignVCenter), text);
    }
    QLineEdit* edit(int row, const QString& label, const QString& text, const std::string& key)
    {
        QLineEdit* e = m_grid->addLabeledLineEdit(label, text, row);
        e->setObjectName(QString::fromStdString(key));
        m_edits.emplace_back(key, e);
        return e;
    }
    // The root of the names of the files the job writes: OK takes only a
    // name the job takes, of two bytes or more.
    QLineEdit* rootName(int row, const QString& label, const QString& text, const char* key)
    {
        QLineEdit* e = edit(row, label, text, key);
        checkOptionOnAccept(e, label, m_declared, key);
        checkNewNameOnAccept(e, label, [](const QString& typed) { return typed.toUtf8().size() >= 2; });
        return e;
    }
    // An option the job declares: it shows what `remembered` holds (when
    // given), else `preset`, and OK takes what the job takes. The form
    // always writes the key, so the preset, not the declared default, is
    // what an untouched field runs with.
    QLineEdit* option(int row, const QString& label, const QString& preset, const char* key,
                      DataStore* remembered = nullptr)
    {
        QLineEdit* e = edit(row, label, optionText(m_declared, key, remembered, preset), key);
        checkOptionOnAccept(e, label, m_declared, key);
        return e;
    }
    void check(int row, const QString& text, bool checked, const std::string& key)
    {
        QCheckBox* box = m_grid->addCheckBox(text, row, 1);
        box->setObjectName(QString::fromStdString(key));
        box->setChecked(checked);
        m_checks.emplace_back(key, box);
    }
    void radio(int row, const QString& label, const QStringList& items, const std::string& key)
    {
        RadioBox* box = m_grid->addLabeledRadioBox(label, items, row);
        box->setObjectName(QString::fromStdString(key));
        m_radios.emplace_back(key, box);
    }
    // The remembered output folder in a folder row. The job writes into
    // it: OK takes only an existing folder.
    void folder(int row, const QString& label, const std::string& key)
    {
        m_folder = new FileSelectorWidget_Grid(m_grid, row, label, false);
        m_folder->setParent(m_grid);
        m_folder->m_lePath->setText(
            QString::fromStdString(VelmoraAppData::instance().defaults_get()->value_get(kSyntheticsDir, "")));
        // As the job takes it: an existing folder named with its whole
        // path, none of the program's own.
        checkOptionOnAccept(m_folder->m_lePath, label, m_declared, key.c_str());
        checkFolderOnAccept(m_folder->m_lePath, label);
        m_folderKey = key;
    }

    // Stores the folder in the defaults record and saves it.
    void rememberFolder()
    {
        if (!m_folder) return;
        VelmoraAppData& app = VelmoraAppData::instance();
        app.defaults_get()->value_set(kSyntheticsDir, m_folder->text().toStdString());
        // Only the folder offered next time is lost; a failure is told once.
        saveDefaults(nullptr);
    }
    // Every key of the form into the record, the folder's first.
    void fill(DataStore& record) const
    {
        if (m_folder) record.value_set(m_folderKey, m_folder->text().toStdString());
        for (const auto& [key, e] : m_edits) record.value_set(key, e->text().toStdString());
        for (const auto& [key, box] : m_checks) record.value_set(key, box->isChecked() ? "1" : "0");
        for (const auto& [key, box] : m_radios) record.value_set_int(key, box->currentIndex());
    }
    // Asked on OK once every field passed (the check is made last, as a
    // child of `owner`, the dialog's form): where the survey of the root name
    // exists already in the output folder (its folder, or with `chunksKey`
    // the folder of any of its chunks, other than a folder that a stopped run
    // made and left with its temporaries only), Yes overwrites it and No goes back to the dialog. A survey of the name that a run writes now is not
    // overwritten: the dialog says so and stays.
    void askBeforeOverwrite(QObject* owner, const std::string& chunksKey = std::string())
    {
        new DialogAcceptCheck(owner, [this, chunksKey](QWidget* parent) {
            if (!m_folder) return true;
            const QString name = editOf("leName")->text();
            const RootPath folder = VelmoraAppData::root_path_of(m_folder->text().toStdString());
            if (PendingFiles::being_written(folder, name.toStdString())) {
                AskUser::instance().message(
                    parent, QStringLiteral("Survey being written"),
                    QStringLiteral("Another run is writing the survey \"%1\" in %2 now. Wait for it to end, "
                                   "or choose another name.")
                        .arg(name, m_folder->text()));
                return false;
            }
            const RootPath output = folder.child(name.toStdString());
            std::vector<RootPath> folders{output};
            const QLineEdit* chunksEdit = chunksKey.empty() ? nullptr : editOf(chunksKey);
            const int chunks = chunksEdit ? chunksEdit->text().trimmed().toInt() : 1;
            for (int k = 1; chunks > 1 && k <= chunks; ++k) folders.push_back(output.suffixed("_" + std::to_string(k)));
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            // A file where the survey's folder goes cannot be overwritten by
            // the run: asking would only end in a failed run.
            for (const RootPath& at : folders) {
                if (!fs.file_exists(at) || fs.dir_exists(at)) continue;
                const QString f = QString::fromStdString(at.text());
                AskUser::instance().message(
                    parent, QStringLiteral("Survey name taken"),
                    QStringLiteral("%1 is a file, not a survey's folder: the run cannot write the survey \"%2\" "
                                   "there. Choose another name, or move the file.")
                        .arg(f, name));
                return false;
            }
            QStringList taken;
            // A folder that holds only what a stopped run left is no survey:
            // the run's sweep takes it.
            for (const RootPath& at : folders) {
                if (fs.file_exists(at) && !PendingFiles::left_by_stopped_run(folder, name.toStdString(), at))
                    taken << QString::fromStdString(at.text());
            }
            if (taken.isEmpty()) return true;
            const int shown = 4;
            QString list = QStringList(taken.mid(0, shown)).join(QStringLiteral("\n"));
            if (taken.size() > shown) list += QStringLiteral("\n(and %1 more)").arg(taken.size() - shown);
            return AskUser::instance().question(
                parent, QStringLiteral("Survey exists"),
                QStringLiteral("The survey \"%1\" exists already:\n%2\nOverwrite it? (No goes back to the dialog.)")
                    .arg(name, list));
        });
    }
    QLineEdit* editOf(const std::string& key) const
    {
        for (const auto& [k, e] : m_edits)
            if (k == key) return e;
        return nullptr;
    }

private:
    GridLayoutWidget* m_grid = nullptr;
    const JobOptions& m_declared;
    FileSelectorWidget_Grid* m_folder = nullptr;
    std::string m_folderKey;
    std::vector<std::pair<std::string, QLineEdit*>> m_edits;
    std::vector<std::pair<std::string, QCheckBox*>> m_checks;
    std::vector<std::pair<std::string, RadioBox*>> m_radios;
};

// A dialog over a tall form that scrolls (`scroll`, the form's scroll area)
// opens showing the whole form where the screen has room for it, and no
// taller than the screen elsewhere, so that its buttons stay on the screen.
void fitToScreen(QDialog& dialog, QWidget* scroll, QWidget* form)
{
    const int wanted = dialog.sizeHint().height() - scroll->sizeHint().height() + form->sizeHint().height();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Room for the title bar.
    const int room = screen ? screen->availableGeometry().height() - 40 : wanted;
    dialog.resize(dialog.sizeHint().width(), std::max(dialog.minimumSizeHint().height(), std::min(wanted, room)));
}

void launch(const std::shared_ptr<DataStore>& record, const char* className)
{
    record->value_set(Hdr::ClassName, className);
    // A generator writes gigabytes for many seconds: its progress is shown.
    JobProgressWindow::launch(record, QStringLiteral("Writing synthetic data \"%1\"")
                                          .arg(QString::fromStdString(record->value_get("leName", ""))));
}

}  // namespace

void Tools_Qt::create_synthetic_2D()
{
    auto* grid = new GridLayoutWidget(3, 3);
    GeneratorForm form(grid, SyntheticExport_2D::declaredOptions());
    form.spacer(0);
    form.heading(1, QStringLiteral("Storage options"));
    form.rootName(2, QStringLiteral("Root name"), QStringLiteral("GLI3D_Synthetic"), "leName");
    form.folder(3, QStringLiteral("Parent output path"), "fs");
    form.option(4, QStringLiteral("Number of GLI/SEGY files"), QStringLiteral("1"), "leCountGLI");
    form.check(5, QStringLiteral("Generate SEGY files"), false, "chkSegy");
    form.spacer(6);
    form.heading(7, QStringLiteral("Survey dimemsions"));
    form.option(8, QStringLiteral("Approximate survey width (km)"), QStringLiteral("40"), "leWidth");
    form.option(9, QStringLiteral("Approximate survey height (km)"), QStringLiteral("40"), "leHeight");
    form.heading(10, QStringLiteral("Acquistion geometry"));
    form.option(11, QStringLiteral("Maximum offset (m)"), QStringLiteral("5000"), "leMaxOffset");
    form.option(12, QStringLiteral("Shot spacing (m)"), QStringLiteral("10"), "leShotSpacing");
    form.option(13, QStringLiteral("Receiver spacing (m)"), QStringLiteral("10"), "leRecSpacing");
    form.option(14, QStringLiteral("Length of each 2D line (km)"), QStringLiteral("20"), "leLineLength");
    form.heading(15, QStringLiteral("Line orientation"));
    form.check(16, QStringLiteral("Orthogonal lines"), false, "chk_orthogonal");
    form.option(17, QStringLiteral("Line orientation (if orthogonal)"), QStringLiteral("90"), "leLineOrientation");
    form.heading(18, QStringLiteral("Surface elevation definition"));
    form.option(19, QStringLiteral("Surface elevation (m)"), QStringLiteral("1500"), "leSurfaceElev");
    form.option(20, QStringLiteral("Surface sine wave amplitude (m)"), QStringLiteral("30"), "leSurfaceSineAmp");
    form.option(21, QStringLiteral("Surface sine wave wavelength (m)"), QStringLiteral("1333"), "leSurfaceSineLength");
    form.heading(22, QStringLiteral("Refractor elevation/velocity"));
    form.option(23, QStringLiteral("Weathering velocity (m/s)"), QStringLiteral("1000"), "leV0");
    form.option(24, QStringLiteral("Refractor #1 elevation (m)"), QStringLiteral("1200"), "leZ1");
    form.option(25, QStringLiteral("Refractor #1 velocity (m/s)"), QStringLiteral("1800"), "leV1");
    form.option(26, QStringLiteral("Refractor #2 elevation (m)"), QStringLiteral("800"), "leZ2");
    form.option(27, QStringLiteral("Refractor #2 velocity (m/s)"), QStringLiteral("2500"), "leV2");
    // The deepest refractor the job takes below the one above it (2000 m),
    // where a deeper preset used to be placed.
    form.option(28, QStringLiteral("Refractor #3 elevation (m)"), QStringLiteral("-1200"), "leZ3");
    form.option(29, QStringLiteral("Refractor #3 velocity (m/s)"), QStringLiteral("2600"), "leV3");

    form.askBeforeOverwrite(grid);
    QWidget* scroll = Tools_Qt::scrollable(grid);
    WidgetDialog dialog(nullptr, QStringLiteral("Generate synthetic picks"), scroll);
    fitToScreen(dialog, scroll, grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    form.rememberFolder();
    auto record = std::make_shared<DataStore>();
    form.fill(*record);
    launch(record, "SyntheticExport_2D");
}

void Tools_Qt::create_synthetic_3D(QWidget*, int nearSurfaceKind)
{
    // The dialog has no parent window, whatever the caller passes.
    const bool v0kz = nearSurfaceKind == 1;
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    auto* right = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    splitter->addWidget(left);
    splitter->addWidget(right);

    GeneratorForm form(left->addGridLayoutWidget(0, 3, 3), SyntheticExport::declaredOptions());
    left->addStretch(10);
    form.spacer(0);
    form.heading(1, QStringLiteral("Storage options"));
    form.rootName(2, QStringLiteral("Root name"), QStringLiteral("EDIT_THIS"), "leName");
    form.folder(3, QStringLiteral("Parent output path"), "fs");
    form.option(4, QStringLiteral("Output chunk count"), QStringLiteral("1"), "leChunks");
    form.check(5, QStringLiteral("Generate standard ASCII GLI file(s)"), true, "chkGLI");
    form.radio(6, QStringLiteral("Generate SEGY files?"),
               {QStringLiteral("No"), QStringLiteral("Just P_P"), QStringLiteral("P-P and P-SV")}, "segy");
    form.heading(7, QStringLiteral("Poisson's ratio, if needed"));
    form.option(8, QStringLiteral("Poisson's ratio at western edge"), QStringLiteral("0.2"), "lePoissonWest");
    form.option(9, QStringLiteral("Poisson's ratio at eastern edge"), QStringLiteral("0.25"), "lePoissonEast");
    form.heading(10, QStringLiteral("Survey dimemsions"));
    form.option(11, QStringLiteral("Approximate survey width (km)"), QStringLiteral("8"), "leWidth");
    form.option(12, QStringLiteral("Approximate survey height (km)"), QStringLiteral("5"), "leHeight");
    form.heading(13, QStringLiteral("Noise level, between 0 and about 2"));
    form.option(14, QStringLiteral("Amount of random noise"), QStringLiteral("0.5"), "leNoise");
    // The survey's coordinates are turned about its origin (counterclockwise),
    // then shifted.
    form.heading(15, QStringLiteral("Rotate and then shift"));
    form.option(16, QStringLiteral("Rotation angle, degrees"), QStringLiteral("0.0"), "leRotate");
    form.option(17, QStringLiteral("Shift X, km"), QStringLiteral("0.0"), "leShiftX");
    form.option(18, QStringLiteral("Shift Y, km"), QStringLiteral("0.0"), "leShiftY");
    form.heading(19, QStringLiteral("Dynamite options"));
    form.option(20, QStringLiteral("Percent dynamite shots"), QStringLiteral("0.0"), "leDynPercent");
    form.option(21, QStringLiteral("Dynamite depth (m)"), QStringLiteral("15.0"), "leDynDepth");

    form.setGrid(right->addGridLayoutWidget(0, 3, 3));
    right->addStretch(10);
    form.note(0, QStringLiteral("NOTE - bin size is 25m"));
    form.heading(1, QStringLiteral("Acquistion geometry"));
    form.option(2, QStringLiteral("Line spacing (bins)"), QStringLiteral("12"), "leLineSpacing");
    form.option(3, QStringLiteral("Active lines"), QStringLiteral("12"), "leActiveLines");
    form.option(4, QStringLiteral("Active channels per line"), QStringLiteral("180"), "leActiveChannelsPerLine");
    form.option(5, QStringLiteral("Sample interval (ms)"), QStringLiteral("4"), "leDigi");
    form.heading(6, QStringLiteral("Uphole survey info"));
    form.option(7, QStringLiteral("Shot depth (m)"), QStringLiteral("0"), "leShotDepth");
    form.heading(8, QStringLiteral("Receiver polarity flips"));
    form.option(9, QStringLiteral("Percent receivers with polarity flipped"), QStringLiteral("0"), "lePolarityFlips");
    form.heading(10, QStringLiteral("Surface elevation definition"));
    form.option(11, QStringLiteral("Average surface elevation (m)"), QStringLiteral("1500"), "leSurfaceElev");
    form.radio(12, QStringLiteral("Surface type"),
               {QStringLiteral("Cliff"), QStringLiteral("Sine waves"), QStringLiteral("Flat")}, "rad_surface");
    form.option(13, QStringLiteral("Cliff easting (km)"), QStringLiteral("5.0"), "leCliffEasting");
    form.option(14, QStringLiteral("Surface deviation from average (m)"), QStringLiteral("40"), "leSurfaceSineAmp");
    if (v0kz) {
        form.heading(15, QStringLiteral("Define V0 + kZ"));
        form.option(16, QStringLiteral("Velocity at average elevation"), QStringLiteral("1000"), "leV0");
        form.option(17, QStringLiteral("k"), QStringLiteral("4"), "leK");
    } else {
        form.heading(15, QStringLiteral("Refractor elevation/velocity"));
        form.option(16, QStringLiteral("Weathering velocity minimum (m/s)"), QStringLiteral("1000"), "leV0_Min");
        form.option(17, QStringLiteral("Weathering velocity maximum (m/s)"), QStringLiteral("1000"), "leV0_Max");
        form.option(18, QStringLiteral("Refractor #1 elevation (m)"), QStringLiteral("1400"), "leZ1");
        form.option(19, QStringLiteral("Refractor #1 velocity (m/s)"), QStringLiteral("1800"), "leV1");
        form.option(20, QStringLiteral("Refractor #2 elevation (m)"), QStringLiteral("1000"), "leZ2");
        form.option(21, QStringLiteral("Refractor #2 velocity (m/s)"), QStringLiteral("2400"), "leV2");
        form.option(22, QStringLiteral("Refractor #3 elevation (m)"), QStringLiteral("600"), "leZ3");
        form.option(23, QStringLiteral("Refractor #3 velocity (m/s)"), QStringLiteral("2700"), "leV3");
    }
    Tools_Qt::adjustFontSize(left, -1, true);
    Tools_Qt::adjustFontSize(right, -1, true);
    form.askBeforeOverwrite(splitter, "leChunks");

    WidgetDialog dialog(nullptr, QStringLiteral("Generate synthetic picks"), splitter);
    dialog.exec();
    if (!dialog.m_accepted) return;
    form.rememberFolder();
    auto record = std::make_shared<DataStore>();
    form.fill(*record);
    std::cout << "Tools_Qt::create_synthetic_3D leDigi " << record->value_get("leDigi", "") << std::endl;
    record->value_set("leSurfaceSineAzimuth", "0");
    record->value_set("leSurfaceElevChange", "0");
    record->value_set("v0kz", v0kz ? "1" : "0");
    launch(record, "SyntheticExport");
}

void Tools_Qt::create_synthetic_reflection_3D()
{
    const std::string trace = "Tools_Qt::create_synthetic_reflection_3D() ";
    std::cout << trace << std::endl;
    // The remembered values; a copy until OK, so that a cancelled dialog
    // leaves the defaults record as it was.
    std::shared_ptr<DataStore> defaults = VelmoraAppData::instance().defaults_get();
    auto remembered = defaults->tree_exists("Reflection3D") ? defaults->tree_get("Reflection3D")
                                                            : std::make_shared<DataStore>();
    const auto text = [&remembered](const std::string& key, const QString& initial) {
        return remembered->value_exists(key) ? QString::fromStdString(remembered->value_get(key, ""))
                                             : initial;
    };

    auto* content = new BoxLayoutWidget(new QVBoxLayout(), 0, 0);
    GridLayoutWidget* grid = content->addGridLayoutWidget(0, 3, 3);
    GeneratorForm form(grid, SyntheticReflectors::declaredOptions());
    std::cout << trace << " row " << 1 << std::endl;
    auto* file = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("File name"), true);
    file->setParent(grid);
    file->m_openFile = false;
    file->m_lePath->setText(text("fs", QString()));
    checkOutputFileOnAccept(file->m_lePath, QStringLiteral("File name"));
    form.note(1, QStringLiteral("NOTE - bin size is 25m"));
    form.heading(2, QStringLiteral("Sample interval (for SEGY)"));
    const auto edit = [&](int row, const QString& label, const char* preset, const char* key) {
        form.option(row, label, QString::fromLatin1(preset), key, remembered.get());
    };
    edit(3, QStringLiteral("Sample interval (ms)"), "4", "leDigi");
    form.heading(4, QStringLiteral("Survey dimemsions"));
    edit(5, QStringLiteral("Approximate survey width (km)"), "4", "leWidth");
    edit(6, QStringLiteral("Approximate survey height (km)"), "2", "leHeight");
    form.heading(7, QStringLiteral("Approximate noise amplitude as a percent"));
    edit(8, QStringLiteral("Random noise - west edge"), "4", "leNoiseWest");
    edit(9, QStringLiteral("Random noise - east edge"), "200", "leNoiseEast");
    edit(10, QStringLiteral("Random noise - number of three point filters"), "2", "leNoiseNumFilt");
    form.heading(11, QStringLiteral("Acquistion geometry"));
    edit(12, QStringLiteral("Maximum offset (m)"), "5000", "leMaxOffset");
    edit(13, QStringLiteral("Maximum time"), "3500", "leTraceTime");
    edit(14, QStringLiteral("Traces per gather"), "40", "leTraceCount");
    std::cout << trace << " row " << 15 << std::endl;
    grid->addLabel(QStringLiteral(" "), 15, 1, Qt::AlignLeft | Qt::AlignVCenter);

    GridLayoutWidget* table = content->addGridLayoutWidget(0, 3, 3);
    std::cout << trace << " row " << 0 << std::endl;
    const char* headings[] = {"T0", "Velocity", "Eta", "Amp at zero offset", "Amp at max offset"};
    for (int c = 0; c < 5; ++c)
        table->addColorLabel(QString::fromLatin1(headings[c]), 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    constexpr int kReflectors = 10;
    const char* prefixes[] = {"list_t0", "list_v", "list_eta", "list_a0", "list_a1"};
    std::vector<std::pair<std::string, QLineEdit*>> reflectorEdits;
    const JobOptions& declared = SyntheticReflectors::declaredOptions();
    for (int i = 0; i < kReflectors; ++i) {
        const QString initials[] = {QString::number(300 + 300 * i), QString::number(3000 + 100 * i),
                                    QString::asprintf("%f", 0.0), QString::asprintf("%f", 10.0),
                                    QString::asprintf("%f", 10.0)};
        for (int c = 0; c < 5; ++c) {
            const std::string key = prefixes[c] + std::to_string(i);
            QLineEdit* e = table->addLineEdit(text(key, initials[c]), i + 1, c);
            e->setObjectName(QString::fromStdString(key));
            // Each event's field takes what the job takes for its key.
            checkOptionOnAccept(e, QStringLiteral("%1 of event %2").arg(QString::fromLatin1(headings[c])).arg(i + 1),
                                declared, key.c_str());
            reflectorEdits.emplace_back(key, e);
        }
    }
    content->addStretch(10);
    Tools_Qt::adjustFontSize(content, -1, true);

    WidgetDialog dialog(nullptr, QStringLiteral("Generate synthetic reflection data"), content);
    dialog.exec();
    if (!dialog.m_accepted) return;
    remembered->value_set("fs", file->text().toStdString());
    form.fill(*remembered);
    remembered->value_set_int("num_events", kReflectors);
    for (const auto& [key, e] : reflectorEdits) remembered->value_set(key, e->text().toStdString());
    remembered->value_set(Hdr::ClassName, "SyntheticReflectors");
    defaults->tree_set("Reflection3D", remembered);
    // The job carries the options; a failed save of them is told once.
    saveDefaults(nullptr);
    JobProgressWindow::launch(remembered, QStringLiteral("Writing synthetic reflection data"));
}

}  // namespace Tarnwick
