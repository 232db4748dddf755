/*
 * Shows one vault entry read-only and ends with a result code that names the action chosen for it.
 * The constructor reads the item's "data" record and builds a fixed header, a scrolling body and a
 * footer of action buttons; nothing here changes the entry. A footer button closes the dialog
 * through done() with its action, while opening a site is a signal that leaves the dialog open.
 * The footer is broken into lines by the dialog's width, so it is laid out again each time the
 * dialog is shown and placed.
 */
#include "screens/entries/entry_details.h"

#include "ui/icon_button.h"
#include "ui/otp_value.h"
#include "ui/secret_clipboard.h"
#include "ui/secret_value.h"
#include "ui/text_button.h"
#include "ui/theme.h"
#include "ui/window_sheet.h"
#include "vault/entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFooterSpacing = 8;

// One line of a kind's table: the visible label as UTF-8, the member of the record that holds the
// value, and whether the value is treated as secret.
struct Row {
    const char* label;
    const char* key;
    bool secret;
};

// The rows of the kinds that have values of their own, each shown only when it holds something.
constexpr Row kCardRows[] = {{"Nome no cartão", "cardholder", false},
                             {"Número", "card_number", true},
                             {"Validade", "card_expiry", false},
                             {"Código de segurança", "card_cvv", true}};
constexpr Row kIdentityRows[] = {{"Nome", "full_name", false},
                                 {"Documento", "document", true},
                                 {"E-mail", "email", false},
                                 {"Telefone", "phone", false},
                                 {"Endereço", "address", false}};

// A card number's last four digits, shown while it is masked; none for a number too short to
// keep most of it hidden.
QString lastFourDigits(const QString& number) {
    QString digits;
    for (const QChar character : number)
        if (character.isDigit()) digits += character;
    // Separators have been skipped by now, so "1234 5678 9012" has 12 digits and gives "9012",
    // leaving eight hidden. With 11 digits nothing is revealed.
    return digits.size() >= 12 ? digits.right(4) : QString();
}

} // namespace

