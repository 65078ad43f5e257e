cmake_minimum_required(VERSION 3.25)
# Fails when an object file of the program holds an undefined symbol that
# only the owners of a thing may hold (tests/tools/source_owners.cmake).
# OBJECTS_FILE: the object files, one a line. NM: the nm program. PROGRAM
# (optional): a file removed when the check fails, so that a program
# against the rules is not left built.
include(${CMAKE_CURRENT_LIST_DIR}/source_owners.cmake)

file(STRINGS "${OBJECTS_FILE}" objects)
list(FILTER objects INCLUDE REGEX "\\.o$")
if(NOT objects)
  message(FATAL_ERROR "no object files named in ${OBJECTS_FILE}")
endif()

list(LENGTH velmora_owned_things count)
math(EXPR last "${count} - 1")
set(all "")
foreach(i RANGE 0 ${last} ${velmora_owned_fields})
  math(EXPR k "${i} + 2")
  list(GET velmora_owned_things ${k} symbols)
  list(APPEND all "${symbols}")
endforeach()
list(JOIN all "|" all)

# One nm for all the objects; grep keeps the few lines that name an owned
# symbol, so that the rest is not read here.
execute_process(COMMAND ${NM} -uAC --no-sort ${objects}
  COMMAND grep -E " U (${all})$"
  OUTPUT_VARIABLE hits RESULTS_VARIABLE rcs ERROR_VARIABLE errors)
list(GET rcs 0 nmrc)
if(NOT nmrc EQUAL 0)
  message(FATAL_ERROR "nm failed over the program's objects: ${errors}")
endif()
string(REPLACE ";" "\\;" hits "${hits}")
string(REPLACE "\n" ";" hits "${hits}")

set(offending "")
foreach(line IN LISTS hits)
  if(NOT line MATCHES "^(.*\\.o): +U (.*)$")
    continue()
  endif()
  set(object "${CMAKE_MATCH_1}")
  set(symbol "${CMAKE_MATCH_2}")
  # The object's source, as the owners name it: the path below the
  # target's folder without its extension.
  if(object MATCHES "\\.dir/(\\./)*(.+)\\.(cpp|cc|cxx)\\.o$")
    set(source "${CMAKE_MATCH_2}")
  else()
    set(source "${object}")
  endif()
  foreach(i RANGE 0 ${last} ${velmora_owned_fields})
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    math(EXPR l "${i} + 3")
    list(GET velmora_owned_things ${j} owners)
    list(GET velmora_owned_things ${k} symbols)
    list(GET velmora_owned_things ${l} why)
    if(symbol MATCHES "^(${symbols})$" AND NOT source MATCHES "^(${owners})$")
      list(APPEND offending "${source}: ${symbol}: ${why}")
    endif()
  endforeach()
endforeach()

if(offending)
  list(REMOVE_DUPLICATES offending)
  if(PROGRAM)
    file(REMOVE "${PROGRAM}")
  endif()
  string(REPLACE ";" "\n  " text "${offending}")
  message(FATAL_ERROR "done outside its owner:\n  ${text}")
endif()
