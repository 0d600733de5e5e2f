#pragma once

// An item's state in a git work tree, as the git support reports it.
enum class GitFileStatus { ignored, copied, untracked, modified, added, renamed, deleted, conflicted };
