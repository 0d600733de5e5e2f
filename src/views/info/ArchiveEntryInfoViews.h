#pragma once

#include "model/archives/ArchiveItem.h"
#include "views/info/InfoView.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class PreviewPictureLabel;
class QLabel;
class QVBoxLayout;
class States;
class TitledText;

// The sizes and date rows of an archive entry, as its item holds them.
class ArchiveEntryFacts : public QWidget
{
    Q_OBJECT

public:
    explicit ArchiveEntryFacts(QWidget* parent = nullptr);
    void showEntry(const ArchiveItem& entry);
    // The rows shown, as (title, text).
    QList<std::pair<QString, QString>> rows() const;

private:
    QVBoxLayout* m_column;
};

// One selected entry of an open archive: icon, name, kind, a large preview, sizes and date. The
// preview is made from a copy of the entry extracted in the background into the entry's own folder
// (only entries of a previewable kind under a size cap); the sizes and date found on the way are
// written into the shared item. A newer selection stops the run, and a run that was superseded
// changes nothing.
class SingleArchiveEntryInfoView : public InfoContentView
{
    Q_OBJECT

public:
    explicit SingleArchiveEntryInfoView(QWidget* parent = nullptr);
    ~SingleArchiveEntryInfoView() override;

    void showState(States& global) override;
    void reloadState(States& global) override;
    void clearState() override;

    const ArchiveItemPtr& entry() const { return m_entry; }
    PreviewPictureLabel* preview() const { return m_preview; }
    ArchiveEntryFacts* facts() const { return m_facts; }
    QString nameText() const;
    // Runs finished (stored or dropped); for tests and benchmarks.
    int runsFinished() const { return m_runsFinished; }

signals:
    void previewShown();

private:
    void loadPreview();
    void showFields();
    QPointer<States> m_global;
    ArchiveItemPtr m_entry;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_kind;
    PreviewPictureLabel* m_preview;
    ArchiveEntryFacts* m_facts;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    int m_runsFinished = 0;
};

// One block per selected entry when several are: name, kind, sizes and date as the items hold them.
// Nothing is read from the archive.
class MultiArchiveEntryInfoView : public QWidget
{
    Q_OBJECT

public:
    explicit MultiArchiveEntryInfoView(const ArchiveItemPtr& entry, QWidget* parent = nullptr);
    const ArchiveItemPtr& entry() const { return m_entry; }
    ArchiveEntryFacts* facts() const { return m_facts; }

private:
    ArchiveItemPtr m_entry;
    ArchiveEntryFacts* m_facts;
};

// Several selected entries: how many, then up to twenty blocks (more only say so).
class ArchiveEntriesView : public InfoContentView
{
    Q_OBJECT

public:
    explicit ArchiveEntriesView(QWidget* parent = nullptr);
    void showState(States& global) override;
    void clearState() override;

    QList<MultiArchiveEntryInfoView*> blocks() const { return m_blocks; }
    QLabel* title() const { return m_title; }
    QLabel* tooManyNote() const { return m_tooMany; }

private:
    QVBoxLayout* m_blockColumn;
    QLabel* m_title;
    QLabel* m_tooMany;
    QList<MultiArchiveEntryInfoView*> m_blocks;
};
