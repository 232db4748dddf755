#pragma once
// The sign-in and unlock panel shown while no vault key is held, in one of three modes: remembered
// device, sign-in form, or unlock. It keeps no state of its own: every redraw reads the session's
// state, and every control starts one session operation or changes one session field.

#include "session/session_state.h"
#include "session/vault_session.h"

#include <QWidget>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

class EntryPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { RememberedDevice, SignInForm, Unlock };

    EntryPanel(VaultSession& session, QWidget* parent = nullptr);
    void redraw(const VaultSessionState& state);

    static Mode mode(const VaultSessionState& state);
    static QString heading(const VaultSessionState& state);
    static QString subheading(const VaultSessionState& state);

private:
    // A caption above a text input; both show and hide together.
    struct Field {
        QWidget* box = nullptr;
        QLabel* caption = nullptr;
        QLineEdit* input = nullptr;
    };

    void buildHeader();
    void buildRememberedDevice();
    void buildSignInForm();
    void buildUnlock();
    Field field(const QString& objectName, bool secret);
    QPushButton* button(const QString& objectName, const QString& variant, const QString& icon = {});
    // A click runs the operation through the session's run().
    void runOnClick(QPushButton* control, VaultSession::Operation operation);
    void connectInput(QLineEdit* input, void (VaultSession::*setter)(QString));
    void openAccountRecovery();
    void pressEnter();
    // Puts the cursor where the person types next: the e-mail once the form appears, the code
    // once its field appears.
    void focusWhatAppeared(Mode shown, bool codeShown);

    VaultSession& m_session;
    std::optional<Mode> m_shownMode;
    bool m_codeShown = false;

    QLabel* m_heading = nullptr;
    QLabel* m_subheading = nullptr;
    QPushButton* m_recoverByEmail = nullptr;

    QPushButton* m_rememberedUnlock = nullptr;
    QPushButton* m_rememberedOffline = nullptr;
    QPushButton* m_usePassword = nullptr;

    Field m_email;
    Field m_password;
    QWidget* m_codeMode = nullptr;
    QButtonGroup* m_codeModeGroup = nullptr;
    Field m_code;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_resendCode = nullptr;
    QPushButton* m_signInByDevice = nullptr;
    QPushButton* m_cancelApproval = nullptr;
    QPushButton* m_signInOffline = nullptr;
    QPushButton* m_createAccount = nullptr;

    QPushButton* m_createVault = nullptr;
    QPushButton* m_deviceUnlock = nullptr;
    QPushButton* m_unlockOffline = nullptr;
    QPushButton* m_pairing = nullptr;
    QLabel* m_pairingCode = nullptr;
    QLabel* m_secretTitle = nullptr;
    QLabel* m_secretLine = nullptr;
    Field m_secret;
    QPushButton* m_openWithSecret = nullptr;
    QPushButton* m_recoveryToggle = nullptr;
};
