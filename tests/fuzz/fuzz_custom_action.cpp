// A custom action's command, filled in with the names of the items it runs on: file names are
// anyone's to choose, and must never become shell text. Fields, NUL-separated: the action's body,
// then the names of the items in the shown folder.
#include "FuzzSupport.h"

#include "model/tools/CustomActionRun.h"

namespace {

// The text a shell reads from a single-quoted word such as shellSingleQuoted writes.
QString shellUnquoted(const QString& word)
{
    QString text;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word.at(i) == u'\'') {
            const qsizetype close = word.indexOf(u'\'', i + 1);
            if (close < 0)
                return QStringLiteral("<unclosed quote>");
            text += word.mid(i + 1, close - i - 1);
            i = close;
        } else if (word.at(i) == u'\\' && i + 1 < word.size()) {
            text += word.at(++i);
        } else {
            text += word.at(i);
        }
    }
    return text;
}

// The text of an AppleScript string literal such as appleScriptQuoted writes.
QString appleScriptUnquoted(const QString& literal)
{
    if (literal.size() < 2 || !literal.startsWith(u'"') || !literal.endsWith(u'"'))
        return QStringLiteral("<no literal>");
    QString text;
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal.at(i) == u'\\' && i + 2 < literal.size())
            ++i;
        else if (literal.at(i) == u'"')
            return QStringLiteral("<literal ends early>");
        text += literal.at(i);
    }
    return text;
}

QList<QUrl> itemUrls(const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/work/folder/") + name));
    return urls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(data, size, '\0');
    CustomAction action;
    action.body = QString::fromUtf8(fields.first());
    QStringList names;
    QStringList plainNames;
    for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        names.append(QString::fromUtf8(fields.at(i)));
        plainNames.append(QStringLiteral("item%1.txt").arg(i));
    }
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/work/folder"));

    for (const QString& name : std::as_const(names)) {
        fuzzCheck(shellUnquoted(shellSingleQuoted(name)) == name, "a single-quoted word reads as the text");
        fuzzCheck(
            appleScriptUnquoted(appleScriptQuoted(name)) == name, "an AppleScript literal reads as the text");
    }
    for (const bool oncePerFile : {true, false}) {
        action.runOncePerFile = oncePerFile;
        action.kind = CustomAction::Kind::shell;
        // The shell script is the same whatever the items are called: names reach it as parameters.
        const QList<ActionCommand> commands = actionCommands(action, itemUrls(names), folder);
        const QList<ActionCommand> plain = actionCommands(action, itemUrls(plainNames), folder);
        fuzzCheck(commands.size() == plain.size(), "the names do not change the number of commands");
        for (qsizetype i = 0; i < commands.size(); ++i)
            fuzzCheck(commands.at(i).body == plain.at(i).body, "no item name becomes shell text");
        action.kind = CustomAction::Kind::appleScript;
        actionCommands(action, itemUrls(names), folder);
    }
    return 0;
}
