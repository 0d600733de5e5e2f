#pragma once

#include "model/utilities/MyError.h"

// How an archive is opened: read only, as a new archive, or to change an existing one.
enum class ArchiveAccessMode { read, create, update };

// The archive model's own errors; those of the libraries and the file system pass through unchanged.
class SomeArchiveError : public MyError
{
public:
    enum Case { cancelledOperation, unreadableArchive, readOnlyFormat };

    explicit SomeArchiveError(Case which);

    int code() const override { return int(which); }
    QString domain() const override { return QStringLiteral("Arvenzo_Pro.SomeArchiveError"); }

    const Case which;
};

// The zip back end's errors, each with its fixed message.
class LibzipError : public MyError
{
public:
    enum Case { openFailed, statFailed, readFailed, entryOpenFailed, addFailed, removeFailed, closeFailed };

    // `libzipCode` is the code zip_open gave, for openFailed.
    explicit LibzipError(Case which, int libzipCode = 0);

    int code() const override { return int(which); }
    QString domain() const override { return QStringLiteral("Arvenzo_Pro.LibzipError"); }

    const Case which;
    const int libzipCode;
};

// What becomes of an item that failed: left out, tried again, or the whole run stopped.
enum class ItemFailureAnswer { skip, retry, stop };
