/*
 * Provides dialogs whose OK button runs checks attached to the fields inside them, along with
 * those checks and the functions that read checked fields. A check is a child object of its field;
 * fieldsAccepted collects the checks below a window and stops at the first refusal, so a dialog
 * keeps no list of its fields. Number and option checks also hold a range, which the preview
 * functions use to clamp text still being typed. The accepted functions share the parsers of the
 * checks and expect a field that has passed; the preview ones cope with unreadable text.
 */
#include "qt/Shared/widgetdialog.h"

#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWizard>
#include <QWizardPage>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/Shared/widgetdialog";
}  // namespace

WidgetDialog::WidgetDialog(QWidget* parent, const QString& title, QWidget* widget, bool withCancel)
    : QDialog(parent), m_withCancel(withCancel)
{
    build(title, widget);
}

WidgetDialog::WidgetDialog(QWidget* parent, const QString& title, QWidget* widget, int minimumWidth,
                           int minimumHeight)
    : QDialog(parent), m_withCancel(true)
{
    build(title, widget);
    // No larger than the screen leaves room for with a title bar: the OK
    // button stays on a small screen.
    QSize minimum(minimumWidth, minimumHeight);
    // Asking for 1200 by 900 where the screen has room for 1000 by 700 gives 1000 by 700.
    if (const QScreen* s = screen()) minimum = minimum.boundedTo(Tools_Qt::screenRoom(s));
    // Does not lower a minimum that is already in force after build.
    setMinimumSize(minimum.expandedTo(minimumSize()));
}

void WidgetDialog::build(const QString& title, QWidget* widget)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // A null widget gives a dialog with just the button row. The two grid types are recognised by
    // their class names as strings, so renaming one means changing it here, or it will be
    // stretched like other widgets.
    if (widget) {
        // A grid keeps its natural height; the free room goes below it.
        if (widget->inherits("Tarnwick::GridLayoutWidget") || widget->inherits("Tarnwick::GridLayoutGroupBox")) {
            layout->addWidget(widget, 0);
            layout->addStretch(10);
        } else {
            layout->addWidget(widget, 10);
        }
    }
    auto* buttons = new BoxLayoutWidget(new QHBoxLayout(), 3, 3);
    if (m_withCancel) {
        buttons->addPushButton(QStringLiteral("Cancel"), 0, this, SLOT(handleCancel()));
        m_button = buttons->addPushButton(QStringLiteral("OK"), 0, this, SLOT(handleAccept()));
    } else {
        // This button leads to handleAccept as well, so the field checks run and can keep the
        // window open even without a Cancel button.
        m_button = buttons->addPushButton(QStringLiteral("Close window"), 0, this, SLOT(handleAccept()));
    }
    m_button->setDefault(false);
    buttons->addStretch(10);
    layout->addWidget(buttons, 0);
    Tools_Qt::fitWindowTitle(this);
}

void WidgetDialog::showEvent(QShowEvent* event)
{
    // Sized on the first showing only, so a size the user has chosen survives hiding and showing
    // again.
    if (!m_shown) {
        m_shown = true;
        resize(size().expandedTo(Tools_Qt::openingSize(this, screen())).expandedTo(minimumSize()));
    }
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would press one. Repeating this on every show covers buttons added since the last one.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QDialog::showEvent(event);
}

void WidgetDialog::handleCancel()
{
    reject();
}

void WidgetDialog::handleAccept()
{
    // A refusal leaves the dialog open with m_accepted untouched.
    if (!fieldsAccepted(this)) return;
    // Set before accept(), whose signals may reach code that reads it.
    m_accepted = true;
    accept();
}

void checkPathNameOnAccept(QLineEdit* edit, const QString& field)
{
    checkPathNameOnAccept(edit, field, kMaxNameBytes);
}

