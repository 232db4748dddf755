#pragma once
// A dialog that a click outside closes (as Escape does). It opens as a popup centred over the
// window below it: while it is open it takes all input, so that window cannot be used either,
// and the click that closes it goes nowhere else.

#include <QDialog>

class QVBoxLayout;

class FvDismissibleDialog : public QDialog {
    Q_OBJECT
public:
    // A dialog of a fixed width with its title as a heading; the content goes below it in body().
    FvDismissibleDialog(const QString& title, int width, QWidget* parent = nullptr);

protected:
    QVBoxLayout* body() const { return m_body; }

    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_body = nullptr;
};
