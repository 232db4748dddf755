#pragma once
// An on/off switch: a rounded track with a round thumb, green while on. It is a checkable button,
// so clicks and the space bar toggle it and it reads as a check box to assistive technology.

#include <QAbstractButton>

class FvSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FvSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
