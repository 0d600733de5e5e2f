#pragma once

#include <QAbstractButton>
#include <QString>

// A grey capsule naming a tag: "+ name" for a tag the item could take (AddTextTagButton), or the name
// alone, turning into a close mark under the pointer, for a tag it carries (RemoveTextTagButton).
// They only draw; the tag editor connects their clicks.
class TagCapsule : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Add, Remove };
    TagCapsule(Kind kind, const QString& title, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool hovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    bool m_hovered = false;
};

class AddTextTagButton : public TagCapsule
{
    Q_OBJECT

public:
    explicit AddTextTagButton(const QString& title, QWidget* parent = nullptr)
        : TagCapsule(Kind::Add, title, parent)
    { }
};

class RemoveTextTagButton : public TagCapsule
{
    Q_OBJECT

public:
    explicit RemoveTextTagButton(const QString& title, QWidget* parent = nullptr)
        : TagCapsule(Kind::Remove, title, parent)
    { }
};
