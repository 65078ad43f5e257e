/*
 * Gives a job its record's values through the declaration of its class, and decides whether the
 * record's root is the work area of a sibling project. The getters first pass their key to
 * declaredOnly(), which throws for an undeclared one, and then let JobOptions read the value.
 * child() carries the same rule one level down, with the child's own declaration. merge() and
 * root() read the record directly and need no declaration.
 */
#include "data/Job/jobrecord.h"

#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include <stdexcept>

namespace Tarnwick {

namespace {
const char* kSource = "data/Job/jobrecord";
}  // namespace

// Neither argument is copied or owned: both must outlive this view and its copies.
JobRecord::JobRecord(DataStore& record, const JobOptions& declared) : m_record(&record), m_declared(&declared) {}

void JobRecord::declaredOnly(const std::string& key) const
{
    if (m_declared->find(key)) return;
    const std::string why = "the job read the option \"" + key + "\", which its class does not declare";
    // Reported before the throw, so that the fault is noted even when the exception is caught
    // further up.
    VELMORA_REPORT(why);
    throw std::logic_error(why);
}

double JobRecord::number(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->number(*m_record, key);
}

int64_t JobRecord::count(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->count(*m_record, key);
}

bool JobRecord::flag(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->flag(*m_record, key);
}

std::string JobRecord::text(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->text(*m_record, key);
}

std::vector<std::string> JobRecord::list(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->list(*m_record, key);
}

double JobRecord::placed(const std::string& key) const
{
    declaredOnly(key);
    return m_declared->placed(*m_record, key);
}

bool JobRecord::holds(const std::string& key) const
{
    declaredOnly(key);
    return m_record->value_exists(key) || m_record->stringList_exists(key) || m_record->tree_exists(key);
}

JobRecord JobRecord::child(const std::string& key) const
{
    declaredOnly(key);
    // declaredOnly() has already thrown for an unknown key, so find() gives no null here.
    const JobOption* o = m_declared->find(key);
    if (o->kind != JobOption::Kind::Child) {
        const std::string why = "the job read the option \"" + key + "\" as a child record, which it is not";
        VELMORA_REPORT(why);
        throw std::logic_error(why);
    }
    if (m_record->tree_exists(key)) return JobRecord(*m_record->tree_get(key), *o->child);
    auto empty = std::make_shared<DataStore>();
    JobRecord view(*empty, *o->child);
    // The view points at the new store by a raw pointer only, so it must share its ownership too;
    // otherwise the store would be gone on return. Copies of the view share it as well.
    view.m_empty = empty;
    return view;
}

std::shared_ptr<DataStore> JobRecord::child_whole(const std::string& key) const
{
    declaredOnly(key);
    if (m_declared->find(key)->kind != JobOption::Kind::Child) {
        const std::string why = "the job read the option \"" + key + "\" as a child record, which it is not";
        VELMORA_REPORT(why);
        throw std::logic_error(why);
    }
    // Null tells the caller that the record holds no such child, where child() would give an empty
    // view.
    return m_record->tree_exists(key) ? m_record->tree_get(key) : nullptr;
}

std::shared_ptr<Buffer> JobRecord::part(const std::string& key) const
{
    declaredOnly(key);
    if (m_declared->find(key)->kind != JobOption::Kind::Part) {
        const std::string why = "the job read the option \"" + key + "\" as a binary part, which it is not";
        VELMORA_REPORT(why);
        throw std::logic_error(why);
    }
    // Asked first: the getter makes an empty part for a key it lacks.
    return m_record->buffer_exists(key) ? m_record->buffer_get(key) : nullptr;
}

std::string JobRecord::refusal() const { return m_declared->refusal(*m_record); }

std::string JobRecord::merge() const { return m_record->value_get(Hdr::Merge_Name, ""); }

std::string JobRecord::root() const { return m_record->value_get(Hdr::VelmoraPath, ""); }

DataRoot JobRecord::sibling_work_area() const { return job_sibling_work_area(*m_record); }

DataRoot job_sibling_work_area(DataStore& record)
{
    if (!record.value_exists("is_cardovane") || record.value_get("is_cardovane", "") != "1" ||
        !record.tree_exists("cardovane"))
        return DataRoot();
    const std::string home = record.tree_get("cardovane")->value_get("brellinhome", "");
    // Refuses an empty home and one of a single character, such as "/".
    if (home.size() < 2) return DataRoot();
    const DataRoot area = VelmoraAppData::data_root(VelmoraAppData::root_path_of(home).child("TemporaryVelmora"));
    // The record's root as the kernel takes its text, as the area is.
    const RootPath root = VelmoraAppData::root_path_of(record.value_get(Hdr::VelmoraPath, ""));
    // A valid work area is not enough: the record's root must be that very folder. Both sides have
    // gone through root_path_of(), so they are compared in the same form.
    return area.valid() && root == area.path() ? area : DataRoot();
}

}  // namespace Tarnwick
