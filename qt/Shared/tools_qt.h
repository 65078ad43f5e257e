#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDialog;
class QIcon;
class QLineEdit;
class QMenu;
class QObject;
class QPoint;
class QScreen;
class QSize;
class QTabWidget;
class QToolButton;
class QWidget;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class DataStore;

// Shared helpers of the windows.
namespace Tools_Qt {

// ---- numbers typed into line edits ---------------------------------------------
// Qt's C-locale conversion of the edit's text. A null edit gives the default;
// a text that is not a number (empty, or fractional for the integer forms)
// gives the default, which is written back so that the user sees what is used.
double readDouble(QLineEdit* edit, double defaultValue);
int readInt(QLineEdit* edit, int defaultValue);
int64_t readLongLong(QLineEdit* edit, int64_t defaultValue);
// The value (or the default) limited to minimum..maximum (the maximum wins
// when they cross); the returned double is the clamped value itself. A text
// that reads as a finite number within the range is used as typed and left
// as it is in the field. Only a value the read changes (a text that is not a
// number, one outside the range) is written back, whole, and said in a tip
// beside the shown field: "5 is above the largest value, 1: 1 is used". A
// null edit gives the default
// unclamped. For live panels, whose field then shows the value used; a
// dialog reads a typed field at OK with checkNumberOnAccept and
// acceptedNumber (qt/Shared/widgetdialog.h), which refuse it on the field.
// A field that carries such a check is never written: it is read as
// previewNumber / previewCount read it, within its check's range.
double readDoubleClamped(QLineEdit* edit, double defaultValue, double minimum, double maximum);
int readIntClamped(QLineEdit* edit, int defaultValue, int minimum, int maximum);

// The text of a value in value fields and axis labels: a whole number when
// within 0.0001 of one, else fixed notation with 0 to 4 decimals as the range
// is at least 10000, 1000, 100, 10 or smaller.
QString numberText(double value, double range);

// ---- menus, actions, tabs and buttons --------------------------------------------
// An action with the text added to the widget or menu (which owns it), its
// "triggered()" connected when receiver and slot are both given. A null target
// or an empty text reports "Incorrect parameters" and gives null.
QAction* addAction(QWidget* target, const QString& text, QObject* receiver, const char* slot);
QAction* addIconAction(QWidget* target, const QIcon& icon, const QString& text, QObject* receiver, const char* slot);
// The first child menu titled exactly so, else a new one added with
// QMenu::addMenu. A null menu or an empty title reports "Incorrect
// parameters" and gives null.
QMenu* subMenu(QMenu* menu, const QString& title);
// A menu entry or control whose work this version does not do: shown
// disabled, with the tooltip "Not available in this version" (menus that
// hold the entry show their tooltips). A null one is passed by.
inline constexpr const char* kUnavailableTip = "Not available in this version";
void markUnavailable(QAction* action);
void markUnavailable(QWidget* control);
// A context menu of `owner`, shown at `globalPosition` without blocking: a
// child of `owner`, deleted once it closes, and closed with owner's window
// (hidden, closed or deleted), so that no menu stays up after its window to
// take the next click meant for another window. `fill` adds the entries
// (Tools_Qt::addAction, subMenu) before it shows; a menu left empty is not
// shown. The menu shown, null when none was.
QMenu* popupMenu(QWidget* owner, const QPoint& globalPosition, const std::function<void(QMenu*)>& fill);
int addTab(QTabWidget* tabWidget, QWidget* page, const QIcon& icon, const QString& label, const QString& toolTip);
QToolButton* makeToolButton(const QIcon& icon, const QString& toolTip, QObject* receiver, const char* slot);
QToolButton* makeIconToolButton(const QString& iconFile, QObject* receiver, const char* slot);
// One line of text from the user; empty when cancelled. With `removeBlanks`
// tabs, line ends, spaces and '-' are removed from the answer.
std::string getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                    bool removeBlanks);

// ---- fonts ------------------------------------------------------------------------
// The widget's font, `points` larger (negative: smaller). Recursive: only the
// leaves of the tree change, each relative to its own font.
void adjustFontSize(QWidget* widget, int points, bool recursive);
void adjustFontSizeBold(QWidget* widget, int points);

// ---- control states in a record (null control or record: nothing) --------------
void loadCheckBox(QCheckBox* box, const std::shared_ptr<DataStore>& store, const std::string& key,
                  bool defaultValue);
void saveCheckBox(QCheckBox* box, const std::shared_ptr<DataStore>& store, const std::string& key);
void loadLineEdit(QLineEdit* edit, const std::shared_ptr<DataStore>& store, const std::string& key,
                  const std::string& defaultText);
