/*
 * Declares two tables of function pointers, one per library, and turns the libraries' own function
 * names into macros that look in those tables. One list of names per library produces both the
 * table's fields here and the lookups that fill them. A call such as zip_fread(file, buffer, size)
 * therefore becomes a call of libzipFunctions() and then of the field zip_fread_ in what it
 * returns. The order matters: library headers first, then the tables, then the macros, which would
 * otherwise rewrite the declarations above them. Types and constants still come straight from the
 * library headers.
 */
#pragma once

// libarchive and libzip are loaded the first time an archive is read or written, not at the start:
// together with what they link they are a good part of what the dynamic loader would map before the
// first window. Their functions are reached through tables of pointers resolved then; the names
// below stand for the table's entries, so that the code calling them reads as plain calls.

#include "platform/SystemLibrary.h"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

// X is applied to each name, so the macro passed in decides what the list becomes: fields in
// LibarchiveFunctions, lookups in resolveAll. A new function needs an entry here and a define of
// its own below. With only the define, the field is missing and uses do not compile; with only the
// entry, the plain name still means the real function, which needs the library at link time. Where
// the list is expanded after the defines, the names are macros themselves, so the macro passed in
// gets them untouched only where it uses # or ##.
#define ARVENZO_LIBARCHIVE_FUNCTIONS(X)                                                                      \
    X(archive_copy_error)                                                                                    \
    X(archive_entry_copy_pathname)                                                                           \
    X(archive_entry_copy_symlink)                                                                            \
    X(archive_entry_filetype)                                                                                \
    X(archive_entry_free)                                                                                    \
    X(archive_entry_hardlink)                                                                                \
    X(archive_entry_hardlink_utf8)                                                                           \
    X(archive_entry_is_encrypted)                                                                            \
    X(archive_entry_mtime)                                                                                   \
    X(archive_entry_mtime_is_set)                                                                            \
    X(archive_entry_mtime_nsec)                                                                              \
    X(archive_entry_new)                                                                                     \
    X(archive_entry_pathname)                                                                                \
    X(archive_entry_pathname_utf8)                                                                           \
    X(archive_entry_perm)                                                                                    \
    X(archive_entry_set_filetype)                                                                            \
    X(archive_entry_set_mtime)                                                                               \
    X(archive_entry_set_perm)                                                                                \
    X(archive_entry_set_size)                                                                                \
    X(archive_entry_size)                                                                                    \
    X(archive_entry_size_is_set)                                                                             \
    X(archive_entry_symlink)                                                                                 \
    X(archive_entry_symlink_utf8)                                                                            \
    X(archive_entry_update_pathname_utf8)                                                                    \
    X(archive_entry_update_symlink_utf8)                                                                     \
    X(archive_errno)                                                                                         \
    X(archive_error_string)                                                                                  \
    X(archive_filter_bytes)                                                                                  \
    X(archive_filter_code)                                                                                   \
    X(archive_format)                                                                                        \
    X(archive_read_add_passphrase)                                                                           \
    X(archive_read_data)                                                                                     \
    X(archive_read_data_block)                                                                               \
    X(archive_read_data_skip)                                                                                \
    X(archive_read_free)                                                                                     \
    X(archive_read_new)                                                                                      \
    X(archive_read_next_header)                                                                              \
    X(archive_read_open)                                                                                     \
    X(archive_read_open1)                                                                                    \
    X(archive_read_open_filename)                                                                            \
    X(archive_read_open_filenames)                                                                           \
    X(archive_read_set_callback_data)                                                                        \
    X(archive_read_set_close_callback)                                                                       \
    X(archive_read_set_read_callback)                                                                        \
    X(archive_read_set_seek_callback)                                                                        \
    X(archive_read_set_skip_callback)                                                                        \
    X(archive_read_support_filter_all)                                                                       \
    X(archive_read_support_format_7zip)                                                                      \
    X(archive_read_support_format_all)                                                                       \
    X(archive_read_support_format_raw)                                                                       \
    X(archive_set_error)                                                                                     \
    X(archive_write_add_filter_bzip2)                                                                        \
    X(archive_write_add_filter_lz4)                                                                          \
    X(archive_write_add_filter_xz)                                                                           \
    X(archive_write_close)                                                                                   \
    X(archive_write_data)                                                                                    \
    X(archive_write_free)                                                                                    \
    X(archive_write_header)                                                                                  \
    X(archive_write_new)                                                                                     \
    X(archive_write_open2)                                                                                   \
    X(archive_write_open_filename)                                                                           \
    X(archive_write_set_bytes_in_last_block)                                                                 \
    X(archive_write_set_format_7zip)                                                                         \
    X(archive_write_set_format_pax_restricted)                                                               \
    X(archive_write_set_format_raw)

