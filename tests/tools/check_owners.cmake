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
