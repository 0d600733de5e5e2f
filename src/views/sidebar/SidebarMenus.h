#pragma once

#include "model/dirs/DirItem.h"
#include "model/commands/Commands.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

// The facts the validation of a sidebar action needs.
struct SidebarValidationFacts
{
    bool hasNode = false;
    bool isCategory = false;
    bool isNonEnumerable = false;
    bool isSearchNode = false;
    bool isInTrash = false;
    bool isConnectedDevice = false;
    bool isArchive = false;
    bool isReadOnlyArchive = false;
    bool isDocumentContainer = false;
    bool isVolume = false;
    bool isEjecting = false;
    bool isEjectable = false;
    bool isUnmounted = false;
    bool canRename = false;
    bool isFavorite = false;
    int level = 0;
    QString nodeType;
    bool isEditing = false;
    bool hasKeyWindow = true;
    bool isFullScreen = false;
    bool hasFavoritesFolder = false;
    bool filesOnPasteboard = false;
    // The clipboard holds something New File from Clipboard can save.
    bool clipboardCanBecomeFile = false;
    // Items wait to be pasted after a Cut (plain, or via the Trash).
    bool cutPending = false;
    // The Trash holds nothing, as last looked.
    bool trashEmpty = false;
};

// Whether a sidebar action (or a menu holder of `tag` without action) is enabled.
bool validateSidebarAction(std::optional<Command> action, int tag, const SidebarValidationFacts& facts);

// A context menu whose items ask a validator whether they are enabled each time it opens, and that
// swaps its items for their alternates while Alt is held.
class SidebarMenu : public QMenu
{
    Q_OBJECT

public:
    using Validator = std::function<bool(QAction*)>;
    explicit SidebarMenu(QWidget* parent = nullptr);

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // `alternate` replaces `primary` while Alt is held.
    void addAlternate(QAction* primary, QAction* alternate);
    // Runs the validation now (it also runs before the menu shows).
    void validate();
    void showAlternates(bool shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void validateMenu(QMenu* menu);

    Validator m_validator;
    QList<QPair<QPointer<QAction>, QPointer<QAction>>> m_alternates;
};
