cmake_minimum_required(VERSION 3.25)
# Fails when code outside a thing's one owner does that thing itself. Each
# rule: what is looked for (a regular expression over a line), the files
# that may hold it (a regular expression over the path), and why.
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
  # Entries of a merge folder: through the checked merge-entry path.
  "\"/(KRV_|Seismic_)?DatasetConnections|\"/\"[ \t]*\\+[ \t]*Hdr::[A-Za-z_]*DatasetConnections|merge_path_(get|existing)[ \t]*\\([^()]*\\)[ \t]*\\+"
  "^data/Shared/velmora\\.cpp$"
  "an entry of a merge folder is reached through VelmoraAppData::merge_file_path or Program_Merge::file"
)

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
    file(STRINGS "${ROOT}/${f}" hits REGEX "${pattern}")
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

if(offending)
  string(REPLACE ";" "\n  " text "${offending}")
  message(FATAL_ERROR "done outside its owner:\n  ${text}")
endif()