void saveLineEdit(QLineEdit* edit, const std::shared_ptr<DataStore>& store, const std::string& key);
// "red", "green", "blue" (default 0) and "alpha" (default 255).
void loadColorPicker(ColorPicker* picker, const std::shared_ptr<DataStore>& store);
void saveColorPicker(ColorPicker* picker, const std::shared_ptr<DataStore>& store);

// ---- file names ---------------------------------------------------------------
// The name with the extension (given without its dot): unchanged when either
// is empty or the name ends with it; a folder name ending in "/" gets
// "error.<ext>"; otherwise the last part's extension is replaced or added.
QString withExtension(const QString& fileName, const QString& extension);

// ---- size reports ---------------------------------------------------------------

// Visits the widget and all its child widgets depth first and raises the two
// integers to the largest minimum width and minimum height met. With `print`
// each widget gives one line on standard output, "<prefix><class> min(w,h)
// max(w,h)", its children with the prefix extended by "|    ".
void dumpWidgetSizes(bool print, QWidget* widget, const std::string& prefix, int& largestMinWidth,
                     int& largestMinHeight);
// The widgets of the tree whose minimum size, size hint or minimum size hint
// exceed half the largest of these in the tree, one line each ("depth class
// MinSize(w,h) Hint(w,h) MinSizeHint(w,h)"), also sent to Qt's debug output.
QStringList sizeReport(QWidget* widget);

// ---- windows ----------------------------------------------------------------------
// Shows a new top-level window over the window it was opened from: centred
// on the opener (on the screen's centre without one), at its opening size
// on the opener's screen (openingSize) and kept inside it.
void showOver(QWidget* window, const QWidget* opener);
// The least width of a plot or map pane, which has no content size of its
// own: some two dozen lines of `pane`'s text across.
int plotPaneWidth(const QWidget* pane);
// The size a window opens at: its content's size hint whole (Qt's own first
// size stops at two thirds of the screen), at least the minimum its content
// needs (a main window's central widget's too), and no larger than the
// screen's room.
QSize openingSize(const QWidget* window, const QScreen* screen);
// The largest window the screen holds with the window manager's frame
// around it (not known before the first show): its free area less a margin
// for the title bar and the edges.
QSize screenRoom(const QScreen* screen);
// The width a window needs to show its whole title in the window manager's
// title bar: the title in the bold title-bar font, and room for the window
// icon, three buttons and their spacing (six title-bar heights).
int titleBarWidth(const QWidget* window);
// Makes `dialog` at least titleBarWidth wide (no wider than the screen)
// when it first shows: a dialog with a layout gets the width as a spacer of
// that layout, since message boxes and Qt's value dialogs size themselves to
// their layout on showing. Every small box of the program comes through
// here (AskUser, WidgetDialog).
void fitWindowTitle(QDialog* dialog);
// `panel` in a frameless scroll area that scrolls up and down and keeps the
// panel's width: a tall option panel scrolls on a small screen instead of
// making its window taller.
QWidget* scrollable(QWidget* panel);
// The size a pane asks for to be shown whole: a scroll area's panel's hint
// and its scroll bar's width (QScrollArea stops its own hint at a few dozen
// lines), another pane's size hint. For the panes of a window that opens
// side by side with nothing to scroll where the screen has room.
QSize wholeSizeHint(const QWidget* pane);

// ---- strings ----------------------------------------------------------------------
// The names as Qt strings, in order.
QStringList toStringList(const std::vector<std::string>& names);

// ---- axes -------------------------------------------------------------------------
// The major tick step of an axis over `range` (its magnitude, at least 0.01)
// with at most maximumTickCount (limited to 4..100) ticks: 1, 2 or 5 times a
// power of ten. A range needing more than 100 powers of ten, or one that is
// not finite, reports "temp > 100" (a range that is not finite once per
// process) and gives max(range / 10, 0.1).
double axisMajorTick(int maximumTickCount, double range);

// Tools and jobs run in processes of their own: the program's own executable
// is started detached, in the current folder, with exactly one argument. The
// record of each launch travels in a file of its own in the data root
// (`VelmoraAppData::executionData_SaveForLaunch`), named to the child in its
// environment, so that launches close together, from one process or several,
// never hand a child another launch's record. Both return at once; true when
// the process started. A record that cannot be saved starts nothing (false).
// A launch that starts nothing tells the user why in a critical message box
// (over `parent`, else the active window), titled "Window not opened" for a
// tool and "Job not started" for a job, and prints the same line; off the
// GUI thread it only prints.
//
// The tool of a launch code; a given record is printed (passwords hidden) and
// saved first; without one the child reads "execution.data" as it stands.
// On the GUI thread the start is shown until the window appears
// (`ToolStarts`): `what` names it for the user ("Merge manager for Demo").
bool launchTool(const std::string& launchCode, const std::shared_ptr<DataStore>& record, QWidget* parent = nullptr,
                const QString& what = QString());
