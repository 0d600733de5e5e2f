/*
 * Converts a user-defined action to JSON and back, decides whether it can be offered for a number
 * of items, and supplies its display texts and the sample list. Encoding and decoding share the
 * same five keys, so a key renamed on one side has to be renamed on the other. The samples are
 * ordinary actions, with the same placeholders in their bodies as the user's own.
 */
#include "model/tools/CustomAction.h"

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
    // QUuid::fromString answers malformed text with a null UUID, so this check is what turns a bad
    // identifier into an error that quotes the text as read.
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
    // {dir} does not count, since there is a folder even without items: "ls {dir}" is available
    // for 0 items, "convert {path} out.png" only from 1 on. The search is plain text, so a
    // placeholder inside a shell comment counts too.
    const bool namesAnItem = body.contains(QLatin1String("{path}")) || body.contains(QLatin1String("{name}"))
        || body.contains(QLatin1String("{stem}"));
    return !namesAnItem || count >= 1;
}

QString CustomAction::label(Kind kind)
{
    return kind == Kind::shell ? standaloneString("Shell", QStringLiteral("Shell"))
                               : standaloneString("AppleScript", QStringLiteral("AppleScript"));
}

QString CustomAction::cannotRunReason()
{
    return standaloneString("AppleScript actions cannot run on Linux.",
        QStringLiteral("This action is an AppleScript, and AppleScript does not exist on Linux. Use a "
                       "shell action instead."));
}

// In the duplicates script, `kept` joins names with "/", which no file name can hold, and starts
// afresh at each new size. If "report copy.txt" is read before an identical "report.txt", the
// later name is shorter (10 characters against 15), so it replaces the first in `kept` and the
// first goes to the Trash.
const QList<CustomAction>& sampleCustomActions()
{
    // Linux has no sips: the image conversions use ImageMagick, which desktop distributions ship.
    // "Trash All Duplicates" reads the folder's names NUL-delimited (any byte but "/" may be in a
    // name), compares files of equal size byte for byte, keeps the shortest name of each set, moves
    // the others to the Trash with gio (never deleting anything) and lists what it moved.
    static const QList<CustomAction> actions {
        {QUuid::createUuid(), QStringLiteral("Convert image to JPEG"), CustomAction::Kind::shell,
            QStringLiteral("convert {path} {dir}/{stem}.jpg"), true},
        {QUuid::createUuid(), QStringLiteral("Convert image to PNG"), CustomAction::Kind::shell,
            QStringLiteral("convert {path} {dir}/{stem}.png"), true},
        {QUuid::createUuid(), QStringLiteral("Trash All Duplicates"), CustomAction::Kind::shell,
            QStringLiteral(R"sh(cd {dir} || exit 1
find . -maxdepth 1 -type f -printf '%s/%f\0' | sort -z -t/ -k1,1n | xargs -0 -r sh -c '
set -f
size=
kept=
for entry; do
    s=${entry%%/*}
    f=${entry#*/}
    [ "$s" = "$size" ] || { size=$s; kept=; }
    same=
    IFS=/
    for k in $kept; do
        if [ -n "$k" ] && cmp -s "./$k" "./$f"; then same=$k; break; fi
    done
    unset IFS
    if [ -z "$same" ]; then kept="$kept/$f"; continue; fi
    keep=$same
    gone=$f
    if [ ${#f} -lt ${#same} ]; then
        keep=$f
        gone=$same
        rest=
        IFS=/
        for k in $kept; do
            [ -n "$k" ] || continue
            [ "$k" = "$same" ] && k=$f
            rest="$rest/$k"
        done
        unset IFS
        kept=$rest
    fi
    if gio trash "./$gone"; then
        printf "Moved to the Trash: %s (the same as %s)\n" "$gone" "$keep"
    else
        printf "Not moved: %s\n" "$gone" >&2
        status=1
    fi
done
exit ${status:-0}
' sh)sh"),
            false},
    };
    return actions;
}
