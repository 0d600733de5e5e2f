/*
 * Checks how the body of a custom action is turned into commands and what those commands do when
 * run. The placeholder tests look only at text and at the ActionCommand that expandActionBody
 * returns, and start no process. The tests on CustomActionRunTest hand the result of
 * actionCommands to runActionCommands in a temporary folder, then judge by the files left there
 * and the error texts returned. Runs in the background, through runCustomAction or
 * CustomActionRuns, are awaited with waitUntil before their results are read.
 */
#include "model/tools/CustomActionRun.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// The fixed name matters to the test that expects it in the failure title.
CustomAction shellAction(const QString& body, bool oncePerFile)
{
    return CustomAction {
        QUuid::createUuid(), QStringLiteral("Test action"), CustomAction::Kind::shell, body, oncePerFile};
}

// Makes URLs only; a test whose command reads the files has to write them itself.
QList<QUrl> fileUrls(const TempDir& folder, const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(localFileURL(folder.filePath(name)));
    return urls;
}

} // namespace

TEST(CustomActionPlaceholders, substitutionIsOnePassOverTheText)
{
    const QHash<QString, QString> values {{QStringLiteral("{path}"), QStringLiteral("P")},
        {QStringLiteral("{dir}"), QStringLiteral("/x/{dir}")}};
    // A value that was put in is not searched again: {dir}/{path} gives /x/{dir}/P, with the inner
    // {dir} left alone. A brace that starts no known placeholder is kept, and the search goes on
    // at the next character, not after the closing brace. That is how {x{path} still finds {path}
    // and becomes {xP.
    const QList<std::pair<QString, QString>> cases {
        {"ls {path}", "ls P"},
        {"{dir}/{path}", "/x/{dir}/P"},
        {"{} and {x} stay", "{} and {x} stay"},
        {"open {path", "open {path"},
        {"{{path}}", "{P}"},
        {"{x{path}", "{xP"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(substitutePlaceholders(text, values), expected) << text.toStdString();
}

TEST(CustomActionPlaceholders, quotingOfEachKind)
{
    // Nothing can be escaped inside single quotes, so an apostrophe closes them, follows as \' and
    // opens them again. Empty text still has to give a word, hence the bare pair of quotes.
    EXPECT_EQ(shellSingleQuoted(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    EXPECT_EQ(shellSingleQuoted(QString()), QStringLiteral("''"));
    EXPECT_EQ(appleScriptQuoted(QStringLiteral("a\"b\\c")), QStringLiteral("\"a\\\"b\\\\c\""));

    // An AppleScript gets its values as string literals in the text.
    CustomAction script {QUuid::createUuid(), QStringLiteral("S"), CustomAction::Kind::appleScript,
        QStringLiteral("set n to {name} & {stem} & {dir}"), true};
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/tmp/pics/say \"hi\\\".png"));
    const ActionCommand command
        = expandActionBody(script, {item}, QUrl::fromLocalFile(QStringLiteral("/tmp/pics/")), item);
    // The name is say "hi\".png: a quote gains a backslash and a backslash is doubled, so hi\"
    // turns into hi\\\". The stem loses only .png, and {dir} has no closing slash.
    EXPECT_EQ(command.body,
        QStringLiteral("set n to \"say \\\"hi\\\\\\\".png\" & \"say \\\"hi\\\\\\\"\" & \"/tmp/pics\""));
    EXPECT_TRUE(command.arguments.isEmpty());
}

// A shell body gets parameter references, never the names themselves, in any quoting the user wrote.
TEST(CustomActionPlaceholders, shellBodiesReferToParametersInTheirQuoting)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/pics/"));
    const QList<QUrl> items {QUrl::fromLocalFile(QStringLiteral("/tmp/pics/a.png")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/pics/b c.png"))};
    // What replaces a placeholder depends on the quoting around it. Standing bare, it brings its
    // own double quotes; inside double quotes it goes in without them; inside single quotes it
    // closes them, adds a double-quoted reference and opens them again, which gives ''"${…}"''.
    // The apostrophe in "it's {path}" opens nothing, as it stands in double quotes, and \" opens
    // no string, so the {path} after it counts as bare. The braces around a variable's name keep
    // letters that follow from being read as part of it.
    const QList<std::pair<QString, QString>> cases {
        {"convert {path} {dir}/{stem}.jpg",
            "convert \"$@\" \"${ARVENZO_ACTION_DIR}\"/\"${ARVENZO_ACTION_STEM}\".jpg"},
        {"echo \"{name}!\"", "echo \"${ARVENZO_ACTION_NAME}!\""},
        {"echo '{name}'", "echo ''\"${ARVENZO_ACTION_NAME}\"''"},
        {"echo \"it's {path}\"", "echo \"it's $@\""},
        {"echo \\\"{path}", "echo \\\"\"$@\""},
        {"echo {} {x}", "echo {} {x}"},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(expandActionBody(shellAction(body, true), items, folder, items.last()).body, expected)
            << body.toStdString();

    // With an item given, the command gets that one path as its argument though two items were
    // passed in, and the variables describe the item.
    const ActionCommand one = expandActionBody(shellAction("x", true), items, folder, items.last());
    EXPECT_EQ(one.arguments, QStringList {"/tmp/pics/b c.png"});
    EXPECT_EQ(one.variables.value("ARVENZO_ACTION_DIR"), QStringLiteral("/tmp/pics"));
    EXPECT_EQ(one.variables.value("ARVENZO_ACTION_NAME"), QStringLiteral("b c.png"));
    EXPECT_EQ(one.variables.value("ARVENZO_ACTION_STEM"), QStringLiteral("b c"));
    // Without an item, all paths become arguments. No single item can supply a name then, so NAME
    // and STEM are those of the folder, here pics.
    const ActionCommand all = expandActionBody(shellAction("x", false), items, folder, std::nullopt);
    EXPECT_EQ(all.arguments, (QStringList {"/tmp/pics/a.png", "/tmp/pics/b c.png"}));
    EXPECT_EQ(all.variables.value("ARVENZO_ACTION_DIR"), QStringLiteral("/tmp/pics"));
    EXPECT_EQ(all.variables.value("ARVENZO_ACTION_NAME"), QStringLiteral("pics"));
    EXPECT_EQ(all.variables.value("ARVENZO_ACTION_STEM"), QStringLiteral("pics"));
}

TEST(CustomActionPlaceholders, anActionNamingAnItemNeedsOne)
{
    // {path}, {name} and {stem} need at least one item. {dir} does not, as the shown folder can
    // supply it, and {pathx} is no placeholder, so it asks for nothing.
    const QList<std::tuple<QString, int, bool>> cases {
        {"ls {path}", 0, false},
        {"ls {path}", 1, true},
        {"echo {name}", 0, false},
        {"echo {stem}", 3, true},
        {"ls {dir}", 0, true},
        {"ls", 0, true},
        {"ls {pathx}", 0, true},
    };
    for (const auto& [body, count, available] : cases)
        EXPECT_EQ(shellAction(body, true).isAvailable(count), available)
            << body.toStdString() << " " << count;
}

// GoogleTest makes a new fixture object for each test, so no test sees the files of another.
class CustomActionRunTest : public ::testing::Test
{
protected:
    // Runs `body` on the items `names` of the temporary folder, as the file views would.
    QStringList run(const QString& body, const QStringList& names, bool oncePerFile = true)
    {
        const CustomAction action = shellAction(body, oncePerFile);
        const QUrl folder = QUrl::fromLocalFile(temp.path() + u'/');
        // The list holds the error texts of commands that failed, so an empty one means that none
        // did.
        return runActionCommands(actionCommands(action, fileUrls(temp, names), folder), action, folder);
    }

    TempDir temp;
};

// Names that would be code or several words if they were pasted into the shell text arrive as they
// are, whether the placeholder stands bare, in double quotes or in single quotes.
TEST_F(CustomActionRunTest, namesReachTheCommandLiterally)
{
    // Each kind of name betrays a different slip. Those with touch would leave a file if run as
    // code, * and $HOME would be expanded, names with spaces or newlines would fall into several
    // words, and {dir}.txt would change if values were searched for placeholders again.
    const QStringList names {QStringLiteral("two words.txt"), QStringLiteral("it's.txt"),
        QStringLiteral("say \"hi\".txt"), QStringLiteral("$(touch pwned)"), QStringLiteral("`touch pwned2`"),
        QStringLiteral("line\nbreak.txt"), QStringLiteral("star *.txt"), QStringLiteral("'; touch pwned3; '"),
        QStringLiteral("{dir}.txt"), QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("a b"),
        QStringLiteral("new\nline"), QStringLiteral("-n"), QStringLiteral("$(x)")};
    // The output file's name comes from {path}, so the placeholder is tested as a redirection
    // target as well as an argument. In ${ARVENZO_UNSET:-{name}} the first closing brace ends the
    // placeholder and the second ends the shell's expansion, which falls back to the name because
    // the variable is not set.
    const QStringList bodies {QStringLiteral("printf %s {name} > {path}.out"),
        QStringLiteral("printf %s \"{name}\" > \"{path}.out\""),
        QStringLiteral("printf %s '{name}' > '{path}.out'"),
        // A command substitution inside double quotes reads its words unquoted again.
        QStringLiteral("printf %s \"$(printf %s {name})\" > \"$(printf %s {path}).out\""),
        QStringLiteral("printf %s \"$(printf %s \"{name}\")\" > \"`printf %s {path}`.out\""),
        QStringLiteral("printf %s \"${ARVENZO_UNSET:-{name}}\" > ${ARVENZO_UNSET:-{path}}.out"),
        // An apostrophe in a comment quotes nothing.
        QStringLiteral("# it's the name\nprintf %s {name} > {path}.out # and 'its' copy")};
    for (const QString& name : names) {
        temp.write(name, "x");
        for (const QString& body : bodies) {
            SCOPED_TRACE((name + u' ' + body).toStdString());
            EXPECT_EQ(run(body, {name}), QStringList());
            // printf %s adds no newline, so the file must hold exactly the name, its own line
            // breaks included.
            EXPECT_EQ(QString::fromUtf8(fileContents(temp.filePath(name + QStringLiteral(".out")))), name);
            // Left in place, this file could let the next body pass without having written
            // anything.
            QFile::remove(temp.filePath(name + QStringLiteral(".out")));
        }
    }
    // A stray touch would land in the working folder of whatever ran it, so both the test folder
    // and the test's own current folder are searched.
    for (const char* made : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(pathExists(temp.filePath(QString::fromLatin1(made)))) << made;
        EXPECT_FALSE(pathExists(QDir::current().filePath(QString::fromLatin1(made)))) << made;
    }
}

// A folder and an item whose names are not UTF-8, each beside the look-alike that a conversion to
// text and back would name: every way a command is given the item (its arguments, its variables, its
// working folder) names the item itself.
TEST_F(CustomActionRunTest, anItemWhoseNameIsNotUtf8IsTheOneTheCommandActsOn)
{
    // A lone 0xE9 byte is not valid UTF-8. The decoded form must lead back to that very byte,
    // while the displayed form names another file.
    const QString folder = decodedFileName("dossier\xe9");
    const QString name = decodedFileName("caf\xe9");
    // The last two bodies give no folder and so also depend on the command starting in the shown
    // one. The name has no dot, so its stem is the whole name.
    const QStringList bodies {QStringLiteral("rm -- {path}"), QStringLiteral("rm -- \"{dir}/{name}\""),
        QStringLiteral("rm -- {name}"), QStringLiteral("rm -- \"$ARVENZO_ACTION_STEM\"")};
    for (const QString& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        QStringList lookAlikes;
        // Two spellings of the folder times two of the item make four files. One is the item
        // itself; the other three are look-alikes that must survive. They are written anew for
        // each body, because the previous one deleted the item.
        for (const QString& inFolder : {folder, displayedFileName(folder)})
            for (const QString& item : {name, displayedFileName(name)})
                if (const QString path = temp.write(inFolder + u'/' + item);
                    path != temp.filePath(folder + u'/' + name))
                    lookAlikes.append(path);
        const CustomAction action = shellAction(body, true);
        const QUrl shown = localFileURL(temp.filePath(folder) + u'/');
        const QList<QUrl> items {localFileURL(temp.filePath(folder + u'/' + name))};
        EXPECT_EQ(runActionCommands(actionCommands(action, items, shown), action, shown), QStringList());
        EXPECT_FALSE(pathExists(temp.filePath(folder + u'/' + name)));
        for (const QString& lookAlike : std::as_const(lookAlikes))
            EXPECT_TRUE(pathExists(lookAlike)) << lookAlike.toStdString();
    }
}

TEST_F(CustomActionRunTest, oncePerFileRunsACommandPerItemElseOneForAll)
{
    // The shown folder, and items in a folder below it, so that each {dir} tells which it names.
    const QString shown = temp.mkdir(QStringLiteral("shown.d"));
    const QStringList names {QStringLiteral("shown.d/sub/a.png"), QStringLiteral("shown.d/sub/b c.png")};
    for (const QString& name : names)
        temp.write(name);
    const QUrl folder = QUrl::fromLocalFile(shown + u'/');
    struct Case
    {
        bool oncePerFile;
        QStringList items;
        QString log;
    };
    const QString sub = shown + QStringLiteral("/sub");
    // The fields are name, stem, folder and number of arguments. Once per file, a.png and b c.png
    // give two lines with one argument each, in the order of the items. Once for all gives a
    // single line that describes the shown folder and counts 2. Without items an action set to run
    // per file still runs once, with 0 arguments.
    const QList<Case> cases {
        {true, names, QStringLiteral("[a.png|a|%1|1]\n[b c.png|b c|%1|1]\n").arg(sub)},
        {false, names, QStringLiteral("[shown.d|shown|%1|2]\n").arg(shown)},
        {true, {}, QStringLiteral("[shown.d|shown|%1|0]\n").arg(shown)},
    };
    // The log is named without a folder, so finding it in the shown folder also proves where the
    // command started. Appending lets two commands leave two lines.
    const CustomAction perFile
        = shellAction(QStringLiteral("printf '[%s|%s|%s|%s]\\n' {name} {stem} {dir} \"$#\" >> log"), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.toStdString());
        // The commands append, so a log left by the case before would add its lines to this one.
        QFile::remove(shown + QStringLiteral("/log"));
        CustomAction action = perFile;
        action.runOncePerFile = c.oncePerFile;
        EXPECT_EQ(runActionCommands(actionCommands(action, fileUrls(temp, c.items), folder), action, folder),
            QStringList());
        EXPECT_EQ(QString::fromUtf8(fileContents(shown + QStringLiteral("/log"))), c.log);
    }
    // Once for all, every path is its own word.
    EXPECT_EQ(
        run(QStringLiteral("for p in {path}; do echo \"$p\"; done > all"), names, false), QStringList());
    // The loop prints a line per word, so b c.png split at its space would give three lines, not
    // two.
    EXPECT_EQ(QString::fromUtf8(fileContents(temp.filePath(QStringLiteral("all")))),
        temp.filePath(names[0]) + u'\n' + temp.filePath(names[1]) + u'\n');
}

TEST_F(CustomActionRunTest, failuresGiveTheirErrorTextsInOrder)
{
    for (const char* name : {"a", "b", "c"})
        temp.write(QString::fromLatin1(name));
    struct Case
    {
        QString body;
        QStringList items;
        QStringList errors;
    };
    // The exit status decides, not the error stream: noise with status 0 is no failure. A failed
    // command is reported by its trimmed error output, or by its status if it wrote none. One
    // failure does not stop the rest: a fails, b passes and c still runs and fails, which leaves
    // two texts.
    const QList<Case> cases {
        {"exit 2", {}, {"Exited with status 2."}},
        {"echo '  it broke  ' >&2; exit 1", {}, {"it broke"}},
        {"echo noise >&2; echo out", {}, {}},
        {"[ {name} = b ] || { echo {name} failed >&2; exit 3; }", {"a", "b", "c"}, {"a failed", "c failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(run(c.body, c.items), c.errors);
    }

    // A folder that is gone: the shell cannot start there.
    const CustomAction action = shellAction(QStringLiteral("true"), false);
    const QUrl gone = QUrl::fromLocalFile(temp.filePath(QStringLiteral("gone/")));
    const QStringList errors = runActionCommands(actionCommands(action, {}, gone), action, gone);
    ASSERT_EQ(errors.size(), 1);
    // Only the presence of a message is checked here, not its wording.
    EXPECT_FALSE(errors.first().isEmpty());

    // Linux has no AppleScript: one clear line, however many items.
    CustomAction script = shellAction(QStringLiteral("display dialog {name}"), true);
    script.kind = CustomAction::Kind::appleScript;
    const QUrl folder = QUrl::fromLocalFile(temp.path() + u'/');
    const QStringList scriptErrors
        = runActionCommands(actionCommands(script, fileUrls(temp, {"a", "b"}), folder), script, folder);
    // Set to run per file with two items, this would give the line twice if it were reported for
    // each command.
    ASSERT_EQ(scriptErrors.size(), 1);
    EXPECT_TRUE(scriptErrors.first().contains(QStringLiteral("AppleScript")))
        << scriptErrors.first().toStdString();
}

TEST_F(CustomActionRunTest, aRunGoesInTheBackgroundAndReportsOnTheInterfaceThread)
{
    temp.write(QStringLiteral("a"));
    const QUrl folder = QUrl::fromLocalFile(temp.path() + u'/');
    // An optional tells a report that has not come yet from one with an empty list.
    std::optional<QStringList> reported;
    QThread* reportThread = nullptr;
    runCustomAction(shellAction(QStringLiteral("pwd > where; echo no >&2; exit 4"), true),
        fileUrls(temp, {"a"}), folder, [&](const QStringList& errors) {
            reported = errors;
            reportThread = QThread::currentThread();
        });
    // The report is delivered on this same thread, so it arrives while waitUntil lets events
    // through.
    ASSERT_TRUE(waitUntil([&] { return reported.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*reported, QStringList {"no"});
    EXPECT_EQ(reportThread, QThread::currentThread());
    // The path expected has its symbolic links resolved, and trimmed() drops the newline that pwd
    // adds.
    EXPECT_EQ(QString::fromUtf8(fileContents(temp.filePath(QStringLiteral("where")))).trimmed(),
        QFileInfo(temp.path()).canonicalFilePath());
    EXPECT_EQ(actionFailureTitle(shellAction({}, true)), QStringLiteral("“Test action” failed"));
}

// The duplicates sample reads names NUL-delimited, compares equal sizes byte for byte, keeps the
// shortest name of each set and moves the others to the Trash, listing each; nothing is deleted.
TEST_F(CustomActionRunTest, theDuplicatesSampleMovesCopiesToTheTrashAndListsThem)
{
    const auto sample = std::find_if(sampleCustomActions().cbegin(), sampleCustomActions().cend(),
        [](const CustomAction& action) { return action.name == u"Trash All Duplicates"; });
    // This has to stop the test before the iterator is used, as the end of the list must not be
    // dereferenced.
    ASSERT_NE(sample, sampleCustomActions().cend());
    ASSERT_EQ(sample->kind, CustomAction::Kind::shell);
    // Three files hold "same", and the shortest name, photo.jpg, stays. Of the two with "other",
    // lb stays. "samf" has the size of "same" but differs in its last byte, so comparing sizes
    // alone would wrongly move alike. Of the seven files three go and four stay. The name that
    // starts with -rf would be taken for options if it were passed on carelessly.
    const QMap<QString, QByteArray> files {{QStringLiteral("photo.jpg"), "same"},
        {QStringLiteral("photo (1).jpg"), "same"}, {QStringLiteral("-rf copy of photo"), "same"},
        {QStringLiteral("line\nbreak"), "other"}, {QStringLiteral("lb"), "other"},
        {QStringLiteral("alike"), "samf"}, {QStringLiteral("it's"), "q"}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        temp.write(it.key(), it.value());
    // It has the same content as photo.jpg but lies in a subfolder, which the sample must leave
    // alone.
    temp.write(QStringLiteral("sub/photo.jpg"), "same");
    // The home Trash lies under XDG_DATA_HOME, so pointing that elsewhere keeps the test's files
    // out of the user's Trash and shows where to look for them. The process number keeps test runs
    // at the same time apart.
    const QString trash = TempDir::root() + QStringLiteral("/trash-home-%1").arg(::getpid());
    qputenv("XDG_DATA_HOME", trash.toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });

    const QUrl folder = QUrl::fromLocalFile(temp.path());
    ActionRunControl control;
    QByteArray output;
    // The output comes in pieces, and the flag tells the two streams apart; only standard output
    // is collected.
    control.output = [&](const QByteArray& text, bool error) {
        if (!error)
            output += text;
    };
    // No items are passed: the sample finds its files in the folder itself.
    const QStringList errors
        = runActionCommands(actionCommands(*sample, {}, folder), *sample, folder, &control);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QStringList left = QDir(temp.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
        (QStringList {QStringLiteral("alike"), QStringLiteral("it's"), QStringLiteral("lb"),
            QStringLiteral("photo.jpg")}));
    EXPECT_TRUE(pathExists(temp.filePath(QStringLiteral("sub/photo.jpg"))));
    const QStringList trashed
        = QDir(trash + QStringLiteral("/Trash/files")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(trashed,
        (QStringList {QStringLiteral("-rf copy of photo"), QStringLiteral("line\nbreak"),
            QStringLiteral("photo (1).jpg")}));
    for (const char* name : {"-rf copy of photo", "line\nbreak", "photo (1).jpg"})
        EXPECT_TRUE(output.contains(QByteArray("Moved to the Trash: ") + name)) << output.toStdString();
    QDir(trash).removeRecursively();
}

// A run is followed by its number: what it writes comes in order, errors included, and a cancel ends
// the command with everything it started.
TEST_F(CustomActionRunTest, aRunCanBeFollowedAndCancelledByItsNumber)
{
    // This object is shared by the whole process, so runs started here stay in it until they are
    // cleared at the end.
    CustomActionRuns& runs = CustomActionRuns::shared();
    const QUrl folder = QUrl::fromLocalFile(temp.path());
    const quint64 failing
        = runs.start(shellAction(QStringLiteral("echo out; echo err >&2; exit 3"), false), {}, folder);
    ASSERT_TRUE(waitUntil([&] { return runs.run(failing)->state != CustomActionRuns::State::running; },
        std::chrono::seconds(30)));
    EXPECT_EQ(runs.run(failing)->state, CustomActionRuns::State::failed);
    // The output holds both streams in the order written, while the errors hold only what went to
    // the error stream, without its newline.
    EXPECT_EQ(runs.run(failing)->output, QStringLiteral("out\nerr\n"));
    EXPECT_EQ(runs.run(failing)->errors, QStringList {QStringLiteral("err")});

    // The sleep becomes a child of the shell, which notes its process number and then waits. The
    // file after appears only if the shell outlives the cancel. With two items there are two
    // commands, and the second would wait its turn behind the first.
    const quint64 hanging = runs.start(
        shellAction(QStringLiteral("sleep 60 & echo $! > child; echo started; wait; touch after"), true),
        fileUrls(temp, {"one", "two"}), folder);
    // The process number is written before started is printed, so once that word is seen the file
    // can be read.
    ASSERT_TRUE(
        waitUntil([&] { return runs.run(hanging)->output.contains(u"started"); }, std::chrono::seconds(30)));
    const qint64 child = fileContents(temp.filePath(QStringLiteral("child"))).trimmed().toLongLong();
    // toLongLong gives 0 for text that is not a number, and /proc/0 would then seem to show that
    // the child is gone.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(runs.cancel(hanging));
    ASSERT_TRUE(waitUntil([&] { return runs.run(hanging)->state != CustomActionRuns::State::running; },
        std::chrono::seconds(10)));
    EXPECT_EQ(runs.run(hanging)->state, CustomActionRuns::State::cancelled);
    // Once a run has ended there is nothing left to cancel, and the answer is false.
    EXPECT_FALSE(runs.cancel(hanging));
    // The second item's command never started, and the first one's child went with it.
    EXPECT_EQ(runs.run(hanging)->output.count(u"started"), 1);
    EXPECT_FALSE(pathExists(temp.filePath(QStringLiteral("after"))));
    // A killed process stays in /proc as a zombie until it is reaped, and its parent shell is gone
    // as well. So either a missing stat file or the state Z after the name in parentheses counts
    // as ended.
    EXPECT_TRUE(waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }));
    // Both runs have ended by now, the failed one and the cancelled one, so nothing may remain in
    // the list.
    runs.clearEnded();
    EXPECT_TRUE(runs.runs().isEmpty());
}