// The clipboard is held by reference in the rows and the copy handler, so it must outlive the
// dialog. The item is read during construction and its values are copied out where a handler needs
// them later.
EntryDetails::EntryDetails(const Json& item, const QString& place, bool changeable, SecretClipboard& clipboard,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("entryDetails"));
    setModal(true);
    const Json& record = jsonMember(item, "data");
    setWindowTitle(jsonText(record, "title"));
    setAccessibleName(QStringLiteral("Detalhes do acesso"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(buildHeader(record, place));
    column->addWidget(buildBody(record, clipboard), 1);
    // Has to exist before buildFooter(), which ends by filling it. The body above has the stretch,
    // so it takes the spare height and the footer keeps its own.
    m_footer = new QVBoxLayout;
    m_footer->setSpacing(kFooterSpacing);
    column->addLayout(m_footer);
    buildFooter(item, changeable);
}

QWidget* EntryDetails::buildHeader(const Json& record, const QString& place) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(jsonText(record, "title"), header);
    title->setObjectName(QStringLiteral("title"));
    // Titles are the person's text, and collection titles another person's: never markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    FvTheme::setTextStyle(*title, 20, QFont::Bold);
    auto* subtitle =
        new QLabel(entryKindTitle(jsonText(record, "kind").toStdString()) + QStringLiteral(" · ") + place, header);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setProperty("role", QStringLiteral("muted"));
    FvTheme::setTextStyle(*subtitle, 10);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    QPushButton* close =
        fvIconButton(QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("Fechar"), 20, header);
    // Closing ends with the Rejected result, whereas the footer buttons pass their own action to
    // done().
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Rows come in a fixed order: sign-in values, one-time code, sites, custom fields, the rows of the
// entry's kind, then notes. Sites and custom fields go straight through addRow() and so appear
// even with an empty value; the fixed rows go through addIfSet(), which skips empty ones.
QWidget* EntryDetails::buildBody(const Json& record, SecretClipboard& clipboard) {
    QScrollArea* scroll = sheetScrollArea(QStringLiteral("detailsBody"), this);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    // Both helpers capture locals by reference, so they may be used only within this call and must
    // not be stored in a connection.
    const auto addRow = [&](const QString& label, const QString& value, bool secret) {
        auto* row = new SecretValue(label, value, secret, clipboard, body);
        row->setObjectName(QStringLiteral("row:") + label);
        row->setAccessibleName(label);
        column->addWidget(row);
        return row;
    };
    const auto addIfSet = [&](const Row& row) {
        const QString value = jsonText(record, row.key);
        if (value.isEmpty()) return;
        SecretValue* shown = addRow(QString::fromUtf8(row.label), value, row.secret);
        // The key is a C string, so it is wrapped to compare the characters and not the pointers.
        // The ending is set for the card number alone; the security code shows no part of itself.
        if (std::string_view(row.key) == "card_number") shown->setMaskedEnding(lastFourDigits(value));
    };
    // User name, password and code show for every kind: a kind switch leaves them in the record.
    addIfSet({"Usuário", "username", false});
    addIfSet({"Senha", "password", true});
    // The record holds the key and not the code, so the widget is given a clock as well to work
    // the current code out from.
    if (const QString key = jsonText(record, "totp"); !key.isEmpty()) {
        auto* code = new OtpValue(key, clipboard, systemWallClock, body);
        code->setObjectName(QStringLiteral("oneTimeCode"));
        column->addWidget(code);
    }
    for (const Json& site : jsonMember(record, "uris")) {
        const QString address = jsonText(site, "uri");
        SecretValue* row = addRow(QStringLiteral("Site"), address, false);
        // The address is captured by value, since the click comes long after this loop and the
        // record may be gone by then.
        connect(row->addButton(QStringLiteral("open"), QStringLiteral("open_in_new"), QStringLiteral("Abrir")),
                &QToolButton::clicked, this, [this, address] { emit siteOpenRequested(address); });
    }
    // Here the record itself says, field by field, whether the value is secret.
    for (const Json& custom : jsonMember(record, "fields"))
        addRow(jsonText(custom, "name"), jsonText(custom, "value"), jsonFlag(jsonMember(custom, "hidden")));
    const QString kind = jsonText(record, "kind");
    // Card and identity rows depend on the current kind, so such values in a record of another
    // kind are not shown.
    if (kind == u"card")
        for (const Row& row : kCardRows)
            addIfSet(row);
    if (kind == u"identity")
        for (const Row& row : kIdentityRows)
            addIfSet(row);
    if (const QString notes = jsonText(record, "notes"); !notes.isEmpty()) {
        column->addSpacing(16);
        column->addWidget(notesHeading(notes, clipboard, body));
        column->addSpacing(6);
        auto* text = new QLabel(notes, body);
        text->setObjectName(QStringLiteral("notes"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);
    }
    // Takes up the height left over, so that a short entry keeps its rows together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

// The handler holds its own copy of the notes. The button it changes is the one that was clicked,
// so the pointer is valid whenever it runs. The check mark and "Copiado" then stay until the
// dialog is built anew.
QWidget* EntryDetails::notesHeading(const QString& notes, SecretClipboard& clipboard, QWidget* parent) {
    auto* heading = new QWidget(parent);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("ANOTAÇÕES"), heading);
    title->setProperty("role", QStringLiteral("groupTitle"));
    row->addWidget(title, 1);
    QPushButton* copy = fvIconButton(QStringLiteral("copyNotes"), QStringLiteral("content_copy"),
                                     QStringLiteral("Copiar anotações"), 20, heading);
    row->addWidget(copy);
    // Notes hold what a person keeps secret (a secure note above all): copied, they leave the
    // clipboard as every secret does.
    connect(copy, &QPushButton::clicked, this, [&clipboard, notes, copy] {
        clipboard.copySecret(notes);
        copy->setIcon(FvTheme::glyph(QStringLiteral("check"), 20, FvTheme::palette().muted));
        copy->setToolTip(QStringLiteral("Copiado"));
        copy->setAccessibleName(QStringLiteral("Copiado"));
    });
    return heading;
}

// A private entry that can be changed gets favorite, delete, share and edit. Once deleted, it
// offers restore and erase in place of delete and share. A shared one gets the members button and
// no share button; read-only, the members button is all it has, and a read-only private entry has
// an empty footer.
void EntryDetails::buildFooter(const Json& item, bool changeable) {
    const Json& record = jsonMember(item, "data");
    // An entry counts as shared when its "collection" member is a string.
    const bool shared = jsonMember(item, "collection").is_string();
    const bool deleted = jsonFlag(jsonMember(item, "deleted"));
    if (changeable) {
        const bool favorite = jsonFlag(jsonMember(record, "favorite"));
        QPushButton* star =
            fvIconButton(QStringLiteral("favorite"), QString(),
                         favorite ? QStringLiteral("Remover favorito") : QStringLiteral("Favoritar"), 22, this);
        star->setIcon(favorite ? FvTheme::glyph(QStringLiteral("star"), 22, FvTheme::palette().favorite)
                               : FvTheme::glyph(QStringLiteral("star_border"), 22, FvTheme::palette().muted));
        addActionButton(star, Favorite);
        // Deleting and restoring end the dialog with the same Delete action, so whoever handles
        // the result has to tell them apart by the entry's own state.
        addActionButton(textButton(QStringLiteral("delete"),
                                   deleted ? QStringLiteral("Restaurar") : QStringLiteral("Excluir"), QString(), this),
                        Delete);
        if (deleted)
            addActionButton(
                textButton(QStringLiteral("eraseForever"), QStringLiteral("Excluir para sempre"), QString(), this),
                EraseForever);
        if (!shared && !deleted)
            addActionButton(textButton(QStringLiteral("share"), QStringLiteral("Compartilhar"), QString(), this),
                            Share);
    }
    // Who a shared entry is shared with can be seen even read-only or offline.
    if (shared)
        addActionButton(textButton(QStringLiteral("members"), QStringLiteral("Pessoas"), QString(), this), Members);
    if (changeable)
        addActionButton(textButton(QStringLiteral("edit"), QStringLiteral("Editar"), QStringLiteral("filled"), this),
                        Edit);
    layOutFooter();
}

// The widget must really be a QPushButton, or the cast gives null and the click is not connected.
// The list keeps the order of the calls, which is the order on screen each time the footer is laid
// out.
void EntryDetails::addActionButton(QWidget* button, int action) {
    connect(qobject_cast<QPushButton*>(button), &QPushButton::clicked, this, [this, action] { done(action); });
    m_actions.append(button);
}

// Can be run again at any time: deleting the old lines frees the layouts but not the buttons,
// which belong to the dialog. With 300 available and buttons of 100, 120 and 90, the first two use
// 100 + 8 + 120 = 228; the third would need 98 more, 326 in all, so it starts a second line.
void EntryDetails::layOutFooter() {
    // Right-aligned lines, as many buttons on each as the width takes, in order.
    while (QLayoutItem* line = m_footer->takeAt(0))
        delete line;
    const int available = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    QHBoxLayout* line = nullptr;
    int used = 0;
    for (QWidget* button : std::as_const(m_actions)) {
        const int needed = button->sizeHint().width() + (line ? kFooterSpacing : 0);
        // The test on used lets a button wider than the whole line still be placed, alone on its
        // line.
        if (!line || (used + needed > available && used > 0)) {
            line = new QHBoxLayout;
            line->setSpacing(kFooterSpacing);
            // The stretch in front pushes the line's buttons to the right.
            line->addStretch(1);
            m_footer->addLayout(line);
            used = 0;
        }
        line->addWidget(button);
        used += button->sizeHint().width() + (used ? kFooterSpacing : 0);
    }
}

void EntryDetails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeInWindow();
}

// The order matters: placing the dialog settles its width, and the footer's line breaks are worked
// out from that width. The breaks made during construction used whatever width the dialog had
// before it was placed.
void EntryDetails::placeInWindow() {
    placeOverWindow(*this, kWidth, 0.82, kWindowMargin);
    layOutFooter();
}
