// What a lock leaves in the process's memory. Two people on the reference server (over HTTPS) sign
// in by typing into the sign-in panel, open their vaults under a PIN, one of them with her recovery
// key typed in the panel, save entries with known passwords, set a new vault password in its dialog
// (which rates it as typed), type a password under a strength bar, share a collection, look at the
// passwords' health, and lock; then every writable page of this process is searched for the keys
// they used and every text they typed or saved. The count of each is printed; none may be left.
//
// The texts are drawn before anything is typed, again until none of them already stands in memory
// (six digits often do, as unrelated data), so that a count after the lock can only be a leak.

#include "crypto/base64.h"
#include "crypto/secret_json.h"
#include "fixtures/test_server.h"
#include "process_memory.h"
#include "screens/devices/vault_password_dialog.h"
#include "screens/sign_in/entry_panel.h"
#include "session/device_fixture.h"
#include "session/sharing_handshake.h"
#include "storage/pin_access.h"
#include "ui/input_history.h"
#include "ui/strength_bar.h"
#include "vault/entry.h"
#include "vault/password_health.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sodium.h>

namespace {

// A text the test types or saves, kept only as the masked needles it is searched for by: the one
// plain copy is the QString typed() makes for the app.
class KnownSecret {
public:
    static constexpr std::size_t kTail = 8;

    // The whole text and, since freeing a short block lets the allocator overwrite its first
    // bytes with its own pointers, its last 8 characters on their own.
    KnownSecret(MaskedNeedles& needles, const std::string& name, const SecretBytes& latin1)
        : m_needles(&needles)
        , m_first(needles.size()) {
        needles.addText(name, latin1.span());
        if (latin1.size() > kTail) needles.addText(name + ", last 8", latin1.span().last(kTail));
    }
    // What a person types: a text of its own, as a field hands over.
    QString typed() const {
        const MaskedNeedles::Needle& latin1 = m_needles->all()[m_first];
        QString text(static_cast<qsizetype>(latin1.masked.size()), Qt::Uninitialized);
        for (std::size_t i = 0; i < latin1.masked.size(); ++i)
            text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(latin1.masked[i] ^ latin1.mask[i]));
        return text;
    }

private:
    const MaskedNeedles* m_needles;
    std::size_t m_first;
};

// Six digits, as a PIN dialog takes them.
SecretBytes drawPin() {
    SecretBytes pin(6);
    for (unsigned char& digit : pin.span())
        digit = static_cast<unsigned char>('0' + randombytes_uniform(10));
    return pin;
}

