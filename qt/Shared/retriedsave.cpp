/*
 * Turns the outcome of saves and reloads into messages for the user and a bool for the caller. A
 * save made once goes through saveLanded, which tells its failure; a save made repeatedly goes
 * through a RetriedSave, which remembers that it is failing and on which path, and stays silent
 * until that changes. MergePickSave adds a list of gathers still to be written on top of one
 * RetriedSave. Before closing, closeWithUnsavedEdits gives the parts of the window a last try and
 * asks about what is left.
 */
#include "qt/Shared/retriedsave.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

namespace Tarnwick {

QString saveFailureText(const QString& what, const RootPath& path)
{
    // The three texts go into one arg call, so a path that itself contains "%3" is not taken for a
    // place marker.
    return QStringLiteral("The %1 could not be saved: cannot write %2: %3.")
        .arg(what, QString::fromStdString(path.text()),
             QString::fromStdString(VelmoraFileSystem::instance().failure_reason(path)));
}

bool saveLanded(QWidget* window, const QString& title, const QString& what, const RootPath& path, bool saved)
{
    if (!saved) AskUser::instance().critical(window, title, saveFailureText(what, path));
    return saved;
}

bool modelSaveLanded(QWidget* window, const Model_Base& model, bool saved)
{
    if (saved) return true;
    const RootPath& failed = model.saveFailure();
    return saveLanded(window, QStringLiteral("Model not saved"), QStringLiteral("model"),
                      failed.valid() ? failed : model.folder(), false);
}

bool modelReloadLanded(QWidget* window, const Model_Base& model, const std::string& toldPart)
{
    if (model.parts_damaged().empty()) return true;
    // A damage line names the model's folder, then the part: "<kind>
    // <folder>: grids.data is a folder".
    const std::string told = toldPart.empty() ? std::string() : ": " + toldPart + " ";
    std::string why;
    // With toldPart "grids.data" the search is for ": grids.data ", so a line about "grids.data2"
    // is still reported. An empty toldPart filters nothing.
    for (const std::string& line : model.parts_damaged())
        if (told.empty() || line.find(told) == std::string::npos) why += (why.empty() ? "" : "; ") + line;
    // Damage that was told just now is still damage, so the answer stays false without a message.
    if (why.empty()) return false;
    if (DamagedFiles::instance().note(why))
        AskUser::instance().critical(window, QStringLiteral("Model damaged"), QString::fromStdString(why));
    return false;
}

bool newModelLanded(QWidget* window, std::shared_ptr<Model_Base> model, bool saved)
{
    if (!model) return false;
    // Both are checked: the later saves may have landed although a save during construction
    // failed.
    if (saved && !model->saveFailed()) return true;
    // Told before the folder goes: the reason is read from the volume as the
    // failure left it.
    static_cast<void>(modelSaveLanded(window, *model, false));
    // The path is copied and the folder looked up while the model still exists; after the reset
    // neither can be asked of it.
    const RootPath folder = model->folder();
    const bool made = model->folderExists();
    // This must drop the last reference. A model still held elsewhere would outlive the folder
    // removed below.
    model.reset();
    const size_t slash = folder.text().rfind('/');
    // Only a folder below some parent is removed: "/data/m1" has its last slash at 5 and goes,
    // "/m1" has it at 0 and stays.
    if (made && slash != std::string::npos && slash > 0)
        static_cast<void>(VelmoraFileSystem::instance().dir_remove_within(folder.parent(), folder));
    return false;
}

RetriedSave::RetriedSave(QString what, QString title) : m_what(std::move(what)), m_title(std::move(title)) {}

bool RetriedSave::attempt(const std::function<bool()>& save) const
{
    // Declared outside the if so that the quiet lasts until save has returned. m_failing is only
    // read here; the outcome has to be passed to landed to start or end a run.
    std::unique_ptr<ErrorReporter::Quiet> quiet;
    if (m_failing) quiet = std::make_unique<ErrorReporter::Quiet>();
    return save();
}

bool RetriedSave::run(QWidget* window, const RootPath& path, const std::function<bool()>& save)
{
    return landed(window, path, attempt(save));
}

bool RetriedSave::landed(QWidget* window, const RootPath& path, bool saved)
{
    if (saved) {
        m_failing = false;
        return true;
    }
    // A run counts as told only for the same file. If a.dat fails twice and then b.dat fails, the
    // first and third failures are told and the second is silent.
    const bool told = m_failing && m_path == path;
    // Set before the message: a timer that fires while it is open tries
    // quietly.
    m_failing = true;
    m_path = path;
    if (told || !window) return false;
    const QString again = QStringLiteral("\nThe window keeps what it could not save and tries again.");
    if (m_title.isEmpty())
        AskUser::instance().critical(window, QStringLiteral("Cannot save"), failureText() + again);
    else
        AskUser::instance().critical(window, m_title, saveFailureText(m_what, path) + again);
    return false;
}

QString RetriedSave::failureText() const
{
    return QStringLiteral("The %1 could not be saved to %2.").arg(m_what, QString::fromStdString(m_path.text()));
}

bool saveDefaults(QWidget* window)
{
    static RetriedSave defaults(QStringLiteral("program defaults"), QStringLiteral("Defaults not saved"));
    VelmoraAppData& app = VelmoraAppData::instance();
    return defaults.run(window, app.defaults_file_path(), [&app] { return app.defaults_save(); });
}

bool saveOptionRecord(RetriedSave& save, QWidget* window, const RootPath& at,
                      const std::shared_ptr<DataStore>& record)
{
    // The options' folder is made by their first save, not by opening.
    const RootPath folder = at.parent();
    // The lambda borrows the locals by reference, which holds because run calls it before
    // returning.
    return save.run(window, at, [&] {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // Something else in the folder's place shows as the save's failure.
        if (!fs.entry_at(folder)) static_cast<void>(fs.dir_create(folder));
        return fs.dataStore_save(at, record);
    });
}

// Uses the two halves of run because the merge can name the file only after the save has failed.
// On success the empty path is never read, as landed returns first. All gathers share m_save, so
// one that lands ends the run and the next failure is told anew.
bool MergePickSave::write(QWidget* window, Program_Merge& merge, const Held& held)
{
    const bool written =
        m_save.attempt([&] { return merge.gather_picks_save(held.gather, held.pickColumn, held.notify); });
    return m_save.landed(window, written ? RootPath() : merge.picks_failure_path(), written);
}

bool MergePickSave::retry(QWidget* window, Program_Merge& merge)
{
    std::vector<Held> kept;
    for (const Held& held : m_held)
        if (!write(window, merge, held)) kept.push_back(held);
    m_held = std::move(kept);
    return m_held.empty();
}

// Answers for this gather only; older ones may still be held after true, which unsaved() tells.
// The held gathers go first, so an older state of this one cannot be written over the new picks
// afterwards.
bool MergePickSave::save(QWidget* window, Program_Merge& merge, const std::shared_ptr<Gather>& gather,
                         const std::string& pickColumn, bool notify)
{
    retry(window, merge);
    // An entry for the same gather object and column is replaced by the new one, so the list has
    // at most one per pair and the loop can stop at the first match.
    for (auto it = m_held.begin(); it != m_held.end(); ++it)
        if (it->gather == gather && it->pickColumn == pickColumn) {
            m_held.erase(it);
            break;
        }
    const Held held{gather, pickColumn, notify};
    if (write(window, merge, held)) return true;
    m_held.push_back(held);
    return false;
}

QString MergePickSave::unsavedText() const { return m_held.empty() ? QString() : m_save.failureText(); }

bool userSaveLanded(QWidget* window, const RootPath& path, bool saved)
{
    if (!saved)
        AskUser::instance().critical(window, QStringLiteral("Cannot save"),
                                     QStringLiteral("Could not save %1").arg(QString::fromStdString(path.text())));
    return saved;
}

bool mergeSaveLanded(QWidget* window, Program_Merge& merge, const QString& title, const QString& what, bool saved)
{
    // The short circuit asks the merge for its failed file only when the save did fail.
    return saved || saveLanded(window, title, what, merge.saveFailure(), false);
}

bool polygonSaveLanded(QWidget* window, Program_Merge& merge, bool saved)
{
    return mergeSaveLanded(window, merge, QStringLiteral("Polygon not saved"), QStringLiteral("polygon"), saved);
}

bool saveMergeTrend(QWidget* window, Program_Merge& merge)
{
    // Made without a title, so the message is the short one with the path and no reason.
    static RetriedSave trend(QStringLiteral("moveout trend"));
    const bool saved = trend.attempt([&merge] { return merge.moveoutTrend_save(); });
    return trend.landed(window, saved ? RootPath() : merge.saveFailure(), saved);
}

UnsavedEdits::~UnsavedEdits() = default;

bool closeWithUnsavedEdits(QWidget* window, bool wholeProcess)
{
    if (!window) return true;
    QList<QWidget*> tops{window};
    if (wholeProcess)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != window) tops << top;
    QList<QWidget*> parts;
    // findChildren goes through all levels below a widget but leaves out the widget itself, so
    // that is added first.
    for (QWidget* top : tops) parts << top << top->findChildren<QWidget*>();
    QStringList unsaved;
    for (QWidget* part : parts) {
        // UnsavedEdits is not a QWidget but a second base of some widgets, hence the cross cast;
        // parts without it are skipped.
        auto* edits = dynamic_cast<UnsavedEdits*>(part);
        if (!edits) continue;
        // This call saves again, so only edits that fail once more reach the question.
        const QString text = edits->saveUnsavedEdits();
        if (!text.isEmpty()) unsaved << text;
    }
    if (unsaved.isEmpty()) return true;
    return AskUser::instance().question(window, QStringLiteral("Unsaved edits"),
                                        unsaved.join('\n') + QStringLiteral("\nClose and lose them?"));
}

}  // namespace Tarnwick
