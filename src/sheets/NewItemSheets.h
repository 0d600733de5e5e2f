#pragma once

#include "model/dirs/DirItem.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class States;

// The frame of the sheets that name a new item: where it goes, the name, Cancel and OK. The sheet
// only asks; the operation makes the item and closes the sheet by clearing the window's flag. A
// name that is not one path component (empty, ".", "..", or holding "/") is not accepted, so an
// item can only be made inside its target. Closed by the user, the sheet clears its request. Main
// thread.
class NewItemSheet : public QDialog
{
    Q_OBJECT

public:
    QLineEdit* nameField() const { return m_name; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* message() const { return m_message; }

    // Whether `name` names one item inside a folder.
    static bool isSingleComponent(const QString& name);

    void create();

protected:
    struct Texts
    {
        QString symbol;
        QString title;
        QString message; // with %1 for the target's name
        QString placeholder;
        QString name;
    };
    NewItemSheet(States* global, const Texts& texts, QWidget* parent);

    // Adds the button row; subclasses put their own rows in before.
    void finishLayout();
    void done(int result) override;
    // The folder the item goes into.
    virtual DirItemPtr target() const = 0;
    // Whether the window still asks for the item (the flag that shows the sheet).
    virtual bool isRequested() const = 0;
    // The item's name for what was typed; this is the name checked and sent.
    virtual QString itemName(const QString& typed) const { return typed; }
    virtual void send(const QString& name) = 0;
    // Closed without an item: the request and what it pointed at are cleared.
    virtual void withdraw() = 0;
    virtual void update();
    // On the name field's first focus, selects the name up to its last dot, so typing keeps the
    // extension.
    void selectStemOnFirstFocus();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The operation stopped without closing the sheet: the user may try again.
    void allowAnotherTry();

    QPointer<States> m_global;
    QBoxLayout* m_column;

private:
    QString m_messageText;
    QLineEdit* m_name;
    QLabel* m_message;
    QLabel* m_refusal;
    QPushButton* m_ok = nullptr;
    bool m_submitted = false;
    bool m_selectsStem = false;
    bool m_stemSelected = false;
};

// New Folder: in the window's folder or the sidebar node the command came from; with items to add,
// in the window's folder with those items moved into it.
class NewFolderSheet : public NewItemSheet
{
    Q_OBJECT

public:
    NewFolderSheet(States* global, QWidget* parent);
    // "The selected items will be moved..." while there are items to add.
    QLabel* moveNote() const { return m_moveNote; }

protected:
    DirItemPtr target() const override;
    bool isRequested() const override;
    void send(const QString& name) override;
    void withdraw() override;
    void update() override;

private:
    QLabel* m_moveNote;
};

// New File: an empty file, or a copy of the template with its extension, where the window or the
// sidebar node points. The name's stem is selected so typing keeps the extension.
class NewFileSheet : public NewItemSheet
{
    Q_OBJECT

public:
    NewFileSheet(States* global, QWidget* parent);

protected:
    DirItemPtr target() const override;
    bool isRequested() const override;
    void send(const QString& name) override;
    void withdraw() override;
};

// New File from Clipboard: the clipboard's contents as a new file where the window or the sidebar
// node points. An image is saved in the format picked; other contents as they are, named by what
// they hold. The clipboard is read when the sheet comes on screen and again on OK.
class NewClipboardFileSheet : public NewItemSheet
{
    Q_OBJECT

public:
    NewClipboardFileSheet(States* global, QWidget* parent);

    // The image formats offered; empty unless the clipboard held an image.
    QComboBox* formatPicker() const { return m_formats; }
    // "The clipboard is empty..." while nothing can be saved.
    QLabel* emptyNote() const { return m_emptyNote; }

protected:
    void showEvent(QShowEvent* event) override;
    DirItemPtr target() const override;
    bool isRequested() const override;
    QString itemName(const QString& typed) const override;
    void send(const QString& name) override;
    void withdraw() override;
    void update() override;

private:
    void loadClipboard();
    bool canCreate() const;

    QComboBox* m_formats;
    QLabel* m_emptyNote;
    std::optional<QString> m_clipboardExtension;
};

// New Document: a document of the format the command chose (its extension beside the name), where
// the window or the sidebar node points.
class NewDocSheet : public NewItemSheet
{
    Q_OBJECT

public:
    NewDocSheet(States* global, QWidget* parent);
    // "." and the format's extension.
    QLabel* extensionLabel() const { return m_extension; }

protected:
    DirItemPtr target() const override;
    bool isRequested() const override;
    QString itemName(const QString& typed) const override;
    void send(const QString& name) override;
    void withdraw() override;
    void update() override;

private:
    QLabel* m_extension;
};
