#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class MyPathControl;
class PathBarTextField;
class PathSuggestionsDataSource;
class States;
class SuggestionsTextFieldDelegate;

// The interactive path bar of a window: the path control with the typed path field laid over it,
// the field's suggestions and the reactions to the window's state (a new current folder rebuilds the
// row; a request for the typed path shows the field). Main thread only.
class PathController : public QWidget
{
    Q_OBJECT
public:
    explicit PathController(States* global, QWidget* parent = nullptr);
    ~PathController() override;

    States* global() const;
    MyPathControl* pathControl() const { return m_pathControl; }
    PathBarTextField* textField() const { return m_textField; }
    PathSuggestionsDataSource* suggestionsDataSource() const { return m_suggestionsDataSource; }
    SuggestionsTextFieldDelegate* suggestionsTextFieldDelegate() const
    {
        return m_suggestionsTextFieldDelegate;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int barHeight = 30;

signals:
    void openInNewWindowRequested(const QUrl& url);
    void openInNewTabRequested(const std::optional<QUrl>& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void statesChanged();
    void placeChildren();

    QPointer<States> m_global;
    MyPathControl* m_pathControl;
    PathBarTextField* m_textField;
    PathSuggestionsDataSource* m_suggestionsDataSource;
    SuggestionsTextFieldDelegate* m_suggestionsTextFieldDelegate;
};
