#include "data/Job/jobclasstable.h"

#include "data/Job/job_base.h"
#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Job/jobclasstable";
}

JobClassTable& JobClassTable::instance()
{
    static JobClassTable table;
    return table;
}

void JobClassTable::add(const std::string& className, Factory factory)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool held = false;
        for (const auto& row : m_rows) held = held || row.first == className;
        if (!held && factory) {
            m_rows.emplace_back(className, std::move(factory));
            return;
        }
    }
    VELMORA_REPORT("Job class table: refused row \"" + className + "\"");
}

std::unique_ptr<Job_Base> JobClassTable::create(const std::string& className) const
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& row : m_rows)
            if (row.first == className) factory = row.second;
    }
    return factory ? factory() : nullptr;
}

bool JobClassTable::contains(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.first == className) return true;
    return false;
}

std::vector<std::string> JobClassTable::classNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& row : m_rows) names.push_back(row.first);
    return names;
}

}  // namespace Tarnwick
