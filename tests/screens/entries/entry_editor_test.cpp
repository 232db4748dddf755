// The entry editor alone, over a window, with an on-save action that records the finished record
// or fails: what the record holds after typing, removing, switching kinds and saving; the keys
// that save and close it, and where a failed check is told.

#include "core/failures.h"
#include "fixtures/qt_printers.h"
#include "fixtures/shown_as_typed.h"
#include "screens/entries/entry_details.h"
#include "screens/entries/entry_editor.h"
#include "screens/entries/generator_options.h"
#include "ui/secret_clipboard.h"
#include "ui/strength_bar.h"
#include "vault/entry.h"
#include "vault/passphrase_words.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Finishes without suspending, so a save that succeeds has nothing to wait for.
QCoro::Task<void> stored() {
    co_return;
}

// The co_return is not reached, yet its presence makes this a coroutine: the failure is kept in
// the task and thrown where the task is awaited, not at the call. The text is taken by value so
// that the coroutine holds its own copy.
QCoro::Task<void> refused(QString text) {
    throw ServerFailure(text);
    co_return;
}

// Sixteen Base32 characters, which make 16 × 5 = 80 bits. The key test below uses the same letters
// in lower case, split by a space and a hyphen.
const char* const kKey = "JBFHX9CSUMMI2IFV";

// Holds the parent window, the editor opened last and the records given to its save action.
// GoogleTest builds one fixture per test, not per case, so the loops that count saves clear the
// list themselves and open a new editor for each case.
class EntryEditorTest : public ::testing::Test {
protected:
    EntryEditorTest() {
        window.resize(1000, 800);
        window.show();
    }

    // Opens the editor on an item (a new one without "id"); saves are recorded unless failWith is set.
    EntryEditor& open(const Json& item, std::optional<Json> collection = {}, Json folders = Json::array()) {
        // The window is the parent and owns the editor, so nothing here deletes it. Opening again
        // just points the member at the new editor; one still open would stay under the window,
        // which is why several loops dismiss theirs first.
        editor = new EntryEditor(
            item, std::move(folders), std::move(collection), crypto, DevicePreferences(home.path()),
            [this](Json record) {
                // The record is stored before the outcome is chosen, so a refused save is counted
                // too. failWith is read at each save, not when the editor opens, which lets a test
                // change the outcome between two saves of one editor.
                saves.push_back(record);
                return failWith ? refused(*failWith) : stored();
            },
            &window);
        // QDialog::open() returns at once, without an event loop of its own, so the test can go on
        // to drive the editor.
        editor->open();
        return *editor;
    }
    // No "id" is set, so the editor takes the data as a new item. Data passes through
    // normalizeEntry first, and a test need name just the values it cares about.
    EntryEditor& openNew(Json data) { return open(Json{{"data", normalizeEntry(data)}}); }

