#include "tools/CustomAction.h"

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
    if (action.id.isNull())
        throw JsonDecodingError(QStringLiteral("\"id\": invalid UUID string \"%1\"").arg(id).toStdString());
    action.name = JsonCoding::member<QString>(object, "name");
    action.kind = JsonCoding::member<CustomAction::Kind>(object, "kind");
    action.body = JsonCoding::member<QString>(object, "body");
    action.runOncePerFile = JsonCoding::member<bool>(object, "runOncePerFile");
    return action;
}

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
                "set targetFolder to \"{dir}\"\n"
                "set dupes to paragraphs of (do shell script \"find \" & quoted form of targetFolder & "
                "\" -maxdepth 1 -type f -exec md5 -r {} + | awk 'seen[$1]++ {sub(/^[^ ]+ /, \\\"\\\"); "
                "print}'\")\n"
                "tell application \"Finder\"\n"
                "    repeat with p in dupes\n"
                "        if (p as text) is not \"\" then delete (POSIX file (p as text) as alias)\n"
                "    end repeat\n"
                "end tell"),
            false},
    };
    return actions;
}
