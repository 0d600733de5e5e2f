#pragma once

#include "model/utilities/JsonCoding.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

// A user-defaults store of its own for one test, empty at the start, in a file removed afterwards.
struct TestStore
{
    TempDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("settings.plist"))};
};

// The JSON a key holds, parsed, so that tests compare meaning and not key order.
inline QJsonValue storedJson(const UserDefaults& store, const QString& key)
{
    const QVariant value = store.object(key);
    const QByteArray text
        = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    return JsonCoding::fromText(text);
}

inline QJsonValue parseJson(const char* text)
{
    return JsonCoding::fromText(QByteArray(text));
}

// Runs `body` and returns what it wrote to standard output.
template <typename F> std::string capturedOutput(F&& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}
