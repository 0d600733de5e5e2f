#pragma once

#include "model/files/FileItem.h"
#include "model/operations/ImageTransform.h"
#include "model/operations/OperationRun.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

// Turns and mirrors of image files in place over an operation's run, with their undo through a
// backup in the private trash (as FileOperation::rotateImage and restoreImageBackup say). Main thread.
class ImageEditWork
{
public:
    explicit ImageEditWork(OperationRun& run);

    void rotateImage(
        const FileItem& item, ImageTransform transform, std::function<void(std::exception_ptr)> done);
    void restoreImageBackup(const QUrl& item, const QUrl& backup, const QString& undoName);

private:
    OperationRun& m_run;
};
