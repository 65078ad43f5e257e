#include "data/Job/Stack/generateprofileusinglines.h"

#include "data/Job/Stack/generateprofileusinggrid.h"
#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"

namespace Tarnwick {

const JobOptions& GenerateProfileUsingLines::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part("Profiles"),
        // The collection the profiles are made in.
        JobOption::name("ProfileCollectionName", true),
        JobOption::number("m_leTime0", 0.0, 0.0, 2000.0),
        JobOption::number("m_leMaxTime", 4000.0, 0.0, 20000.0),
        JobOption::number("m_leDigi", 4.0, 1.0, 8.0),
        JobOption::number("m_le_bin_radius", 100.0, 10.0, 1000.0),
        JobOption::number("m_le_bin_spacing", 200.0, 10.0, 1000.0),
    };
    return options;
}

void GenerateProfileUsingLines::run()
{
    // The drawn polylines, a binary part of the record beside its options.
    profiles_generate(*this, record(declaredOptions()), ProfileForm::Lines, record(declaredOptions()).part("Profiles"));
}

}  // namespace Tarnwick
