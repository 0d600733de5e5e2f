#pragma once

#include "views/info/InfoSection.h"

#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The panel's editor of a small text file (under 100,000 bytes), kept in the encoding it was read
// in. Edits are never thrown away by a reload: when the file changed on disk while the text is
// edited, the user is asked first. Loads carry a generation, so a late load never writes another
// file's text, and Save waits for a running load. Saving goes through the file operations (undoable);
// text the encoding cannot hold fails before the file is touched.
class TextEdit final : public InfoSection
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    bool isDirty() const;
    QString text() const;
    QByteArray encoding() const { return m_encoding; }
    // Reads the file again (what a change notice asks for).
    void reload();
    void save();
    void cancel();

    // What the question about a file changed on disk answers: true discards the edits. Tests set it.
    std::function<bool()> askDiscard;

signals:
    void loaded();
    void saved(bool ok);

private:
    void load(bool asked);
    void showState();

    FileItemPtr m_file;
    QPointer<States> m_global;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_reloadQueued = false;
    bool m_saveAfterLoad = false;
    QString m_savedText;
    QByteArray m_encoding = "UTF-8";
    bool m_errorSaving = false;
    bool m_readOnly = false;
    QPlainTextEdit* m_editor;
    QLabel* m_note;
    QWidget* m_buttons;
    QLabel* m_error;
    QPushButton* m_save;
};
