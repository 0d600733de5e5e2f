#pragma once

#include "platform/UniformType.h"

#include <QString>
#include <QUrl>

#include <optional>

// Whether an item is a document of a kind the information panel previews (PDF, GIF, rich text, the
// office and iWork formats) on a local volume. Reads the URL's volume only for such a kind. Any thread.
bool isPreviewableDocumentOnLocalVolume(const QUrl& url, const std::optional<UniformType>& contentType);
bool isPreviewDocumentMimeType(const QString& mimeType);
