#pragma once

#include <QString>

// Writes one diagnostic line ("Type.method: what happened"), for the program's developers and for
// bug reports, not for the user. Any thread.
//
// Lines go to standard output until the program names its log, as the tests and tools read them
// there; the application writes them to its diagnostics log instead.
void writeDiagnostic(const QString& line);

// From now on, diagnostic lines are appended to the file at `path` (made 0600, its folder 0700),
// which is kept to about a megabyte: a larger one is moved to "<path>.1" first. False, and lines go
// on as before, when it cannot be opened as a regular file. An empty path sends them to standard
// output again.
bool writeDiagnosticsTo(const QString& path);