// A password from the entry editor's own generator; its text is wiped once copied.
SecretBytes drawPassword(const VaultCrypto& crypto) {
    QString text = crypto.generate();
    SecretBytes latin1(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        latin1.data()[i] = static_cast<unsigned char>(text[i].toLatin1());
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    return latin1;
}

void addKey(MaskedNeedles& needles, const std::string& name, const SecureKey& key) {
    key.read([&](std::span<const unsigned char, SecureKey::kSize> bytes) {
        needles.add(name, bytes);
        const SecretBytes text = toSecretBase64(bytes);
        needles.addText(name + " as Base64", text.span());
    });
}

// An entry with a known password, saved the way the editor saves it; the test's copy of the
// record is wiped once the session has its own.
void saveLogin(VaultSession& session, const QString& title, const KnownSecret& password) {
    Json record = {{"schema", 2},
                   {"kind", "login"},
                   {"title", title.toStdString()},
                   {"username", "pessoa@example.com"},
                   {"password", password.typed().toStdString()}};
    const WipeTextMembers wipe(record);
    runTask(session.saveItem(normalizeEntry(record), std::nullopt, false));
}

struct Person {
    std::unique_ptr<Device> device;
    // The sign-in panel on the device's session, redrawn as the vault screen does.
    std::unique_ptr<EntryPanel> panel;
    SharingParty party;
    std::optional<KnownSecret> pin;
    std::optional<KnownSecret> loginPassword;

    QLineEdit* input(const char* name) const { return panel->findChild<QLineEdit*>(name); }
    // Answers the next PIN questions with the PIN; what is left unasked goes.
    void answerPins(int questions) {
        for (int i = 0; i < questions; ++i)
            device->prompts.pins.push_back(pin->typed());
    }
    void dropUnaskedPins() { device->prompts.pins.clear(); }
};

class SecretsAfterLockTest : public ::testing::Test {
protected:
    static constexpr int kDraws = 20;

    // Draws every text the test will type or save, again while any of them already stands in memory.
    void drawTexts() {
        for (int draw = 0; draw < kDraws; ++draw) {
            needles = MaskedNeedles();
            for (auto [person, name] : {std::pair{&ana, "ana"}, std::pair{&bia, "bia"}}) {
                person->pin.emplace(needles, std::string(name) + "'s PIN", drawPin());
                person->loginPassword.emplace(needles, std::string(name) + "'s login password", drawPassword(crypto));
            }
            passwords.clear();
            for (int i = 1; i <= 3; ++i)
                passwords.emplace_back(needles, "password " + std::to_string(i), drawPassword(crypto));
            newVaultPassword.emplace(needles, "ana's new vault password", drawPassword(crypto));

            const MemoryScan before = countInWritableMemory(needles);
            if (std::all_of(before.counts.begin(), before.counts.end(), [](std::size_t n) { return n == 0; })) return;
        }
        FAIL() << "every draw of the texts already stood in memory";
    }

    // A new account, signed in by typing into the sign-in panel on a device without an owner check,
    // so its saved access goes under a PIN; its vault is created, locked and opened again with the
    // PIN, as after a restart.
    void join(Person& person, const QString& name) {
        person.party.email = name + QStringLiteral("@example.com");
        server.addAccount(person.party.email, person.loginPassword->typed(), TestServer::kAuthenticatorSecret);
        person.device = std::make_unique<Device>(crypto, server.baseUrl(), server.caFile());
        person.device->owner.canAuthenticate = false;
        VaultSession& session = *person.device->session;
        person.panel = std::make_unique<EntryPanel>(session);
        EntryPanel* panel = person.panel.get();
        QObject::connect(&session, &VaultSession::changed, panel,
                         [panel, &session] { panel->redraw(session.state()); });
        panel->redraw(session.state());
        panel->show();

        session.setUseEmailCode(false);
        QTest::keyClicks(person.input("emailField"), person.party.email);
        QTest::keyClicks(person.input("loginPasswordField"), person.loginPassword->typed());
        EXPECT_FALSE(person.input("loginPasswordField")->isUndoAvailable()) << "the typing stays in the undo history";
        session.setCodeField(server.authenticatorCode(TestServer::kAuthenticatorSecret));
        person.answerPins(1);
        runTask(session.login());
        ASSERT_TRUE(person.device->state().token) << person.device->state().message.toStdString();
        EXPECT_TRUE(person.input("loginPasswordField")->text().isEmpty());
        runTask(session.unlock());
        person.dropUnaskedPins();
        ASSERT_TRUE(person.device->state().hasVaultKey()) << person.device->state().message.toStdString();
        person.party.session = &session;
    }

    // The person opens her vault again with the recovery key typed into the panel.
    void recover(Person& person) {
        VaultSession& session = *person.party.session;
        QString recoveryKey = session.state().recoveryBackup.value_or(QString());
        ASSERT_FALSE(recoveryKey.isEmpty());
        {
            const SecretBytes latin1 = SecretBytes::utf8(recoveryKey);
            recoveryKeyNeedles.emplace(needles, person.party.email.toStdString() + " recovery key", latin1);
        }
        session.lock();
        QTest::mouseClick(person.panel->findChild<QPushButton*>("recoveryToggle"), Qt::LeftButton);
        ASSERT_TRUE(session.state().recoveryMode);
        QTest::keyClicks(person.input("vaultSecretField"), recoveryKey);
        EXPECT_FALSE(person.input("vaultSecretField")->isUndoAvailable()) << "the typing stays in the undo history";
        sodium_memzero(recoveryKey.data(), static_cast<std::size_t>(recoveryKey.size()) * sizeof(QChar));
        recoveryKey.clear();
        person.answerPins(2);
        runTask(session.unlock());
        person.dropUnaskedPins();
        ASSERT_TRUE(session.state().hasVaultKey()) << session.state().message.toStdString();
        session.setRecoveryMode(false);
    }

    // The person sets a new vault password in its dialog, typed twice, confirming with her PIN.
    void changeVaultPassword(Person& person) {
        VaultSession* session = person.party.session;
        VaultPasswordDialog dialog(
            [session](QString newPassword) { return session->changeVaultPasswordTo(std::move(newPassword)); });
        dialog.show();
        person.answerPins(2);
        for (const char* name : {"passwordField", "confirmationField"}) {
            auto* field = dialog.findChild<QLineEdit*>(name);
            QTest::keyClicks(field, newVaultPassword->typed());
            EXPECT_FALSE(field->isUndoAvailable()) << name << ": the typing stays in the undo history";
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
        auto* finish = dialog.findChild<QPushButton*>("finishButton");
        ASSERT_TRUE(QTest::qWaitFor([finish] { return finish->isVisible(); }, 60000))
            << dialog.findChild<QLabel*>("errorLine")->text().toStdString();
        person.dropUnaskedPins();
    }

    // A password typed into a field under a strength bar, as the entry editor shows it.
    static void rateAsTyped(const KnownSecret& password) {
        QWidget form;
        auto* field = new QLineEdit(&form);
        field->setEchoMode(QLineEdit::Password);
        keepNoHistory(field);
        auto* bar = new FvStrengthBar(&form);
        bar->follow(field);
        form.show();
        QTest::keyClicks(field, password.typed());
        EXPECT_EQ(bar->word(), QStringLiteral("Muito forte"));
        field->clear();
    }

    TestServer server;
    VaultCrypto crypto;
    MaskedNeedles needles;
    Person ana;
    Person bia;
    std::vector<KnownSecret> passwords;
    std::optional<KnownSecret> newVaultPassword;
    std::optional<KnownSecret> recoveryKeyNeedles;
};

TEST_F(SecretsAfterLockTest, LockingLeavesNoKeyBehind) {
    ASSERT_NO_FATAL_FAILURE(drawTexts());
    ASSERT_NO_FATAL_FAILURE(join(ana, QStringLiteral("ana")));
    ASSERT_NO_FATAL_FAILURE(join(bia, QStringLiteral("bia")));
    ASSERT_NO_FATAL_FAILURE(recover(ana));

    saveLogin(*ana.party.session, QStringLiteral("Correio"), passwords[0]);
    saveLogin(*ana.party.session, QStringLiteral("Banco"), passwords[1]);
    // Opened again from the saved access with the PIN, which reads and opens every entry.
    ana.party.session->lock();
    ana.answerPins(1);
    runTask(ana.party.session->deviceUnlock());
    ana.dropUnaskedPins();
    ASSERT_TRUE(ana.device->state().hasVaultKey()) << ana.device->state().message.toStdString();
    ASSERT_EQ(ana.device->state().items.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(changeVaultPassword(ana));

    ana.party.makeSharing(ana.party.sessionApi());
    bia.party.makeSharing(bia.party.sessionApi());
    ana.party.refresh();
    bia.party.refresh();
    const std::string collection = newCollection(ana.party);
    Json shared = {
        {"schema", 2}, {"kind", "login"}, {"title", "Wi-Fi"}, {"password", passwords[2].typed().toStdString()}};
    {
        const WipeTextMembers wipe(shared);
        runTask(
            ana.party.sharing->save(normalizeEntry(shared), std::nullopt, QString::fromStdString(collection), false));
    }
    shareCollection(ana.party, collection, bia.party, "view");
    ASSERT_EQ(bia.party.sharing->sharedItems().size(), 1u);

    const std::size_t typedNeedles = needles.size();
    for (Person* person : {&ana, &bia}) {
        const std::string who = person->party.email.toStdString();
        addKey(needles, who + " vault key", person->device->state().vaultKey);
        addKey(needles, who + " box secret key", person->party.sharing->identity().boxSecretKey());
        addKey(needles, who + " sign seed", person->party.sharing->identity().signSeed());
        for (const auto& [id, key] : person->party.sharing->keys())
            addKey(needles, who + " collection key " + id.toStdString(), key);
        // The PIN key, derived again from the salt of the stored PIN record.
        const Json record = parseJsonObject(
            person->device->keychain
                .item(QString::fromLatin1(Device::kAppIdentifier) + ".pin", QString::fromLatin1(PinAccess::kRecordKey))
                ->toStdString());
        const SecretBytes salt = fromBase64(record["salt"].get<std::string>());
        addKey(needles, who + " PIN key", crypto.derive(person->pin->typed(), salt.view()));
    }
    // That derivation leaves a copy of the last PIN key on this thread's stack; it is the test's own.
    sodium_stackzero(256 * 1024);

    // After that wipe, so that whatever the estimator and the health view leave on the stack counts.
    ASSERT_NO_FATAL_FAILURE(rateAsTyped(passwords[0]));
    // "Saúde das senhas" over Ana's personal and shared entries: nothing of it may outlive the lock.
    ana.party.refresh();
    std::vector<const Json*> opened;
    for (const Json& item : ana.device->state().items)
        opened.push_back(&item);
    for (const Json& item : ana.party.sharing->sharedItems())
        opened.push_back(&item);
    PasswordEstimates estimates;
    const PasswordHealthReport health = checkPasswordHealth(opened, QDateTime::currentDateTimeUtc(), estimates);
    EXPECT_TRUE(health.weak.empty() && health.repeated.empty()) << "generated passwords, each once";

    // While open, the entries' passwords are in the session's items: the scan must see them.
    const MemoryScan open = countInWritableMemory(needles);
    for (std::size_t i = 0; i < typedNeedles; ++i)
        if (needles.all()[i].name.starts_with("password") && needles.all()[i].name.ends_with("(UTF-8)") &&
            needles.all()[i].name.find("last") == std::string::npos) {
            EXPECT_GT(open.counts[i], 0u) << needles.all()[i].name << " not found while the vault is open";
        }

    // The lock as the app does it: the workspace, and with it the sharing client, goes; then the
    // session drops the vault key and the items.
    for (Person* person : {&ana, &bia}) {
        person->party.sharing->dispose();
        person->party.sharing.reset();
        person->party.session->lock();
    }

    const MemoryScan scan = countInWritableMemory(needles);
    std::cout << "scanned " << scan.bytesScanned / (1024 * 1024) << " MiB of writable memory\n";
    for (std::size_t i = 0; i < needles.size(); ++i) {
        std::cout << "  " << needles.all()[i].name << ": " << open.counts[i] << " while open, " << scan.counts[i]
                  << " after the lock\n";
        // Keys must never be left; the typed and saved texts are wiped as well, down to their tails.
        EXPECT_EQ(scan.counts[i], 0u) << needles.all()[i].name;
    }
}

} // namespace
