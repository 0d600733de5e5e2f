#pragma once

#include <cstddef>

// A large hash-indexed ext4 folder read in several ranges of its positions at once, each range by a
// thread with a descriptor of its own: one reader's getdents64 of a million entries takes half a
// second of kernel time, which the ranges share out. A position there is the hash of an entry's
// name, a read can start at any position, and it gives the entries in the order of their positions,
// each record's offset being the position of the entry after it. C library calls alone: the
// launcher's reader uses it.
namespace DirectoryHashRanges {

inline constexpr int maximumRanges = 8;
// The bytes of records one getdents64 call of a range asks for, and so the largest batch given.
inline constexpr size_t batchBytes = 256 * 1024;

// How many ranges the open folder `folder` is read in with `processors` at hand: 1 but for a
// hash-indexed ext4 folder of a size that is worth it.
int rangesFor(int folder, int processors);

// Given each batch of getdents64 records that lie in one range, one batch at a time, those of the
// ranges in any order; false stops the read.
using Take = bool (*)(void* context, const char* records, size_t length);

// Reads the open folder `folder`, for which rangesFor gave `ranges`, in that many ranges at once:
// every entry once, "." and ".." too, as getdents64 gives them. 0, or the errno of the first
// failure (ECANCELED once `take` stopped it); what was given before a failure stays given.
int read(int folder, int ranges, Take take, void* context);

// Starts `read` of the open folder `folder` in `ranges` ranges on a thread of its own, which keeps
// a descriptor of the folder of its own: the read end of a stream carrying its batches as the
// launcher's reader's does after its opening words (HandedFolderRead), or -1 when none could be
// started. The read stops once that end is closed.
int startStream(int folder, int ranges);

} // namespace DirectoryHashRanges
