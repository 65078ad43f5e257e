#pragma once

#include "data/Shared/rootpath.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Tarnwick {

class DataStore;
class Gather;
class Model_Base;
class Program_Merge;

// The words of a failed save for a message: "The <what> could not be saved:
// cannot write <path>: <reason>." with the reason of
// `VelmoraFileSystem::failure_reason`, so asked right after the failure, on
// its thread.
QString saveFailureText(const QString& what, const RootPath& path);

// The outcome of a save a window makes once (an edit applied, a record
// written on OK): when it failed, one critical message under `title`, which
// names what was not saved ("Model not saved"), in the words of
// `saveFailureText`. Answers `saved`.
bool saveLanded(QWidget* window, const QString& title, const QString& what, const RootPath& path, bool saved);
// The same for a model's savers (`Model_Base`), under "Model not saved",
// naming the file the model could not write (`Model_Base::saveFailure`, its
// folder when none is named).
bool modelSaveLanded(QWidget* window, const Model_Base& model, bool saved);
// The outcome of a window's new opening of its model (`Model_Base::reload`):
// when the opening found a part damaged (`parts_damaged`), one critical
// message under "Model damaged" naming the parts, told once for the same
// damage however often the window reloads (`DamagedFiles`). The part
// `toldPart` ("grids.data": a save of it failed and was told just now) is
// not named again. Answers whether every part was whole.
bool modelReloadLanded(QWidget* window, const Model_Base& model, const std::string& toldPart = std::string());

// A save that a window makes again and again: on its timer, or after each
// edit. The first failure of a run of failures is reported (by the file layer
// underneath) and told to the user once, in a message naming the file; the
// tries that follow are quiet until one lands, which ends the run. So a full
// disk neither fills the console nor brings the window's process to the error
// reporter's limit, and the window keeps what it could not save and tries
// again.
class RetriedSave {
public:
    // `what` names the saved things in the message ("The picks ..."). With
    // a `title`, which names what was not saved ("Trend not saved"), the
    // message is put under it and says why (`saveFailureText`).
    explicit RetriedSave(QString what, QString title = QString());

    // Runs `save` (under `ErrorReporter::Quiet` while a run of failures
    // lasts) and answers whether it landed; `path` is the file it writes,
    // named in the message. Without `window` nothing is shown.
    bool run(QWidget* window, const RootPath& path, const std::function<bool()>& save);
    // The two halves of `run`, for a caller that learns the file only from
    // the save: `save` run (quietly while failing), and its outcome.
    bool attempt(const std::function<bool()>& save) const;
    bool landed(QWidget* window, const RootPath& path, bool saved);
    // Whether the last try failed.
    bool failing() const { return m_failing; }
    // "The picks could not be saved to <path>." (the file of the last
    // failure), for the question before closing.
    QString failureText() const;

private:
    QString m_what;
    QString m_title;
    bool m_failing = false;
    RootPath m_path;
};

// The program defaults (`VelmoraAppData::defaults_save`) saved after a
// window changed them: one `RetriedSave` for the process, so that a failure
// is told once under "Defaults not saved", whichever windows save them, until
// a save lands. True when saved.
bool saveDefaults(QWidget* window);

// The outcome of a new model's creation from a dialog: its construction
// (whose failed save `Model_Base::saveFailure` names) and the saves after it
// (`saved`) landed. Otherwise the failure is told once (`modelSaveLanded`),
// the model is let go (what it holds on disk is written as it goes) and then
// its folder, made for it, goes with all that was written into it: no half
// model is left, and the name can be tried again. True when the model was
// made whole; the caller hands over its only reference to the model.
bool newModelLanded(QWidget* window, std::shared_ptr<Model_Base> model, bool saved);

// A window's option record saved through `save` (`RetriedSave::run`).
bool saveOptionRecord(RetriedSave& save, QWidget* window, const RootPath& path,
                      const std::shared_ptr<DataStore>& record);

// The picks of a picking window's gathers saved into its merge
// (`Program_Merge::gather_picks_save`). A gather whose picks could not be
// written is held, with its pick column, and saved again at every `save` and
// `retry` (the window's timer) until they land, also after the window has
// moved on to another gather; the failure is told once (`RetriedSave`).
class MergePickSave {
public:
    // True when the gather's picks landed (the gathers held before are tried
    // first).
    bool save(QWidget* window, Program_Merge& merge, const std::shared_ptr<Gather>& gather,
              const std::string& pickColumn, bool notify);
    // The held gathers once more; true when none is left.
    bool retry(QWidget* window, Program_Merge& merge);
    bool unsaved() const { return !m_held.empty(); }
    // The failure's sentence, empty when nothing is held.
    QString unsavedText() const;

private:
    struct Held {
        std::shared_ptr<Gather> gather;
        std::string pickColumn;
        bool notify = false;
    };
    [[nodiscard]] bool write(QWidget* window, Program_Merge& merge, const Held& held);

    RetriedSave m_save{QStringLiteral("picks")};
    std::vector<Held> m_held;
};

// The outcome of a save the user asked for ("Save", "Save as", "OK"): when it
// failed, one critical message naming the file. Answers `saved`.
bool userSaveLanded(QWidget* window, const RootPath& path, bool saved);

// The same for an edit of the merge (its edits save at once and answer
// whether they could), naming the file the merge could not write
// (`Program_Merge::saveFailure`).
bool mergeSaveLanded(QWidget* window, Program_Merge& merge, const QString& title, const QString& what, bool saved);
// The merge's polygon set, cleared or made from its geometry: "Polygon not
// saved" when it failed.
bool polygonSaveLanded(QWidget* window, Program_Merge& merge, bool saved);
// The merge's moveout trends saved (`Program_Merge::moveoutTrend_save`)
// after a window changed them: one `RetriedSave` for the process, so that a
// failure is told once, whichever windows save the trends, until a save
// lands. True when saved.
bool saveMergeTrend(QWidget* window, Program_Merge& merge);

// A part of a window whose edits may not have reached their files. Its
// window asks it before closing (`closeWithUnsavedEdits`).
class UnsavedEdits {
public:
    virtual ~UnsavedEdits();
    // Tries the failed saves once more; the sentence that tells what is still
    // unsaved ("The picks could not be saved to ..."), empty when nothing is.
    virtual QString saveUnsavedEdits() = 0;
};

// Before `window` closes: every part of it (the window and its descendants;
// with `wholeProcess`, of every top-level window of the process, for a window
// whose close ends the process) whose edits still cannot be saved is named in
// one question "Close and lose them?". True when the window may close:
// nothing was unsaved, or the user answered "Yes".
bool closeWithUnsavedEdits(QWidget* window, bool wholeProcess = false);

}  // namespace Tarnwick
