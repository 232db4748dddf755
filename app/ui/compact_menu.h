#pragma once
// A button that opens a pop-up list of options and reports the one chosen. It holds no choice of
// its own: the caller owns the options and the selected identifier and redraws it after a choice.

#include "ui/menu_option.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

class FvElidedLabel;
class QLabel;

class FvCompactMenu : public QPushButton {
    Q_OBJECT
public:
    using SelectedHandler = std::function<void(const QString& id)>;

    // title is shown on the button and is always its tooltip; icon is a Material Icons ligature
    // name. With iconOnly the button shows the icon alone.
    FvCompactMenu(const QString& title, const QString& icon, QList<FvMenuOption> options,
                  std::optional<QString> selected, SelectedHandler onSelected, bool iconOnly = false,
                  QWidget* parent = nullptr);

    // For the caller's redraw; they take effect on the button at once and on the next pop-up.
    void setTitle(const QString& title);
    void setOptions(QList<FvMenuOption> options);
    void setSelected(std::optional<QString> selected);

    // The pop-up while it is open, else null.
    QWidget* popup() const { return m_popup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void open();
    QWidget* optionRow(const FvMenuOption& option, QWidget* parent);
    // The width that shows every option's title whole.
    int naturalPopupWidth() const;
    void choose(const QString& id);

    QList<FvMenuOption> m_options;
    std::optional<QString> m_selected;
    SelectedHandler m_onSelected;
    FvElidedLabel* m_title;
    QPointer<QWidget> m_popup;
};
