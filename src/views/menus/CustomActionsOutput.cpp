/*
 * Shows what the runs of custom actions wrote and brings the window up when a run calls for it.
 * The runs are held by CustomActionRuns; the window keeps the number of the shown one in m_shown
 * and looks the run up again whenever it draws. Starting, ending and clearing runs lead to
 * rebuildList(), which refills the list and goes on to showText() and from there to
 * updateButtons(). A change of the shown run redraws the text without the list. followRuns() is
 * separate from this: its connections decide when the window appears, and they work before a
 * window exists.
 */
#include "views/menus/CustomActionsOutput.h"

#include "model/utilities/Localization.h"
#include "model/tools/CustomActionRun.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A run still going after this may be one to stop: the window comes up for it.
constexpr int longRunMs = 1000;

// The key is also the English text. Reading it as UTF-8 keeps the "…" of "Running…" a single
// character.
QString outputText(const char* key)
{
    return standaloneString(key, QString::fromUtf8(key));
}

QString stateText(CustomActionRuns::State state)
{
    switch (state) {
    case CustomActionRuns::State::running:
        return outputText("Running…");
    case CustomActionRuns::State::succeeded:
        return outputText("Finished");
    case CustomActionRuns::State::failed:
        return outputText("Failed");
    case CustomActionRuns::State::cancelled:
        return outputText("Stopped");
    }
    // The switch has no default, so that a compiler can warn when a new state is added without a
    // text. This line catches values outside the enumeration.
    return {};
}

} // namespace

ActionOutputWindow& ActionOutputWindow::shared()
{
    // Allocated and not deleted, so that no static destructor touches a widget after the
    // application object is gone.
    static ActionOutputWindow* window = new ActionOutputWindow;
    return *window;
}

ActionOutputWindow::ActionOutputWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("actionOutputWindow"));
    setWindowTitle(outputText("Action Output"));
    resize(720, 440);
    auto* column = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_list = new QListWidget(splitter);
    m_list->setObjectName(QStringLiteral("actionRuns"));
    auto* right = new QWidget(splitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    m_state = new QLabel(right);
    // The line holds the action's name, which is free text and must not be read as markup.
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    m_text = new QPlainTextEdit(right);
    m_text->setObjectName(QStringLiteral("actionOutput"));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    rightColumn->addWidget(m_state);
    rightColumn->addWidget(m_text, 1);
    splitter->addWidget(m_list);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    // 200 and 520 add up to the window's width of 720. The stretch factors give most of any extra
    // width to the output.
    splitter->setSizes({200, 520});
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(splitter, 1);
    auto* buttons = new QHBoxLayout;
    m_clear = new QPushButton(outputText("Clear Finished"), this);
    m_stop = new QPushButton(outputText("Stop"), this);
    m_stop->setObjectName(QStringLiteral("actionStop"));
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    column->addLayout(buttons);

    CustomActionRuns& runs = CustomActionRuns::shared();
    connect(&runs, &CustomActionRuns::runStarted, this, [this] { rebuildList(); });
    connect(&runs, &CustomActionRuns::runsCleared, this, [this] { rebuildList(); });
    // Changes of other runs are passed over; their output is read when their row is chosen.
    connect(&runs, &CustomActionRuns::runChanged, this, [this](quint64 id) {
        if (id == m_shown)
            showText();
    });
    connect(&runs, &CustomActionRuns::runEnded, this, [this] { rebuildList(); });
    // A row number is an index into runs(), because rebuildList() adds the rows in that order. The
    // row is -1 when nothing is selected, and choosing the run already shown draws nothing again.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const QList<CustomActionRuns::Run>& all = CustomActionRuns::shared().runs();
        if (row >= 0 && row < all.size() && all.at(row).id != m_shown) {
            m_shown = all.at(row).id;
            showText();
        }
    });
    connect(m_stop, &QPushButton::clicked, this, [this] { CustomActionRuns::shared().cancel(m_shown); });
    connect(m_clear, &QPushButton::clicked, this, [] { CustomActionRuns::shared().clearEnded(); });
    rebuildList();
}

void ActionOutputWindow::rebuildList()
{
    const QList<CustomActionRuns::Run>& all = CustomActionRuns::shared().runs();
    // Clearing the list and setting the row would otherwise set off currentRowChanged, whose
    // handler could change m_shown halfway through. That is why showText() is called by hand at
    // the end.
    QSignalBlocker blocker(m_list);
    m_list->clear();
    int current = -1;
    for (const CustomActionRuns::Run& run : all) {
        // Name over state: the list stays narrow beside the output.
        m_list->addItem(run.action.name + u'\n' + stateText(run.state));
        if (run.id == m_shown)
            current = m_list->count() - 1;
    }
    // The shown run is gone, or none was chosen yet, so the latest one takes its place. If runs 3,
    // 4 and 5 shrink to 5 while 3 is shown, the row becomes 0 and m_shown 5. A new run does not
    // take over while the shown one is still listed.
    if (current < 0 && !all.isEmpty()) {
        current = int(all.size()) - 1;
        m_shown = all.last().id;
    }
    if (all.isEmpty())
        m_shown = 0;
    // With an empty list this is -1, which leaves no row current.
    m_list->setCurrentRow(current);
    showText();
}