void checkPathNameOnAccept(QLineEdit* edit, const QString& field, size_t limit)
{
    // The check is a child of the field and goes with it, so the captured pointer does not outlive
    // the field. The text is read when OK is pressed, not when the check is attached.
    new DialogAcceptCheck(edit, [edit, field, limit](QWidget* parent) {
        return Tools_Qt::pathNameAccepted(parent, field, edit->text(), limit);
    });
}

bool refuseField(QWidget* parent, const QString& field, const QString& why)
{
    std::cout << "Refused " << field.toStdString() << ": " << why.toStdString() << std::endl;
    AskUser::instance().message(parent, field, why);
    // Constantly false, so that a check can tell the user and refuse in one return statement.
    return false;
}

void checkNewNameOnAccept(QLineEdit* edit, const QString& field, std::function<bool(const QString&)> longEnough)
{
    new DialogAcceptCheck(edit, [edit, field, longEnough = std::move(longEnough)](QWidget* parent) {
        // Asked before the name rules, so a short name gets the message about its length. An empty
        // function skips this test.
        if (longEnough && !longEnough(edit->text()))
            return refuseField(parent, field, QStringLiteral("\"%1\" needs at least two characters.").arg(field));
        return Tools_Qt::pathNameAccepted(parent, field, edit->text());
    });
}

void checkFolderOnAccept(QLineEdit* edit, const QString& field)
{
    new DialogAcceptCheck(edit, [edit, field](QWidget* parent) {
        const QString folder = edit->text();
        if (folder.isEmpty())
            return refuseField(parent, field, QStringLiteral("\"%1\" is empty: choose an existing folder.").arg(field));
        if (!VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder.toStdString())))
            return refuseField(parent, field,
                               QStringLiteral("\"%1\": the folder \"%2\" does not exist.").arg(field, folder));
        return true;
    });
}

void checkOutputFileOnAccept(QLineEdit* edit, const QString& field)
{
    new DialogAcceptCheck(edit, [edit, field](QWidget* parent) {
        const QString file = edit->text();
        if (file.isEmpty())
            return refuseField(parent, field, QStringLiteral("\"%1\" is empty: choose the file to write.").arg(field));
        const std::string refused = VelmoraAppData::instance().output_path_refusal(file.toStdString(), false);
        if (!refused.empty())
            return refuseField(parent, field,
                               QStringLiteral("\"%1\": \"%2\" is refused: %3.")
                                   .arg(field, file, QString::fromStdString(refused)));
        // The file itself need not exist, but its folder must: for "/data/out/a.txt" that is
        // "/data/out".
        const QString folder = QFileInfo(file).absolutePath();
        if (!VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder.toStdString())))
            return refuseField(parent, field,
                               QStringLiteral("\"%1\": the folder \"%2\" does not exist.").arg(field, folder));
        return true;
    });
}

