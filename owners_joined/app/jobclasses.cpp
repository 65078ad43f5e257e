#include "app/jobclasses.h"

#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/delaytimejob_grid.h"
#include "data/Job/geometrysort.h"
#include "data/Job/job_test_noop.h"
#include "data/Job/jobclasstable.h"

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/binarypickformatexport_job.h"
#include "data/Job/Import/cardovanedirectimport.h"
#include "data/Job/Import/checkfilesystem.h"
#include "data/Job/exportcmptosegy.h"
#include "data/Job/exportsegyheaders.h"
#include "data/Job/Import/gli3dexport_job.h"
#include "data/Job/Import/gliimportjob.h"
#include "data/Job/Import/importotherprojectasciilimit.h"
#include "data/Job/Import/pickexport_linepointpick_job.h"
#include "data/Job/Import/pickexport_xyp_job.h"
#include "data/Job/Import/pickimport_linepointpick_job.h"
#include "data/Job/Import/pickimport_xyp_job.h"
#include "data/Job/Import/projectmergejob.h"
#include "data/Job/Import/pvo_gridded_job.h"
#include "data/Job/Import/pvo_job.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Job/Import/syntheticexport.h"
#include "data/Job/Import/syntheticexport_2d.h"
#include "data/Job/Import/syntheticreflectors.h"
#include "data/Job/tracetablemodification.h"
#include "data/Job/tracetablemodjob.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Job/SWI/swi_batchpicker.h"
#include "data/Job/SWI/swi_inversionbatch.h"
#include "data/Job/SWI/swi_modelcreation.h"
#include "data/Job/Stack/cmpsort.h"
#include "data/Job/Stack/createstack.h"
#include "data/Job/Stack/dxdysort.h"
#include "data/Job/Stack/generateprofilestacks.h"
#include "data/Job/Stack/generateprofileusinggrid.h"
#include "data/Job/Stack/generateprofileusinglines.h"
#include "data/Job/Stack/offsetsort.h"
#include "data/Job/Stack/volumestacker.h"
#include "data/Job/TomoAANS/aans_job_cpu.h"
#include "data/Job/TomoAANS/aans_job_syntheticpick.h"
#include "data/Job/TomoVNS/tomovnsjob_cpu.h"
#include "data/Job/dxdyflow.h"
#include "data/Job/executeflow.h"
#include "data/Job/executeflow_cardovane.h"
#include "data/Job/executeflow_shot.h"
#include "data/Job/exportsegy.h"
#include "data/Job/flow_qc.h"
#include "data/Job/gravityinversion_gaussseidel.h"

#include <iostream>
#include <memory>

