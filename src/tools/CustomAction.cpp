/*
 * Turns a custom action to and from JSON, decides whether it can run on a given number of items,
 * and supplies the built-in actions. The encoder and the decoder use the same five keys, so a
 * change to one needs the same change in the other. An action's body is a plain template here: its
 * placeholders are only searched for, and are filled in when the action runs.
 */
#include "tools/CustomAction.h"

#include "model/utilities/Localization.h"

QJsonValue JsonCoder<CustomAction>::encode(const CustomAction& value)
{
    return QJsonObject {{QStringLiteral("id"), value.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), value.name}, {QStringLiteral("kind"), jsonEncode(value.kind)},
        {QStringLiteral("body"), value.body}, {QStringLiteral("runOncePerFile"), value.runOncePerFile}};
}

CustomAction JsonCoder<CustomAction>::decode(const QJsonValue& value)
{
    const QJsonObject object = JsonCoding::requireObject(value);
    CustomAction action;
    const QString id = JsonCoding::member<QString>(object, "id");
    action.id = QUuid::fromString(id);
    // QUuid::fromString reports malformed text as a null UUID, so this check catches it; an
    // all-zero UUID is refused too.
    if (action.id.isNull())
        throw JsonDecodingError(QStringLiteral("\"id\": invalid UUID string \"%1\"").arg(id).toStdString());
    action.name = JsonCoding::member<QString>(object, "name");
    action.kind = JsonCoding::member<CustomAction::Kind>(object, "kind");
    action.body = JsonCoding::member<QString>(object, "body");
    action.runOncePerFile = JsonCoding::member<bool>(object, "runOncePerFile");
    return action;
}

bool CustomAction::isAvailable(qsizetype count) const
{
    // {dir} does not count, since the shown folder can supply it: "ls {dir}" is available with 0
    // items, while "convert {path}" needs at least 1.
    const bool namesAnItem = body.contains(QLatin1String("{path}")) || body.contains(QLatin1String("{name}"))
        || body.contains(QLatin1String("{stem}"));
    return !namesAnItem || count >= 1;
}

QString CustomAction::label(Kind kind)
{
    return kind == Kind::shell ? standaloneString("Shell", QStringLiteral("Shell"))
                               : standaloneString("AppleScript", QStringLiteral("AppleScript"));
}

// The list is built on the first call, so the random ids stay the same for the rest of the process
// and the returned reference stays valid.
const QList<CustomAction>& builtInCustomActions()
{
    // Linux has no sips: the image conversions use ImageMagick, which desktop distributions ship.
    static const QList<CustomAction> actions {
        {QUuid::createUuid(), QStringLiteral("Convert image to JPEG"), CustomAction::Kind::shell,
            QStringLiteral("convert {path} {dir}/{stem}.jpg"), true},
        {QUuid::createUuid(), QStringLiteral("Convert image to PNG"), CustomAction::Kind::shell,
            QStringLiteral("convert {path} {dir}/{stem}.png"), true},
        {QUuid::createUuid(), QStringLiteral("Trash All Duplicates"), CustomAction::Kind::appleScript,
            QStringLiteral(
                "set theFolder to {dir}\n"
                "set dupes to do shell script \"find \" & quoted form of theFolder & \" -maxdepth 1 -type f "
                "-exec md5 -r {} + | awk '{h=$1; sub(/^[^ ]+ +/, \\\"\\\"); print length($0), h, $0}' | "
                "sort -n -k1,1 | awk 'seen[$2]++ {sub(/^[^ ]+ [^ ]+ /, \\\"\\\"); print}'\"\n"
                "if dupes is not \"\" then\n"
                "    set toDelete to {}\n"
                "    repeat with p in paragraphs of dupes\n"
                "        set pp to p as text\n"
                "        if pp is not \"\" then set end of toDelete to (POSIX file pp) as alias\n"
                "    end repeat\n"
                "    if toDelete is not {} then tell application \"Finder\" to delete toDelete\n"
                "end if"),
            false},
    };
    return actions;
}