namespace {

// The limits as the refusal says them: "%g"-like, without exponent for the
// counts and numbers the dialogs ask for.
QString limitText(double v) { return QString::number(v, 'g', 12); }

// Why OK refuses a number outside minimum..maximum (either open).
bool refuseRange(QWidget* parent, const QString& field, const QString& kind, double minimum, double maximum)
{
    // The largest finite double, with either sign, stands for an open end. A minimum of 0 with an
    // open maximum therefore reads "of at least 0", not a range up to a huge number.
    const bool low = minimum > -std::numeric_limits<double>::max();
    const bool high = maximum < std::numeric_limits<double>::max();
    QString why;
    if (low && high)
        why = QStringLiteral("\"%1\" takes %2 from %3 to %4.").arg(field, kind, limitText(minimum), limitText(maximum));
    else if (low)
        why = QStringLiteral("\"%1\" takes %2 of at least %3.").arg(field, kind, limitText(minimum));
    else
        why = QStringLiteral("\"%1\" takes %2 of at most %3.").arg(field, kind, limitText(maximum));
    return refuseField(parent, field, why);
}

// The readings the checks and the accepted values share, the job
// launcher's own (number_text_read): the whole text, blanks around it
// aside, decimal in the C locale.
bool readNumber(const QString& text, double& v) { return number_text_read(text.trimmed().toStdString(), v); }

bool readCount(const QString& text, qlonglong& v)
{
    // int64_t and qlonglong can be different types of the same size, so the reference cannot be
    // passed straight on. `v` keeps its value when the text is refused.
    int64_t count = 0;
    if (!count_text_read(text.trimmed().toStdString(), count)) return false;
    v = static_cast<qlonglong>(count);
    return true;
}

// The check of a line edit on OK: empty, not `kind` (`parse` is false) or
// outside minimum .. maximum is refused, naming the field.
template <typename Value, typename Parse>
void checkOnAccept(QLineEdit* edit, const QString& field, const QString& kind, Value minimum, Value maximum,
                   Parse parse, bool whole)
{
    auto check = [edit, field, kind, minimum, maximum, parse](QWidget* parent) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            return refuseField(parent, field, QStringLiteral("\"%1\" is empty: enter %2.").arg(field, kind));
        Value v{};
        if (!parse(text, v))
            return refuseField(parent, field, QStringLiteral("\"%1\": \"%2\" is not %3.").arg(field, text, kind));
        if (v < minimum || v > maximum)
            return refuseRange(parent, field, kind, static_cast<double>(minimum), static_cast<double>(maximum));
        return true;
    };
    // The range is kept as doubles for counts too; `whole` tells previewNumber to read the text as
    // a count.
    new NumberAcceptCheck(edit, check, static_cast<double>(minimum), static_cast<double>(maximum), whole);
}

// A field read without the check that would have refused its text.
template <typename Value, typename Parse>
Value accepted(const QLineEdit* edit, Parse parse)
{
    // A null field or unreadable text is reported and, if the report returns, gives 0. Call this
    // after the field's check has passed, since 0 cannot be told from a typed 0.
    Value v{};
    if (edit && parse(edit->text(), v)) return v;
    VELMORA_REPORT("A field was read that its check would refuse: \"" +
                   (edit ? edit->text().toStdString() : std::string("(no field)")) + "\"");
    return Value{};
}

}  // namespace

void checkNumberOnAccept(QLineEdit* edit, const QString& field, double minimum, double maximum)
{
    checkOnAccept(edit, field, QStringLiteral("a number"), minimum, maximum, readNumber, false);
}

void checkCountOnAccept(QLineEdit* edit, const QString& field, int64_t minimum, int64_t maximum)
{
    // Both ends become qlonglong so that the template's Value is the type readCount fills in.
    checkOnAccept(edit, field, QStringLiteral("a whole number"), qlonglong{minimum}, qlonglong{maximum}, readCount,
                  true);
}

double acceptedNumber(const QLineEdit* edit) { return accepted<double>(edit, readNumber); }

int64_t acceptedCount(const QLineEdit* edit) { return accepted<qlonglong>(edit, readCount); }

namespace {

template <typename Value, typename Parse>
Value previewed(const QLineEdit* edit, Value fallback, Value minimum, Value maximum, Parse parse)
{
    Value v{};
    // Nothing is reported here, because half-typed text is normal in a preview.
    if (!edit || !parse(edit->text(), v)) v = fallback;
    // The fallback is clamped as well: with a range of 10 to 20, a fallback of 5 gives 10. Should
    // the minimum exceed the maximum, the maximum wins.
    return std::min(std::max(minimum, v), maximum);
}

}  // namespace

double previewNumber(const QLineEdit* edit, double fallback, double minimum, double maximum)
{
    return previewed(edit, fallback, minimum, maximum, readNumber);
}

int64_t previewCount(const QLineEdit* edit, int64_t fallback, int64_t minimum, int64_t maximum)
{
    return previewed<qlonglong>(edit, fallback, minimum, maximum, readCount);
}

