#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataRoot;
class DataStore;
class JobOptions;

// A tomography run on a sibling project works on a temporary merge in the
// work area below the project's BrellinHome folder ("TemporaryVelmora"),
// which is no data root of the user's list: that one folder, named by the
// run's own sibling record ("is_cardovane" set, the "brellinhome" of its
// "cardovane" child) is accepted for it. The work area when the record's
// root ("VelmoraPath") names it, as the Cardovane window names it (the
// home's folder as the kernel takes it); none otherwise.
DataRoot job_sibling_work_area(DataStore& record);

// A job's record as its class declares it (JobOptions): each value is had by
// a declared key only, checked and read as the declaration reads it, and the
// record itself is out of reach. A key the class does not declare is a fault
// of the job, not of the record: asking for one throws, so that the run ends
// failed naming the key (the launcher catches it) and no test of the job
// passes over it. The merge and the data root, which the launcher checks for
// every class, are had by their own names.
class JobRecord {
public:
    JobRecord(DataStore& record, const JobOptions& declared);

    double number(const std::string& key) const;
    int64_t count(const std::string& key) const;
    bool flag(const std::string& key) const;
    // A choice, name or path.
    std::string text(const std::string& key) const;
    std::vector<std::string> list(const std::string& key) const;
    // A number with a window of its own (JobOption::placedBy).
    double placed(const std::string& key) const;
    // Whether the record holds the declared key.
    bool holds(const std::string& key) const;
    // The view of a declared child record (an operation's options): an
    // empty one when the record does not hold it.
    JobRecord child(const std::string& key) const;

    // The child record itself, for a job that hands it on whole to another
    // that reads it through its own declaration; null when the record holds
    // none.
    std::shared_ptr<DataStore> child_whole(const std::string& key) const;
    // A declared binary part of the record (JobOption::part); null when the
    // record holds none.
    std::shared_ptr<Buffer> part(const std::string& key) const;
    // Why the record does not fit the declaration (JobOptions::refusal);
    // empty when it fits.
    std::string refusal() const;

    std::string merge() const;
    std::string root() const;
    // The root when it is the work area of the record's own sibling
    // project (job_sibling_work_area); none otherwise.
    DataRoot sibling_work_area() const;

    const JobOptions& declared() const { return *m_declared; }

private:
    // Throws for a key the class does not declare.
    void declaredOnly(const std::string& key) const;

    DataStore* m_record;
    const JobOptions* m_declared;
    // A child view's own record when the parent holds none.
    std::shared_ptr<DataStore> m_empty;
};

}  // namespace Tarnwick
