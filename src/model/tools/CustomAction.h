#pragma once

#include "model/utilities/JsonCoding.h"

#include <QList>
#include <QString>
#include <QUuid>

// One user-defined action of the context menus. Its body holds placeholders ({path}, {dir}, {stem},
// ...) that are filled in when it runs.
struct CustomAction
{
    enum class Kind { shell, appleScript };

    QUuid id;
    QString name;
    Kind kind = Kind::shell;
    QString body;
    bool runOncePerFile = true;

    // Whether the action can run for `count` items: a body naming an item ({path}, {name}, {stem})
    // needs at least one; any other body runs on the shown folder alone.
    bool isAvailable(qsizetype count) const;
    // The kind's name as the settings show it: "Shell" or "AppleScript".
    static QString label(Kind kind);
    // Whether this system can run it: AppleScript actions stay in the list, readable, but cannot run.
    bool canRunHere() const { return kind == Kind::shell; }
    // Why an action that cannot run here is disabled in the menus.
    static QString cannotRunReason();

    friend bool operator==(const CustomAction&, const CustomAction&) = default;
};

template <> struct RawValueTable<CustomAction::Kind>
{
    static constexpr std::array<std::string_view, 2> names {"shell", "appleScript"};
};

template <> struct JsonCoder<CustomAction>
{
    static QJsonValue encode(const CustomAction& value);
    static CustomAction decode(const QJsonValue& value);
};

// The samples, the list in force while the settings hold none; built once per run (each action
// with a fresh identifier). Once called builtInCustomActions.
const QList<CustomAction>& sampleCustomActions();