// The same arrangement for libzip, kept apart so that work with one library does not load the
// other. The names must be functions the header declares: a type or a constant of zip.h has no
// symbol to look up and is used directly.
#define ARVENZO_LIBZIP_FUNCTIONS(X)                                                                          \
    X(zip_close)                                                                                             \
    X(zip_delete)                                                                                            \
    X(zip_dir_add)                                                                                           \
    X(zip_discard)                                                                                           \
    X(zip_error_code_zip)                                                                                    \
    X(zip_error_fini)                                                                                        \
    X(zip_error_init)                                                                                        \
    X(zip_error_set)                                                                                         \
    X(zip_error_to_data)                                                                                     \
    X(zip_fclose)                                                                                            \
    X(zip_file_add)                                                                                          \
    X(zip_file_get_external_attributes)                                                                      \
    X(zip_file_set_encryption)                                                                               \
    X(zip_file_set_external_attributes)                                                                      \
    X(zip_file_set_mtime)                                                                                    \
    X(zip_fopen_index)                                                                                       \
    X(zip_fopen_index_encrypted)                                                                             \
    X(zip_fread)                                                                                             \
    X(zip_get_error)                                                                                         \
    X(zip_get_name)                                                                                          \
    X(zip_get_num_entries)                                                                                   \
    X(zip_open)                                                                                              \
    X(zip_open_from_source)                                                                                  \
    X(zip_register_cancel_callback_with_state)                                                               \
    X(zip_register_progress_callback_with_state)                                                             \
    X(zip_set_default_password)                                                                              \
    X(zip_set_file_compression)                                                                              \
    X(zip_source_buffer)                                                                                     \
    X(zip_source_filep_create)                                                                               \
    X(zip_source_free)                                                                                       \
    X(zip_source_function)                                                                                   \
    X(zip_source_function_create)                                                                            \
    X(zip_source_make_command_bitmap)                                                                        \
    X(zip_source_seek_compute_offset)                                                                        \
    X(zip_stat_index)                                                                                        \
    X(zip_stat_init)

// Fields are named after the function with an underscore added, as the defines below expect. The
// underscore also makes the field a different token from the macro, so archive_format_ is left
// alone where archive_format is replaced.
struct LibarchiveFunctions
{
    ARVENZO_LIBARCHIVE_FUNCTIONS(ARVENZO_LIBRARY_FUNCTION_POINTER)
};

struct LibzipFunctions
{
    ARVENZO_LIBZIP_FUNCTIONS(ARVENZO_LIBRARY_FUNCTION_POINTER)
};

// The library's functions, loaded on the first call. Throws MyError, saying which library is
// missing, when it cannot be loaded: archives then fail with that message and nothing else does.
// Any thread.
const LibarchiveFunctions& libarchiveFunctions();
// The counterpart for libzip, with the same failure. The reference stays valid until the process
// ends, because the table behind it is never destroyed.
const LibzipFunctions& libzipFunctions();