void ActionOutputWindow::showText()
{
    const CustomActionRuns::Run* run = CustomActionRuns::shared().run(m_shown);
    if (!run) {
        m_state->setText(outputText("No action has run yet."));
        m_text->clear();
        updateButtons();
        return;
    }
    QString text = run->output;
    // The failure part stands apart by an empty line, whether or not the output ended with a line
    // break: "a" and "a\n" both give "a", an empty line, then the title.
    if (!run->errors.isEmpty()) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += u'\n' + actionFailureTitle(run->action) + u'\n' + run->errors.join(u'\n');
    }
    // Only what is new is added, so that a long output keeps its place while it grows.
    const QString shown = m_text->toPlainText();
    QScrollBar* bar = m_text->verticalScrollBar();
    // Taken before the text changes, because added lines raise the maximum. The view follows the
    // output if it was at the end and is not pulled down otherwise.
    const bool atEnd = bar->value() == bar->maximum();
    // With "ab" shown and "abcd" wanted, "cd" is inserted. Another run's text normally begins
    // differently and replaces everything. The empty case is excluded because any text starts with
    // an empty one.
    if (text.startsWith(shown) && !shown.isEmpty()) {
        // insertPlainText() writes at the cursor and replaces a selection; moving to the end first
        // clears the selection and makes it an append.
        m_text->moveCursor(QTextCursor::End);
        m_text->insertPlainText(text.mid(shown.size()));
    } else {
        m_text->setPlainText(text);
    }
    if (atEnd)
        bar->setValue(bar->maximum());
    m_state->setText(QStringLiteral("%1 — %2").arg(run->action.name, stateText(run->state)));
    updateButtons();
}

// Stop depends on the shown run alone, whereas Clear Finished looks at the whole list: one run
// that is no longer running is enough.
void ActionOutputWindow::updateButtons()
{
    const CustomActionRuns::Run* run = CustomActionRuns::shared().run(m_shown);
    m_stop->setEnabled(run && run->state == CustomActionRuns::State::running);
    const QList<CustomActionRuns::Run>& all = CustomActionRuns::shared().runs();
    m_clear->setEnabled(std::any_of(all.cbegin(), all.cend(),
        [](const CustomActionRuns::Run& each) { return each.state != CustomActionRuns::State::running; }));
}

void ActionOutputWindow::showRun(quint64 id)
{
    // Set first, because rebuildList() selects the row of m_shown. A number that is not in the
    // list gives way to the latest run.
    m_shown = id;
    rebuildList();
    show();
    raise();
    activateWindow();
}

void ActionOutputWindow::followRuns()
{
    static bool following = false;
    // exchange() returns the old value, so the first call goes on and later ones leave here. A
    // second set of connections would handle each signal twice.
    if (std::exchange(following, true))
        return;
    CustomActionRuns& runs = CustomActionRuns::shared();
    // A window that is already visible is left as it is, neither raised nor switched to this run.
    // While the application is closing, none is made.
    const auto bringUp = [](quint64 id) {
        if (QCoreApplication::closingDown())
            return;
        ActionOutputWindow& window = shared();
        if (!window.isVisible())
            window.showRun(id);
    };
    // The runs object is the context, so the connection does not depend on an output window having
    // been made.
    QObject::connect(&runs, &CustomActionRuns::runChanged, &runs, [bringUp](quint64 id) {
        const CustomActionRuns::Run* run = CustomActionRuns::shared().run(id);
        // A failure alone is told by the window's alert.
        if (run && !run->output.isEmpty())
            bringUp(id);
    });
    QObject::connect(&runs, &CustomActionRuns::runStarted, &runs, [bringUp](quint64 id) {
        // The run is looked up again by number when the timer fires, as it may have ended or been
        // cleared by then. A run that is over within the second and wrote nothing does not bring
        // the window up.
        QTimer::singleShot(longRunMs, &CustomActionRuns::shared(), [bringUp, id] {
            const CustomActionRuns::Run* run = CustomActionRuns::shared().run(id);
            if (run && run->state == CustomActionRuns::State::running)
                bringUp(id);
        });
    });
}
