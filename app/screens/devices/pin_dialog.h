#pragma once
// The dialog in which the 6-digit PIN is chosen (typed twice) or entered. Both fields take digits
// only, at most six, masked; Enter in either does what the main button does. A click outside does
// not close it; when it closes, its fields are cleared. An entered PIN is checked while the dialog
// stays open: a wrong one is told under the field, which is cleared for the next try, and a wait
// after repeated failures counts down there with the field closed.

#include "storage/pin_access.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <exception>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class PinDialog : public QDialog {
    Q_OBJECT
public:
    // check is run on each PIN entered; without one (choosing a PIN) the dialog closes with it.
    PinDialog(PinQuestion question, PinCheck check = {}, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits for it, as PinPrompt answers. A failure of the check
    // (the keychain, a damaged record) closes the dialog and is thrown from here.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, PinQuestion question, PinCheck check);

    // The PIN the dialog closed with; nothing after a cancel. Taking it leaves nothing behind.
    std::optional<QString> takePin() { return std::exchange(m_pin, std::nullopt); }

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* pinField(const QString& objectName, const QString& label);
    QCoro::Task<void> submit();
    QCoro::Task<void> checkEntered(QString pin);
    void refuse(const PinRefusal& refusal);
    void countDown();
    void showError(const QString& text);
    void redraw();

    bool m_create;
    PinCheck m_check;
    std::optional<QString> m_pin;
    std::exception_ptr m_failure; // of the check, thrown by ask()
    bool m_checking = false;
    PinRefusal m_refusal; // the last one, while it waits
    QTimer* m_countdown = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr; // create mode only
    QLabel* m_error = nullptr;
    QPushButton* m_primary = nullptr;
};
