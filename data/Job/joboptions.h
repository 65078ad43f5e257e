#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class JobOptions;

// One option that a job reads from its execution record.
struct JobOption {
    enum class Kind {
        Number,  // a finite number (C locale) from `minimum` to `maximum`
        Count,   // a whole number (base 10) from `minimum` to `maximum`
        Choice,  // one of `choices`, as written
        Name,    // a name that becomes a file or folder name
        Path,    // a file or folder
        List,    // a string list of the record
        Child,   // a child record (an operation) with options of its own (`child`)
        Flag,    // a check box or radio button: "1" on, "0" off, as the windows write them
        Part,    // a binary part of the record (a flow's stream, a trend, a polygon): no text to check
        Ignored, // a key a window writes that the job does not use (the other of two radio buttons)
    };

    std::string key;
    Kind kind = Kind::Number;
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<std::string> choices;
    // The options of a child record, declared as the job's are (static).
    const JobOptions* child = nullptr;
    // The value of an absent key, as the record would hold it; none for a
    // required option, and none for one whose absence the job gives a
    // meaning of its own (a value derived from other options).
    std::string defaultText;
    bool hasDefault = false;
    bool required = false;
    // The flag option (declared as a flag) without which the job does
    // not use this one; empty when it always does. While the flag is off the
    // value is neither checked nor used, as the windows leave such a field
    // unchecked.
    std::string onlyWith;
    // The flag's state when the record does not hold it.
    bool onlyWithDefault = false;
    // A path that must name an existing file or folder.
    bool mustExist = false;
    // What a path names that the job writes a user's output at.
    enum class Output {
        None,    // an input, or a path the job does not write at
        File,    // the file the job writes
        Folder,  // the folder the job writes its files into
    };
    Output output = Output::None;
    // The count option whose value N makes this a family of keys, "key0" to
    // "key<N-1>" (one per event of a list), each read as this option; empty
    // for one key.
    std::string indexedBy;

    // The window of a number that hangs on other options of the record (a
    // layer's velocity above the one before it): the value an absent key
    // stands for, the window a present one must lie in, and what it hangs
    // on, for a refusal (the keys, and their value in the window's terms).
    struct Window {
        double derived = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        std::string basis;
        double basisValue = 0.0;
    };
    using WindowOf = Window (*)(const JobOptions& declared, DataStore& record);
    // Null for a number whose range is all of it.
    WindowOf window = nullptr;

    static JobOption number(const std::string& key, double defaultValue, double minimum, double maximum);
    static JobOption count(const std::string& key, int64_t defaultValue, int64_t minimum, int64_t maximum);
    // Any finite number; any whole number a 32-bit integer holds (a job
    // that limits the value no further).
    static JobOption number(const std::string& key, double defaultValue);
    static JobOption count(const std::string& key, int32_t defaultValue);
    // A number or count without a default: absent, the job derives it.
    static JobOption derivedNumber(const std::string& key, double minimum, double maximum);
    static JobOption choice(const std::string& key, const std::string& defaultValue,
                            std::vector<std::string> choices);
    // A check box: "1" (on) or "0" (off), nothing else; `defaultValue` for
    // an absent key.
    static JobOption flag(const std::string& key, bool defaultValue);
    // A name that becomes a file or folder name (the project's one name
    // check, `path_name_refusal`); refused with the check's reason.
    static JobOption name(const std::string& key, bool required);
    // The same, with the name an absent key stands for (a text, never
    // taken for `required`).
    static JobOption name(const std::string& key, const char* defaultValue);
    // A file or folder; a required one may not be empty.
    static JobOption path(const std::string& key, bool required);
    // A string list of the record; a required one holds one entry or more.
    static JobOption list(const std::string& key, bool required);
    // The child record `key`, checked against `options` when the record
    // holds it.
    static JobOption childRecord(const std::string& key, const JobOptions& options);
    // The binary part `key` of the record, which the job reads whole and
    // whose own reader checks it.
    static JobOption part(const std::string& key);
    // A key the program's window writes into the record that the job does
    // not use (the other radio button of a pair whose first one it reads):
    // any text is taken, and nothing reads it.
    static JobOption ignored(const std::string& key);

    // This option, used only while the flag `flagKey` is on (`flagDefault`
    // when the record does not hold the flag, as the job reads it).
    JobOption when(const std::string& flagKey, bool flagDefault = false) const;
    // This option without a default: a record that does not hold it is
    // refused.
    JobOption requiredWithout() const;
    // This path, refused unless it names an existing file or folder.
    JobOption existing() const;
    // This path as the file (or, with `folder`, the folder of files) that
    // the job writes a user's output at: refused, with why, where the
    // application data refuses an output (a relative path, a path at a
    // data root or among the program's own files of one,
    // VelmoraAppData::output_path_refusal), before anything is written.
    JobOption writtenAt(bool folder = false) const;
    // This option as the family "key0" .. "key<N-1>", N the value of the
    // count option `countKey` (declared before it).
    JobOption indexed(const std::string& countKey) const;
    // This number, whose window `of` gives from the other options of the
    // record (declared before it): a value outside it is refused naming
    // both keys, and an absent key stands for the window's derived value.
    JobOption placedBy(WindowOf of) const;
    // Whether `key` is one of this family's keys (a family only).
    bool holdsIndexed(const std::string& key) const;

