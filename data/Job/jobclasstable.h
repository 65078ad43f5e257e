#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Job_Base;

// The one place that ties job class names (the execution record's
// "ClassName") to job classes. The program fills it at start-up with every job
// class it holds (the job classes live in libraries above this one); the job
// launcher looks a name up and gets a new job, or nothing. Names are compared
// whole and case-sensitively.
class JobClassTable {
public:
    using Factory = std::function<std::unique_ptr<Job_Base>()>;

    static JobClassTable& instance();

    // Adds a row; a name held already keeps its first row and is reported.
    void add(const std::string& className, Factory factory);
    // A new job of the named class; null when no row holds the name.
    std::unique_ptr<Job_Base> create(const std::string& className) const;
    bool contains(const std::string& className) const;
    std::vector<std::string> classNames() const;

private:
    JobClassTable() = default;

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Factory>> m_rows;
};

// Adds the row of `T`, built with no arguments.
template <class T>
void jobClass_add(const std::string& className)
{
    JobClassTable::instance().add(className, [] { return std::unique_ptr<Job_Base>(new T()); });
}

}  // namespace Tarnwick
