// Texts from the server or from an entry, in the screens that show them: addresses, device names,
// titles and failure messages may hold markup, and it is shown as typed, never applied.

#include "crypto/sealed_box.h"
#include "crypto/vault_crypto.h"
#include "fixtures/qt_printers.h"
#include "fixtures/shown_as_typed.h"
#include "screens/devices/devices_dialog.h"
#include "screens/devices/pin_dialog.h"
#include "screens/devices/vault_password_dialog.h"
#include "screens/entries/entry_editor.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/sharing/person_row.h"
#include "screens/sign_in/account_recovery_dialog.h"
#include "ui/elided_label.h"
#include "vault/entry.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// This coroutine and those after it only fill the action parameters of the dialogs. The test
// builds the dialogs and reads their labels but never submits anything, so none of the results
// matters.
QCoro::Task<bool> neverSignsOut(QString) {
    co_return false;
}
QCoro::Task<bool> neverApproves(Json) {
    co_return false;
}

QCoro::Task<void> requestNothing(QString) {
    co_return;
}

QCoro::Task<QString> saveNothing(QString) {
    co_return QString();
}

QCoro::Task<void> storeNothing(Json) {
    co_return;
}

// The error line the dialog's failures go to, given kMarkup as a failure from the server would be.
QLabel* errorLineFed(QWidget& dialog) {
    // The text is put straight into the label, which tests how the label treats markup without
    // having to make each dialog's request fail. A dialog without such a label yields null.
    auto* line = dialog.findChild<QLabel*>("errorLine");
    if (line) line->setText(kMarkup);
    return line;
}

TEST(ShownAsTyped, DialogsShowServerAndEntryTextsAsTyped) {
    // Only the body text carries the markup; the title and the button are fixed wording of the
    // app.
    ConfirmDialog confirm(QStringLiteral("Remover e renovar proteção"), kMarkup, QStringLiteral("Remover"),
                          std::nullopt);
    PersonRow person(kMarkup, QStringLiteral("Pode editar"));
    // The row is given a size and shown so that its eliding label has a real width to lay the
    // address out in.
    person.resize(400, 60);
    person.show();
    // The waiting request and the trusted device both carry the markup as their name, because the
    // dialog shows them in two different labels and each must be checked.
    const Json requests = {{{"id", "p-1"},
                            {"device_name", kMarkup.toStdString()},
                            {"public_key", BoxKeyPair::generate().publicKeyText().toStdString()},
                            {"audience", "vault"},
                            {"login", false}}};
    const Json trusted = {
        {{"id", "d-1"}, {"device_name", kMarkup.toStdString()}, {"last_seen_at", 0}, {"current", false}}};
    DevicesDialog devices(requests, trusted, neverApproves, neverSignsOut);
    AccountRecoveryDialog recovery(QString(), requestNothing);
    VaultPasswordDialog password(saveNothing);
    PinDialog pin(PinQuestion::Unlock);
    VaultCrypto crypto;
    // Declared before the editor, so the preferences folder is removed only after the editor is
    // gone.
    const QTemporaryDir home;
    EntryEditor editor(Json{{"data", normalizeEntry({{"kind", "login"}, {"title", "Banco"}})}}, Json::array(),
                       std::nullopt, crypto, DevicePreferences(home.path()), storeNothing);

    // One table for plain and eliding labels alike. The first text of each pair names the place in
    // a failure.
    const std::pair<const char*, QLabel*> cases[] = {
        {"confirmation text", confirm.findChild<QLabel*>("text")},
        {"person's address", person.findChild<FvElidedLabel*>("mainLine")},
        {"device name", devices.findChild<QLabel*>("deviceName")},
        {"trusted device name", devices.findChild<QLabel*>("trustedDeviceName")},
        {"account recovery error line", errorLineFed(recovery)},
        {"vault password error line", errorLineFed(password)},
        {"PIN error line", errorLineFed(pin)},
        {"entry editor error line", errorLineFed(editor)},
    };
    for (const auto& [where, label] : cases)
        expectShownAsTyped(label, where);
    // A tooltip needs its own check: Qt decides by itself whether a tooltip is rich text, whatever
    // format the label uses. What it would show must again be the markup as typed.
    EXPECT_EQ(shownToolTip(person.findChild<FvElidedLabel*>("mainLine")->toolTip()), kMarkup);
}

} // namespace