    // Whether the record has the job use this option (its flag is on).
    bool used(DataStore& record) const;

    // What the option takes, for a refusal: "a number from 1 to 1000".
    std::string takes() const;
};

// The options of one job class, declared once beside the job: the launcher
// refuses a record that does not fit them before the job runs (refusal), and
// the job reads the checked values through them, the declared default for
// an absent key. A job reads no declared key another way.
class JobOptions {
public:
    JobOptions(std::initializer_list<JobOption> options);
    // The options of `base` (a part that several jobs read the same way),
    // then `more`.
    JobOptions(const JobOptions& base, std::initializer_list<JobOption> more);

    const std::vector<JobOption>& options() const { return m_options; }
    // The declaration of a class that reads no option of its own (the
    // launcher's keys, "Merge_Name" and "VelmoraPath", aside).
    static const JobOptions& none();
    // Null when the key is not declared; a key of a declared family
    // ("list_t03") finds the family's option.
    const JobOption* find(const std::string& key) const;

    // Why the record does not fit: the first option whose value does not
    // read as its kind or lies outside its range, or a required one that is
    // missing, named with what it takes:
    // option "leSize" = "abc": takes a number from 1 to 1000
    // then a misspelt key (misspelling), here and in the declared child
    // records the record holds. Empty when the record fits.
    std::string refusal(DataStore& record) const;
    // A key of the record (a value, list, child record or part) that no
    // option declares but that differs from a declared key in letter case
    // only, or lies within two edits of one (a letter left out, added,
    // changed, or two swapped): the job would run on the default in its
    // place. Named with the key it was probably meant to be:
    // key "leShotSpaceing" is no option of this job: "leShotSpacing" was probably meant
    // Empty when there is none. The keys every record carries
    // (recordKey_everywhere) are left out, and keys far from every declared
    // one are left to the run's note on unread keys.
    std::string misspelling(const DataStore& record) const;
    // Whether the launcher or the program's windows add `key` to every
    // record ("ClassName", "VelmoraPath", "Merge_Name", "User", ...).
    static bool recordKey_everywhere(const std::string& key);
    // The same for one option's text (present).
    static std::string refusal(const JobOption& option, const std::string& text);
    // Why one option's text does not fit beyond what the option takes (a
    // name's or an output path's reason, "no such file or folder"); empty
    // when it fits or the text does not say more than what it takes.
    static std::string reason(const JobOption& option, const std::string& text);

    // The checked value of a declared option; the default when the record
    // does not hold the key (the record then holds the default). A key that
    // is not declared, or a value the launcher would have refused (a record
    // run without its check), is reported and gives the default (0 without
    // one).
    double number(DataStore& record, const std::string& key) const;
    int64_t count(DataStore& record, const std::string& key) const;
    // The declared flag: on for "1", off for "0" (the default when absent).
    bool flag(DataStore& record, const std::string& key) const;
    // The choice, name or path, as the record holds it (empty for an
    // absent one without a default). A name or path is not replaced where
    // the record was not checked: the folder functions that join it check
    // it again.
    std::string text(DataStore& record, const std::string& key) const;
    // The declared string list, as the record holds it (empty when absent).
    std::vector<std::string> list(DataStore& record, const std::string& key) const;
    // A declared number whose window hangs on other options (a layer's
    // velocity above the one before it; its declared range spans every
    // window): the record's value, or `derived` when the record does not
    // hold the key, placed in minimum .. maximum. The windows of the
    // program leave such a value to this placing (a fastest weathering
    // velocity equal to the slowest is taken just above it).
    double placed(DataStore& record, const std::string& key, double derived, double minimum, double maximum) const;
    // The same for an option declared with its window (placedBy): the
    // record's value, which the launcher checked against the window, or
    // the derived value when the record does not hold the key.
    double placed(DataStore& record, const std::string& key) const;
    // The window `derived`, `minimum` .. `maximum` beyond the value of the
    // option `key` (placed, where it has a window of its own), for a
    // window function (JobOption::placedBy).
    JobOption::Window windowFrom(DataStore& record, const std::string& key, double derived, double minimum,
                                 double maximum) const;

private:
    const JobOption* checked(DataStore& record, const std::string& key, std::string& text) const;
    std::string windowRefusal(const JobOption& option, DataStore& record) const;

    std::vector<JobOption> m_options;
};

}  // namespace Tarnwick
