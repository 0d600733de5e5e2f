#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. libFuzzer provides main; FuzzSupport.cpp sets the sanitizers up and
// keeps the targets out of the user's own folders.

// The input as a byte array of its own (NUL-terminated, as every QByteArray is).
QByteArray fuzzBytes(const uint8_t* data, size_t size);

// The input cut at each `separator`, so that a corpus file can hold several fields.
QList<QByteArray> fuzzFields(const uint8_t* data, size_t size, char separator);

// Stops the run as a crash (which libFuzzer keeps) when a property that must hold does not.
void fuzzCheck(bool holds, const char* what);
