#pragma once

#include <QString>

// A readable description of a raw metadata query ("Name contains “report” and Size is greater
// than 1 MB"), for the info panel's search header. A query that cannot be parsed is described by
// its own text. Any thread.
QString describeRawQuery(const QString& rawQuery);
