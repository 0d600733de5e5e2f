#pragma once

#include "model/operations/FileOperation.h"
#include "support/TestUtils.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs one command of a new operation of the window `window` to its end; false when it did not end
// within a minute.
inline bool runOperationCommand(States& window, const std::function<void(FileOperation&)>& command)
{
    auto operation = FileOperation::create(&window);
    bool finished = false;
    QObject context;
    QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
    command(*operation);
    return waitUntil([&] { return finished; }, std::chrono::seconds(60));
}