// A batch job ("SingleCPU"): the record gets "User" (the environment's USER,
// empty when unset) and "StartedBy" (this process: `startedHere`) and is
// saved. A null record starts nothing, silently. A
// record whose "ClassName" the job class check refuses is neither saved nor
// started: the user is told that this run is not available.
// `startedPid`, when given, gets the started process's id.
bool launchSingleCPU(const std::shared_ptr<DataStore>& record, QWidget* parent = nullptr,
                     int64_t* startedPid = nullptr);
// A run that this program cannot start: "Job not started", "This run is not
// available: <reason>.", told as a launch that starts nothing is told.
void tellRunNotAvailable(const QString& reason, QWidget* parent = nullptr);
// The batch jobs that `launchSingleCPU` started in this process (the latest
// 256), by the started process's id and the job's class name: a window that
// tells the outcome of the jobs it started matches a job message against
// them, since a message may come from any process. A job is held until
// forgotten.
bool startedJob_held(int64_t pid, const std::string& className);
void startedJob_forget(int64_t pid);
// Marks a job record as launched by this process ("StartedBy": its process
// id and the time of its first mark, which no other process of the host
// shares); `launchSingleCPU` marks every record it starts.
void startedHere_mark(DataStore& record);
// Whether a job record names this process as its launcher. The record's
// word only: a window checks it with the run's summary in its data root.
bool startedHere(DataStore& record);
// A started job whose process ended before it read its launch record (it
// was stopped while the program was loading) records no result of its own:
// this ends its run as failed for it (`Job_Launch::unlaunched_end`), so that
// its summary, its last status and the window's "Job failed" box tell it.
void startedJobs_check();
// Checks so every kStartedJobsCheckMs from now on, on the application's
// thread (the program's windows do; a second call does nothing).
void startedJobs_watch();
constexpr int kStartedJobsCheckMs = 2000;

// The program that launches start; empty (the default) means the running
// executable. Tests start a stand-in.
void launchProgram_set(const QString& program);

// Whether a job process can build a job of this class. The job class table
// lives with the program, above this library: the program installs its
// look-up at start-up; without one (null, the default) every class passes.
using JobClassCheck = bool (*)(const std::string& className);
void jobClassCheck_set(JobClassCheck check);
bool jobClass_known(const std::string& className);

// Ends the local process of this id at once by a system call (SIGKILL;
// TerminateProcess on Windows), never through a shell. Ids below 1 are
// refused with a report, since 0 and negative ids name process groups or
// every process the user may signal, and so are ids the system's process-id
// type cannot hold. True when the process was signalled.
bool process_kill(int64_t pid);

// The system call that process_kill makes for an accepted id; null (the
// default) means the real one. Tests record instead, so that an id the call
// should have refused never reaches the system.
using ProcessKillCall = bool (*)(int64_t pid);
void process_kill_set(ProcessKillCall call);

// The contents of a window that cannot show what it was opened on: a title
// and the reason below it, centred in a layout of the widget.
void notice_fill(QWidget* widget, const QString& title, const QString& reason);
// Whether a name the user typed or chose may become one path component
// (`path_name_valid`), and is at most `limit` bytes long where the program
// adds to it. A refused name is shown in a message box titled with the
// field's label, saying why (`path_name_refusal`: a forbidden character, a
// leading dot, or "Names may be at most N bytes long (this one has M)"), and
// printed; the caller then creates nothing.
bool pathNameAccepted(QWidget* parent, const QString& field, const QString& name, size_t limit);
bool pathNameAccepted(QWidget* parent, const QString& field, const QString& name);
// Why a name typed for `what` ("Model name") cannot become a path component,
// for the window's own message: "<what> not valid: " and the reason of
// `path_name_refusal`, or that it is shorter than `minimumBytes`; empty when
// it can.
QString nameRefusal(const QString& what, const std::string& name, size_t minimumBytes = 1);
// The refusal of a column name that names a record ID column, which imports
// never replace.
inline constexpr const char* kIdColumnRefusal = "Column name not valid: the ID columns stay as they are";

}  // namespace Tools_Qt

}  // namespace Tarnwick