    // GoogleTest's fatal assertions need a function returning void, so a failed lookup is recorded
    // with the name and null is still returned. A caller that may meet an absent widget should use
    // findChild and its own ASSERT, as chooseKind does.
    template <typename T> T* child(const QString& name) const {
        T* found = editor->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The one-line fields are named after the record's keys, so "card_cvv" finds the input and
    // also reads the saved value.
    QLineEdit* input(const QString& key) const { return child<QLineEdit>(key); }
    // Types as a person does (an edit, not a programmatic change): what was there is replaced.
    void type(QLineEdit* field, const QString& text) const {
        // QLineEdit::setText would emit textChanged alone, while del and insert also emit
        // textEdited. With an empty text the field ends up empty.
        field->selectAll();
        field->del();
        field->insert(text);
    }
    void type(const QString& key, const QString& text) const { type(input(key), text); }
    void press(const QString& name) const { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void segment(const QString& title) const { press(QStringLiteral("segment:") + title); }
    // The options are looked up after the menu is pressed. A failed ASSERT leaves this helper, not
    // the test that called it.
    void chooseKind(const QString& kind) const {
        press(QStringLiteral("kindMenu"));
        auto* option = editor->findChild<QPushButton*>(QStringLiteral("option:") + kind);
        ASSERT_NE(option, nullptr) << kind.toStdString();
        QTest::mouseClick(option, Qt::LeftButton);
    }
    // Numbers start at 1 and count the rows present now, so the rows after a removed one move down
    // by one.
    void removeSite(int number) const {
        auto* row = child<QWidget>(QStringLiteral("site:%1").arg(number));
        QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("removeSite")), Qt::LeftButton);
    }
    // Presses "Salvar acesso" and waits until the save is over.
    void save() const {
        press(QStringLiteral("save"));
        // The save is over when the editor is gone, hidden, or has its button enabled again after
        // a refusal. The null check must come first, because the editor may be deleted while
        // qWaitFor runs the event loop. A save that ends in none of these ways fails here at the
        // timeout.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !editor || !editor->isVisible() || child<QPushButton>("save")->isEnabled(); }));
    }
    // Reads the line over the buttons. A hidden line counts as empty whatever text it still holds.
    QString errorLine() const {
        auto* line = child<QLabel>(QStringLiteral("errorLine"));
        return line->isVisible() ? line->text() : QString();
    }
    // The failure shown anywhere in the editor, over the buttons or under a field.
    QString shownError() const {
        // Joining with a bar makes two failures shown at once differ from the one expected text,
        // so comparing with a single message also checks that it is told once.
        QStringList shown;
        for (const QLabel* label : editor->findChildren<QLabel*>())
            if (label->property("role") == QStringLiteral("error") && label->isVisible()) shown << label->text();
        return shown.join(u'|');
    }
    // "Descartar alterações?" while it is open.
    QDialog* question() const {
        // Goes through the matches by visibility, since a question already answered may still be a
        // child of the editor.
        for (QDialog* asking : editor->findChildren<QDialog*>(QStringLiteral("discardQuestion")))
            if (asking->isVisible()) return asking;
        return nullptr;
    }
    // The ASSERT keeps a question that did not open from turning into a null dereference.
    void answer(const QString& button) const {
        QDialog* asking = question();
        ASSERT_NE(asking, nullptr);
        QTest::mouseClick(asking->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Closes the editor as a lock does, without asking.
    void dismiss() const { editor->done(QDialog::Rejected); }

    // The editor's device preferences live here, so the tests leave the user's own settings alone.
    // Declared first, it is destroyed last, after the window and the editors it owns.
    QTemporaryDir home;
    QWidget window;
    VaultCrypto crypto;
    // Becomes null when the editor is deleted, which the waits test before asking whether it is
    // visible.
    QPointer<EntryEditor> editor;
    std::vector<Json> saves;
    // The text of the failure to answer a save with; empty means the save succeeds.
    std::optional<QString> failWith;
};

} // namespace

// Four spaces trim to nothing and are refused just as an empty title is. The username keeps its
// spaces, which shows that the trimming is the title's alone.
TEST_F(EntryEditorTest, TheTitleIsSavedTrimmedAndRequired) {
    struct Case {
        QString typed;
        std::optional<QString> saved; // none: refused
    };
    const Case cases[] = {
        {QStringLiteral("  Banco do Brasil  "), QStringLiteral("Banco do Brasil")},
        {QStringLiteral("Banco"), QStringLiteral("Banco")},
        {QStringLiteral("    "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        saves.clear();
        // The old title makes sure that an emptied field is refused and does not fall back to the
        // value it opened with.
        openNew({{"title", "antes"}, {"username", "  ana  "}});
        type(QStringLiteral("title"), c.typed);
        save();
        if (c.saved) {
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(jsonText(saves[0], "title"), *c.saved);
            EXPECT_EQ(jsonText(saves[0], "username"), "  ana  ") << "no other text is trimmed";
            // save() also returns when the button is enabled again, so closing is waited for on
            // its own.
            EXPECT_TRUE(QTest::qWaitFor([this] { return !editor || !editor->isVisible(); })) << "closes when stored";
        } else {
            EXPECT_TRUE(saves.empty());
            EXPECT_EQ(child<QLabel>(QStringLiteral("titleError"))->text(), "Informe o nome do acesso.");
            // The label is found by name above; this second check says it is visible and that no
            // other error is shown beside it.
            EXPECT_EQ(shownError(), "Informe o nome do acesso.");
            EXPECT_TRUE(editor->isVisible());
            dismiss();
        }
    }
}

// The address is the first site in the list, so removing a later one leaves it alone and removing
// them all empties it.
TEST_F(EntryEditorTest, TheAddressFollowsTheFirstSiteLeftAfterRemovals) {
    struct Case {
        std::vector<int> removed; // site numbers, pressed in order
        const char* url;
        std::vector<const char*> left;
    };
    // In the third case row 1 is pressed twice: the first press removes a.example and b.example
    // becomes row 1, the second removes b.example, and c.example is left as the address. The last
    // case removes from the end, so no number shifts before it is used.
    const Case cases[] = {
        {{}, "https://a.example", {"https://a.example", "https://b.example", "https://c.example"}},
        {{1}, "https://b.example", {"https://b.example", "https://c.example"}},
        {{1, 1}, "https://c.example", {"https://c.example"}},
        {{2}, "https://a.example", {"https://a.example", "https://c.example"}},
        {{3, 2, 1}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.removed.size() << " removed, url " << c.url);
        saves.clear();
        openNew({{"title", "Sites"},
                 {"url", "https://a.example"},
                 {"uris", Json::array({{{"uri", "https://a.example"}, {"match", "exact"}},
                                       {{"uri", "https://b.example"}, {"match", "domain"}},
                                       {{"uri", "https://c.example"}, {"match", "never"}}})}});
        segment(QStringLiteral("Sites"));
        for (int number : c.removed)
            removeSite(number);
        // The rows left are made from the record, not from the removed rows' text.
        for (std::size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(child<QWidget>(QStringLiteral("site:%1").arg(i + 1))->findChild<QLineEdit*>("uri")->text(),
                      c.left[i]);
        save();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(jsonText(saves[0], "url"), c.url);
        EXPECT_EQ(saves[0]["uris"].size(), c.left.size());
    }
}

// The spaces around the site are kept both in the address and in the list, and a row added by hand
// starts with the match "domain".
TEST_F(EntryEditorTest, ATypedSiteBecomesTheAddressAsTyped) {
    openNew({{"title", "Sites"}});
    segment(QStringLiteral("Sites"));
    press(QStringLiteral("addSite"));
    type(child<QWidget>(QStringLiteral("site:1"))->findChild<QLineEdit*>("uri"), QStringLiteral(" banco.example "));
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(jsonText(saves[0], "url"), " banco.example ");
    EXPECT_EQ(saves[0]["uris"], Json::parse(R"([{"uri": " banco.example ", "match": "domain"}])"));
}

TEST_F(EntryEditorTest, TheAddButtonsStopAtTenSitesAndTwentyFields) {
    struct Case {
        const char* segment;
        const char* add;
        const char* rowPrefix;
        int limit;
    };
    // The limits are read from the editor's constants, so the loop follows a change there while
    // the test's name does not.
    const Case cases[] = {{"Sites", "addSite", "site:", EntryEditor::kMaxSites},
                          {"Campos", "addField", "field:", EntryEditor::kMaxFields}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        openNew({{"title", "Limites"}});
        segment(QString::fromLatin1(c.segment));
        auto* add = child<QPushButton>(QString::fromLatin1(c.add));
        // The button must be enabled before each of the permitted clicks and disabled after the
        // last. With a limit of 10, the check runs before clicks 1 to 10, and the button must
        // refuse the 11th.
        for (int added = 0; added < c.limit; ++added) {
            EXPECT_TRUE(add->isEnabled()) << "before the " << added + 1 << "th";
            QTest::mouseClick(add, Qt::LeftButton);
        }
        EXPECT_FALSE(add->isEnabled()) << "the " << c.limit + 1 << "th";
        // A row bearing the limit's number shows that the last permitted click did add one.
        EXPECT_NE(editor->findChild<QWidget*>(QString::fromLatin1(c.rowPrefix) + QString::number(c.limit)), nullptr);
        editor->reject();
    }
}

// The hidden flag decides the echo mode of the value. Removing the first of two fields renumbers
// the second, so "Conta" goes from field:2 to field:1.
TEST_F(EntryEditorTest, CustomFieldsAreSavedAndRebuiltAfterARemoval) {
    openNew({{"title", "Campos"},
             {"fields", Json::array({{{"name", "PIN"}, {"value", "1234"}, {"hidden", true}},
                                     {{"name", "Conta"}, {"value", "55"}, {"hidden", false}}})}});
    segment(QStringLiteral("Campos"));
    auto* first = child<QWidget>(QStringLiteral("field:1"));
    EXPECT_EQ(first->findChild<QLineEdit*>("value")->echoMode(), QLineEdit::Password);
    QTest::mouseClick(first->findChild<QPushButton*>("removeField"), Qt::LeftButton);
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("field:2")), nullptr);
    // Looked up again, because the pointer taken before the removal belongs to the old row.
    auto* left = child<QWidget>(QStringLiteral("field:1"));
    EXPECT_EQ(left->findChild<QLineEdit*>("name")->text(), "Conta");
    EXPECT_EQ(left->findChild<QLineEdit*>("value")->echoMode(), QLineEdit::Normal);
    // Turns the flag on, so the value is masked at once and the record below holds true where it
    // opened with false.
    left->findChild<QAbstractButton*>("hidden")->click();
    EXPECT_EQ(left->findChild<QLineEdit*>("value")->echoMode(), QLineEdit::Password);
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["fields"], Json::parse(R"([{"name": "Conta", "value": "55", "hidden": true}])"));
}

// Switching the kind hides the login's inputs but leaves their values in the record.
TEST_F(EntryEditorTest, ALoginSwitchedToACardKeepsItsCredentialsAndTheDetailsStillShowThem) {
    openNew({{"title", "Conta"}});
    type(QStringLiteral("username"), QStringLiteral("ana"));
    type(QStringLiteral("password"), QStringLiteral("segredo"));
    chooseKind(QStringLiteral("card"));
    EXPECT_FALSE(input(QStringLiteral("username"))->isVisible());
    EXPECT_TRUE(input(QStringLiteral("card_cvv"))->isVisible());
    type(QStringLiteral("card_number"), QStringLiteral("4111"));
    save();
    ASSERT_EQ(saves.size(), 1u);
    const Json& record = saves[0];
    EXPECT_EQ(jsonText(record, "kind"), "card");
    EXPECT_EQ(jsonText(record, "username"), "ana");
    EXPECT_EQ(jsonText(record, "password"), "segredo");
    EXPECT_EQ(jsonText(record, "card_number"), "4111");

    SecretClipboard clipboard;
    // The saved record is shown as an item of kind card, so the user and password rows must come
    // from the values it holds and not from its kind.
    EntryDetails details(Json{{"id", "x"}, {"data", record}}, QStringLiteral("Sem pasta"), true, clipboard, &window);
    for (const char* row : {"row:Usuário", "row:Senha", "row:Número"})
        EXPECT_NE(details.findChild<QWidget*>(QString::fromUtf8(row)), nullptr) << row;
}

// The password and the security code share one flag, which either button turns: the password's
// shows both, the code's hides both again. The key's button leaves the password masked.
TEST_F(EntryEditorTest, OneRevealShowsPasswordAndSecurityCodeWhileTheKeyHasItsOwn) {
    openNew({{"title", "Conta"}, {"password", "segredo"}, {"card_cvv", "123"}, {"totp", kKey}});
    press(QStringLiteral("reveal:password"));
    EXPECT_EQ(input(QStringLiteral("password"))->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(input(QStringLiteral("totp"))->echoMode(), QLineEdit::Password) << "the key has its own flag";
    EXPECT_EQ(child<QPushButton>(QStringLiteral("reveal:password"))->toolTip(), "Ocultar");
    // Changing the kind does not reset the flag, so the code is already readable when its field
    // appears.
    chooseKind(QStringLiteral("card"));
    EXPECT_EQ(input(QStringLiteral("card_cvv"))->echoMode(), QLineEdit::Normal);
    press(QStringLiteral("reveal:card_cvv"));
    EXPECT_EQ(input(QStringLiteral("card_cvv"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(input(QStringLiteral("password"))->echoMode(), QLineEdit::Password);
    chooseKind(QStringLiteral("login"));
    press(QStringLiteral("keyToggle"));
    press(QStringLiteral("reveal:totp"));
    EXPECT_EQ(input(QStringLiteral("totp"))->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(input(QStringLiteral("password"))->echoMode(), QLineEdit::Password);
}

// The first key is saved with its lower case, space, hyphen and padding, so cleaning it up serves
// the check and not the record. The third has a secret that is accepted elsewhere and is refused
// for its hotp type, with a message of its own. The last is kKey without its final character.
TEST_F(EntryEditorTest, TheAuthenticatorKeyIsCheckedWhateverTheKindAndStoredAsTyped) {
    struct Case {
        QString key;
        const char* kind;
        const char* error; // none: saved as typed
    };
    const Case cases[] = {
        {QStringLiteral("jbsw y3dp-ehpk 3pxp=="), "login", nullptr},
        {QStringLiteral("não é chave"), "card", "Chave TOTP inválida. Use Base32 ou otpauth://."},
        {QStringLiteral("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"), "identity", "Use uma chave TOTP."},
        {QStringLiteral("JBSWY3DPEHPK3PX"), "login", "Chave TOTP inválida. Use Base32 ou otpauth://."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        saves.clear();
        openNew({{"title", "Chave"}});
        press(QStringLiteral("keyToggle"));
        EXPECT_EQ(child<QPushButton>(QStringLiteral("keyToggle"))->text(),
                  "Autenticador TOTP\nAdicionar chave · opcional");
        type(QStringLiteral("totp"), c.key);
        // The label follows the presence of text, not its validity: it reads the same for the keys
        // that the save then refuses.
        EXPECT_EQ(child<QPushButton>(QStringLiteral("keyToggle"))->text(), "Autenticador TOTP\nChave configurada");
        chooseKind(QString::fromLatin1(c.kind));
        // The kind was switched after the key was typed, so for a card or an identity the check
        // must still run, and shownError, which sees visible labels alone, must still find its
        // message.
        save();
        if (c.error) {
            EXPECT_TRUE(saves.empty());
            EXPECT_EQ(shownError(), QString::fromUtf8(c.error));
            dismiss();
        } else {
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(jsonText(saves[0], "totp"), c.key);
        }
    }
}

// The expiry may be empty and may have spaces around it. Otherwise the month takes two digits from
// 01 to 12 and the year two digits, so "1/27" and "12/2027" fail on length and "13/27" and "00/27"
// on range.
TEST_F(EntryEditorTest, ACardsExpiryIsAMonthAndYear) {
    const struct {
        const char* typed;
        bool saved;
    } cases[] = {{"01/27", true},  {"12/30", true}, {" 09/28 ", true},  {"", true},      {"13/27", false},
                 {"00/27", false}, {"1/27", false}, {"12/2027", false}, {"ab/cd", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        saves.clear();
        openNew({{"title", "Cartão"}, {"kind", "card"}});
        type(QStringLiteral("card_expiry"), QString::fromLatin1(c.typed));
        save();
        EXPECT_EQ(saves.size(), c.saved ? 1u : 0u);
        if (!c.saved) {
            EXPECT_EQ(shownError(), "Use a validade no formato MM/AA, com o mês de 01 a 12.");
            // The refused field takes the focus, ready to be corrected.
            EXPECT_EQ(editor->focusWidget(), input(QStringLiteral("card_expiry")));
            dismiss();
        }
    }
}

// The changes are spread over two segments and a button, so the check covers what is out of sight
// when the save fails as well as what is shown.
TEST_F(EntryEditorTest, AFailedSaveKeepsEverythingTypedAndShowsTheTextAlone) {
    failWith = QStringLiteral("O item mudou em outro dispositivo.");
    // An "id" and a revision make this an existing item, which the heading confirms.
    open(Json{{"id", "a3c1e4b0-0000-4000-8000-000000000001"},
              {"revision", 3},
              {"data", normalizeEntry({{"title", "Banco"}, {"kind", "login"}})}});
    EXPECT_EQ(child<QLabel>(QStringLiteral("heading"))->text(), "Editar acesso");
    type(QStringLiteral("username"), QStringLiteral("ana"));
    type(QStringLiteral("password"), QStringLiteral("nova senha"));
    segment(QStringLiteral("Campos"));
    QTest::keyClicks(child<QPlainTextEdit>(QStringLiteral("notes:Anotações")), QStringLiteral("linha"));
    segment(QStringLiteral("Dados"));
    press(QStringLiteral("favorite"));
    save();
    // Equality, not containment, so nothing may be put before or after the server's text.
    EXPECT_EQ(errorLine(), "O item mudou em outro dispositivo.");
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(input(QStringLiteral("username"))->text(), "ana");
    EXPECT_EQ(input(QStringLiteral("password"))->text(), "nova senha");

    // The same editor saves again, now with success, because the action looks at failWith at each
    // call.
    failWith.reset();
    save();
    ASSERT_EQ(saves.size(), 2u);
    // The refused record was recorded too, which makes two, and comparing them whole shows that
    // the failure changed nothing the user had entered.
    EXPECT_EQ(saves[1], saves[0]) << "the second save hands over what the first did";
    EXPECT_EQ(jsonText(saves[1], "notes"), "linha");
    EXPECT_TRUE(jsonFlag(saves[1]["favorite"]));
}

TEST_F(EntryEditorTest, GeneratingReplacesThePasswordAndClosingForgetsEveryText) {
    openNew({{"title", "Conta"}, {"password", "antiga"}});
    EXPECT_EQ(editor->focusWidget(), input(QStringLiteral("title"))) << "it opens on the name";
    press(QStringLiteral("generatePassword"));
    const QString generated = input(QStringLiteral("password"))->text();
    // The old password has 6 characters, so a length of 24 shows that it was replaced and not
    // extended.
    EXPECT_EQ(generated.size(), 24);
    // Taken before closing and read right after it, without a wait in between, while the field
    // still exists.
    QLineEdit* password = input(QStringLiteral("password"));
    press(QStringLiteral("cancel"));
    // A generated password counts as a change, so cancelling asks first.
    answer(QStringLiteral("discard"));
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(password->text().isEmpty());
}

TEST_F(EntryEditorTest, TheGeneratorsOptionsShapeThePasswordAreKeptOnTheDeviceAndTheBarFollows) {
    openNew({{"title", "Conta"}});
    auto* bar = child<FvStrengthBar>(QStringLiteral("strengthBar"));
    EXPECT_FALSE(bar->isVisible()) << "nothing to rate yet";
    type(QStringLiteral("password"), QStringLiteral("password"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->word(), QStringLiteral("Muito fraca"));
    EXPECT_TRUE(bar->hint().contains(QStringLiteral("palavra comum"))) << bar->hint().toStdString();

    press(QStringLiteral("generatorOptions"));
    // Held by a QPointer because the menu may be deleted as it closes; the check after generating
    // accepts either a deleted or a hidden menu.
    const QPointer<GeneratorOptions> options = editor->findChild<GeneratorOptions*>();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("mode:Frase secreta")), Qt::LeftButton);
    options->findChild<QSpinBox*>(QStringLiteral("words"))->setValue(4);
    // Each word adds log2 of the list's size, and the sum is rounded down so the label does not
    // promise more than there is. A list of 7776 words would give 4 × 12.92 = 51.7, shown as 51.
    const int bits = static_cast<int>(std::floor(4 * std::log2(static_cast<double>(passphraseWords().size()))));
    EXPECT_EQ(options->findChild<QLabel*>(QStringLiteral("entropy"))->text(),
              QStringLiteral("Entropia: %1 bits").arg(bits));
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("generateWithOptions")), Qt::LeftButton);
    EXPECT_TRUE(!options || !options->isVisible()) << "the menu closes with the new password";
    // Words are joined by hyphens, so four parts mean four words as long as no word holds a hyphen
    // itself.
    EXPECT_EQ(input(QStringLiteral("password"))->text().split(u'-').size(), 4);
    EXPECT_NE(bar->word(), QStringLiteral("Muito fraca"));

    // A second object on the same folder, so the settings must have been written there and not
    // just kept in the editor.
    const GeneratorSettings kept = DevicePreferences(home.path()).generatorSettings();
    EXPECT_EQ(kept.mode, GeneratorSettings::Mode::Passphrase);
    EXPECT_EQ(kept.words, 4);
    // The one-click button keeps its fixed 24 characters whatever the options say.
    press(QStringLiteral("generatePassword"));
    EXPECT_EQ(input(QStringLiteral("password"))->text().size(), 24);
}

// The first half saves without an edit and expects the key to be absent, not merely empty.
TEST_F(EntryEditorTest, ANewPasswordRecordsWhenItChangedAndAnUntouchedOneDoesNot) {
    const Json item = {{"id", "e1"}, {"data", normalizeEntry({{"title", "Conta"}, {"password", "antiga"}})}};
    open(item);
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saves[0].contains("password_changed_at"));

    open(item);
    // One second of slack, because a time written in whole seconds loses its fraction: a change at
    // 10:00:05.9 would read 10:00:05, earlier than a start at 10:00:05.7 but later than
    // 10:00:04.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    type(QStringLiteral("password"), QStringLiteral("nova senha"));
    save();
    ASSERT_EQ(saves.size(), 2u);
    const QDateTime changed = QDateTime::fromString(jsonText(saves[1], "password_changed_at"), Qt::ISODate);
    EXPECT_TRUE(changed.isValid() && changed >= before && changed <= QDateTime::currentDateTimeUtc())
        << jsonText(saves[1], "password_changed_at").toStdString();
}

TEST_F(EntryEditorTest, TheLastChosenKindOfCharacterCannotBeTurnedOff) {
    openNew({{"title", "Conta"}});
    press(QStringLiteral("generatorOptions"));
    auto* options = editor->findChild<GeneratorOptions*>();
    ASSERT_NE(options, nullptr);
    const QStringList kinds{QStringLiteral("Letras maiúsculas (A-Z)"), QStringLiteral("Letras minúsculas (a-z)"),
                            QStringLiteral("Números (0-9)"), QStringLiteral("Símbolos (!@#$%…)")};
    // Turning off all but the first leaves capitals alone, and that box must then be checked and
    // disabled, so the generator has characters to draw from.
    for (const QString& kind : kinds.mid(1))
        options->findChild<QCheckBox*>(kind)->setChecked(false);
    auto* last = options->findChild<QCheckBox*>(kinds.first());
    EXPECT_TRUE(last->isChecked());
    EXPECT_FALSE(last->isEnabled());
    options->findChild<QSpinBox*>(QStringLiteral("length"))->setValue(8);
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("generateWithOptions")), Qt::LeftButton);
    const QString password = input(QStringLiteral("password"))->text();
    EXPECT_EQ(password.size(), 8);
    // With capitals alone to draw from, upper-casing the password must change nothing.
    EXPECT_EQ(password, password.toUpper());
}

TEST_F(EntryEditorTest, ANewEntryStartsInTheFolderOrCollectionItWasOpenedIn) {
    const Json folders =
        Json::array({{{"id", "f1"}, {"data", normalizeEntry({{"kind", "folder"}, {"title", "Casa"}})}},
                     {{"id", "f2"}, {"data", normalizeEntry({{"kind", "folder"}, {"title", "Trabalho"}})}}});
    // The folder comes with the new item's data, and the menu must start on it.
    open(Json{{"data", normalizeEntry({{"folder_id", "f2"}})}}, std::nullopt, folders);
    EXPECT_EQ(child<QLabel>(QStringLiteral("place"))->text(), "Meu cofre");
    EXPECT_EQ(shownToolTip(child<QPushButton>(QStringLiteral("folderMenu"))->toolTip()), "Trabalho");
    press(QStringLiteral("folderMenu"));
    // The option for no folder has an empty id, hence the bare "option:" name.
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("option:")), Qt::LeftButton);
    EXPECT_EQ(shownToolTip(child<QPushButton>(QStringLiteral("folderMenu"))->toolTip()), "Sem pasta");
    dismiss();

