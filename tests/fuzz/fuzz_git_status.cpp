// The output of `git status --porcelain=v2 -z`: its paths are whatever files a repository holds.
#include "FuzzSupport.h"

#include "model/tools/GitRepo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const GitStatusSnapshot snapshot = parseGitStatus(fuzzBytes(data, size));
    for (const GitStatusRecord& record : snapshot.records) {
        fuzzCheck(!record.path.isEmpty(), "a status record names a path");
        fuzzCheck(!record.path.contains(QChar(0)), "a status path holds no NUL");
    }
    return 0;
}
