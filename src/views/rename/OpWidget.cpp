/*
 * Builds the form for one rename operation and turns each user action in it into a new operation
 * list. The constructor lays out the header, then buildForm picks the controls by the operation's
 * kind; each control comes with a small store function that puts its value into the right field.
 * Field edits go through change, which reads the list, edits the entry at m_index and writes the
 * list back, while the header buttons do the same by themselves. Controls are laid out once, so a
 * choice that calls for other controls shows its effect only when the row is made anew, which
 * layoutKey lets the owner detect.
 */
#include "views/rename/OpWidget.h"

#include "platform/ThemeIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Texts are looked up in the BatchRename context, not under the class name, so their translations
// must be filed there. Without a translation the source text itself comes back.
QString rowText(const char* source)
{
    return QCoreApplication::translate("BatchRename", source);
}

// The button shows only an icon, so the tip also serves as the accessible name; otherwise
// assistive tools would find no text for it.
QToolButton* headerButton(QWidget* parent, const QString& themeName, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(ThemeIcons::icon({themeName}));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// index counts from 0 and stays fixed, as does casePreserving, so a row whose place in the list
// changes has to be made again. Both functions are kept and called on later actions: whatever they
// refer to must live as long as the row.
OpWidget::OpWidget(Read read, Write write, int index, bool casePreserving, QWidget* parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_index(index)
    , m_casePreserving(casePreserving)
{
    // Read through the member, because the read parameter has already been moved from in the
    // initialiser list. An index outside the list leaves a plain widget with no layout and no
    // controls.
    const QList<RenameOperation> list = m_read();
    if (m_index < 0 || m_index >= list.size())
        return;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 6, 0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    // People count from 1: the operation at index 0 is shown as 1.
    auto* number = new QLabel(QString::number(m_index + 1), this);
    number->setObjectName(QStringLiteral("rowNumber"));
    number->setAlignment(Qt::AlignCenter);
    // The fixed square and the style's radius belong together: 11 is half of 22, which turns the
    // border into a circle. Changing one needs the other changed too.
    number->setFixedSize(22, 22);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    number->setStyleSheet(
        QStringLiteral("QLabel { border: 1.5px solid palette(text); border-radius: 11px; }"));
    header->addWidget(number);
    header->addStretch(1);
    const int count = int(list.size());
    auto* up = headerButton(this, QStringLiteral("go-up"), rowText("Move Up"));
    // With three operations, row 0 can only move down, row 2 can only move up (2 < 2 is false for
    // down) and row 1 can do both.
    up->setEnabled(m_index > 0);
    auto* down = headerButton(this, QStringLiteral("go-down"), rowText("Move Down"));
    down->setEnabled(m_index < count - 1);
    auto* remove = headerButton(this, QStringLiteral("list-remove"), rowText("Remove"));
    // The last remaining operation cannot be removed, so the buttons never leave the list empty.
    remove->setEnabled(count > 1);
    auto* add = headerButton(this, QStringLiteral("list-add"), rowText("Add"));
    for (QToolButton* button : {up, down, remove, add})
        header->addWidget(button);
    column->addLayout(header);
    // Each action checks its own condition again and writes the whole list in one assignment.
    connect(up, &QToolButton::clicked, this, [this] {
        QList<RenameOperation> ops = m_read();
        if (m_index >= 1 && m_index < ops.size()) {
            ops.swapItemsAt(m_index - 1, m_index);
            m_write(ops);
        }
    });
    // The list may have changed since the button was enabled, so the bound is taken from the list
    // just read. With three entries, index 1 passes (1 < 2) and swaps with index 2; index 2 does
    // nothing.
    connect(down, &QToolButton::clicked, this, [this] {
        QList<RenameOperation> ops = m_read();
        if (m_index >= 0 && m_index < ops.size() - 1) {
            ops.swapItemsAt(m_index, m_index + 1);
            m_write(ops);
        }
    });
    // Needs two entries at the moment of the click, whatever the count was when the row was built.
    // No test for a negative index is needed, since the constructor returns before connecting
    // anything in that case.
    connect(remove, &QToolButton::clicked, this, [this] {
        QList<RenameOperation> ops = m_read();
        if (ops.size() >= 2 && m_index < ops.size()) {
            ops.removeAt(m_index);
            m_write(ops);
        }
    });
    // The new default operation goes directly below this row. The limit covers a list that has
    // become shorter: for row 1 with one entry left, min(2, 1) gives 1, which appends instead of
    // inserting past the end.
    connect(add, &QToolButton::clicked, this, [this] {
        QList<RenameOperation> ops = m_read();
        ops.insert(std::min<qsizetype>(m_index + 1, ops.size()), RenameOperation());
        m_write(ops);
    });

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    // Runs last, since it reads the operation through m_read and m_index and adds its rows to the
    // form already placed under the header.
    buildForm(form);
}

// Joins just the values that buildForm and addPositionControls branch on. The date format counts
// only as empty or not, so changing from one ready-made pattern to another keeps the key, while
// changing to the custom format alters it. Free text must stay out: the key would change with each
// keystroke, and chained arg calls would take a %7 inside it for a place marker. A new condition
// in the form needs its field added here.
QString OpWidget::layoutKey(const RenameOperation& o)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(int(o.op))
        .arg(int(o.position))
        .arg(o.dateFmt.isEmpty())
        .arg(int(o.metadata))
        .arg(int(o.gpsFmt))
        .arg(int(o.gpsDelim))
        .arg(o.replaceAll);
}

// Gives a copy, and a default operation when the index has fallen outside the list, so callers
// need no check of their own.
RenameOperation OpWidget::operation() const
{
    return m_read().value(m_index);
}

// The list is read at the moment of the edit, not when the row was built, so edits made meanwhile
// in other rows are kept. If the entry is gone, the edit is dropped and nothing is written.
void OpWidget::change(const std::function<void(RenameOperation&)>& edit)
{
    QList<RenameOperation> ops = m_read();
    if (m_index < 0 || m_index >= ops.size())
        return;
    edit(ops[m_index]);
    m_write(ops);
}

void OpWidget::buildForm(QFormLayout* form)
{
    using K = RenameOperationKind;
    // One copy serves the whole form. Later writes do not alter it, so the controls below show the
    // values as they were on entry.
    const RenameOperation op = operation();
    addPicker(form, rowText("Operation"), RenameChoices::kinds(m_casePreserving), qint64(op.op),
        [](RenameOperation& o, qint64 v) { o.op = RenameOperationKind(v); });
    // Captures by reference, which holds because it is called only within this method. It is a
    // helper so that each kind can place this picker where it wants: AddSequence puts it after the
    // sorting controls, the others put it first.
    const auto applyTo = [&] {
        addPicker(form, rowText("Apply to"), RenameChoices::applyTo(), qint64(op.applyTo),
            [](RenameOperation& o, qint64 v) { o.applyTo = RenameOperationApplyTo(v); });
    };
    // There is no default branch, so a compiler can warn when a new kind has no controls here.
    switch (op.op) {
    case K::ReplaceText: {
        // Where names do not keep case, finding by case means nothing.
        if (!m_casePreserving && op.caseSensitive)
            change([](RenameOperation& o) { o.caseSensitive = false; });
        applyTo();
        QWidget* find = addTextField(
            form, rowText("Find text"), op.find, [](RenameOperation& o, const QString& v) { o.find = v; });
        // When all of the text is replaced there is nothing to find, so the field is greyed but
        // keeps its text. The All flag is part of layoutKey, which is how a click on it comes to
        // refresh this state.
        find->setEnabled(!op.replaceAll);
        auto* toggles = new QWidget(this);
        auto* line = new QHBoxLayout(toggles);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            makeToggle(rowText("All"), op.replaceAll, [](RenameOperation& o, bool v) { o.replaceAll = v; }));
        line->addStretch(1);
        // Tested on m_casePreserving and not on the operation: op was copied before the reset
        // above and may still say true, but then this branch is not entered.
        if (m_casePreserving) {
            QWidget* sensitive = makeToggle(rowText("Case sensitive"), op.caseSensitive,
                [](RenameOperation& o, bool v) { o.caseSensitive = v; });
            sensitive->setEnabled(!op.replaceAll);
            line->addWidget(sensitive);
            line->addStretch(1);
        }
        form->addRow(QString(), toggles);
        addTextField(
            form, rowText("Replace with"), op.text, [](RenameOperation& o, const QString& v) { o.text = v; });
        break;
    }
    case K::ReplaceRegEx:
        applyTo();
        addTextField(
            form, rowText("Find regEx"), op.find, [](RenameOperation& o, const QString& v) { o.find = v; });
        addTextField(
            form, rowText("Replace with"), op.text, [](RenameOperation& o, const QString& v) { o.text = v; });
        break;
    case K::ChangeCase:
        applyTo();
        addPicker(form, rowText("Case"), RenameChoices::cases(), qint64(op.applyCase),
            [](RenameOperation& o, qint64 v) { o.applyCase = RenameOperationCase(v); });
        break;
    case K::AddText:
        applyTo();
        addTextField(
            form, rowText("Text to add"), op.text, [](RenameOperation& o, const QString& v) { o.text = v; });
        addPositionControls(form);
        break;
    case K::AddDate:
        applyTo();
        addPicker(form, rowText("Date to add"), RenameChoices::dates(), qint64(op.date),
            [](RenameOperation& o, qint64 v) { o.date = RenameOperationDate(v); });
        addTextPicker(form, rowText("Date format"), RenameChoices::datePatterns(), op.dateFmt,
            [](RenameOperation& o, const QString& v) { o.dateFmt = v; });
        // An empty dateFmt means that the custom format is in use, so its field appears only then.
        // A custom text typed earlier stays in the operation while a ready-made pattern is chosen.
        if (op.dateFmt.isEmpty())
            addTextField(form, rowText("Custom format"), op.customDateFmt,
                [](RenameOperation& o, const QString& v) { o.customDateFmt = v; });
        addPositionControls(form);
        addPrefixSuffix(form);
        break;
    case K::AddSequence:
        addPicker(form, rowText("Sorted by"), RenameChoices::sorts(), qint64(op.sort),
            [](RenameOperation& o, qint64 v) { o.sort = RenameOperationSort(v); });
        addToggle(form, rowText("Reverse sorting"), op.sortReverse,
            [](RenameOperation& o, bool v) { o.sortReverse = v; });
        applyTo();
        addNumberField(
            form, rowText("Start at"), op.seqStart, [](RenameOperation& o, qint64 v) { o.seqStart = v; });
        addNumberField(
            form, rowText("Step"), op.seqStep, [](RenameOperation& o, qint64 v) { o.seqStep = v; });
        addNumberField(
            form, rowText("Padding"), op.seqPadding, [](RenameOperation& o, qint64 v) { o.seqPadding = v; });
        addPositionControls(form);
        addPrefixSuffix(form);
        break;
    case K::AddMetadata: {
        using M = RenameOperationMetadata;
        applyTo();
        addPicker(form, rowText("Data to add"), RenameChoices::metadata(), qint64(op.metadata),
            [](RenameOperation& o, qint64 v) { o.metadata = RenameOperationMetadata(v); });
        // These conditions nest: latitude or longitude brings the format, DMS brings the
        // delimiters, and the custom delimiter brings its text field. Leaving a branch hides its
        // controls but does not clear their values, so they return when the branch is chosen
        // again.
        if (op.metadata == M::GPSLatitude || op.metadata == M::GPSLongitude) {
            addPicker(form, rowText("Format"), RenameChoices::gpsFormats(), qint64(op.gpsFmt),
                [](RenameOperation& o, qint64 v) { o.gpsFmt = RenameOperationFormat(v); });
            if (op.gpsFmt == RenameOperationFormat::DMS) {
                addPicker(form, rowText("Delimiters"), RenameChoices::gpsDelimiters(), qint64(op.gpsDelim),
                    [](RenameOperation& o, qint64 v) { o.gpsDelim = RenameOperationDelim(v); });
                if (op.gpsDelim == RenameOperationDelim::Custom)
                    addTextField(form, rowText("Custom delimiter"), op.gpsCustomDelim,
                        [](RenameOperation& o, const QString& v) { o.gpsCustomDelim = v; });
            }
        }
        // Depends on the metadata kind alone, which layoutKey already holds; none of the controls
        // inside adds or hides another.
        if (op.metadata == M::Duration) {
            addTextPicker(form, rowText("Allowed units"), RenameChoices::timeUnits(), op.timeUnits,
                [](RenameOperation& o, const QString& v) { o.timeUnits = v; });
            addPicker(form, rowText("Unit names"), RenameChoices::timeFormats(), qint64(op.timeFmt),
                [](RenameOperation& o, qint64 v) { o.timeFmt = RenameOperationTimeFormat(v); });
            addTextField(form, rowText("Delimiter"), op.timeDelim,
                [](RenameOperation& o, const QString& v) { o.timeDelim = v; });
            addToggle(form, rowText("Pad units to 2 digits"), op.timePad,
                [](RenameOperation& o, bool v) { o.timePad = v; });
            addToggle(form, rowText("Show leading units if 0"), op.timeShowZeros,
                [](RenameOperation& o, bool v) { o.timeShowZeros = v; });
            addToggle(form, rowText("Show fractions of a second"), op.timeShowFrac,
                [](RenameOperation& o, bool v) { o.timeShowFrac = v; });
        }
        addPositionControls(form);
        addPrefixSuffix(form);
        break;
    }
    }
}