    const Json collection = {{"id", "c1"}, {"kind", "folder"}, {"data", {{"title", "Família"}}}};
    // Folders are passed here as well, so the absent menu is due to the collection and not to an
    // empty list.
    open(Json{{"data", normalizeEntry(Json::object())}}, collection, folders);
    EXPECT_EQ(child<QLabel>(QStringLiteral("place"))->text(), "Pasta: Família");
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("folderMenu")), nullptr);
}

// In a QDialog, Enter can press a default button, so both the main and the keypad key are tried
// and must neither save, close nor ask.
TEST_F(EntryEditorTest, EnterInAOneLineFieldMovesOnAndKeepsTheEditorAndItsText) {
    const std::pair<const char*, const char*> fields[] = {{"login", "title"}, {"card", "card_cvv"}};
    for (const auto& [kind, key] : fields) {
        SCOPED_TRACE(key);
        openNew({{"kind", kind}});
        QLineEdit* field = input(QString::fromLatin1(key));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("123"));
        for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
            // Sent to whatever has the focus, so the second key lands on the widget that the first
            // one moved to.
            QTest::keyClick(editor->focusWidget(), enter);
            ASSERT_TRUE(editor && editor->isVisible());
            EXPECT_EQ(question(), nullptr);
        }
        EXPECT_EQ(field->text(), "123");
        EXPECT_NE(editor->focusWidget(), field) << "the focus moved on";
        EXPECT_TRUE(saves.empty());
        dismiss();
    }
}

