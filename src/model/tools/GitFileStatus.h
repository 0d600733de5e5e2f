#pragma once

#include <cstdint>

// An item's state in a git work tree, as the git support reports it. One byte: every record holds one.
enum class GitFileStatus : std::uint8_t { ignored, copied, untracked, modified, added, renamed, deleted, conflicted };
