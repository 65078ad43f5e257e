#include "data/Job/joboptions.h"

#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/joboptions";

// The limits as a refusal says them, as the windows' checks say theirs.
std::string limitText(double v) { return format_c("%.12g", v); }

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

// The program's one reading of a typed number, as the windows read their
// fields.
bool readNumber(const std::string& text, double& v) { return number_text_read(text, v); }
bool readCount(const std::string& text, int64_t& v) { return count_text_read(text, v); }

JobOption made(const std::string& key, JobOption::Kind kind, bool required)
{
    JobOption o;
    o.key = key;
    o.kind = kind;
    o.required = required;
    return o;
}

}  // namespace

JobOption JobOption::number(const std::string& key, double defaultValue, double minimum, double maximum)
{
    JobOption o = derivedNumber(key, minimum, maximum);
    o.defaultText = format_shortest_c(defaultValue);
    o.hasDefault = true;
    return o;
}

JobOption JobOption::count(const std::string& key, int64_t defaultValue, int64_t minimum, int64_t maximum)
{
    JobOption o = made(key, Kind::Count, false);
    o.minimum = static_cast<double>(minimum);
    o.maximum = static_cast<double>(maximum);
    o.defaultText = std::to_string(defaultValue);
    o.hasDefault = true;
    return o;
}