const NumberAcceptCheck* numberCheckOf(const QLineEdit* edit)
{
    // Direct children belong to this very field. An OptionAcceptCheck is found too, as it derives
    // from NumberAcceptCheck; with several such checks on a field, the first one found supplies
    // the range.
    return edit ? edit->findChild<const NumberAcceptCheck*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Options that are neither numbers nor counts get an open range, so previews of their fields are
// not clamped. m_option refers to the declaration itself, whose address windowAccepted compares,
// so the declaration must outlive the check.
OptionAcceptCheck::OptionAcceptCheck(QObject* owner, Check check, const JobOption& option, const QString& field)
    : NumberAcceptCheck(owner, std::move(check),
                        option.kind == JobOption::Kind::Number || option.kind == JobOption::Kind::Count
                            ? option.minimum
                            : -std::numeric_limits<double>::max(),
                        option.kind == JobOption::Kind::Number || option.kind == JobOption::Kind::Count
                            ? option.maximum
                            : std::numeric_limits<double>::max(),
                        option.kind == JobOption::Kind::Count),
      m_option(option),
      m_field(field)
{
}

const OptionAcceptCheck* optionCheckOf(const QObject* field)
{
    return field ? field->findChild<const OptionAcceptCheck*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void feedsNoOption(QLineEdit* edit, const QString& why)
{
    // The mark is a child object of the field, which is how noOptionFieldOf finds it again.
    if (edit) new NoOptionField(edit, why);
}

const NoOptionField* noOptionFieldOf(const QObject* field)
{
    return field ? field->findChild<const NoOptionField*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

namespace {

const JobOption* declaredOption(const JobOptions& options, const char* key)
{
    const JobOption* option = options.find(key);
    // After the report the caller gets null and carries on: optionText without a default,
    // checkOptionOnAccept with a plain number check.
    if (!option) VELMORA_REPORT(std::string("A field is bound to the option \"") + key + "\", which its job does not declare");
    return option;
}

// Whether `value`, which `option` of `options` takes, lies in the window
// that the number and count fields of the same window bound to `options`
// give it (an option with a window of its own, JobOption::placedBy);
// refused under `field` when not. The windows are asked in the declaration's order from the
// first, so that each basis is whole when a later window reads it: a field
// whose text or window does not fit is left to its own check.
bool windowAccepted(QWidget* parent, const QLineEdit* edit, const QString& field, const JobOptions& options,
                    const JobOption& option, double value)
{
    if (!option.window) return true;
    // A scratch record of what the window's fields hold at this moment, so that the window
    // functions can read it as they would a job's record.
    DataStore record;
    std::vector<std::pair<std::string, QString>> labels;
    for (const OptionAcceptCheck* other : edit->window()->findChildren<const OptionAcceptCheck*>()) {
        const auto* bound = qobject_cast<const QLineEdit*>(other->parent());
        const JobOption::Kind kind = other->m_option.kind;
        // Leaves out fields whose check is not being asked, indexed options, kinds other than
        // numbers and counts, and fields bound to another set of options. The last are told apart
        // by address, because two sets may use the same key.
        if (!bound || !other->asked() || !other->m_option.indexedBy.empty() ||
            (kind != JobOption::Kind::Number && kind != JobOption::Kind::Count) ||
            options.find(other->m_option.key) != &other->m_option)
            continue;
        const std::string text = bound->text().toStdString();
        // This field's own check will refuse it, so the current one is let through rather than
        // judged against a bad basis.
        if (!JobOptions::refusal(other->m_option, text).empty()) return true;
        record.value_set(other->m_option.key, text);
        labels.emplace_back(other->m_option.key, other->m_field);
    }
    const auto limit = [](double v) { return QString::fromStdString(format_shortest_c(v)); };
    for (const JobOption& o : options.options()) {
        if (!o.window || !record.value_exists(o.key)) continue;
        double held = 0.0;
        // The value just read is used for the option being checked; the others are read from the
        // scratch record.
        if (&o == &option) held = value;
        else if (!readNumber(QString::fromStdString(record.value_get(o.key, "")), held)) return true;
        const JobOption::Window w = o.window(options, record);
        const bool inside = held >= w.minimum && held <= w.maximum;
        if (&o != &option) {
            // Suppose B may be at most A, and C at most B. With A 10, B 20 and C 15, the check of
            // C stops here and leaves the refusal to B. With B 8 it goes on and refuses C, as 15
            // is above 8.
            if (!inside) return true;
            continue;
        }
        if (inside) return true;
        // The basis names options by their quoted keys; these are swapped for the field labels,
        // which the user can see on screen.
        QString basis = QString::fromStdString(w.basis);
        for (const auto& [key, label] : labels)
            basis.replace(QString::fromStdString("\"" + key + "\""), QStringLiteral("\"%1\"").arg(label));
        return refuseField(parent, field,
                           QStringLiteral("\"%1\" takes a number from %2 to %3 while %4 is %5.")
                               .arg(field, limit(w.minimum), limit(w.maximum), basis, limit(w.basisValue)));
    }
    // Reached when the option was not gathered into the record above, as for one that is indexed.
    return true;
}

}  // namespace

QString optionText(const JobOptions& options, const char* key, DataStore* record, const QString& preset)
{
    const JobOption* option = declaredOption(options, key);
    // A recorded value comes first, even an empty one, then a preset that is not empty, then the
    // declared default.
    if (record && record->value_exists(key)) return QString::fromStdString(record->value_get(key, ""));
    if (!preset.isEmpty()) return preset;
    return option ? QString::fromStdString(option->defaultText) : QString();
}

void checkOptionOnAccept(QLineEdit* edit, const QString& field, const JobOptions& options, const char* key)
{
    const JobOption* option = declaredOption(options, key);
    if (!option) {
        checkNumberOnAccept(edit, field);
        return;
    }
    // The lambda keeps pointers to the option and to the whole set, not copies, so `options` must
    // live as long as the field.
    auto check = [edit, field, option, declared = &options](QWidget* parent) {
        const QString text = edit->text();
        const QString takes = QString::fromStdString(option->takes());
        if (text.trimmed().isEmpty())
            return refuseField(parent, field, QStringLiteral("\"%1\" is empty: it takes %2.").arg(field, takes));
        // Read as the launcher reads the record, and as the window reads
        // the field (acceptedNumber): a text one of them would not take is
        // refused.
        // A path that the job would refuse says why (an output among the
        // program's own files, a relative one, a missing input).
        if (option->kind == JobOption::Kind::Path) {
            // The path goes to the rules as typed, blanks included; the trimmed text served just
            // the test for emptiness.
            const std::string refused = JobOptions::refusal(*option, text.toStdString());
            if (refused.empty()) return true;
            const std::string why = JobOptions::reason(*option, text.toStdString());
            QString said = QStringLiteral("\"%1\": \"%2\" does not fit: it takes %3").arg(field, text, takes);
            if (!why.empty()) said += QStringLiteral(": ") + QString::fromStdString(why);
            return refuseField(parent, field, said + QStringLiteral("."));
        }
        // A number has to satisfy both the option's rules and the reader that acceptedNumber or
        // acceptedCount will use, or a text could pass here and fail when it is read.
        bool fits = JobOptions::refusal(*option, text.toStdString()).empty();
        double number = 0.0;
        qlonglong count = 0;
        if (fits && option->kind == JobOption::Kind::Number) fits = readNumber(text, number);
        if (fits && option->kind == JobOption::Kind::Count) fits = readCount(text, count);
        // The window set by other fields is judged last, and just for numbers, once the value is
        // known to be good by itself.
        if (fits)
            return option->kind != JobOption::Kind::Number ||
                   windowAccepted(parent, edit, field, *declared, *option, number);
        // Tells a readable value the option does not take from text that is no number. Where 1 to
        // 10 is allowed, 12 gets the short message with the range, while "abc" is quoted back as
        // not fitting.
        const bool readable = option->kind == JobOption::Kind::Number ? readNumber(text, number)
                              : option->kind == JobOption::Kind::Count ? readCount(text, count)
                                                                        : false;
        if (readable) return refuseField(parent, field, QStringLiteral("\"%1\" takes %2.").arg(field, takes));
        // A name says why the project's name check refuses it.
        const std::string why = JobOptions::reason(*option, text.toStdString());
        // A name is quoted with its outer blanks, since they may be the reason it was refused;
        // other kinds are quoted trimmed.
        return refuseField(parent, field,
                           QStringLiteral("\"%1\": \"%2\" does not fit: it takes %3%4.")
                               .arg(field, option->kind == JobOption::Kind::Name ? text : text.trimmed(), takes,
                                    why.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(why)));
    };
    new OptionAcceptCheck(edit, check, *option, field);
}

double previewNumber(const QLineEdit* edit, double fallback)
{
    // A null field or one without a number check has no range, so the value or the fallback comes
    // back unclamped.
    const NumberAcceptCheck* check = numberCheckOf(edit);
    if (!check) return previewNumber(edit, fallback, -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::max());
    // A count's text reads as its check reads it.
    if (check->m_whole) {
        qlonglong v = 0;
        // Text that is no count gives the fallback, held to the field's range like a typed value.
        if (!readCount(edit->text(), v)) return std::min(std::max(check->m_minimum, fallback), check->m_maximum);
        return std::min(std::max(check->m_minimum, static_cast<double>(v)), check->m_maximum);
    }
    return previewNumber(edit, fallback, check->m_minimum, check->m_maximum);
}

int64_t previewCount(const QLineEdit* edit, int64_t fallback)
{
    const NumberAcceptCheck* check = numberCheckOf(edit);
    if (!check) return previewCount(edit, fallback, std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max());
    // The ends of a number's range, taken inward to whole numbers.
    const auto low = static_cast<int64_t>(std::max(std::ceil(check->m_minimum), -9.0e18));
    // Ends beyond 9.0e18 are cut to it, because casting a double that int64_t cannot hold is
    // undefined. A range of 0.5 to 3.7 becomes 1 to 3.
    const auto high = static_cast<int64_t>(std::min(std::floor(check->m_maximum), 9.0e18));
    return previewCount(edit, fallback, low, high);
}

namespace {

// An end that another field sets: `end()` is the lowest number OK takes
// with `lower`, else the highest.
void checkEndOnAccept(QLineEdit* edit, const QString& field, std::function<double()> end, const QString& what,
                      bool lower)
{
    new DialogAcceptCheck(edit, [edit, field, end = std::move(end), what, lower](QWidget* parent) {
        // Asked on OK, so the limit follows what the other field holds by then.
        const double limit = end();
        // Reports text that is no number, so attach the field's own number check first:
        // fieldsAccepted stops at that refusal and does not get here.
        const double v = acceptedNumber(edit);
        // The limit itself passes in both directions: with 5 as the least, 5 is taken and 4.9
        // refused.
        if (lower ? v >= limit : v <= limit) return true;
        return refuseField(parent, field,
                           QStringLiteral("\"%1\" must be at %2 %3 (%4).")
                               .arg(field, lower ? QStringLiteral("least") : QStringLiteral("most"),
                                    limitText(limit), what));
    });
}

}  // namespace

void checkAtLeastOnAccept(QLineEdit* edit, const QString& field, std::function<double()> least, const QString& what)
{
    checkEndOnAccept(edit, field, std::move(least), what, true);
}

void checkAtMostOnAccept(QLineEdit* edit, const QString& field, std::function<double()> most, const QString& what)
{
    checkEndOnAccept(edit, field, std::move(most), what, false);
}

void askChecksWhile(QObject* control, const std::function<bool()>& asked)
{
    if (!control) return;
    // Reaches the checks that the control has at this moment. Call it after attaching them; one
    // added later does not get the condition, nor do checks on fields nested inside the control.
    for (DialogAcceptCheck* check : control->findChildren<DialogAcceptCheck*>(Qt::FindDirectChildrenOnly))
        check->setAsked(asked);
}

bool fieldsAccepted(QWidget* root)
{
    if (!root) return true;
    // Stops at the first refusal, so one press of OK brings up one message at most. Fields nested
    // at any depth below `root` are included.
    for (const DialogAcceptCheck* check : root->findChildren<DialogAcceptCheck*>())
        if (!check->passes(root)) return false;
    return true;
}

namespace {

class CheckedWizardPage : public QWizardPage {
public:
    explicit CheckedWizardPage(DialogAcceptCheck::Check check) : m_check(std::move(check)) {}
    bool validatePage() override
    {
        // The wizard calls this before leaving the page forward, and false keeps it there. The
        // fields come first, so m_check can read them as accepted values.
        if (!fieldsAccepted(this)) return false;
        return !m_check || m_check(this);
    }

private:
    DialogAcceptCheck::Check m_check;
};

// "Do not show again": stored with the program defaults, a failure told.
void suggestionsOff(QWidget* window)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    // The setting is stored while the arguments are worked out; saveLanded then receives whether
    // that succeeded.
    saveLanded(window, QStringLiteral("Setting not saved"), QStringLiteral("program defaults"),
               app.defaults_file_path(), app.suggestions_set(false));
}

}  // namespace

QWizardPage* checkedWizardPage(DialogAcceptCheck::Check check) { return new CheckedWizardPage(std::move(check)); }

bool runCheckedWizard(QWizard& wizard, const DialogAcceptCheck::Check& check)
{
    // Cancelling ends the loop with false. A refusal by `check` brings the wizard up again, as
    // often as needed; without a check the first acceptance is final.
    while (wizard.exec() == QDialog::Accepted) {
        if (!check || check(&wizard)) return true;
        // Back to the first page; the controls keep what was typed.
        wizard.restart();
    }
    return false;
}

WaitDialog::WaitDialog(QWidget* parent, const QString& title, const QString& message) : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(message), 10);
}