// These are object-like macros, so they replace the name wherever it stands as a whole word after
// this header, be it a call, a member or a local variable. Without parentheses the name gives the
// function pointer, so archive_read_free can be handed over as a deleter; &archive_read_free would
// give the address of the table's field instead. Each use fetches the table anew and may throw
// MyError, also in cleanup code, but once a handle has been made the library is loaded and later
// uses find it so.
#define archive_copy_error (libarchiveFunctions().archive_copy_error_)
#define archive_entry_copy_pathname (libarchiveFunctions().archive_entry_copy_pathname_)
#define archive_entry_copy_symlink (libarchiveFunctions().archive_entry_copy_symlink_)
#define archive_entry_filetype (libarchiveFunctions().archive_entry_filetype_)
// For entries made with archive_entry_new. One that archive_read_next_header returned belongs to
// the reader, which reuses it for the next header, and must not be freed.
#define archive_entry_free (libarchiveFunctions().archive_entry_free_)
#define archive_entry_hardlink (libarchiveFunctions().archive_entry_hardlink_)
#define archive_entry_hardlink_utf8 (libarchiveFunctions().archive_entry_hardlink_utf8_)
#define archive_entry_is_encrypted (libarchiveFunctions().archive_entry_is_encrypted_)
// The time is split into whole seconds and a nanosecond part: 1.5 seconds after the epoch reads as
// 1 from archive_entry_mtime and 500000000 from archive_entry_mtime_nsec. An unset time also reads
// as 0, so archive_entry_mtime_is_set is what tells it from the epoch itself.
#define archive_entry_mtime (libarchiveFunctions().archive_entry_mtime_)
#define archive_entry_mtime_is_set (libarchiveFunctions().archive_entry_mtime_is_set_)
#define archive_entry_mtime_nsec (libarchiveFunctions().archive_entry_mtime_nsec_)
#define archive_entry_new (libarchiveFunctions().archive_entry_new_)
// The plain form gives the name in the current locale's encoding and the _utf8 form converts it.
// Either may return null when the name cannot be converted, so the result needs a check before it
// becomes a string.
#define archive_entry_pathname (libarchiveFunctions().archive_entry_pathname_)
#define archive_entry_pathname_utf8 (libarchiveFunctions().archive_entry_pathname_utf8_)
#define archive_entry_perm (libarchiveFunctions().archive_entry_perm_)
#define archive_entry_set_filetype (libarchiveFunctions().archive_entry_set_filetype_)
#define archive_entry_set_mtime (libarchiveFunctions().archive_entry_set_mtime_)
#define archive_entry_set_perm (libarchiveFunctions().archive_entry_set_perm_)
#define archive_entry_set_size (libarchiveFunctions().archive_entry_set_size_)
#define archive_entry_size (libarchiveFunctions().archive_entry_size_)
#define archive_entry_size_is_set (libarchiveFunctions().archive_entry_size_is_set_)
#define archive_entry_symlink (libarchiveFunctions().archive_entry_symlink_)
#define archive_entry_symlink_utf8 (libarchiveFunctions().archive_entry_symlink_utf8_)
#define archive_entry_update_pathname_utf8 (libarchiveFunctions().archive_entry_update_pathname_utf8_)
#define archive_entry_update_symlink_utf8 (libarchiveFunctions().archive_entry_update_symlink_utf8_)
// This and archive_error_string describe the last failure on the archive handle. The text belongs
// to the handle and may be null, so it is to be copied before the handle is freed.
#define archive_errno (libarchiveFunctions().archive_errno_)
#define archive_error_string (libarchiveFunctions().archive_error_string_)
// Takes a filter index: 0 is the end nearest the format and -1 the end nearest the file. When a
// .tar.xz is read, 0 thus counts tar bytes and -1 compressed bytes, the figure to compare with the
// size of the file.
#define archive_filter_bytes (libarchiveFunctions().archive_filter_bytes_)
#define archive_filter_code (libarchiveFunctions().archive_filter_code_)
#define archive_format (libarchiveFunctions().archive_format_)
#define archive_read_add_passphrase (libarchiveFunctions().archive_read_add_passphrase_)
// Returns a byte count, 0 at the end of the entry and a negative status on failure, so the result
// must stay signed. It fills gaps in sparse files with zeros, whereas archive_read_data_block
// hands out a block with its offset: 1024 bytes at 0 and a next block at 4096 leave 3072 bytes
// that the caller has to skip or zero.
#define archive_read_data (libarchiveFunctions().archive_read_data_)
#define archive_read_data_block (libarchiveFunctions().archive_read_data_block_)
#define archive_read_data_skip (libarchiveFunctions().archive_read_data_skip_)
#define archive_read_free (libarchiveFunctions().archive_read_free_)
#define archive_read_new (libarchiveFunctions().archive_read_new_)
#define archive_read_next_header (libarchiveFunctions().archive_read_next_header_)
#define archive_read_open (libarchiveFunctions().archive_read_open_)
// Uses the callbacks set beforehand through the archive_read_set_ functions, while
// archive_read_open takes them as arguments and has none for seeking. A 7z archive usually keeps
// its directory at the end of the file, so reading one through callbacks needs the seek callback.
#define archive_read_open1 (libarchiveFunctions().archive_read_open1_)
#define archive_read_open_filename (libarchiveFunctions().archive_read_open_filename_)
#define archive_read_open_filenames (libarchiveFunctions().archive_read_open_filenames_)
#define archive_read_set_callback_data (libarchiveFunctions().archive_read_set_callback_data_)
#define archive_read_set_close_callback (libarchiveFunctions().archive_read_set_close_callback_)
#define archive_read_set_read_callback (libarchiveFunctions().archive_read_set_read_callback_)
#define archive_read_set_seek_callback (libarchiveFunctions().archive_read_set_seek_callback_)
#define archive_read_set_skip_callback (libarchiveFunctions().archive_read_set_skip_callback_)
#define archive_read_support_filter_all (libarchiveFunctions().archive_read_support_filter_all_)
#define archive_read_support_format_7zip (libarchiveFunctions().archive_read_support_format_7zip_)
// Despite its name this leaves the raw format out. Raw accepts data of whatever kind as one single
// entry, so it has to be enabled on purpose, as for a lone compressed file that is not an archive.
#define archive_read_support_format_all (libarchiveFunctions().archive_read_support_format_all_)
#define archive_read_support_format_raw (libarchiveFunctions().archive_read_support_format_raw_)
#define archive_set_error (libarchiveFunctions().archive_set_error_)
#define archive_write_add_filter_bzip2 (libarchiveFunctions().archive_write_add_filter_bzip2_)
#define archive_write_add_filter_lz4 (libarchiveFunctions().archive_write_add_filter_lz4_)
#define archive_write_add_filter_xz (libarchiveFunctions().archive_write_add_filter_xz_)
// Finishes the archive by writing what is still pending, so a full disk may show up only here.
// archive_write_free closes too if needed; calling close first lets its failure be read from the
// handle while that still exists.
#define archive_write_close (libarchiveFunctions().archive_write_close_)
#define archive_write_data (libarchiveFunctions().archive_write_data_)
#define archive_write_free (libarchiveFunctions().archive_write_free_)
#define archive_write_header (libarchiveFunctions().archive_write_header_)
#define archive_write_new (libarchiveFunctions().archive_write_new_)
#define archive_write_open2 (libarchiveFunctions().archive_write_open2_)
#define archive_write_open_filename (libarchiveFunctions().archive_write_open_filename_)
#define archive_write_set_bytes_in_last_block (libarchiveFunctions().archive_write_set_bytes_in_last_block_)
#define archive_write_set_format_7zip (libarchiveFunctions().archive_write_set_format_7zip_)
#define archive_write_set_format_pax_restricted                                                              \
    (libarchiveFunctions().archive_write_set_format_pax_restricted_)
