cmake_minimum_required(VERSION 3.25)
# Fails when code outside a thing's one owner does that thing itself, for
# the things that only the text shows: a path's folder names, which calls a
# window makes of the library's own functions, how a job reads its options.
# What a call reaches in the end (ending the process, opening a file or a
# database, the file layer's private forms) is held by the compiler and the
# object check instead (tests/tools/source_owners.cmake). Each rule: what is
# looked for (a regular expression over a line), the files that may hold it
# (a regular expression over the path), and why.
execute_process(COMMAND git ls-files "data/*.cpp" "data/*.h" "qt/*.cpp" "qt/*.h" "app/*.cpp" "app/*.h"
  WORKING_DIRECTORY ${ROOT} OUTPUT_VARIABLE files RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(STATUS "not a git checkout; nothing to check")
  return()
endif()
string(REPLACE "\n" ";" files "${files}")

set(rules
  # A merge's picks change in all its datasets or in none: only the merge's
  # pick writer (through its journal) hands picks to a dataset.
  "[^_A-Za-z0-9]merge_picks[ \t]*\\("
  "^data/ProgramLogic/(program_merge_picks\\.cpp|dataset_[a-z_]+\\.(cpp|h)|program_connection\\.h)$|^data/Shared/disk[a-z_]*\\.(cpp|h)$"
  "picks reach a dataset only through Program_Merge::picks_write_everywhere"
  # The tables' own gather pick writes are primitives of the tables.
  "(picks_update_from_gather|updateTraceFromGather|picks_write_modified)[ \t]*\\("
  "^data/Shared/disk[a-z_]*\\.(cpp|h)$|^data/Sqlite/sqliteshared\\.(cpp|h)$"
  "a gather's picks are written through Program_Merge::gather_picks_save"
  # Paths below a data root are made by the data root's path functions,
  # which refuse a link leading out of the root.
  "\"/Merges[/\"]"
  "^data/Shared/velmora\\.cpp$"
  "a merge folder is reached through VelmoraAppData (merge_path_get, merges_path and kin)"
  "\"/Datasets[/\"]"
  "^data/Shared/velmora\\.cpp$"
  "a datasets folder is reached through VelmoraAppData (datasets_path_get, datasets_kind_path)"
  # Unkilling every shot or station changes stored kills: the window entries
  # ask first and say what they did through one action.
  "geometry_unkill_(shots|stations)[ \t]*\\("
  "^data/ProgramLogic/program_merge(_geometry)?\\.(cpp|h)$|^qt/MergeManager/databaseactions\\.cpp$"
  "a window unkills all shots or stations through DatabaseActions::unkill_all"
  # A kill or polarity flag of a merge's shot or station table changes in
  # memory only as far as it is stored: windows edit those cells through
  # the merge. The navigation list keeps flags of its own copy, an import
  # fills the columns of tables that are not yet a merge, and the trace
  # tables and gathers keep their own.
  "put(Int32|Int64|Double)[ \t]*\\(.*([Kk]illed|[Pp]olarity)|column_set_int32[ \t]*\\((Hdr::Killed|Hdr::Polarity|\"Killed\"|\"Polarity\")"
  "^data/ProgramLogic/(mergebuilder_seismicdataset|program_merge[a-z_]*)\\.cpp$|^data/Shared/(diskarray|table)\\.cpp$|^data/Gather/gather\\.cpp$|^data/Job/Import/(importbinary_tc|exportbinary_tc)\\.cpp$|^qt/Graphics/gatherwidgets\\.cpp$|^qt/Shell/dataimportfunctions\\.cpp$"
  "a window changes shot or station flags through Program_Merge::flags_change (the kill and polarity edits), which rolls memory back when the save fails"
  # A build is claimed, committed and swept by BuildClaim (PendingFiles, the
  # table save and the pick journal hold their locks through the same lock):
  # a lock of a claim of its own would leave what a kill left unswept. The
  # dataset builder only sweeps what builds of earlier versions left.
  "[^_A-Za-z0-9](build_lock_take|claims_sweep)[ \t]*\\("
  "^data/Shared/(buildclaim|pendingfile|tablefilemanager)\\.(cpp|h)$|^data/ProgramLogic/(mergepickjournal|seismicdatasetbuilder)\\.cpp$"
  "a build is claimed through BuildClaim, whose lock and sweep are the only ones"
  # A failed column save is named by the file it could not write
  # (TableFileManager::save_failure: a column's file or a list file), never
  # by a path made up beside it.
  "\"/(Shot|Station)Table/\""
  "^$"
  "a failed column save is named by TableFileManager::save_failure (or the merge's saveFailure)"
  # A column copied or scaled into a merge's shot and station tables lands
  # in both or in neither: windows derive it through the merge.
  "[^_A-Za-z0-9]column_(copy_typed|multiply)[ \t]*\\("
  "^data/ProgramLogic/program_merge_geometry\\.cpp$|^data/Shared/table\\.(cpp|h)$|^data/Stack/shotstationstackmanager\\.cpp$|^data/DelayTime/delaytimemath_edits\\.cpp$"
  "a window derives a geometry column through Program_Merge::geometry_column_copy or geometry_column_multiply (column_derive), which is whole or not at all"
  # Whether a header map serves a pre-stack import is told in one set of
  # words, naming the field and its bytes: the import windows ask the map's
  # owner. The viewer's test import checks the map it edits in memory.
  "missingCoordinateNames[ \t]*\\("
  "^data/Seismic/(segydictionary|segy_sort)\\.(cpp|h)$|^qt/Segy/segytestimportwidget\\.cpp$"
  "a header map that does not fit is named by Segy::headerMapRefusal and Segy::headerMapMisfit"
  # A box is made as wide as its whole title in one place: the small
  # questions and messages are AskUser's, and a box with buttons of its own
  # runs through AskUser::run.
  "QMessageBox::(critical|warning|information|question|about)[ \t]*\\(|QInputDialog::get|[^A-Za-z_]box\\.exec\\(\\)"
  "^qt/Shared/askuser\\.cpp$"
  "message boxes and value dialogs are AskUser's (or run through AskUser::run), which fit them to their titles"
  # A context menu closes with its window: made by Tools_Qt::popupMenu, never
  # a menu of its own without a parent.
  # ([:-<] holds the semicolon, which a CMake list cannot.)
  "QMenu[ \t]+[A-Za-z_]+[ \t]*([:-<]|\\()|new[ \t]+QMenu[ \t]*(\\(\\))?[ \t]*[:-<]"
  "^qt/Shared/tools_qt\\.cpp$"
  "a context menu is made by Tools_Qt::popupMenu, which parents it and closes it with its window"
  # The other folders and files of a data root, one rule a name. A bare name
  # counts on a line that holds no "/" before it (not a comment).
  "\"/GravityProjects[/\"]|^[^/]*\"GravityProjects\""
  "^data/Shared/velmora\\.cpp$"
  "gravity projects are reached through VelmoraAppData (gravityProjects_path, gravityProject_path and kin)"
  "\"/ScratchDisk[/\"]|^[^/]*\"ScratchDisk\""
  "^data/Shared/velmora\\.cpp$"
  "the scratch folders are reached through VelmoraAppData (scratchDisk_path, scratch_path_create)"
  "\"/UpholeSurveys[/\"]|^[^/]*\"UpholeSurveys\""
  "^data/Shared/velmora\\.cpp$"
  "uphole surveys are reached through VelmoraAppData (upholeSurveys_path_get, uphole_path_get, uphole_exists)"
  "\"/Streams[/\"]|(subdir_path_get|path_subdir_create)[ \t]*\\([^;]*\"Streams\""
  "^data/Shared/velmora\\.cpp$"
  "the data root's stream files are reached through VelmoraAppData::stream_path_get"
  "\"/sql_commands\\.txt\"|^[^/]*\"sql_commands\\.txt\""
  "^data/Shared/velmora\\.cpp$"
  "the saved SQL commands are reached through VelmoraAppData (sqlCommands_path and kin)"
  "\"/line\\.temp\"|^[^/]*\"line\\.temp\""
  "^data/Shared/velmora\\.cpp$"
  "the shared line segment is reached through VelmoraAppData (lineTemp_load, lineTemp_save)"
  # Entries of a model's folder: through the model's checked path
  # (Model_Base::path_of, path_sub), never a join of its folder's text.
  "(path_sub[ \t]*\\([^()]*\\)|(->|\\.)folder[ \t]*\\([ \t]*\\))[ \t]*\\+[ \t]*\"/"
  "^$"
  "an entry of a model's folder is reached through Model_Base::path_of (one checked name at a time)"
  "m_folder[ \t]*\\+[ \t]*\"/"
  "^(qt|app)/|^data/(Shared|ProgramLogic|Sqlite|Seismic|Gather|PyTorch|Stack|SWI|Elastic|Velocity|Gravity|Uphole|WellLog|Job)/"
  "an entry of a model's folder is reached through Model_Base::path_of (one checked name at a time)"
  # Entries of a merge folder: through the checked merge-entry path.
  "\"/(KRV_|Seismic_)?DatasetConnections|\"/\"[ \t]*\\+[ \t]*Hdr::[A-Za-z_]*DatasetConnections|merge_path_(get|existing)[ \t]*\\([^()]*\\)[ \t]*\\+"
  "^data/Shared/velmora\\.cpp$"
  "an entry of a merge folder is reached through VelmoraAppData::merge_file_path or Program_Merge::file"
)

# The windows whose fields carry ranges of their own for keys that a job
# also declares: the stream items' keys are the stream records', which match
# job keys by name only.
set(ownRangesLeft "^qt/Stream/streamitem_ui_[a-z_]+\\.cpp$")

# The rules above read a file as the compiler will: spliced lines joined, and
# adjacent string literals made one ("/Mer" "ges/" is "/Merges/"). A file
# that holds either is read from a joined copy.
set(joined "${CMAKE_CURRENT_BINARY_DIR}/owners_joined")
file(REMOVE_RECURSE "${joined}")
foreach(f IN LISTS files)
  set("read_${f}" "${ROOT}/${f}")
  file(READ "${ROOT}/${f}" text)
  string(REGEX MATCH "\\\\\n|\"[ \t]*\n[ \t]*\"|\"[ \t]+\"" hit "${text}")
  if(hit)
    string(REGEX REPLACE "\\\\\n" "" text "${text}")
    string(REGEX REPLACE "\"[ \t]*\n?[ \t]*\"" "" text "${text}")
    file(WRITE "${joined}/${f}" "${text}")
    set("read_${f}" "${joined}/${f}")
  endif()
endforeach()

list(LENGTH rules count)
math(EXPR last "${count} - 1")
set(offending "")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET rules ${i} pattern)
  list(GET rules ${j} allowed)
  list(GET rules ${k} why)
  foreach(f IN LISTS files)
    if(f MATCHES "${allowed}")
      continue()
    endif()
    file(STRINGS "${read_${f}}" hits REGEX "${pattern}")
    if(hits)
      list(APPEND offending "${f}: ${why}")
    endif()
  endforeach()
