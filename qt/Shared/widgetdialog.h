#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWizard;
class QWizardPage;

namespace Tarnwick {

class DataStore;
class JobOptions;
struct JobOption;

// The modal option dialog: a title, one widget (as a rule an option panel,
// which the dialog takes as its child) and a button row, "Cancel" and "OK" or
// only "Close window". No button is a default button, so Return in a line
// edit neither closes it nor presses a button of the panel; Escape and the close button reject it. Owners run
// `exec` and apply the panel's values only when `m_accepted` is set. OK asks
// every DialogAcceptCheck of the dialog's widgets first: while one refuses,
// the dialog stays open with what was typed.
class WidgetDialog : public QDialog {
    Q_OBJECT
public:
    WidgetDialog(QWidget* parent, const QString& title, QWidget* widget, bool withCancel = true);
    // With Cancel, and at least the given size where the screen leaves room
    // for it with a title bar.
    WidgetDialog(QWidget* parent, const QString& title, QWidget* widget, int minimumWidth, int minimumHeight);

    QPushButton* m_button = nullptr;
    bool m_withCancel = true;
    bool m_accepted = false;

public Q_SLOTS:
    void handleCancel();
    void handleAccept();

protected:
    // The first show opens the dialog at its content's size hint, within the
    // screen's room (Qt's own first size stops at two thirds of the screen).
    // No button of the panel becomes a default button when it gets the
    // focus: Return in a field presses no button (a panel's "Edit
    // dictionary" would start an editor).
    void showEvent(QShowEvent* event) override;

private:
    void build(const QString& title, QWidget* widget);
    bool m_shown = false;
};

// A check that a control carries into whichever WidgetDialog shows it (a
// name that cannot become a folder, say): made as a child of the control,
// asked on OK with the dialog as parent for its message; a refusal says why
// and gives false.
class DialogAcceptCheck : public QObject {
    Q_OBJECT
public:
    using Check = std::function<bool(QWidget* parent)>;
    DialogAcceptCheck(QObject* owner, Check check) : QObject(owner), m_check(std::move(check)) {}
    // Passes without asking while `asked` (when given) is false.
    bool passes(QWidget* parent) const { return !asked() || !m_check || m_check(parent); }
    // Whether OK asks this check now (askChecksWhile).
    bool asked() const { return !m_asked || m_asked(); }
    void setAsked(std::function<bool()> asked) { m_asked = std::move(asked); }

private:
    Check m_check;
    std::function<bool()> m_asked;
};

// The check of a number or count field (checkNumberOnAccept,
// checkCountOnAccept) with the range it takes: a live read of the field
// reads it as the check does, within that range.
class NumberAcceptCheck : public DialogAcceptCheck {
    Q_OBJECT
public:
    NumberAcceptCheck(QObject* owner, Check check, double minimum, double maximum, bool whole)
        : DialogAcceptCheck(owner, std::move(check)), m_minimum(minimum), m_maximum(maximum), m_whole(whole)
    {
    }
    const double m_minimum;
    const double m_maximum;
    const bool m_whole;  // a count
};

// The number or count check `edit` carries; null when it carries none.
const NumberAcceptCheck* numberCheckOf(const QLineEdit* edit);

// The check of a field whose value goes into a job's record under a key the
// job declares (checkOptionOnAccept): it takes what the declaration takes,
// so that the window and the job cannot disagree, and it names the option it
// is bound to.
class OptionAcceptCheck : public NumberAcceptCheck {
    Q_OBJECT
public:
    OptionAcceptCheck(QObject* owner, Check check, const JobOption& option, const QString& field);
    const JobOption& m_option;  // the job's declaration (static)
    const QString m_field;      // the label its refusals are said under
};

// The option check `field` carries; null when it carries none.
const OptionAcceptCheck* optionCheckOf(const QObject* field);

// What a field of a dialog that starts a job says of itself when its text
// goes into no option of the job's record (a value only the window uses, one
// the record carries that no job reads, one stored in a model or in a part
// of the record that holds no options): made by feedsNoOption as a child of
// the field. Every other field of such a dialog is bound to an option its
// job declares (checkOptionOnAccept).
class NoOptionField : public QObject {
    Q_OBJECT
public:
    NoOptionField(QObject* field, const QString& why) : QObject(field), m_why(why) {}
    const QString m_why;  // where the text goes instead
};
void feedsNoOption(QLineEdit* edit, const QString& why);
// The mark `field` carries; null when it carries none.
const NoOptionField* noOptionFieldOf(const QObject* field);
// The text a field bound to `key` of `options` starts with: what `record`
// holds under the key (when given and it holds it), else the window's
// `preset` (when not empty), else the declared default; empty when there is
// none of them. The window writes the key whenever it runs the job, so its
// preset, not the declared default (the value of an absent key), is what an
// untouched field runs with. A key not declared is reported.
QString optionText(const JobOptions& options, const char* key, DataStore* record = nullptr,
                   const QString& preset = QString());
// Binds `edit` to the declared option `key` of `options`: OK accepts its text
// only as the job's launcher would (JobOptions::refusal) and as
// acceptedNumber / acceptedCount read it, and a refusal, said under
// `field`, says what the option takes ("takes a number from 10 to 1000").
// The field keeps the text it starts with (optionText); an empty one is
// refused. A key not declared is reported and the field then takes any
// finite number.
void checkOptionOnAccept(QLineEdit* edit, const QString& field, const JobOptions& options, const char* key);

// The checks that `control` carries are asked only while `asked` holds: the
// fields of a page or an option not chosen are not read, and so not refused.
void askChecksWhile(QObject* control, const std::function<bool()>& asked);

// Why OK refuses a field: a message titled with the field's label (and the
// same line on standard output). False, for a DialogAcceptCheck to answer.
bool refuseField(QWidget* parent, const QString& field, const QString& why);
// A DialogAcceptCheck on `edit`: OK accepts its text only as one path
// component (Tools_Qt::pathNameAccepted, said under `field`), and, with
// `limit`, one of at most that many bytes (a name the program adds to).
void checkPathNameOnAccept(QLineEdit* edit, const QString& field);
void checkPathNameOnAccept(QLineEdit* edit, const QString& field, size_t limit);
// The name of something new (a survey, a binning): OK accepts it only when
// `longEnough` finds the text the two characters long that a name needs
// (counted as the caller counts them), and then only as one path component;
// a refusal is said under `field`.
void checkNewNameOnAccept(QLineEdit* edit, const QString& field, std::function<bool(const QString&)> longEnough);
// The folder a job writes into: OK accepts only the path of an existing
// folder, as typed; an empty text or a folder that is not there is said
// under `field`.
void checkFolderOnAccept(QLineEdit* edit, const QString& field);
// A file a job writes: OK accepts a text that is not empty, that names no
// place the application data refuses for an output (a relative path, one
// among the program's own files of a data root:
// VelmoraAppData::output_path_refusal) and whose folder exists, said under
// `field`.
void checkOutputFileOnAccept(QLineEdit* edit, const QString& field);
// A number a job reads: OK accepts a text that reads whole as a number, in
// the C locale as the jobs read it, from `minimum` to `maximum`; an empty
// text, any other text or a number outside is said under `field`.
void checkNumberOnAccept(QLineEdit* edit, const QString& field, double minimum = -std::numeric_limits<double>::max(),
                         double maximum = std::numeric_limits<double>::max());
// The same for a count: a whole number from `minimum` to `maximum`.
void checkCountOnAccept(QLineEdit* edit, const QString& field, int64_t minimum, int64_t maximum);
// The value of a field once its check above let OK pass: the text read as
// the check read it, so that what is used is what was typed and checked. A
// text the check would refuse (a field read without its check) is reported
// and gives 0.
double acceptedNumber(const QLineEdit* edit);
int64_t acceptedCount(const QLineEdit* edit);
// What a live preview draws with from a field that such a check guards:
// the text read as the check reads it, `fallback` when it does not read,
// limited to minimum..maximum (the maximum wins when they cross). Unlike
// Tools_Qt::readDoubleClamped the field keeps what was typed, so that OK
// still refuses a text its check refuses, and uses what was typed, not what
// the preview drew with.
double previewNumber(const QLineEdit* edit, double fallback, double minimum, double maximum);
int64_t previewCount(const QLineEdit* edit, int64_t fallback, int64_t minimum, int64_t maximum);
// The same within the range of the field's own check (numberCheckOf), so
// that a live display and OK read one number from one text: a text OK takes
// is drawn with as typed, whole. A field without a check is read unlimited.
// Tools_Qt::readDoubleClamped and readIntClamped read a checked field so
// too, and never write into it.
double previewNumber(const QLineEdit* edit, double fallback);
int64_t previewCount(const QLineEdit* edit, int64_t fallback);
// A lower end that another field sets: OK accepts the number in `edit`
// (checked with checkNumberOnAccept or checkCountOnAccept first) only when it
// is at least `least()`, and says so under `field`, naming what sets the end
// (`what`, as "the initial node spacing").
void checkAtLeastOnAccept(QLineEdit* edit, const QString& field, std::function<double()> least, const QString& what);
// The same for an upper end that another field sets: at most `most()`.
void checkAtMostOnAccept(QLineEdit* edit, const QString& field, std::function<double()> most, const QString& what);
// Whether every DialogAcceptCheck under `root` passes, asked in the order
// the controls were made, with `root` as the parent of their messages; the
// first that refuses says why and ends the asking. OK of a WidgetDialog and
// a checked wizard page ask this, and so does any other button that takes
// what was typed (a dialog's own OK, a panel's "Apply").
bool fieldsAccepted(QWidget* root);

// A wizard page that lets its wizard go on (Next, or Finish on the last
// page) only when every DialogAcceptCheck of its controls passes and then
// `check` (which may be empty); the check that refuses says why.
QWizardPage* checkedWizardPage(DialogAcceptCheck::Check check);
// Runs the wizard modally; true once it is accepted with `check` passing,
// false when it is cancelled. Its checked pages refuse values already; a
// wizard accepted with a refused value all the same (one changed after its
// page was left) says why and opens again on its first page with
// everything as it was typed.
bool runCheckedWizard(QWizard& wizard, const DialogAcceptCheck::Check& check);

// A message shown while the calling window works on the main thread. The
// destructor hides it and prints "WaitDialog::~WaitDialog()".
class WaitDialog : public QDialog {
    Q_OBJECT
public:
    WaitDialog(QWidget* parent, const QString& title, const QString& message);
    ~WaitDialog() override;
};

// Suggested next steps as buttons, with "Quit showing suggestions" to switch
// them off for good ("SuggestionsOn" of the per-user defaults).
class SuggestionDialog : public QDialog {
    Q_OBJECT
public:
    SuggestionDialog(QWidget* parent, const QString& title, const QStringList& suggestions);

    // Runs one dialog; the chosen suggestion's index, -999 for none.
    static int showSuggestions(QWidget* parent, const QString& title, const QStringList& suggestions);

    std::vector<QString> m_suggestions;
    QCheckBox* m_quitCheck = nullptr;
    bool m_chosen = false;
    int m_index = -999;

public Q_SLOTS:
    void handle_ok();
    void handle_cancel();
};

}  // namespace Tarnwick
