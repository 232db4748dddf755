#pragma once
// A dialog that a click outside closes (as Escape does). While it is open, the rest of the app
// takes no pointer or key input, as under a modal dialog, and the click that closes it goes
// nowhere else. It is an ordinary dialog window, so assistive technology finds it.

#include <QDialog>

class QVBoxLayout;

class FvDismissibleDialog : public QDialog {
    Q_OBJECT
public:
    // A dialog of a fixed width with its title as a heading; the content goes below it in body().
    FvDismissibleDialog(const QString& title, int width, QWidget* parent = nullptr);
    ~FvDismissibleDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    QVBoxLayout* body() const { return m_body; }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVBoxLayout* m_body = nullptr;
};
