#pragma once
// "Senha do cofre": the new vault password, typed twice, and then what the change updated. A click
// outside does not close it, and nothing closes it while the change runs but a lock. Closing it
// with a password typed asks before the typing is thrown away.

#include "session/prompts.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class VaultPasswordDialog : public QDialog {
    Q_OBJECT
public:
    VaultPasswordDialog(Prompts::PasswordSave save, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits until it closes.
    static QCoro::Task<void> run(QWidget* parent, Prompts::PasswordSave save);

    // "Confirmar e salvar": checks the fields, clears them, and runs the save with the new password.
    QCoro::Task<void> submit();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* passwordField(const QString& objectName, const QString& label, QLabel*& fieldError);
    void redraw();

    Prompts::PasswordSave m_save;
    bool m_busy = false;
    bool m_done = false;
    QString m_error;
    QString m_result;

    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_passwordError = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QLabel* m_confirmationError = nullptr;
    QLabel* m_errorLine = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_preserved = nullptr;
    QLabel* m_resultLine = nullptr;
    QLabel* m_otherDevices = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_finish = nullptr;
};
