#pragma once

#include <string>

namespace Tarnwick {

// What a job whose size follows from its options will take, stated before
// it makes anything: the memory it holds at once, the bytes it writes and
// where, and the count of its units of work (traces, bins, shot-receiver
// pairs) with the most one run may do, so that no option of its range makes
// a run fill the machine or go on for an hour.
struct JobEstimate {
    // The job and what the options ask, as a user reads it: "PVO_Job: a
    // histogram of 40,001 x 10,001 bins".
    std::string what;
    double memoryBytes = 0.0;
    double diskBytes = 0.0;
    // The folder the output goes into (it or its nearest existing parent is
    // asked for its free space).
    std::string diskFolder;
    double units = 0.0;
    // The most units one run may do; 0 leaves them unbounded.
    double unitsMax = 0.0;
    // Their name, plural: "bins".
    std::string unitName;
};

// What the machine has for a job: the bytes this process can still be given
// (`memory_room_bytes`) and those free for an unprivileged user in a folder
// (statvfs of it or of its nearest existing parent; negative when that
// cannot be told).
struct MachineRoom {
    double memoryBytes = 0.0;
    double diskBytes = -1.0;
};
MachineRoom machine_room(const std::string& folder);

// Why the job cannot be done, every figure that is beyond what the run may
// do or the machine has, joined by "; ":
//   "<what> would need about 3.3 GB of memory, more than the 1.2 GB this
//    process can be given"
//   "<what> would write about 4.2 GB into <folder>, more than the 1.0 GB
//    free there"
//   "<what>: 400,040,001 bins, more than the 20,000,000 one run may do"
// empty when it fits. A figure that is not a finite number never fits; a
// free space that cannot be told is not held against the job.
std::string estimate_refusal(const JobEstimate& estimate, const MachineRoom& room);
// The same against this machine (`machine_room` of the estimate's folder).
std::string estimate_refusal(const JobEstimate& estimate);

}  // namespace Tarnwick
