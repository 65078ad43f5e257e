# The things that only their owners may do, held by the tools rather than by
# a reading of the text. Each entry: the thing's name, its owners (sources
# without extension, separated by "|"; none for a thing no source of the
# program does), the undefined symbols (as nm -C
# names them, a whole-name regular expression) that only the owners' object
# files may hold, and why.
#
# An owner's sources are compiled with VELMORA_OWNS_<name>, which lifts the
# poison of data/Shared/sourcerules.h for them; every object file of the
# program is then checked (tests/tools/check_symbols.cmake), which sees
# through macros, aliases, function pointers and spliced lines.
set(velmora_owned_things
  PROCESS_END
  "data/Shared/processend"
  "(exit|_exit|_Exit|abort|quick_exit|at_quick_exit|raise)|QMessageLogger::fatal\\(.*"
  "a process ends through its main, or through process_end or process_end_at_once (data/Shared/processend) where it cannot wait for main (library code returns or reports its failure, or throws InternalError)"

  FILE_OPEN
  "data/Shared/velmorafilesystem|data/Shared/velmora|data/Shared/utilities|data/Shared/processcheck|data/Job/job_launch"
  "(open|open64|openat|openat64|__open_2|__open64_2|__openat_2|__openat64_2|creat|creat64|fopen|fopen64|freopen|freopen64|remove|rename|unlink|mkdir|rmdir|link|symlink|truncate|truncate64|mkfifo|mknod|mkstemp|mkstemp64|mkostemp|mkostemp64|tmpfile|tmpfile64)|QLockFile::.*|QSettings::QSettings\\(QString const&, QSettings::Format.*|(QPixmap|QImage|QPicture)::save\\(QString const&.*|QImageWriter::.*|QProcess::setStandard(Input|Output|Error)File\\(.*|std::basic_(i|o)?fstream<.*|std::basic_filebuf<.*>::open\\(.*|QFile::(QFile|open|copy|rename|remove|link|moveToTrash|setFileName)\\(.*|QSaveFile::.*|QTemporaryFile::.*|std::filesystem::(__cxx11::)?(copy|copy_file|copy_symlink|remove|remove_all|rename|create_directory|create_directories|create_hard_link|create_symlink|create_directory_symlink|resize_file|permissions)\\(.*"
  "a file is opened, made, copied or removed by the file layer (VelmoraFileSystem, by RootPath), which resolves it beneath its data root (the readers of /proc open theirs directly), and a started process's input and output are pipes the program reads and writes, not files Qt opens by their name"

  SQLITE_OPEN
  "data/Sqlite/sqlitevfs"
  "sqlite3_open(16|_v2)?"
  "an SQLite database is opened by SqliteVfs::open (data/Sqlite/sqlitevfs), on the program's own VFS, whose every file (the database, its journal, WAL and shared memory) is opened by the file layer beneath its data root"

  SYSCALL
  "data/Shared/velmorafilesystem"
  "syscall"
  "a raw system call is the file layer's (openat2, which the C library does not wrap): through it any open or end of the process would pass unseen"

  TEXT_FORMS
  "data/Shared/velmorafilesystem|data/Shared/velmora"
  "Tarnwick::FileLayerText::.*|Tarnwick::RootPath::(RootPath\\(std::__cxx11::basic_string.*|anchoredAs\\(.*|below\\(.*)|Tarnwick::VelmoraFileSystem::(beneath|copyTree|generationHeld|lookalike_refused|namesIn|opener|readLocked|readOpened|removeTree|replaceFile|replaceWhole|rootOf|rootPrefixOf|save|saveLockingItself|saveWhole|sortedNamesIn|undeclared|writeAt|writeOpened|writeRefused|writeStopped)\\(.*"
  "a file is named to the file layer by a RootPath (VelmoraAppData::root_path, root_path_of, child), not by its text: a path of a text as it stands (FileLayerText::path) is made by the data roots' path functions alone, at the program's edge, and the file layer's private forms (its opener without the note of a read, its locked reads and saves, its look-up of a root by a text) are its own, and a RootPath of a text is made only there (its private constructor is defined out of line, so that a class of another source that calls itself the path's friend still names it)"

  FILE_QUESTION
  "data/Shared/velmorafilesystem|data/Shared/velmora"
  "QFileInfo::(exists|isFile|isDir|isSymLink|isSymbolicLink|isReadable|isWritable|isExecutable|isHidden|isJunction|isShortcut|isAlias|isBundle|isRoot|size|fileTime|canonicalFilePath|canonicalPath|permission|permissions|owner|ownerId|group|groupId|symLinkTarget|junctionTarget|refresh|stat)\\(.*|QDir::(entryList|entryInfoList|count|isEmpty|exists|mkdir|rmdir|mkpath|rmpath|removeRecursively|remove|rename|canonicalPath|isReadable|isRoot|cd|cdUp|refresh)\\(.*|QDirIterator::.*|QFile::(exists|permissions|setPermissions|resize|symLinkTarget)\\(.*|std::filesystem::(__cxx11::)?(status|symlink_status|equivalent|file_size|last_write_time|read_symlink|canonical|weakly_canonical|space|hard_link_count|is_empty)\\(.*|std::filesystem::(__cxx11::)?(recursive_)?directory_iterator::.*"
  "a question to the file system (what stands at a path, its size, its time, its resolved name) or a listing of a folder is asked of the file layer by a RootPath, which looks beneath the data root with the name rule and no second look-up: the texts' own forms (QFileInfo::fileName, suffix, absolutePath, QDir::cleanPath, filePath) stay free"

  NAME_QUESTION
  "data/Shared/velmorafilesystem|data/Shared/velmora|data/Shared/processcheck|data/Sqlite/sqlitevfs|data/Shared/pendingfile"
  "(stat|stat64|lstat|lstat64|fstatat|fstatat64|__xstat|__xstat64|__lxstat|__lxstat64|__fxstatat|__fxstatat64|statx|access|faccessat|eaccess|euidaccess|opendir|scandir|scandir64|nftw|nftw64|ftw|ftw64)"
  "the system's own questions by a path's text (stat, lstat, access, statx, a listing by opendir) are the file layer's, which asks them of what it opened beneath the data root (VelmoraFileSystem::file_writable, entry_at and kin): the data roots' path functions, the reader of /proc (processcheck), the database's VFS (sqlitevfs) and the output set (pendingfile) ask of a descriptor the file layer opened, or of /proc"

  PROCESS_START
  ""
  "(system|popen|execl|execle|execlp|execv|execve|execvp|execvpe|execveat|fexecve|posix_spawn|posix_spawnp|posix_spawn_file_actions_[a-z]+|fork|vfork|_Fork|dlopen|dlmopen|dlsym|dlvsym)"
  "a process starts with an argument list through QProcess, never through a shell (system, popen) or a start or fork of its own, and code is loaded only as QLibrary loads the network module (app/torchmodule)"

  WORKING_FOLDER
  ""
  "(chdir|fchdir)|QDir::setCurrent\\(.*|std::filesystem::(__cxx11::)?current_path\\(std::filesystem::(__cxx11::)?path const&.*"
  "the program's working folder stays as it started: every path is named whole (a RootPath), and a process started in a folder is given it (QProcess::setWorkingDirectory)"
)
set(velmora_owned_fields 4)

# Compiles every source of the targets with the source rules, and each owner
# among them with the defines of the things it owns. (Called once, where the
# targets were made, so that the sources' properties reach their compile.)
function(velmora_source_rules)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/data/Shared/sourcerules.h")
  endforeach()
  list(LENGTH velmora_owned_things count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} ${velmora_owned_fields})
    math(EXPR j "${i} + 1")
    list(GET velmora_owned_things ${i} name)
    list(GET velmora_owned_things ${j} owners)
    string(REPLACE "|" ";" owners "${owners}")
    foreach(owner IN LISTS owners)
      if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${owner}.cpp")
        message(FATAL_ERROR "source_owners.cmake names ${owner}.cpp, which is not there")
      endif()
      set_property(SOURCE "${CMAKE_SOURCE_DIR}/${owner}.cpp" APPEND PROPERTY COMPILE_DEFINITIONS VELMORA_OWNS_${name})
    endforeach()
  endforeach()
endfunction()
