#pragma once

#include <cstddef>
#include <optional>

// The first folder of a start read by a process of its own from the launcher's first moment, while
// the full program is still being loaded (tens of milliseconds on one processor, the others idle):
// the launcher starts the reader and hands the program, over exec, the watch of the folder's entries
// that the reader placed before it read, and the stream of what it read. The launcher itself never
// touches the folder, which may be slow to answer. C library calls alone, since the launcher loads
// nothing else.
//
// The stream: first a word, zero once the watch is placed and the folder opened, then the device and
// inode numbers of the folder opened (64 bits each); else the errno that kept the reader from it.
// Then the records as getdents64 gives them, each batch after a word with its length; a zero word at
// the end, or `failedWord` and an errno when the folder could not be read.
namespace HandedFolderRead {

// Where the launcher puts the two descriptors (the watch, the stream), for the program to take and
// remove.
inline constexpr const char* variable = "ARVENZO_HANDED_FOLDER_READ";
inline constexpr unsigned failedWord = 0xffffffffu;
// The largest batch the stream holds, and so the reader's buffer.
inline constexpr unsigned largestBatch = 256 * 1024;

// Starts the read of the folder at `path` (absolute) and sets `variable`. False, with nothing left
// open or set, when no process can be started for it. The reader is no child of the caller's
// (nothing waits for it) and ends once its stream is read to its end or closed.
bool start(const char* path);

// The program's side of the stream.
struct Folder
{
    unsigned long long device;
    unsigned long long inode;
};
// The stream's first words: the folder read, or none when its reader could not read it or ended.
std::optional<Folder> readOpening(int stream);
// Reads all `size` bytes; false at an error, or with errno EIO at the stream's end before them.
bool readFully(int stream, void* into, size_t size);

} // namespace HandedFolderRead
