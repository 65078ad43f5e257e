#pragma once

#include "data/Job/joboptions.h"
#include "data/Job/joboutputs.h"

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
// whole and case-sensitively. A row also holds the options its class declares
// (JobOptions), which the launcher checks a record against before the run,
// and what its class changes in the data root (JobOutputs), all the run may
// change there: every row declares it.
class JobClassTable {
public:
    using Factory = std::function<std::unique_ptr<Job_Base>()>;

    static JobClassTable& instance();

    // Adds a row; a name held already keeps its first row and is reported.
    // `options`: the class's declaration (static), null when it has none;
    // `outputs`: what the class changes in the data root.
    void add(const std::string& className, Factory factory, const JobOptions* options, JobOutputs outputs);
    // A new job of the named class; null when no row holds the name.
    std::unique_ptr<Job_Base> create(const std::string& className) const;
    bool contains(const std::string& className) const;
    std::vector<std::string> classNames() const;
    // The options the named class declares; null when it declares none or
    // no row holds the name.
    const JobOptions* options(const std::string& className) const;
    // What the named class changes in the data root; nothing for a name no
    // row holds.
    JobOutputs outputs(const std::string& className) const;

private:
    JobClassTable() = default;

    struct Row {
        std::string className;
        Factory factory;
        const JobOptions* options = nullptr;
        JobOutputs outputs = JobOutputs::none();
    };
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
};

namespace JobClassTableDetail {
// The declaration of a class with `static const JobOptions& declaredOptions()`.
template <class T>
auto declared(int) -> decltype(&T::declaredOptions(), static_cast<const JobOptions*>(nullptr))
{
    return &T::declaredOptions();
}
// A class that declares nothing reads no option of its own: the launcher
// checks it against that, and names every key of its record it was given.
template <class T>
const JobOptions* declared(long)
{
    return &JobOptions::none();
}
}  // namespace JobClassTableDetail

// Adds the row of `T`, built with no arguments, with the options it
// declares (`T::declaredOptions()`, where it has one) and what it changes in
// the data root.
template <class T>
void jobClass_add(const std::string& className, JobOutputs outputs)
{
    JobClassTable::instance().add(className, [] { return std::unique_ptr<Job_Base>(new T()); },
                                  JobClassTableDetail::declared<T>(0), outputs);
}

}  // namespace Tarnwick
