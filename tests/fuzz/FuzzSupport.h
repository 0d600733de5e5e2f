#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. libFuzzer provides main; FuzzSupport.cpp sets the sanitizers up and
// keeps the targets out of the user's own folders.

// Defined, to return true, by a target whose code under test keeps memory for the life of the
// process (a cache): libFuzzer then does not take each input's growth for a leak to look for after
// every run, which would take most of the run's time. Leaks are still reported at the end.
extern "C" bool fuzzKeepsMemory() __attribute__((weak));

// The input as a byte array of its own (NUL-terminated, as every QByteArray is).
QByteArray fuzzBytes(const uint8_t* data, size_t size);

// The input cut at each `separator`, so that a corpus file can hold several fields.
QList<QByteArray> fuzzFields(const uint8_t* data, size_t size, char separator);

// Stops the run as a crash (which libFuzzer keeps) when a property that must hold does not.
void fuzzCheck(bool holds, const char* what);

// A folder of this process's own under the fuzzing home, emptied at each call: each input writes its
// files there afresh.
QString fuzzFolder(const QString& purpose);

// Writes `bytes` as the file `path`, making its folder; stops the run when it cannot.
void fuzzWriteFile(const QString& path, const QByteArray& bytes);

// A file name made of `raw`: its letters, digits, dots, dashes and underscores, at most 40 of them;
// `fallback` when that leaves nothing or only "." or "..".
QString fuzzFileName(const QByteArray& raw, const QString& fallback);
