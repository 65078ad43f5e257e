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

void JobClassTable::add(const std::string& className, Factory factory, const JobOptions* options,
                        JobOutputs outputs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool held = false;
        for (const auto& row : m_rows) held = held || row.className == className;
        if (!held && factory) {
            m_rows.push_back(Row{className, std::move(factory), options, outputs});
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
            if (row.className == className) factory = row.factory;
    }
    return factory ? factory() : nullptr;
}

bool JobClassTable::contains(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.className == className) return true;
    return false;
}

const JobOptions* JobClassTable::options(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.className == className) return row.options;
    return nullptr;
}

JobOutputs JobClassTable::outputs(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.className == className) return row.outputs;
    return JobOutputs::none();
}

std::vector<std::string> JobClassTable::classNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& row : m_rows) names.push_back(row.className);
    return names;
}

}  // namespace Tarnwick