TEST_F(EntryEditorTest, CtrlEnterSavesFromALineAndFromNotes) {
    const std::pair<const char*, Qt::Key> ways[] = {{"title", Qt::Key_Return}, {"notes:Anotações", Qt::Key_Enter}};
    for (const auto& [name, enter] : ways) {
        SCOPED_TRACE(name);
        saves.clear();
        openNew({});
        // Qt matches shortcuts against the active window, so the key press has to wait until the
        // editor is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        type(QStringLiteral("title"), QStringLiteral("Banco"));
        // The notes are on another segment, which must be showing before they can take the focus.
        if (QString::fromUtf8(name) != u"title") segment(QStringLiteral("Campos"));
        QWidget* from = child<QWidget>(QString::fromUtf8(name));
        from->setFocus();
        QTest::keyClick(from, enter, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editor || !editor->isVisible(); }));
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(jsonText(saves[0], "title"), "Banco");
        EXPECT_EQ(jsonText(saves[0], "notes"), "") << "no line break was typed";
    }
}

TEST_F(EntryEditorTest, ClosingWithChangesAsksAndOnlyDiscardCloses) {
    // The functions read the editor when called, so one entry works for both editors opened in its
    // round.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [this] { QTest::keyClick(input(QStringLiteral("title")), Qt::Key_Escape); }},
        {"Fechar", [this] { press(QStringLiteral("close")); }},
        {"Cancelar", [this] { press(QStringLiteral("cancel")); }},
        {"the window's close", [this] { editor->close(); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        openNew({{"title", "Banco"}});
        // First round: with nothing changed, closing must not ask.
        close();
        EXPECT_FALSE(editor->isVisible()) << "nothing changed: closed without asking";
        EXPECT_EQ(question(), nullptr);

        openNew({{"title", "Banco"}});
        type(QStringLiteral("username"), QStringLiteral("ana"));
        segment(QStringLiteral("Sites"));
        // A row added without any text must outlive the question too, along with the typed
        // username.
        press(QStringLiteral("addSite"));
        close();
        ASSERT_NE(question(), nullptr);
        EXPECT_EQ(question()->windowTitle(), "Descartar alterações?");
        EXPECT_EQ(question()->findChild<QPushButton*>("keepEditing")->text(), "Continuar editando");
        answer(QStringLiteral("keepEditing"));
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(input(QStringLiteral("username"))->text(), "ana");
        EXPECT_NE(editor->findChild<QWidget*>(QStringLiteral("site:1")), nullptr);

        // Having chosen to keep editing once must not silence the question the next time.
        close();
        answer(QStringLiteral("discard"));
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(saves.empty());
    }
}

TEST_F(EntryEditorTest, ABadKeyIsToldUnderItsFieldInViewAndFocusedUntilAnEditOrASegment) {
    // A short window, so the key lies below the fold.
    window.resize(1000, 460);
    openNew({{"title", "Banco"}, {"username", "ana"}});
    press(QStringLiteral("keyToggle"));
    QLineEdit* key = input(QStringLiteral("totp"));
    type(key, QStringLiteral("não é chave"));
    auto* scroll = child<QScrollArea>(QStringLiteral("editorScroll"));
    // The layout may still be pending. Unless the content overflows, the check that the error was
    // scrolled into view would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; })) << "the content scrolls";
    // Moves the scroll and the focus away from the key first, so that finding them there
    // afterwards is the save's doing.
    const auto failAtTheTop = [&] {
        scroll->verticalScrollBar()->setValue(0);
        input(QStringLiteral("title"))->setFocus();
        save();
    };
    failAtTheTop();
    auto* error = child<QLabel>(QStringLiteral("totpError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(shownError(), "Chave TOTP inválida. Use Base32 ou otpauth://.") << "shown once, under its field";
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(editor->focusWidget(), key);
    const auto inView = [&] {
        // The label's rectangle in the viewport's coordinates; contains() asks for all of it, not
        // just a part.
        const QRect shown(error->mapTo(scroll->viewport(), QPoint()), error->size());
        return scroll->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor(inView)) << "scrolled into view";
    // geometry() is relative to the field's parent, so the label's position is mapped to that same
    // widget before the two are compared.
    EXPECT_GT(error->mapTo(key->parentWidget(), QPoint()).y(), key->geometry().bottom()) << "under the field";
    EXPECT_TRUE(saves.empty());

    // The key is still invalid with the added letter, as the next failure shows, so it is the edit
    // itself that clears the message and not a check that passed.
    key->insert(QStringLiteral("x"));
    EXPECT_EQ(shownError(), "") << "an edit of the field clears it";

    failAtTheTop();
    EXPECT_TRUE(error->isVisible());
    segment(QStringLiteral("Sites"));
    EXPECT_EQ(shownError(), "") << "another segment shows no stale error";
    // Coming back must not bring the old message with it, though the key is as wrong as before.
    segment(QStringLiteral("Dados"));
    EXPECT_EQ(shownError(), "");
}
