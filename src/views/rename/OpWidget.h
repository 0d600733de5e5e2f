#pragma once

#include "model/rename/RenameOperation.h"

#include <QWidget>

#include <functional>

class QFormLayout;

// The editor row of one rename operation: its number, buttons that move, remove and add
// operations, and the controls of its kind. It keeps no copy: every control reads the list
// through `read` and writes the whole list back through `write`.
class OpWidget : public QWidget
{
    Q_OBJECT

public:
    using Read = std::function<QList<RenameOperation>()>;
    using Write = std::function<void(const QList<RenameOperation>&)>;

    OpWidget(Read read, Write write, int index, bool casePreserving, QWidget* parent = nullptr);

    // What decides which controls a row shows; the sheet rebuilds a row when it changes.
    static QString layoutKey(const RenameOperation& operation);

private:
    RenameOperation operation() const;
    void change(const std::function<void(RenameOperation&)>& edit);
    void buildForm(QFormLayout* form);
    void addPicker(QFormLayout* form, const QString& label, const QList<RenameChoice>& choices, qint64 value,
        const std::function<void(RenameOperation&, qint64)>& store);
    void addTextPicker(QFormLayout* form, const QString& label, const QList<RenameChoice>& choices,
        const QString& value, const std::function<void(RenameOperation&, const QString&)>& store);
    QWidget* addTextField(QFormLayout* form, const QString& label, const QString& value,
        const std::function<void(RenameOperation&, const QString&)>& store);
    void addNumberField(QFormLayout* form, const QString& label, qint64 value,
        const std::function<void(RenameOperation&, qint64)>& store);
    QWidget* makeToggle(
        const QString& label, bool value, const std::function<void(RenameOperation&, bool)>& store);
    void addToggle(QFormLayout* form, const QString& label, bool value,
        const std::function<void(RenameOperation&, bool)>& store);
    void addPositionControls(QFormLayout* form);
    void addPrefixSuffix(QFormLayout* form);

    Read m_read;
    Write m_write;
    int m_index;
    bool m_casePreserving;
};