// Shared by the kinds that insert something into the name. Offset and counting direction matter
// only for a custom position, so for the others the method stops after the picker.
void OpWidget::addPositionControls(QFormLayout* form)
{
    const RenameOperation op = operation();
    addPicker(form, rowText("Position"), RenameChoices::positions(), qint64(op.position),
        [](RenameOperation& o, qint64 v) { o.position = RenameOperationPosition(v); });
    if (op.position != RenameOperationPosition::Custom)
        return;
    addNumberField(form, rowText("Offset"), op.offset, [](RenameOperation& o, qint64 v) { o.offset = v; });
    addPicker(form, rowText("Counting"), RenameChoices::referencePositions(), qint64(op.referencePosition),
        [](RenameOperation& o, qint64 v) { o.referencePosition = RenameOperationRefPosition(v); });
}

void OpWidget::addPrefixSuffix(QFormLayout* form)
{
    const RenameOperation op = operation();
    addTextField(
        form, rowText("Prefix"), op.prefix, [](RenameOperation& o, const QString& v) { o.prefix = v; });
    addTextField(
        form, rowText("Suffix"), op.suffix, [](RenameOperation& o, const QString& v) { o.suffix = v; });
}

// For fields kept as numbers or enums, which travel as qint64 and are cast back in store. The
// choices may include separators, so the chosen value is taken from the item's data and not from
// its position.
void OpWidget::addPicker(QFormLayout* form, const QString& label, const QList<RenameChoice>& choices,
    qint64 value, const std::function<void(RenameOperation&, qint64)>& store)
{
    auto* picker = new QComboBox(this);
    picker->setAccessibleName(label);
    for (const RenameChoice& choice : choices) {
        if (choice.isSeparator())
            picker->insertSeparator(picker->count());
        else
            picker->addItem(choice.label, choice.value);
    }
    // A value that is not among the choices gives index -1, which shows the picker blank instead
    // of a wrong choice.
    picker->setCurrentIndex(picker->findData(value));
    // activated is sent for the user's choices only, so setting the index above writes nothing.
    // store is captured by copy, because the caller's function is a temporary that is gone once
    // this method returns.
    connect(picker, &QComboBox::activated, this, [this, picker, store](int index) {
        const qint64 chosen = picker->itemData(index).toLongLong();
        change([&](RenameOperation& o) { store(o, chosen); });
    });
    form->addRow(label, picker);
}