#define archive_write_set_format_raw (libarchiveFunctions().archive_write_set_format_raw_)

// Here the pending changes are written, so sources added earlier are read during this call and
// have to live until then. On success the handle is gone; on failure it stays open and still needs
// zip_discard.
#define zip_close (libzipFunctions().zip_close_)
#define zip_delete (libzipFunctions().zip_delete_)
#define zip_dir_add (libzipFunctions().zip_dir_add_)
#define zip_discard (libzipFunctions().zip_discard_)
#define zip_error_code_zip (libzipFunctions().zip_error_code_zip_)
#define zip_error_fini (libzipFunctions().zip_error_fini_)
#define zip_error_init (libzipFunctions().zip_error_init_)
#define zip_error_set (libzipFunctions().zip_error_set_)
#define zip_error_to_data (libzipFunctions().zip_error_to_data_)
#define zip_fclose (libzipFunctions().zip_fclose_)
// On success the archive takes over the source; on failure the caller still owns it and has to
// call zip_source_free. Freeing it after a success would release it twice.
#define zip_file_add (libzipFunctions().zip_file_add_)
// For entries made on Unix the upper 16 bits hold the file mode: a regular file with permissions
// 0755 has the mode 0100755, that is 0x81ED, and so the attributes 0x81ED0000. The system returned
// beside them has to be checked first, since others lay the bits out differently.
#define zip_file_get_external_attributes (libzipFunctions().zip_file_get_external_attributes_)
#define zip_file_set_encryption (libzipFunctions().zip_file_set_encryption_)
#define zip_file_set_external_attributes (libzipFunctions().zip_file_set_external_attributes_)
#define zip_file_set_mtime (libzipFunctions().zip_file_set_mtime_)
#define zip_fopen_index (libzipFunctions().zip_fopen_index_)
#define zip_fopen_index_encrypted (libzipFunctions().zip_fopen_index_encrypted_)
#define zip_fread (libzipFunctions().zip_fread_)
#define zip_get_error (libzipFunctions().zip_get_error_)
#define zip_get_name (libzipFunctions().zip_get_name_)
#define zip_get_num_entries (libzipFunctions().zip_get_num_entries_)
#define zip_open (libzipFunctions().zip_open_)
#define zip_open_from_source (libzipFunctions().zip_open_from_source_)
// This callback and the progress one run inside zip_close. A non-zero result from this one stops
// the writing; the progress callback gets a fraction from 0 to 1, and with a precision of 0.01 is
// called about a hundred times.
#define zip_register_cancel_callback_with_state (libzipFunctions().zip_register_cancel_callback_with_state_)
#define zip_register_progress_callback_with_state                                                            \
    (libzipFunctions().zip_register_progress_callback_with_state_)
#define zip_set_default_password (libzipFunctions().zip_set_default_password_)
#define zip_set_file_compression (libzipFunctions().zip_set_file_compression_)
// The bytes are not copied: the buffer must stay in place and unchanged until zip_close or
// zip_discard has finished with it.
#define zip_source_buffer (libzipFunctions().zip_source_buffer_)
#define zip_source_filep_create (libzipFunctions().zip_source_filep_create_)
#define zip_source_free (libzipFunctions().zip_source_free_)
#define zip_source_function (libzipFunctions().zip_source_function_)
#define zip_source_function_create (libzipFunctions().zip_source_function_create_)
#define zip_source_make_command_bitmap (libzipFunctions().zip_source_make_command_bitmap_)
// Turns a seek request into an absolute offset and refuses one outside the data: at offset 10 of
// 20 bytes, moving 5 from the current position gives 15, while moving 15 gives -1 and sets the
// error.
#define zip_source_seek_compute_offset (libzipFunctions().zip_source_seek_compute_offset_)
// A field of the result only has a meaning when its bit is set in the valid member, as an entry
// may lack a size or a time.
#define zip_stat_index (libzipFunctions().zip_stat_index_)
#define zip_stat_init (libzipFunctions().zip_stat_init_)
