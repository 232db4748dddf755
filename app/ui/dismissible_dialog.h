#pragma once
// A dialog that a click outside closes (as Escape does). It opens as a popup centred over the
// window below it: while it is open it takes all input, so that window cannot be used either,
// and the click that closes it goes nowhere else.

#include <QDialog>

class FvDismissibleDialog : public QDialog {
    Q_OBJECT
public:
    explicit FvDismissibleDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