// The same for fields kept as text, where the item's data is the text itself and separators are
// not handled.
void OpWidget::addTextPicker(QFormLayout* form, const QString& label, const QList<RenameChoice>& choices,
    const QString& value, const std::function<void(RenameOperation&, const QString&)>& store)
{
    auto* picker = new QComboBox(this);
    picker->setAccessibleName(label);
    for (const RenameChoice& choice : choices)
        picker->addItem(choice.label, choice.text);
    // If several choices had the same text, the last would be shown. If none matches, the box
    // stays on its first entry, and the operation keeps its own text until the user picks
    // something.
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).toString() == value)
            picker->setCurrentIndex(i);
    connect(picker, &QComboBox::activated, this, [this, picker, store](int index) {
        const QString chosen = picker->itemData(index).toString();
        change([&](RenameOperation& o) { store(o, chosen); });
    });
    form->addRow(label, picker);
}

QWidget* OpWidget::addTextField(QFormLayout* form, const QString& label, const QString& value,
    const std::function<void(RenameOperation&, const QString&)>& store)
{
    auto* field = new QLineEdit(value, this);
    field->setAccessibleName(label);
    // textEdited is sent for typing but not for setText, so only the user's changes are written,
    // one write per keystroke.
    connect(field, &QLineEdit::textEdited, this,
        [this, store](const QString& typed) { change([&](RenameOperation& o) { store(o, typed); }); });
    form->addRow(label, field);
    return field;
}