WaitDialog::~WaitDialog()
{
    hide();
    std::cout << "WaitDialog::~WaitDialog()" << std::endl;
}

SuggestionDialog::SuggestionDialog(QWidget* parent, const QString& title, const QStringList& suggestions)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    layout->addWidget(panel, 10);
    for (const QString& suggestion : suggestions) {
        m_suggestions.push_back(suggestion);
        // The suggestion buttons share one slot, which tells them apart by their text. The texts
        // are therefore kept in m_suggestions in the order given.
        panel->addPushButton(suggestion, 0, this, SLOT(handle_ok()));
    }
    panel->addSpacing(30);
    panel->addPushButton(QStringLiteral("Close window"), 0, this, SLOT(handle_cancel()));
    panel->addSpacing(30);
    m_quitCheck = panel->addCheckBox(QStringLiteral("Quit showing suggestions"), 0, nullptr, nullptr);
}

int SuggestionDialog::showSuggestions(QWidget* parent, const QString& title, const QStringList& suggestions)
{
    SuggestionDialog dialog(parent, title, suggestions);
    dialog.exec();
    // The position of the chosen text in `suggestions`. After a cancel, m_index still has its
    // initial value.
    return dialog.m_index;
}

void SuggestionDialog::handle_ok()
{
    // Null unless the slot was called through a push button's signal, and then nothing happens.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button) return;
    // Stored while the dialog is still open, so that a failure message has a window to belong to.
    // The tick counts whichever button ends the dialog, as handle_cancel does the same.
    if (m_quitCheck->isChecked()) suggestionsOff(this);
    bool found = false;
    // The search runs on after a match, so among equal texts the last one wins: pressing "a" in
    // the list "a", "b", "a" gives index 2.
    for (size_t i = 0; i < m_suggestions.size(); ++i) {
        if (m_suggestions[i] == button->text()) {
            m_index = static_cast<int>(i);
            m_chosen = true;
            found = true;
        }
    }
    if (found) accept();
}

void SuggestionDialog::handle_cancel()
{
    if (m_quitCheck->isChecked()) suggestionsOff(this);
    reject();
}

}  // namespace Tarnwick
