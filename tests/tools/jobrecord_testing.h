#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// A job's whole record as a test writes it: a job itself has its record
// only as a constant and its values only as its class declares them.

#include "data/Job/job_base.h"
#include "data/Shared/datastore.h"

namespace Tarnwick::Test {

inline DataStore& recordOf(Job_Base& job) { return const_cast<DataStore&>(job.record_whole()); }

}  // namespace Tarnwick::Test
