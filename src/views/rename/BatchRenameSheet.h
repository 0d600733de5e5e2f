#pragma once

#include "model/files/FileItem.h"
#include "model/rename/NewNames.h"
#include "model/rename/RenameOperation.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

class FileList;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class States;
class BatchRenamePreviewModel;

// Renames many items at once: the list of rename operations on the left, each item's current and
// future name on the right, invalid names tinted. Rename hands the changed names to the file
// operation, which renames them in the background as one undo step.
class BatchRenameSheet : public QDialog
{
    Q_OBJECT

public:
    BatchRenameSheet(States* states, std::shared_ptr<FileList> fileList, QWidget* parent = nullptr);
    ~BatchRenameSheet() override;

    const QList<FileItemPtr>& files() const { return m_files; }
    const QList<RenameOperation>& operations() const { return m_operations; }
    // Computes every name again when the list differs from the present one.
    void setOperations(const QList<RenameOperation>& operations);
    const NewNameTable& newNames() const { return m_newNames; }
    const NewNameChecks& checks() const { return m_checks; }
    bool caseSensitive() const { return m_caseSensitive; }
    QPushButton* renameButton() const { return m_renameButton; }
    QTableView* preview() const { return m_preview; }
    // Why a row is refused, in words; empty for a row that can be renamed.
    QString refusalText(int row) const;
    // The line under the preview that says why the first refused row is refused.
    QLabel* refusalLine() const { return m_refusalLine; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadItems();
    void loadThumbnails();
    void recompute();
    void rebuildRows();
    void scheduleRecompute();
    // Opens wide enough for the preview's longest names, within the screen.
    void fitWidthToNames();
    bool isTakenBeside(qsizetype row, const QString& name) const;

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_fileList;
    QList<FileItemPtr> m_files;
    QStringList m_initialNames;
    // Each item's folder, and per folder the names of the items there that are not renamed.
    QStringList m_folders;
    QHash<QString, QSet<QString>> m_namesBeside;
    QHash<QString, QSet<QString>> m_foldedNamesBeside;
    RenameAttributeTable m_attributes;
    QList<RenameOperation> m_operations;
    QStringList m_rowLayouts;
    NewNameTable m_newNames;
    NewNameChecks m_checks;
    bool m_caseSensitive = false;
    bool m_casePreserving = true;
    bool m_rowsPending = false;
    bool m_recomputePending = false;
    bool m_closed = false;
    QList<std::pair<std::weak_ptr<FileItem>, int>> m_subscriptions;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QTableView* m_preview = nullptr;
    BatchRenamePreviewModel* m_model = nullptr;
    QPushButton* m_renameButton = nullptr;
    QLabel* m_refusalLine = nullptr;
};