// Unlike the text fields, it writes on commit, since a half-typed number such as a lone minus sign
// has no value to store.
void OpWidget::addNumberField(QFormLayout* form, const QString& label, qint64 value,
    const std::function<void(RenameOperation&, qint64)>& store)
{
    auto* field = new QLineEdit(QString::number(value), this);
    field->setAccessibleName(label);
    // Remembers the last accepted number on the field itself, so that a refused entry can be
    // undone without reading the operation.
    field->setProperty("committed", value);
    // Keeps letters out but allows texts that are no valid number: an empty field, a lone sign, or
    // 9999999999999999999, which has 19 digits yet exceeds the qint64 limit of
    // 9223372036854775807. The handler below catches these through toLongLong.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?\\d{0,19}")), field));
    // The typed number counts when the edit is committed; text that reads as no whole number
    // gives the field its value back.
    connect(field, &QLineEdit::editingFinished, this, [this, field, store] {
        bool ok = false;
        const qint64 number = field->text().toLongLong(&ok);
        if (!ok) {
            field->setText(QString::number(field->property("committed").toLongLong()));
            return;
        }
        // Set before the write, so the field already agrees with the number when the owner reacts
        // to the new list.
        field->setProperty("committed", number);
        change([&](RenameOperation& o) { store(o, number); });
    });
    form->addRow(label, field);
}

QWidget* OpWidget::makeToggle(
    const QString& label, bool value, const std::function<void(RenameOperation&, bool)>& store)
{
    auto* toggle = new QCheckBox(label, this);
    // Must come before the connection: toggled is also sent for changes made by code, so the other
    // order would write the list while the form is being built.
    toggle->setChecked(value);
    connect(toggle, &QCheckBox::toggled, this,
        [this, store](bool on) { change([&](RenameOperation& o) { store(o, on); }); });
    return toggle;
}

void OpWidget::addToggle(QFormLayout* form, const QString& label, bool value,
    const std::function<void(RenameOperation&, bool)>& store)
{
    // The label belongs to the check box, so the form's label column stays empty and the box lines
    // up with the fields.
    form->addRow(QString(), makeToggle(label, value, store));
}
