// What a lock leaves in the process's memory. Two people on the reference server (over HTTPS) open
// their vaults under a PIN, save entries with known passwords, share a collection with one more, and
// lock; then every writable page of this process is searched for the keys they used, the passwords
// and the PINs. The count of each is printed; none may be left.

#include "crypto/base64.h"
#include "crypto/secret_json.h"
#include "fixtures/test_server.h"
#include "process_memory.h"
#include "session/device_fixture.h"
#include "session/sharing_handshake.h"
#include "storage/pin_access.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sodium.h>

namespace {

const QString kLoginPassword = QStringLiteral("senha de entrada");

// A text of the given length drawn from the digits or from the entry editor's own generator,
// handed to the test only in masked form and as the one QString the app receives.
class KnownSecret {
public:
    static constexpr std::size_t kTail = 8;
    QString text;

    // The whole text and, since freeing a short block lets the allocator overwrite its first
    // bytes with its own pointers, its last 8 characters on their own.
    void addTo(MaskedNeedles& needles, const std::string& name) {
        SecretBytes latin1(static_cast<std::size_t>(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            latin1.data()[i] = static_cast<unsigned char>(text[i].toLatin1());
        needles.addText(name, latin1.span());
        if (latin1.size() > kTail) needles.addText(name + ", last 8", latin1.span().last(kTail));
    }
    // What a person types: a text of its own, as a dialog's field hands over, not a share of ours.
    QString typed() const { return QString(text.constData(), text.size()); }
    // The app has its copy; the test's goes.
    void forget() {
        sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
        text.clear();
    }
};

KnownSecret randomPin() {
    KnownSecret pin;
    for (int digit = 0; digit < 6; ++digit)
        pin.text.append(QChar(u'0' + static_cast<char16_t>(randombytes_uniform(10))));
    return pin;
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
void saveLogin(VaultSession& session, const QString& title, KnownSecret& password) {
    Json record = {{"schema", 2},
                   {"kind", "login"},
                   {"title", title.toStdString()},
                   {"username", "pessoa@example.com"},
                   {"password", password.text.toStdString()}};
    const WipeTextMembers wipe(record);
    runTask(session.saveItem(normalizeEntry(record), std::nullopt, false));
}

struct Person {
    std::unique_ptr<Device> device;
    SharingParty party;
    KnownSecret pin = randomPin();
};

class SecretsAfterLockTest : public ::testing::Test {
protected:
    // A new account signed in on a device without an owner check, so its saved access goes under
    // a PIN; its vault is created, locked and opened again with the PIN, as after a restart.
    Person join(const QString& name) {
        Person person;
        person.party.email = name + QStringLiteral("@example.com");
        server.addAccount(person.party.email, kLoginPassword, TestServer::kAuthenticatorSecret);
        person.device = std::make_unique<Device>(crypto, server.baseUrl(), server.caFile());
        person.device->owner.canAuthenticate = false;
        person.device->prompts.pins = {person.pin.typed()};
        person.device->signIn(person.party.email, kLoginPassword,
                              server.authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(person.device->session->unlock());
        person.party.session = person.device->session.get();
        return person;
    }

    TestServer server;
    VaultCrypto crypto;
};

TEST_F(SecretsAfterLockTest, LockingLeavesNoKeyBehind) {
    MaskedNeedles needles;
    Person ana = join(QStringLiteral("ana"));
    Person bia = join(QStringLiteral("bia"));
    std::vector<KnownSecret> passwords(3);
    for (auto& password : passwords)
        password.text = crypto.generate();

    saveLogin(*ana.party.session, QStringLiteral("Correio"), passwords[0]);
    saveLogin(*ana.party.session, QStringLiteral("Banco"), passwords[1]);
    // Opened again from the saved access with the PIN, which reads and opens every entry.
    ana.party.session->lock();
    ana.device->prompts.pins = {ana.pin.typed()};
    runTask(ana.party.session->deviceUnlock());
    ASSERT_TRUE(ana.device->state().hasVaultKey()) << ana.device->state().message.toStdString();
    ASSERT_EQ(ana.device->state().items.size(), 2u);

    ana.party.makeSharing(ana.party.sessionApi());
    bia.party.makeSharing(bia.party.sessionApi());
    ana.party.refresh();
    bia.party.refresh();
    const std::string collection = newCollection(ana.party);
    Json shared = {{"schema", 2}, {"kind", "login"}, {"title", "Wi-Fi"}, {"password", passwords[2].text.toStdString()}};
    {
        const WipeTextMembers wipe(shared);
        runTask(
            ana.party.sharing->save(normalizeEntry(shared), std::nullopt, QString::fromStdString(collection), false));
    }
    shareCollection(ana.party, collection, bia.party, "view");
    ASSERT_EQ(bia.party.sharing->sharedItems().size(), 1u);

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
        addKey(needles, who + " PIN key", crypto.derive(person->pin.text, salt.view()));
    }
    const std::size_t keyNeedles = needles.size();
    for (std::size_t i = 0; i < passwords.size(); ++i) {
        passwords[i].addTo(needles, "password " + std::to_string(i + 1));
        passwords[i].forget();
    }
    ana.pin.addTo(needles, "ana's PIN");
    bia.pin.addTo(needles, "bia's PIN");
    ana.pin.forget();
    bia.pin.forget();

    // While open, the entries' passwords are in the session's items: the scan must see them.
    const MemoryScan open = countInWritableMemory(needles);
    for (std::size_t i = keyNeedles; i < needles.size(); ++i)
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
        // Keys must never be left; the passwords and PINs are wiped as well, down to their tails.
        EXPECT_EQ(scan.counts[i], 0u) << needles.all()[i].name;
    }
}

} // namespace
