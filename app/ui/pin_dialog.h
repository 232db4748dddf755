#pragma once
// The dialog in which the 6-digit PIN is chosen (typed twice) or entered. Both fields take digits
// only, at most six, masked; Enter in either does what the main button does. A click outside does
// not close it; when it closes, its fields are cleared.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

class PinDialog : public QDialog {
    Q_OBJECT
public:
    PinDialog(bool create, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits for it: the PIN typed, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, bool create);

    // The PIN the dialog closed with; nothing after a cancel. Taking it leaves nothing behind.
    std::optional<QString> takePin() { return std::exchange(m_pin, std::nullopt); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* pinField(const QString& objectName, const QString& label);
    void submit();
    void showError(const QString& text);

    bool m_create;
    std::optional<QString> m_pin;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr; // create mode only
    QLabel* m_error = nullptr;
};
