#pragma once

#include "model/utilities/JsonCoding.h"

#include <QMap>
#include <QString>

// The stored layout of one table column.
struct ColumnSettings
{
    double width = 0;
    bool isHidden = false;
    qint64 order = 0;

    friend bool operator==(const ColumnSettings&, const ColumnSettings&) = default;
};

// Column identifier to layout, as the settings and the remembered folder options hold it.
using ColumnSettingsMap = QMap<QString, ColumnSettings>;

template <> struct JsonCoder<ColumnSettings>
{
    static QJsonValue encode(const ColumnSettings& value);
    static ColumnSettings decode(const QJsonValue& value);
};
