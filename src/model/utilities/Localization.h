#pragma once

#include <QString>

// The text of `key` in the current translation, looked up with the key as source text in the context
// `table`; `defaultText` when the translation has none. Texts whose key differs from their English form
// ("Change Color Tag 1" for "Change Color Tag") go through here. Any thread.
QString localizedString(const char* key, const QString& defaultText, const char* table = "Localizable");

// The same lookup in the table "Standalone".
QString standaloneString(const char* key, const QString& defaultText);