namespace Tarnwick {

namespace {

// What each class changes in the data root (JobOutputs): the merge the
// record names, the datasets' trace tables (the picks and the sorts kept
// with them), a new merge, or anything there (the imports, which build
// datasets and merges). An export changes nothing there: its files are the
// user's.
const JobOutputs kReadsOnly = JobOutputs::none();
// These constants are objects at namespace scope. Rows should be registered from main onward, as
// now, and not from another source file's static initialiser, where the constants might not be
// constructed yet.
const JobOutputs kMerge = JobOutputs::of(JobOutputs::Merge);
// Covers the datasets alone, for a job that leaves the merge as it was.
const JobOutputs kPicks = JobOutputs::of(JobOutputs::Datasets);
// The two flags are joined with a bitwise or, so one row declares both outputs. A job that updates
// the merge and also writes picks needs this value, since kMerge alone would leave the trace
// tables undeclared.
const JobOutputs kMergeAndPicks = JobOutputs::of(JobOutputs::Merge | JobOutputs::Datasets);
// Merges, in the plural, is a separate flag from Merge: it means that a merge is added, not that
// the named one changes. Either spelling compiles, so a slip of one letter goes unnoticed.
const JobOutputs kNewMerge = JobOutputs::of(JobOutputs::Merges);
// The widest declaration, for a job whose changes cannot be narrowed to one merge or to the
// datasets.
const JobOutputs kDataRoot = JobOutputs::of(JobOutputs::DataRoot);

// The rows of the processing flows and of the jobs of the other subsystems
// (those whose work this build does not hold yet record "ResultFailed").
// The two network training jobs join through TorchModule::standIns_register
// (app/torchmodule.cpp), as stand-ins that open the network module.
void flowAndSubsystemJobs_add()
{
    // Processing-flow jobs
    jobClass_add<ExecuteFlow>(ExecuteFlow::kClassName, kMergeAndPicks);
    // Unlike the other flow rows in this group, this one declares the merge without the datasets.
    jobClass_add<Flow_QC>(Flow_QC::kClassName, kMerge);
    jobClass_add<DxDyFlow>(DxDyFlow::kClassName, kMergeAndPicks);
    jobClass_add<ExecuteFlow_Cardovane>(ExecuteFlow_Cardovane::kClassName, kMergeAndPicks);
    jobClass_add<ExecuteFlow_Shot>(ExecuteFlow_Shot::kClassName, kMergeAndPicks);
    // AANS tomography
    jobClass_add<AANS_Job_CPU>(AANS_Job_CPU::kClassName, kMergeAndPicks);
    jobClass_add<AANS_Job_SyntheticPick>(AANS_Job_SyntheticPick::kClassName, kMergeAndPicks);
    // VNS tomography
    jobClass_add<TomoVNSJob_CPU>(TomoVNSJob_CPU::kClassName, kMergeAndPicks);
    // Stacks and sorts
    jobClass_add<CMPSort>(CMPSort::kClassName, kMerge);
    // Declares the datasets as well, unlike the CMP and offset sorts on either side. Copying a
    // neighbour's row over this one would lose that part of the declaration.
    jobClass_add<DxDySort>(DxDySort::kClassName, kMergeAndPicks);
    jobClass_add<OffsetSort>(OffsetSort::kClassName, kMerge);
    jobClass_add<GenerateProfileStacks>(GenerateProfileStacks::kClassName, kMerge);
    jobClass_add<GenerateProfileUsingGrid>(GenerateProfileUsingGrid::kClassName, kMerge);
    jobClass_add<GenerateProfileUsingLines>(GenerateProfileUsingLines::kClassName, kMerge);
    jobClass_add<VolumeStacker>(VolumeStacker::kClassName, kMerge);
    jobClass_add<CreateShotStationStack>(CreateShotStationStack::kClassName, kMerge);
    jobClass_add<CreateGeometryStacks>(CreateGeometryStacks::kClassName, kMerge);
    // Residual statics
    jobClass_add<ResidualStatics_Segy>(ResidualStatics_Segy::kClassName, kMerge);
    // Surface-wave inversion
    jobClass_add<SWI_BatchPicker>(SWI_BatchPicker::kClassName, kMergeAndPicks);
    // The inversion and the model creation declare the merge only; of the surface-wave jobs, just
    // the batch picker also declares the datasets.
    jobClass_add<SWI_InversionBatch>(SWI_InversionBatch::kClassName, kMerge);
    jobClass_add<SWI_ModelCreation>(SWI_ModelCreation::kClassName, kMerge);
    // Imports and exports
    jobClass_add<CheckFileSystem>(CheckFileSystem::kClassName, kDataRoot);
    jobClass_add<Gli3DExport_Job>(Gli3DExport_Job::kClassName, kReadsOnly);
    jobClass_add<BinaryPickFormatExport_Job>(BinaryPickFormatExport_Job::kClassName, kReadsOnly);
    // This row and the next stand among the imports and exports but declare a change to the merge,
    // so they should not be taken for read-only exports.
    jobClass_add<PVO_Job>(PVO_Job::kClassName, kMerge);
    jobClass_add<PVO_Gridded_Job>(PVO_Gridded_Job::kClassName, kMerge);
    jobClass_add<PickExport_XYP_Job>(PickExport_XYP_Job::kClassName, kReadsOnly);
    jobClass_add<PickExport_LinePointPick_Job>(PickExport_LinePointPick_Job::kClassName, kReadsOnly);
    // The two pick imports are declared more narrowly than the imports further down: the named
    // merge and the datasets, not the whole data root.
    jobClass_add<PickImport_XYP_Job>(PickImport_XYP_Job::kClassName, kMergeAndPicks);
    jobClass_add<PickImport_LinePointPick_Job>(PickImport_LinePointPick_Job::kClassName, kMergeAndPicks);
    jobClass_add<TraceTableModJob>(TraceTableModJob::kClassName, kMergeAndPicks);
    // The type and the name are separate arguments. Pairing this type with the name of the
    // similarly named class above would still compile, and the table would then hold the wrong
    // type under that name.
    jobClass_add<TraceTableModification>(TraceTableModification::kClassName, kMergeAndPicks);
    jobClass_add<ExportSegy>(ExportSegy::kClassName, kReadsOnly);
    jobClass_add<ExportSegyHeaders>(ExportSegyHeaders::kClassName, kReadsOnly);
    jobClass_add<ExportCmpToSegy>(ExportCmpToSegy::kClassName, kReadsOnly);
    jobClass_add<SyntheticExport_2D>(SyntheticExport_2D::kClassName, kReadsOnly);
    jobClass_add<SyntheticExport>(SyntheticExport::kClassName, kReadsOnly);
    jobClass_add<SyntheticReflectors>(SyntheticReflectors::kClassName, kReadsOnly);
    jobClass_add<GliImportJob>(GliImportJob::kClassName, kDataRoot);
    jobClass_add<ImportOtherProjectAsciiLimit>(ImportOtherProjectAsciiLimit::kClassName, kDataRoot);
    jobClass_add<SegyImportHDF5>(SegyImportHDF5::kClassName, kDataRoot);
    // The one row that declares a new merge and nothing else.
    jobClass_add<ProjectMergeJob_Merges>(ProjectMergeJob_Merges::kClassName, kNewMerge);
    jobClass_add<CardovaneDirectImport_Seismic>(CardovaneDirectImport_Seismic::kClassName, kDataRoot);
    jobClass_add<CardovaneDirectImport_Picks>(CardovaneDirectImport_Picks::kClassName, kDataRoot);
    jobClass_add<BinaryImportJob>(BinaryImportJob::kClassName, kDataRoot);
    // Gravity modelling
    jobClass_add<GravityInversion_GaussSeidel>(GravityInversion_GaussSeidel::kClassName, kDataRoot);
}

}  // namespace

// Call this before a Job_Launch is built and before a window starts a job. Repeated calls are
// harmless, because the rows are added on the first one only.
void jobClasses_register()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the later ones wait until the rows are in. If a row threw, the static would stay
    // uninitialised and the next call would start again from the first row.
    static const bool registered = [] {
        flowAndSubsystemJobs_add();
        // The job classes of the program join here as they are built, each
        // under its class name.
        jobClass_add<Job_Test_NoOp>(Job_Test_NoOp::kClassName, kReadsOnly);
        // The only row that declares the datasets without the merge.
        jobClass_add<GeometrySort>(GeometrySort::kClassName, kPicks);
        jobClass_add<DelayTimeJob_BigData>(DelayTimeJob_BigData::kClassName, kMerge);
        jobClass_add<DelayTimeJob_Grid>(DelayTimeJob_Grid::kClassName, kMerge);
        // The value carries no result; it only gives the static something to hold.
        return true;
    }();
    (void)registered;
}

}  // namespace Tarnwick
