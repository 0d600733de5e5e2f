#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>

// What a process is started with, as bytes. QProcess turns its text arguments, environment and
// working folder into bytes on its own, which makes a name kept as escaped bytes (FileSystem.h) name
// another file; this gives the process the item's own bytes.
struct ExactProcessStart
{
    QByteArray program;
    // Without the program itself: argv[0] is `program`.
    QList<QByteArray> arguments;
    // NAME=value lines added to (or replacing those of) this process's environment.
    QList<QPair<QByteArray, QByteArray>> variables;
    // Empty: this process's working folder.
    QByteArray workingFolder;
    // In a process group of its own, so that a signal to the group reaches what it starts too.
    bool ownGroup = false;
};

// Starts `process` (its channels set up as usual) running exactly `start`. A working folder or
// program that cannot be used ends the process with status 127.
void startExactProcess(QProcess& process, const ExactProcessStart& start);
