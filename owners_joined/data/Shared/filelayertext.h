#pragma once

// The file layer's forms that take a path's text. The program names every
// file by a RootPath; only the file layer itself, the data roots' path
// functions (which make every RootPath from the texts they check) and the
// file layer's own tests reach these. The name of this struct is poisoned in
// every other source of the program (data/Shared/sourcerules.h).

#if defined(VELMORA_PROGRAM_SOURCE) && !defined(VELMORA_OWNS_TEXT_FORMS)
#error "the file layer's text forms are the file layer's and the data roots' own (tests/tools/source_owners.cmake)"
#endif

#include "data/Shared/velmorafilesystem.h"

#include <utility>

namespace Tarnwick {

struct FileLayerText {
#define VELMORA_TEXT_FORM(name)                                                            template <typename... Args>                                                            static decltype(auto) name(Args&&... args)                                             {                                                                                          return VelmoraFileSystem::instance().name(std::forward<Args>(args)...);            }
    VELMORA_TEXT_FORM(buffer_read_fill_buffer)
    VELMORA_TEXT_FORM(buffer_read_blocks)
    VELMORA_TEXT_FORM(buffer_read_range)
    VELMORA_TEXT_FORM(buffer_read_file)
    VELMORA_TEXT_FORM(buffer_read)
    VELMORA_TEXT_FORM(buffer_save)
    VELMORA_TEXT_FORM(buffer_save_ranges)
    VELMORA_TEXT_FORM(buffer_save_file)
    VELMORA_TEXT_FORM(buffer_save_file_quiet)
    VELMORA_TEXT_FORM(buffer_append)
    VELMORA_TEXT_FORM(buffers_append)
    VELMORA_TEXT_FORM(dataStore_read)
    VELMORA_TEXT_FORM(dataStore_save)
    VELMORA_TEXT_FORM(dataStore_save_quiet)
    VELMORA_TEXT_FORM(table_read)
    VELMORA_TEXT_FORM(table_save)
    VELMORA_TEXT_FORM(line_read)
    VELMORA_TEXT_FORM(line_save)
    VELMORA_TEXT_FORM(text_read)
    VELMORA_TEXT_FORM(text_save)
    VELMORA_TEXT_FORM(text_save_new)
    VELMORA_TEXT_FORM(points_save)
    VELMORA_TEXT_FORM(file_exists)
    VELMORA_TEXT_FORM(link_at)
    VELMORA_TEXT_FORM(entry_at)
    VELMORA_TEXT_FORM(plain_file_at)
    VELMORA_TEXT_FORM(file_writable)
    VELMORA_TEXT_FORM(file_size)
    VELMORA_TEXT_FORM(file_remove)
    VELMORA_TEXT_FORM(file_create_unique)
    VELMORA_TEXT_FORM(file_list)
    VELMORA_TEXT_FORM(dir_exists)
    VELMORA_TEXT_FORM(dir_create)
    VELMORA_TEXT_FORM(dir_create_new)
    VELMORA_TEXT_FORM(dir_list)
    VELMORA_TEXT_FORM(dir_remove)
    VELMORA_TEXT_FORM(dir_remove_within)
    VELMORA_TEXT_FORM(dir_entries)
    VELMORA_TEXT_FORM(dir_identity)
    VELMORA_TEXT_FORM(entry_identity)
    VELMORA_TEXT_FORM(dir_exchange)
    VELMORA_TEXT_FORM(dir_rename)
    VELMORA_TEXT_FORM(entries_link)
    VELMORA_TEXT_FORM(dir_settled)
    VELMORA_TEXT_FORM(copy_recursive)
    VELMORA_TEXT_FORM(dead_delete_recursive)
    VELMORA_TEXT_FORM(dead_path_flagged)
    VELMORA_TEXT_FORM(dead_path_flag_write)
    VELMORA_TEXT_FORM(volume_is_local)
    VELMORA_TEXT_FORM(disk_space)
    VELMORA_TEXT_FORM(failure_reason)
    VELMORA_TEXT_FORM(permissions_text)
    VELMORA_TEXT_FORM(check_path)
    VELMORA_TEXT_FORM(speed_test)
    VELMORA_TEXT_FORM(speed_test_sized)
    VELMORA_TEXT_FORM(within_data_roots)
    VELMORA_TEXT_FORM(link_out)
    VELMORA_TEXT_FORM(descriptor_open)
    VELMORA_TEXT_FORM(parent_open)
    VELMORA_TEXT_FORM(data_root_of)
    VELMORA_TEXT_FORM(by_name_refusal)
#undef VELMORA_TEXT_FORM
};

}  // namespace Tarnwick