endforeach()
# A job class that declares its options (JobOptions) reads them through its
# declaration: no clamped read with a range and a fallback of its own comes
# back into the files of a job that uses its declaration.
foreach(f IN LISTS files)
  if(NOT f MATCHES "^data/Job/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" declares REGEX "#include \"data/Job/joboptions\\.h\"")
  if(NOT declares)
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" hits REGEX "value_get_(int|int64|double)_clamped[ \t]*\\(|string_to_(int|double)[ \t]*\\(")
  if(hits)
    list(APPEND offending "${f}: a declared job reads its options through JobOptions, not with a clamped read of its own")
  endif()
endforeach()


# A field whose value goes into a job's record under a number or count key
# the job declares takes its range from the declaration
# (checkOptionOnAccept): no window checks such a field with a range of its
# own again. The field is the control whose text a value_set of the key
# writes.
set(declaredKeys "")
set(declared_in "")
foreach(f IN LISTS files)
  if(NOT f MATCHES "^data/Job/" OR f MATCHES "^data/Job/joboptions\\.")
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" lines REGEX "JobOption::[a-zA-Z]+\\([^,)]+")
  set(keys "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "JobOption::[a-zA-Z]+\\([^,)]+" found "${line}")
    foreach(one IN LISTS found)
      string(REGEX REPLACE "^JobOption::[a-zA-Z]+\\([ \t]*" "" key "${one}")
      string(STRIP "${key}" key)
      if(one MATCHES "^JobOption::(number|count|derivedNumber)\\(")
        if(key MATCHES "^\"([A-Za-z0-9_]+)\"$")
          list(APPEND declaredKeys "${CMAKE_MATCH_1}")
        endif()
      endif()
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" key "${key}")
      list(APPEND keys "${key}")
    endforeach()
  endforeach()
  if(keys)
    list(APPEND declared_in "${f}")
    string(MAKE_C_IDENTIFIER "${f}" id)
    set(keys_${id} "${keys}")
  endif()
endforeach()
list(REMOVE_DUPLICATES declaredKeys)
set(setPattern "value_set\\(\"([A-Za-z0-9_]+)\", *(text\\()?([A-Za-z_][A-Za-z0-9_]*)(->text\\(\\)|\\))")
foreach(f IN LISTS files)
  if(NOT f MATCHES "^qt/.*\\.cpp$" OR f MATCHES "${ownRangesLeft}")
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" sets REGEX "${setPattern}")
  foreach(line IN LISTS sets)
    string(REGEX MATCH "${setPattern}" m "${line}")
    set(key "${CMAKE_MATCH_1}")
    set(field "${CMAKE_MATCH_3}")
    if(NOT key IN_LIST declaredKeys)
      continue()
    endif()
    file(STRINGS "${ROOT}/${f}" own REGEX
      "check(Number|Count)OnAccept\\( *${field} *,|[^A-Za-z0-9_]${field} *=[^;]*rows\\.(edit|count)\\(")
    if(own)
      list(APPEND offending "${f}: the field ${field} of the declared option \"${key}\" takes the job's range through checkOptionOnAccept, not one of its own")
    endif()
  endforeach()
  # Nor does a row helper with a range of its own (the tomography wizards'
  # numberField and countField) build the field of a key a job declares.
  file(STRINGS "${ROOT}/${f}" rows REGEX "(numberField|countField)\\(")
  foreach(line IN LISTS rows)
    string(REGEX MATCHALL "\"[A-Za-z0-9_]+\"" quoted "${line}")
    foreach(q IN LISTS quoted)
      string(REPLACE "\"" "" key "${q}")
      if(key IN_LIST declaredKeys)
        list(APPEND offending "${f}: the row of the declared option \"${key}\" takes the job's range through checkOptionOnAccept, not one of its own")
      endif()
    endforeach()
  endforeach()
endforeach()

# Nor does it read a key it declares with a plain read of its own: the keys
# a job class declares (JobOption::<kind>(key, ...)) in its file or in a
# file of its folder whose name begins its file's name (a job's worker, its
# passes) are read through its declaration. Keys that are no options (a
# child record's, what the job writes and reads back) are not declared, and
# are not looked for.
foreach(f IN LISTS files)
  if(NOT f MATCHES "^data/Job/" OR f MATCHES "^data/Job/joboptions\\.")
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" declares REGEX "#include \"data/Job/joboptions\\.h\"")
  if(NOT declares)
    continue()
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  get_filename_component(stem "${f}" NAME_WE)
  set(keys "")
  foreach(g IN LISTS declared_in)
    get_filename_component(gdir "${g}" DIRECTORY)
    get_filename_component(gstem "${g}" NAME_WE)
    string(FIND "${stem}" "${gstem}" at)
    if(gdir STREQUAL dir AND at EQUAL 0)
      string(MAKE_C_IDENTIFIER "${g}" id)
      list(APPEND keys ${keys_${id}})
    endif()
  endforeach()
  if(NOT keys)
    continue()
  endif()
  list(REMOVE_DUPLICATES keys)
  string(REPLACE ";" "|" alternatives "${keys}")
  # A constant of the file that holds a declared key is that key.
  set(constant "([A-Za-z_][A-Za-z0-9_]*)[ \t]*(\\[[ \t]*\\])?[ \t]*(=|\\{)[ \t]*(${alternatives})")
  file(STRINGS "${ROOT}/${f}" constants REGEX "${constant}")
  foreach(line IN LISTS constants)
    string(REGEX MATCH "${constant}" m "${line}")
    list(APPEND keys "${CMAKE_MATCH_1}")
  endforeach()
  string(REPLACE ";" "|" alternatives "${keys}")
  file(STRINGS "${ROOT}/${f}" hits
    REGEX "(value_get[a-z0-9_]*|stringList_get)[ \t]*\\([ \t]*(${alternatives})[ \t]*[,)+]")
  if(hits)
    list(GET hits 0 first)
    string(STRIP "${first}" first)
    list(APPEND offending "${f}: a declared job reads its declared options through JobOptions (number, count, text, list), not with a read of its own: ${first}")
  endif()
endforeach()

# Files whose paths below a data root are all grown as RootPath, one
# checked name at a time (VelmoraAppData::root_path_of, RootPath::child):
# no folder's text is joined to a name with "/" there again. Each rule: the
# files (a regular expression over the path) that may not hold it, what is
# looked for, and why.
set(rootPathFiles "^data/(Gravity/gravitymodel|Stack/[a-z_]+|(VNS|SWI|PyTorch)/[a-z_0-9]+|ProgramLogic/cardovane_project(_coverage)?|Job/job_launch|Job/Stack/(generateprofilestacks|generateprofileusinggrid|offsetsort)|Job/Import/binaryimportjob)\\.cpp$|^qt/(Stack/[a-z_]+|Refraction/[a-z0-9_]+|SWI/[a-z0-9_]+|Velocity/[a-z0-9_]+|VNS/newvnsmodelwidget|VNS/tomocellprofile_testwidget|VNS/vnsanalysiswidget|VNS/vnsanalysiswidget_edit|VNS/vnsanalysiswidget_import|VNS/vnsanalysiswidget_job|VNS/vnsmapwidget|VNS/vnspickqcwidget|VNS/vnsprofilewidget|VNS/vnsprofilewidget2d|Gravity/gravityprojectwindow|Database/((database|model|mergemodel|modelgeometry)_columnwidget|modeldatabasebutton|staticscomputationwidget|sqlitegeometrywidget))\\.cpp$")
# The converted files of each area, one list each.
set(rootPathFiles_programLogic "^data/ProgramLogic/seismicdatasetbuilder\\.cpp$|^data/ProgramLogic/mergepickjournal\\.cpp$|^data/ProgramLogic/mergebuilder_seismicdataset\\.cpp$|^data/ProgramLogic/dataset_disktracetable_base\\.cpp$|^data/ProgramLogic/geometrysort\\.cpp$|^data/ProgramLogic/program_connection\\.cpp$|^data/ProgramLogic/program_merge\\.cpp$|^data/ProgramLogic/program_merge_gathers\\.cpp$|^data/ProgramLogic/program_merge_models\\.cpp$|^data/ProgramLogic/program_merge_statics\\.cpp$|^data/ProgramLogic/program_merge_kills\\.cpp$|^data/ProgramLogic/program_merge_picks\\.cpp$|^data/ProgramLogic/program_merge_sidefiles\\.cpp$|^data/ProgramLogic/cardovane_lookup\\.cpp$|^data/ProgramLogic/dataset_binary_seismic\\.cpp$|^data/ProgramLogic/dataset_builder\\.cpp$|^data/ProgramLogic/dataset_builder_storage\\.cpp$|^data/ProgramLogic/dataset_cardovane\\.cpp$|^data/ProgramLogic/dataset_sqlite\\.cpp$|^data/ProgramLogic/ipc_sender\\.cpp$|^data/Seismic/cmpsortmanager\\.cpp$|^data/Seismic/deltax_deltay_sort\\.cpp$|^data/Seismic/dxdy_sort\\.cpp$|^data/Seismic/offset_sort\\.cpp$")
# Without groups, so that the joined pattern stays within the groups a
# CMake expression holds.
string(JOIN "|" rootPathFiles_jobTop
  "^data/Job/delaytimejob_bigdata\\.cpp$"
  "^data/Job/delaytimejob_bigdata_passes\\.cpp$"
  "^data/Job/delaytimejob_bigdata_thread\\.cpp$"
  "^data/Job/delaytimejob_grid\\.cpp$"
  "^data/Job/delaytimejob_grid_passes\\.cpp$"
  "^data/Job/delaytimejob_grid_thread\\.cpp$"
  "^data/Job/dxdyflow\\.cpp$"
  "^data/Job/executeflow\\.cpp$"
  "^data/Job/executeflow_cardovane\\.cpp$"
  "^data/Job/executeflow_shot\\.cpp$"
  "^data/Job/exportcmptosegy\\.cpp$"
  "^data/Job/exportsegy\\.cpp$"
  "^data/Job/exportsegyheaders\\.cpp$"
  "^data/Job/flow_qc\\.cpp$"
  "^data/Job/jobestimate\\.cpp$"
  "^data/Job/geometrysort\\.cpp$"
  "^data/Job/gravityinversion_gaussseidel\\.cpp$"
  "^data/Job/tomoinversion_job\\.cpp$"
  "^data/Job/tomoinversion_table\\.cpp$"
  "^data/Job/tracetablemodification\\.cpp$"
  "^data/Job/tracetablemodjob\\.cpp$")
set(rootPathFiles_jobImport "^data/Job/Import/(segyimporthdf5_worker|pvo_job|pvo_gridded_job|projectmergejob|syntheticexport|syntheticexport_2d|gliimportjob|cardovanedirectimport)\\.cpp$")
set(rootPathFiles_jobStack
  "^data/Job/Stack/cmpsort\\.cpp$|^data/Job/Stack/createstack\\.cpp$|^data/Job/Stack/dxdysort\\.cpp$|^data/Job/Stack/generateprofileusinglines\\.cpp$|^data/Job/Stack/sortjobtools\\.cpp$|^data/Job/Stack/volumestacker\\.cpp$|^data/Job/Residual/residualstatics_decomposition\\.cpp$|^data/Job/Residual/residualstatics_ncor\\.cpp$|^data/Job/Residual/residualstatics_outputs\\.cpp$|^data/Job/Residual/residualstatics_pilot\\.cpp$|^data/Job/Residual/residualstatics_segy\\.cpp$|^data/Job/Residual/residualstatics_stacks\\.cpp$")
set(rootPathFiles_jobModels
  "^data/Job/SWI/swi_[a-z]+\\.cpp$|^data/Job/TomoVNS/tomovnsjob_cpu\\.cpp$|^data/Job/tomoinversion_job\\.cpp$|^data/AANS/aans_model_views\\.cpp$|^data/AANS/tools_aans\\.cpp$|^data/Velocity/velocitymanager\\.cpp$|^data/Gather/stream_applygeometry\\.cpp$|^data/Uphole/upholesurvey\\.cpp$|^data/Refraction/pvo_gridded_collection\\.cpp$|^data/DelayTime/model_dt_sections\\.cpp$")
set(rootPathFiles_windows "^$")
string(APPEND rootPathFiles_windows "|^qt/(Segy/svcw_shareddata|Segy/segyvolumecomparewidget|Cardovane/cardovaneprojectselectwidget|Cardovane/postgresql_cardovaneimportwidget|Cardovane/cardovanemergewidget|Cardovane/cardovanetomographywidget|Cardovane/cardovanemultiprojectselectionwidget|Shell/shelltools|Shell/cardovanetomoexportwidget|Shell/basicvelmoraappwidget|Job/slurmjobprepwidget|Job/mpiwidget|Job/mpisetupwidget)\\.cpp$")
set(rootPathFiles_shared "^data/Shared/(profile_new|profile|pendingfile|buildclaim|tablefilemanager|exportfolder|disktable_base|disktable|diskarray|grids|grid3d|grid3d_import|location|polygon|tablecsvfile|table_text|tools_math)\\.cpp$|^data/Sqlite/(sqliteshared|sqlitewrapper)\\.cpp$")
string(APPEND rootPathFiles_windows "|^qt/(MergeManager/easyrunguard|MergeManager/mergeforms|MergeManager/mergeinformationwidget|MergeManager/modelhistorywidget|MergeManager/tabbedwindow_information|MergeManager/tabbedwindow_messages|MergeManager/tabbedwindow_models|MergeManager/tabbedwindow_residual|Shared/gatherpickingwindow|Shared/headerselector|Shared/projectselectors|Shared/refractionproject_basemapdisplay|Shared/tools_qt|Shared/velmoradatapathwidget|Database/modeldatabasebutton_residual|Database/refractionproject_columnwidget|Database/sqlitewidgetdialog|Database/residualstaticsbutton|Database/staticsbutton|Residual/residualstaticssolutionwidget|Graphics/graphics|DelayTime/delaytimeanalysiswidgets_analysis|DelayTime/delaytimewidget|AANS/aans_analysiswidget|AANS/aans_newmodelwidget|AANS/tomoanalysispanel|Gravity/gravitygridprofilewidgets)\\.cpp$")
# The model and survey libraries; the XYZ and LAS scans of a user's folder
# (data/Gravity/gravity, data/WellLog/welllogcollection and welllogmanager)
# name the user's files as text.
set(rootPathFiles_libraries "^data/(Seismic|Uphole|Velocity|Refraction|AANS|DelayTime|VNS|Stack|SWI|PyTorch|Gather|Elastic)/[a-z_0-9]+\\.cpp$|^data/Gravity/gravitymodel\\.cpp$|^data/WellLog/welllogparser\\.cpp$")
# A file is one of them when any area's list holds it (each list is its own
# regular expression, so that the group limit of one pattern holds per list).
set(rootPathLists rootPathFiles rootPathFiles_programLogic rootPathFiles_jobTop rootPathFiles_jobImport
  rootPathFiles_jobStack rootPathFiles_jobModels rootPathFiles_windows rootPathFiles_shared)
list(APPEND rootPathLists rootPathFiles_libraries)
# The jobs' and their windows' files that name every file by RootPath.
set(rootPathFiles_jobFiles "^(data/Job/(Import/(mergejobstart|pickimport_xyp_job|picktext|segyimporthdf5|syntheticreflectors)|binarypickformatexport_job|job_base|joboptions)|qt/(Cardovane/cardovanedisplaywidget|Job/jobmonitorwidget|Shared/(multipathselectionwidget|retriedsave|widgetdialog)))\\.cpp$")
list(APPEND rootPathLists rootPathFiles_jobFiles)
# The domain windows' files (one group of stems, within a pattern's group limit).
set(rootPathFiles_qtDomains "^qt/(AANS/tomonewmodelform|Database/asciiimportwidget|Database/csv_import2d_pointnumber_widget|Database/csv_import_widget|Database/geometrywidget_crossplot|Database/modeldatabasebutton_geometry|Database/modeldatabasebutton_polygon|Database/sqlitewidget|DelayTime/newdtmodelwidget|Graphics/widgets|Gravity/gravitymodelwidget|MergeManager/databaseactions|MergeManager/tabbedwindow|ProgramLogic/launchcodetable|Segy/seg_positiondata_widget|Segy/segydirectpickerwidget|Segy/segywidget_gridanalysis|Segy/segywidgetgeometryparser|Shell/dataimportfunctions|Stack/verticalprofilewidget_v2|Stream/streamitem_ui_torch|Stream/streamitemsequence_ui|Synthetic/syntheticdialogs)\\.cpp$")
list(APPEND rootPathLists rootPathFiles_qtDomains)
function(matches_any out file lists)
  foreach(l IN LISTS lists)
    if(file MATCHES "${${l}}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()
set(rootPathRules
  "\\+[ \t]*\"/\"[ \t]*\\+"
  "a path below a data root is grown with RootPath::child, not joined as text with \"/\""
  "(^|[^A-Za-z0-9_])([A-Za-z_]*([Ff]older|[Pp]ath)s?(\\(\\)|\\[[A-Za-z0-9_]*\\])?|m_home|m_jobFiles|jobFiles|jobDetails|building|stacks|streams|volumes|collections|bf|subfolder_path\\([^()]*\\)|typeFolder\\(\\)|path_[A-Za-z_]+\\(\\))[ \t]*\\+[ \t]*\\(?[^\"]*\"/"
  "a file or folder below a data root is named with RootPath::child (a single name, checked), not by text appended to its folder"
)
list(LENGTH rootPathRules count)
math(EXPR last "${count} - 1")
foreach(f IN LISTS files)
  matches_any(converted "${f}" "${rootPathLists}")
  if(NOT converted)
    continue()
  endif()
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET rootPathRules ${i} pattern)
    list(GET rootPathRules ${j} why)
    file(STRINGS "${ROOT}/${f}" hits REGEX "${pattern}")
    if(hits)
      list(GET hits 0 first)
      string(STRIP "${first}" first)
      list(APPEND offending "${f}: ${why}: ${first}")
    endif()
  endforeach()
endforeach()

if(offending)
  string(REPLACE ";" "\n  " text "${offending}")
  message(FATAL_ERROR "done outside its owner:\n  ${text}")
endif()
