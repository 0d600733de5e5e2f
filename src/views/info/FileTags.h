#pragma once

#include "views/info/InfoSection.h"

#include <QList>
#include <QStringList>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TagCloudView;

// The colour tags, text tags, star rating and comment of one item, each changed through the
// application's own changes (with undo) and shown from the editor's own copy, which follows the
// item when it is shown and re-reads the file when the panel is asked to reload.
class FileTags : public InfoSection
{
    Q_OBJECT

public:
    explicit FileTags(QWidget* parent = nullptr);

    void showItem(const InfoItem& item, bool sameItem) override;
    // Reads the tags, rating and comment from the file again.
    void reloadItem(const InfoItem& item) override;

    // The colour numbers in the order the row shows them.
    static const QList<int>& colorOrder();

    const QList<int>& colorTagNumbers() const { return m_colorTagNumbers; }
    const QStringList& textTags() const { return m_textTags; }
    int starRating() const { return m_starRating; }
    int starHover() const { return m_starHover; }
    QString comment() const;
    QWidget* colorDot(int number) const;
    QWidget* star(int position) const;
    QWidget* clearRatingButton() const;
    QToolButton* addTagButton() const { return m_addTag; }
    QLineEdit* commentField() const { return m_comment; }
    TagCloudView* tagCloud() const { return m_cloud; }
    // The add-tag popover, open while the add button's choice is shown.
    QFrame* addTagPopover() const { return m_popover; }
    bool isAddingTag() const;
    TagCloudView* offeredTags() const { return m_offered; }
    QLineEdit* newTagField() const { return m_newTag; }

    // The operations of the section's controls.
    void setColor(int number, bool add);
    void addTag(const QString& tag);
    void removeTag(const QString& tag);
    void setRating(int rating);
    void setStarHover(int hover);
    void saveComment();
    void toggleAddTag();

private:
    void takeOver();
    void showValues();
    void addTypedTag();

    InfoItem m_item;
    QList<int> m_colorTagNumbers;
    QStringList m_textTags;
    int m_starRating = 0;
    int m_starHover = 0;
    QList<QWidget*> m_dots;
    QList<QWidget*> m_stars;
    QWidget* m_clearRating = nullptr;
    QToolButton* m_addTag = nullptr;
    TagCloudView* m_cloud = nullptr;
    QLineEdit* m_comment = nullptr;
    QFrame* m_popover = nullptr;
    TagCloudView* m_offered = nullptr;
    QLineEdit* m_newTag = nullptr;
};