JobOption JobOption::number(const std::string& key, double defaultValue)
{
    return number(key, defaultValue, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

JobOption JobOption::count(const std::string& key, int32_t defaultValue)
{
    return count(key, defaultValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

JobOption JobOption::derivedNumber(const std::string& key, double minimum, double maximum)
{
    JobOption o = made(key, Kind::Number, false);
    o.minimum = minimum;
    o.maximum = maximum;
    return o;
}

JobOption JobOption::choice(const std::string& key, const std::string& defaultValue, std::vector<std::string> choices)
{
    JobOption o = made(key, Kind::Choice, false);
    o.choices = std::move(choices);
    o.defaultText = defaultValue;
    o.hasDefault = true;
    return o;
}

JobOption JobOption::flag(const std::string& key, bool defaultValue)
{
    JobOption o = made(key, Kind::Flag, false);
    o.defaultText = defaultValue ? "1" : "0";
    o.hasDefault = true;
    return o;
}

JobOption JobOption::name(const std::string& key, bool required) { return made(key, Kind::Name, required); }

JobOption JobOption::name(const std::string& key, const char* defaultValue)
{
    JobOption o = made(key, Kind::Name, false);
    o.defaultText = defaultValue;
    o.hasDefault = true;
    return o;
}
JobOption JobOption::path(const std::string& key, bool required) { return made(key, Kind::Path, required); }
JobOption JobOption::list(const std::string& key, bool required) { return made(key, Kind::List, required); }

const JobOptions& JobOptions::none()
{
    static const JobOptions options{std::initializer_list<JobOption>{}};
    return options;
}

JobOption JobOption::part(const std::string& key) { return made(key, Kind::Part, false); }

JobOption JobOption::ignored(const std::string& key) { return made(key, Kind::Ignored, false); }

JobOption JobOption::childRecord(const std::string& key, const JobOptions& options)
{
    JobOption o = made(key, Kind::Child, false);
    o.child = &options;
    return o;
}

JobOption JobOption::requiredWithout() const
{
    JobOption o = *this;
    o.required = true;
    o.hasDefault = false;
    o.defaultText.clear();
    return o;
}

JobOption JobOption::existing() const
{
    JobOption o = *this;
    o.mustExist = true;
    return o;
}

JobOption JobOption::writtenAt(bool folder) const
{
    JobOption o = *this;
    o.output = folder ? Output::Folder : Output::File;
    return o;
}

JobOption JobOption::indexed(const std::string& countKey) const
{
    JobOption o = *this;
    o.indexedBy = countKey;
    return o;
}

JobOption JobOption::placedBy(WindowOf of) const
{
    JobOption o = *this;
    o.window = of;
    return o;
}

bool JobOption::holdsIndexed(const std::string& k) const
{
    if (indexedBy.empty() || k.size() <= key.size() || k.compare(0, key.size(), key) != 0) return false;
    // The index as the family writes it: base 10, no leading zero.
    const std::string index = k.substr(key.size());
    if (index.size() > 9 || (index.size() > 1 && index[0] == '0')) return false;
    return index.find_first_not_of("0123456789") == std::string::npos;
}

JobOption JobOption::when(const std::string& flagKey, bool flagDefault) const
{
    JobOption o = *this;
    o.onlyWith = flagKey;
    o.onlyWithDefault = flagDefault;
    return o;
}

bool JobOption::used(DataStore& record) const
{
    // The flag (or choice, off at "0") is declared itself: a text it does
    // not take is refused on its own key.
    if (onlyWith.empty()) return true;
    return record.value_exists(onlyWith) ? record.value_get(onlyWith, "") != "0" : onlyWithDefault;
}

std::string JobOption::takes() const
{
    switch (kind) {
    case Kind::Number:
        if (minimum <= -std::numeric_limits<double>::max() && maximum >= std::numeric_limits<double>::max())
            return "a finite number";
        if (maximum >= std::numeric_limits<double>::max()) return "a number of at least " + limitText(minimum);
        if (minimum <= -std::numeric_limits<double>::max()) return "a number of at most " + limitText(maximum);
        return "a number from " + limitText(minimum) + " to " + limitText(maximum);
    case Kind::Count: return "a whole number from " + limitText(minimum) + " to " + limitText(maximum);
    case Kind::Choice: {
        std::string one;
        for (const std::string& c : choices) one += (one.empty() ? "\"" : ", \"") + c + "\"";
        return "one of " + one;
    }
    case Kind::Name: return "a name for a file or folder";
    case Kind::Path:
        switch (output) {
        case Output::File: return "a file to write, named with its whole path";
        case Output::Folder:
            return mustExist ? "an existing folder to write into, named with its whole path"
                             : "a folder to write into, named with its whole path";
        case Output::None: break;
        }
        return mustExist ? "an existing file or folder" : "a file or folder";
    case Kind::List: return required ? "a list of one entry or more" : "a list";
    case Kind::Child: return "a record of its options";
    case Kind::Flag: return "\"1\" (on) or \"0\" (off)";
    case Kind::Part: return "a binary part of the record";
    case Kind::Ignored: return "anything: the job does not use it";
    }
    return std::string();
}

JobOptions::JobOptions(std::initializer_list<JobOption> options) : m_options(options) {}

JobOptions::JobOptions(const JobOptions& base, std::initializer_list<JobOption> more) : m_options(base.m_options)
{
    m_options.insert(m_options.end(), more.begin(), more.end());
}

const JobOption* JobOptions::find(const std::string& key) const
{
    for (const JobOption& o : m_options)
        if (o.key == key) return &o;
    for (const JobOption& o : m_options)
        if (o.holdsIndexed(key)) return &o;
    return nullptr;
}

namespace {

// Whether one option's text fits; `why` what it says beyond what the option
// takes.
bool textFits(const JobOption& option, const std::string& text, std::string& why)
{
    bool fits = true;
    switch (option.kind) {
    case JobOption::Kind::Number: {
        double v = 0.0;
        fits = readNumber(text, v) && v >= option.minimum && v <= option.maximum;
        break;
    }
    case JobOption::Kind::Count: {
        int64_t v = 0;
        fits = readCount(text, v) && static_cast<double>(v) >= option.minimum &&
               static_cast<double>(v) <= option.maximum;
        break;
    }
    case JobOption::Kind::Flag: fits = text == "0" || text == "1"; break;
    case JobOption::Kind::Choice:
        fits = std::find(option.choices.begin(), option.choices.end(), text) != option.choices.end();
        break;
    case JobOption::Kind::Name:
        why = path_name_refusal(text);
        fits = why.empty();
        break;
    case JobOption::Kind::Path:
        if (trimmed(text).empty()) {
            fits = !option.required && !option.mustExist;
            break;
        }
        // Where an output would land is judged before whether it exists: a
        // folder of the program's is refused as such.
        if (option.output != JobOption::Output::None) {
            why = VelmoraAppData::instance().output_path_refusal(text, option.output == JobOption::Output::Folder);
            if (!why.empty()) return false;
        }
        if (option.mustExist) {
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            const RootPath at = VelmoraAppData::root_path_of(text);
            fits = fs.file_exists(at) || fs.dir_exists(at);
            if (!fits) why = "no such file or folder";
        }
        break;
    case JobOption::Kind::List:
    case JobOption::Kind::Child:
    case JobOption::Kind::Part:
    case JobOption::Kind::Ignored: break;
    }
    return fits;
}

}  // namespace

std::string JobOptions::reason(const JobOption& option, const std::string& text)
{
    std::string why;
    return textFits(option, text, why) ? std::string() : why;
}

std::string JobOptions::refusal(const JobOption& option, const std::string& text)
{
    std::string why;
    if (textFits(option, text, why)) return std::string();
    return "option \"" + option.key + "\" = \"" + name_printable(text.substr(0, 80)) + "\": takes " + option.takes() +
           (why.empty() ? std::string() : ": " + why);
}

std::string JobOptions::refusal(DataStore& record) const
{
    for (const JobOption& o : m_options) {
        if (!o.used(record)) continue;
        if (o.kind == JobOption::Kind::Child) {
            // An operation's options are a record of their own: a value of
            // that key would stand for an operation with none of them.
            if (record.value_exists(o.key))
                return "option \"" + o.key + "\" = \"" + name_printable(record.value_get(o.key, "").substr(0, 80)) +
                       "\": takes a child record of options, not a value";
            if (!record.tree_exists(o.key)) continue;
            const std::string why = o.child->refusal(*record.tree_get(o.key));
            if (!why.empty()) return "in \"" + o.key + "\", " + why;
            continue;
        }
        // A binary part is read whole; its reader checks it. A key the job
        // does not use is not checked.
        if (o.kind == JobOption::Kind::Part || o.kind == JobOption::Kind::Ignored) continue;
        if (!o.indexedBy.empty()) {
            // Each key of the family the count has the job read.
            int64_t count = 0;
            if (!readCount(record.value_exists(o.indexedBy) ? record.value_get(o.indexedBy, "") : std::string(),
                           count)) {
                const JobOption* counted = find(o.indexedBy);
                if (!counted || !readCount(counted->defaultText, count)) count = 0;
            }
            for (const std::string& key : record.value_keys()) {
                if (!o.holdsIndexed(key) || std::stoll(key.substr(o.key.size())) >= count) continue;
                JobOption one = o;
                one.key = key;
                const std::string why = refusal(one, record.value_get(key, ""));
                if (!why.empty()) return why;
            }
            continue;
        }
        // A value held as a child record is not the value: the job would
        // read the default in its place.
        if (o.kind != JobOption::Kind::List && record.tree_exists(o.key) && !record.value_exists(o.key))
            return "option \"" + o.key + "\" is a child record: takes " + o.takes();
        const bool present =
            o.kind == JobOption::Kind::List ? record.stringList_exists(o.key) : record.value_exists(o.key);
        if (!present) {
            if (o.required) return "option \"" + o.key + "\" is missing: takes " + o.takes();
            continue;
        }
        if (o.kind == JobOption::Kind::List) {
            if (o.required && record.stringList_get(o.key).empty())
                return "option \"" + o.key + "\" is empty: takes " + o.takes();
            continue;
        }
        const std::string why = refusal(o, record.value_get(o.key, ""));
        if (!why.empty()) return why;
        if (o.window) {
            const std::string outside = windowRefusal(o, record);
            if (!outside.empty()) return outside;
        }
    }
    return misspelling(record);
}

namespace {

// The edits (a character left out, added, changed, or two neighbours
// swapped) that make `a` of `b`, counted up to `limit` + 1.
size_t editsBetween(const std::string& a, const std::string& b, size_t limit)
{
    const size_t n = a.size();
    const size_t m = b.size();
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return std::min(d[n][m], limit + 1);
}

// The most edits that still make a misspelling of a key of `length`
// characters: two, but fewer for short keys, whose neighbours within two
// edits are other words ("Pick" and "Name" differ in two of four).
size_t editsAllowed(size_t length) { return std::min<size_t>(2, length / 3); }

// The key without the number it ends with.
std::string stemOf(const std::string& key) { return key.substr(0, key.find_last_not_of("0123456789") + 1); }

}  // namespace

bool JobOptions::recordKey_everywhere(const std::string& key)
{
    // "StartedBy" names the window that launched the run.
    static const char* const kEverywhere[] = {"ClassName", "HostName", "VelmoraPath", "Merge_Name", "User",
                                              "StartedBy", "is_cardovane"};
    return std::find(std::begin(kEverywhere), std::end(kEverywhere), key) != std::end(kEverywhere);
}

std::string JobOptions::misspelling(const DataStore& record) const
{
    std::vector<std::string> keys = record.value_keys();
    for (const std::string& key : record.stringList_keys()) keys.push_back(key);
    for (const std::string& key : record.tree_keys()) keys.push_back(key);
    for (const std::string& key : record.buffer_keys()) keys.push_back(key);
    for (const std::string& key : keys) {
        if (find(key) || recordKey_everywhere(key)) continue;
        const std::string low = string_to_lower(key);
        const std::string keyStem = stemOf(key);
        // The index of a family's key ("list_t03") is kept as given.
        const std::string index = key.substr(keyStem.size());
        std::string meantKey;
        size_t fewest = std::numeric_limits<size_t>::max();
        for (const JobOption& o : m_options) {
            if (!o.indexedBy.empty() && index.empty()) continue;
            const std::string declared = o.indexedBy.empty() ? o.key : o.key + index;
            // An index the family does not write ("list_v01") is no key of it.
            if (declared == key || (!o.indexedBy.empty() && !o.holdsIndexed(declared))) continue;
            // Another number of a numbered set ("leV4" beside "leV0" to
            // "leV3"), not a misspelling.
            const std::string declaredStem = stemOf(declared);
            if (string_to_lower(declaredStem) == string_to_lower(keyStem) && declared.substr(declaredStem.size()) != index) continue;
            const size_t allowed = editsAllowed(std::min(declared.size(), key.size()));
            const size_t edits = editsBetween(low, string_to_lower(declared), allowed);
            if (edits <= allowed && edits < fewest) {
                fewest = edits;
                meantKey = declared;
            }
        }
        if (!meantKey.empty())
            return "key \"" + name_printable(key) + "\" is no option of this job: \"" + meantKey +
                   "\" was probably meant";
    }
    return std::string();
}

std::string JobOptions::windowRefusal(const JobOption& option, DataStore& record) const
{
    const std::string text = record.value_get(option.key, "");
    double v = 0.0;
    if (!readNumber(text, v)) return std::string();
    const JobOption::Window w = option.window(*this, record);
    if (v >= w.minimum && v <= w.maximum) return std::string();
    return "option \"" + option.key + "\" = \"" + name_printable(text.substr(0, 80)) + "\": takes a number from " +
           limitText(w.minimum) + " to " + limitText(w.maximum) + " while " + w.basis + " is " +
           limitText(w.basisValue);
}

double JobOptions::placed(DataStore& record, const std::string& key, double derived, double minimum,
                          double maximum) const
{
    const double value = record.value_exists(key) ? number(record, key) : derived;
    const double inside = std::min(std::max(value, minimum), maximum);
    // A typed value is never replaced without a word.
    if (inside != value)
        VELMORA_REPORT("JobOptions: unchecked record, option \"" + key + "\" = " + limitText(value) +
                       " placed at " + limitText(inside));
    return inside;
}

double JobOptions::placed(DataStore& record, const std::string& key) const
{
    const JobOption* o = find(key);
    if (!o || !o->window) {
        VELMORA_REPORT("JobOptions: the option \"" + key + "\" is not declared with its window");
        return 0.0;
    }
    const JobOption::Window w = o->window(*this, record);
    return placed(record, key, w.derived, w.minimum, w.maximum);
}

JobOption::Window JobOptions::windowFrom(DataStore& record, const std::string& key, double derived, double minimum,
                                         double maximum) const
{
    const JobOption* o = find(key);
    const double base = o && o->window ? placed(record, key) : number(record, key);
    return JobOption::Window{base + derived, base + minimum, base + maximum, "\"" + key + "\"", base};
}

const JobOption* JobOptions::checked(DataStore& record, const std::string& key, std::string& text) const
{
    const JobOption* o = find(key);
    if (!o) {
        VELMORA_REPORT("JobOptions: the option \"" + key + "\" is not declared");
        text.clear();
        return nullptr;
    }
    // An absent key takes its default, which the record then shows (in the
    // job's summary and its finished message), as every read of a record does.
    // The keys of a family, as many as its count asks, are not added.
    if (!record.value_exists(key) && o->hasDefault && o->indexedBy.empty()) record.value_set(key, o->defaultText);
    text = record.value_exists(key) ? record.value_get(key, "") : o->hasDefault ? o->defaultText : std::string();
    if (o->kind == JobOption::Kind::List || o->kind == JobOption::Kind::Child || o->kind == JobOption::Kind::Ignored) {
        VELMORA_REPORT("JobOptions: the option \"" + key + "\" is no value the job reads");
        text.clear();
        return o;
    }
    // An output path of a record run without the launcher's check is
    // judged here: a refused one is reported and gives no path, so that
    // nothing is written at it.
    if (o->kind == JobOption::Kind::Path && o->output != JobOption::Output::None && o->used(record)) {
        JobOption one = *o;
        one.key = key;
        const std::string why = refusal(one, text);
        if (!why.empty() && !trimmed(text).empty()) {
            VELMORA_REPORT("JobOptions: unchecked record, " + why);
            text.clear();
        }
        return o;
    }
    // A name or path as the record holds it (none when absent): the
    // launcher checked it, and every folder function that joins a name
    // into a path checks it again (a record run without the launcher).
    if (o->kind == JobOption::Kind::Name || o->kind == JobOption::Kind::Path) return o;
    JobOption one = *o;
    one.key = key;
    const std::string why = refusal(one, text);
    if (!why.empty()) {
        // Unused while its flag is off: the default stands for it quietly.
        if (o->used(record)) VELMORA_REPORT("JobOptions: unchecked record, " + why);
        text = o->defaultText;
    }
    return o;
}

double JobOptions::number(DataStore& record, const std::string& key) const
{
    std::string text;
    checked(record, key, text);
    double v = 0.0;
    return readNumber(text, v) ? v : 0.0;
}

int64_t JobOptions::count(DataStore& record, const std::string& key) const
{
    std::string text;
    checked(record, key, text);
    int64_t v = 0;
    return readCount(text, v) ? v : 0;
}

bool JobOptions::flag(DataStore& record, const std::string& key) const
{
    std::string text;
    const JobOption* o = checked(record, key, text);
    if (o && o->kind != JobOption::Kind::Flag) VELMORA_REPORT("JobOptions: the option \"" + key + "\" is no flag");
    return text == "1";
}

std::string JobOptions::text(DataStore& record, const std::string& key) const
{
    std::string text;
    checked(record, key, text);
    return text;
}

std::vector<std::string> JobOptions::list(DataStore& record, const std::string& key) const
{
    const JobOption* o = find(key);
    if (!o || o->kind != JobOption::Kind::List) {
        VELMORA_REPORT("JobOptions: the option \"" + key + "\" is not a declared list");
        return {};
    }
    return record.stringList_exists(key) ? record.stringList_get(key) : std::vector<std::string>();
}

}  // namespace Tarnwick
