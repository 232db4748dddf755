/*
 * Shows one vault entry as a modal form and hands the finished record to the caller's save
 * callback. The fourteen typed texts live in m_texts, while kind, folder, favourite, sites and
 * custom fields are written straight into m_record; typedRecord() joins the two when the entry is
 * checked or saved. The constructor builds every page once, and handlers then change state and
 * call redraw(), which turns that state into what is visible. Saving is a coroutine: it checks the
 * fields, locks the form, awaits the callback, and then either closes or shows the failure. Every
 * accepted or rejected close goes through done(), which empties the typed texts.
 */
#include "screens/entries/entry_editor.h"

#include "core/failures.h"
#include "screens/entries/generator_options.h"
#include "session/workspace_scopes.h"
#include "ui/compact_menu.h"
#include "ui/discard_question.h"
#include "ui/field_group.h"
#include "ui/icon_button.h"
#include "ui/input_history.h"
#include "ui/strength_bar.h"
#include "ui/switch.h"
#include "ui/text_button.h"
#include "ui/theme.h"
#include "ui/window_sheet.h"
#include "vault/entry.h"
#include "vault/entry_check.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The fourteen keys the person types; "url" follows the sites and "folder_id" the folder menu.
constexpr std::array<const char*, 14> kTextKeys = {"title",      "username",    "password",    "notes",    "totp",
                                                   "cardholder", "card_number", "card_expiry", "card_cvv", "full_name",
                                                   "document",   "email",       "phone",       "address"};

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

// A control with its caption above it, the caption naming it for assistive technology too.
QWidget* captioned(const QString& text, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* label = caption(text, box);
    label->setBuddy(control);
    column->addWidget(label);
    // The control arrives with another parent; from here the box owns it, so hiding or deleting
    // the box takes the caption and the control together.
    control->setParent(box);
    column->addWidget(control);
    return box;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("groupTitle"));
    return label;
}

// Starts hidden and empty; redraw() fills it and shows it only while there is a message. Plain
// text keeps a message that happens to hold angle brackets from being drawn as markup.
QLabel* errorLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("error"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

// The value goes in through the constructor, before the caller connects textChanged, so filling an
// input does not mark the entry as changed. The hints ask an on-screen keyboard not to predict or
// capitalise, which would alter names, addresses and secrets.
QLineEdit* lineInput(const QString& objectName, const QString& label, const QString& value, QWidget* parent) {
    auto* input = new QLineEdit(value, parent);
    input->setObjectName(objectName);
    input->setAccessibleName(label);
    input->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return input;
}

// Empties a layout whose rows are each a single widget. A layout nested directly in it would be
// deleted while its widgets stayed on screen, so every row must be wrapped in one widget, as
// rebuildSites() and rebuildFields() do.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later: the press that asked for the rebuild may come from a widget of the row. Until
        // then it is nameless, so nothing finds it in the rows' place.
        if (QWidget* widget = item->widget()) {
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() gave up the layout's ownership of the item, so it is deleted here; the widget
        // it pointed to is not part of it and goes by deleteLater().
        delete item;
    }
}

// Each option pairs the value stored in the record with the title the person reads; the menu's
// callback receives the stored value.
QList<FvMenuOption> kindOptions() {
    QList<FvMenuOption> options;
    for (std::string_view kind : kEntryKinds)
        options.append({text(kind), entryKindTitle(kind)});
    return options;
}

QList<FvMenuOption> matchOptions() {
    QList<FvMenuOption> options;
    for (std::string_view match : kSiteMatchModes)
        options.append({text(match), siteMatchTitle(match)});
    return options;
}

} // namespace

// An item whose "id" is not a string counts as a new entry, which only changes the title. The data
// is normalized first because the code below indexes "uris" and "fields" in m_record as lists. A
// given collection means a shared entry: it names the place in the header and leaves out the
// folder menu.
EntryEditor::EntryEditor(Json item, Json folders, std::optional<Json> collection, const VaultCrypto& crypto,
                         DevicePreferences preferences, OnSave onSave, QWidget* parent)
    : QDialog(parent)
    , m_record(normalizeEntry(jsonMember(item, "data")))
    , m_collection(std::move(collection))
    , m_folders(std::move(folders))
    , m_crypto(crypto)
    , m_preferences(std::move(preferences))
    , m_onSave(std::move(onSave))
    , m_isNew(!jsonMember(item, "id").is_string()) {
    setObjectName(QStringLiteral("entryEditor"));
    setModal(true);
    const QString title = m_isNew ? QStringLiteral("Novo acesso") : QStringLiteral("Editar acesso");
    setWindowTitle(title);
    setAccessibleName(title);
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    // Must come before the pages are built: field() takes each input's first text from m_texts. A
    // key absent from this list would be left out when typedRecord() copies the texts back.
    for (const char* key : kTextKeys)
        m_texts.insert(QString::fromLatin1(key), jsonText(m_record, key));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(buildSegments());

    // m_scrolled has to exist before the three build calls, since the pages and every field() box
    // are created as its children.
    m_scroll = sheetScrollArea(QStringLiteral("editorScroll"), this);
    m_scrolled = new QWidget(m_scroll);
    auto* content = new QVBoxLayout(m_scrolled);
    content->setContentsMargins(0, 0, 8, 0);
    content->setSpacing(12);
    // The position in this list is the segment number: 0 Dados, 1 Sites, 2 Campos, the same ids
    // that buildSegments() gives its buttons. The braces also fix the order of the calls, so the
    // "notes" input of Dados is made before the one of Campos and gets the plain object name.
    m_pages = {buildDetails(), buildSites(), buildFields()};
    for (QWidget* page : std::as_const(m_pages))
        content->addWidget(page);
    content->addStretch(1);
    m_scroll->setWidget(m_scrolled);
    column->addWidget(m_scroll, 1);
    // A failed save is told next to the button that was pressed, whatever is scrolled into view.
    m_errorLine = errorLabel(QStringLiteral("errorLine"), this);
    column->addWidget(m_errorLine);
    column->addWidget(buildFooter());
    // Return is the main key and Enter the one on the number pad; Qt tells them apart. These
    // shortcuts stay active during a save, which is why save() itself turns away a second call.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { save(); });
    // Last, because redraw() uses widgets from every build method without checking them. It also
    // gives the masked inputs their hidden echo mode before the dialog is first shown.
    redraw();
}

// Takes its text from windowTitle(), so the constructor must set the window title first.
QWidget* EntryEditor::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(windowTitle(), header);
    title->setObjectName(QStringLiteral("heading"));
    FvTheme::setTextStyle(*title, 18, QFont::Bold);
    auto* place = new QLabel(m_collection ? QStringLiteral("Pasta: ") + collectionTitle(*m_collection)
                                          : QStringLiteral("Meu cofre"),
                             header);
    place->setObjectName(QStringLiteral("place"));
    // A collection's title is another person's text: never markup.
    place->setTextFormat(Qt::PlainText);
    place->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(title);
    texts->addWidget(place);
    row->addLayout(texts, 1);
    m_close = fvIconButton(QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("Fechar"), 20, header);
    // Through the overridden reject(), so the cross asks about unsaved changes just as Cancel
    // does.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

QWidget* EntryEditor::buildSegments() {
    auto* segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("segments"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_segmentButtons = new QButtonGroup(segments);
    const QString titles[] = {QStringLiteral("Dados"), QStringLiteral("Sites"), QStringLiteral("Campos")};
    const QString variants[] = {QStringLiteral("segmentStart"), QStringLiteral("segmentMiddle"),
                                QStringLiteral("segmentEnd")};
    // The index becomes the button's id and must match the page's position in m_pages. The group
    // is exclusive by default, so checking one segment unchecks the one before.
    for (int index = 0; index < 3; ++index) {
        QPushButton* segment =
            textButton(QStringLiteral("segment:") + titles[index], titles[index], variants[index], segments);
        segment->setCheckable(true);
        m_segmentButtons->addButton(segment, index);
        row->addWidget(segment, 1);
    }
    // Toggled, not clicked: assistive technology toggles a segment without clicking it.
    connect(m_segmentButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change of segment is reported twice, once for the button going off and once for the
        // one going on; only the second chooses the page.
        if (checked) selectSegment(id);
    });
    return segments;
}

// Builds one captioned input tied to a key of m_texts and returns the box that holds it. Typing
// goes to setText(), which also updates other inputs of the same key. With more than one line the
// hint and mask are not used, and the field gets no error label.
QWidget* EntryEditor::field(const QString& key, const QString& label, const QString& hint, int lines, Mask mask) {
    auto* box = new QWidget(m_scrolled);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(caption(label, box));
    // Two inputs may share a key, but their object names must differ. For "notes" the first is
    // called "notes" and the second "notes:Anotações".
    const QString name = m_inputs.contains(key) ? key + QStringLiteral(":") + label : key;
    if (lines > 1) {
        auto* input = new QPlainTextEdit(m_texts.value(key), box);
        input->setObjectName(name);
        input->setAccessibleName(label);
        // Tab moves to the next control instead of typing a tab, so the keyboard can leave a
        // multi-line field.
        input->setTabChangesFocus(true);
        input->setInputMethodHints(Qt::ImhNoPredictiveText);
        // Room for the asked number of lines plus 24 pixels. With a line spacing of 20, eight
        // lines give 8 * 20 + 24 = 184.
        input->setFixedHeight(input->fontMetrics().lineSpacing() * lines + 24);
        connect(input, &QPlainTextEdit::textChanged, this, [this, key, input] { setText(key, input->toPlainText()); });
        column->addWidget(input);
        m_inputs.insert(key, input);
        return box;
    }
    QLineEdit* input = lineInput(name, label, m_texts.value(key), box);
    input->setPlaceholderText(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(input, 1);
    connect(input, &QLineEdit::textChanged, this, [this, key, input, mask](const QString& typed) {
        if (mask != Mask::None) forgetHistory(input, typed);
        setText(key, typed);
    });
    if (mask != Mask::None) {
        input->setInputMethodHints(input->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhHiddenText);
        // Kept with its mask so that redraw() can switch the echo mode; until that runs the input
        // would show its text.
        m_masked.append({input, mask});
        QPushButton* reveal = fvIconButton(QStringLiteral("reveal:") + key, QStringLiteral("visibility"),
                                           QStringLiteral("Mostrar"), 20, box);
        // Shared fields follow one flag, so revealing the password also reveals the card's
        // security code and the other way round. The authenticator key has a flag of its own. The
        // flag is turned here and redraw() applies it to every input and button concerned.
        connect(reveal, &QPushButton::clicked, this, [this, mask] {
            bool& flag = mask == Mask::Shared ? m_revealSecrets : m_revealKey;
            flag = !flag;
            redraw();
        });
        m_revealButtons.append({reveal, mask});
        row->addWidget(reveal);
    }
    if (key == u"password") {
        QPushButton* generate =
            textButton(QStringLiteral("generatePassword"), QStringLiteral("Gerar senha"), QString(), box);
        // The new password takes the same path as typing: setText() stores it, writes it into the
        // input, updates the strength bar and marks the entry as changed.
        connect(generate, &QPushButton::clicked, this, [this, key] { setText(key, m_crypto.generate()); });
        row->addWidget(generate);
        QPushButton* options = fvIconButton(QStringLiteral("generatorOptions"), QStringLiteral("tune"),
                                            QStringLiteral("Opções do gerador"), 20, box);
        connect(options, &QPushButton::clicked, this, [this, key, options] {
            // A new menu is made for each press and deletes itself when it closes, so nothing
            // keeps a pointer to it.
            auto* menu = new GeneratorOptions(m_preferences, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu, &GeneratorOptions::generated, this,
                    [this, key](const QString& password) { setText(key, password); });
            menu->popUpUnder(options);
        });
        row->addWidget(options);
    }
    column->addLayout(row);
    // The bar is filled once here for the stored password; later changes reach it through
    // setText().
    if (key == u"password") {
        m_strength = new FvStrengthBar(box);
        m_strength->showStrengthOf(m_texts.value(key));
        column->addWidget(m_strength);
    }
    // Found again by key: redraw() shows the label whose key equals m_errorField, and
    // showFieldFailure() scrolls to the box around it.
    QLabel* error = errorLabel(key + QStringLiteral("Error"), box);
    column->addWidget(error);
    m_fieldErrors.insert(key, error);
    m_inputs.insert(key, input);
    return box;
}

// The one way in for a changed text, whether typed or generated. It stores the text, brings every
// input of that key in line, and drops a field error that the change has made stale.
void EntryEditor::setText(const QString& key, const QString& text) {
    m_texts[key] = text;
    if (key == u"password" && m_strength) m_strength->showStrengthOf(text);
    m_changed = true;
    // Worked out before m_errorField is cleared, since the comparison would fail afterwards and
    // the redraw that hides the message would be skipped.
    const bool clearsError = key == m_errorField;
    if (clearsError) {
        m_errorField.clear();
        m_fieldError.clear();
    }
    // Typing in one "notes" input fills the other. Signals are blocked so that writing the text
    // does not call setText() again, and an input that already holds the text is left alone, which
    // keeps the cursor where the person is typing.
    for (QWidget* input : m_inputs.values(key)) {
        const QSignalBlocker quiet(input);
        if (auto* line = qobject_cast<QLineEdit*>(input); line && line->text() != text)
            line->setText(text);
        else if (auto* block = qobject_cast<QPlainTextEdit*>(input); block && block->toPlainText() != text)
            block->setPlainText(text);
    }
    // Redrawing on each keystroke is needed only where something else on the form depends on it:
    // the "Chave configurada" line for the key, or a message that has just been cleared.
    if (key == u"totp" || clearsError) redraw();
}

// Creates the inputs of every kind at once; redraw() shows the group that fits the current kind.
// Switching from login to card and back therefore keeps the username that was typed.
QWidget* EntryEditor::buildDetails() {
    auto* page = new QWidget(m_scrolled);
    page->setObjectName(QStringLiteral("page:Dados"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* titleRow = new QWidget(page);
    auto* titleLine = new QHBoxLayout(titleRow);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->addWidget(
        field(QStringLiteral("title"), QStringLiteral("Nome do acesso *"), QStringLiteral("Ex.: E-mail do trabalho")),
        1);
    m_favorite = fvIconButton(QStringLiteral("favorite"), QStringLiteral("star_border"), QStringLiteral("Favorito"), 22,
                              titleRow);
    connect(m_favorite, &QPushButton::clicked, this, [this] {
        m_record["favorite"] = !jsonFlag(m_record["favorite"]);
        m_changed = true;
        redraw();
    });
    titleLine->addWidget(m_favorite, 0, Qt::AlignBottom);

    auto* menus = new QWidget(page);
    // Kept as a member because placeInWindow() turns this row into a column when the window is
    // narrow.
    m_menuLine = new QBoxLayout(QBoxLayout::LeftToRight, menus);
    QBoxLayout* menuLine = m_menuLine;
    menuLine->setContentsMargins(0, 0, 0, 0);
    // Made without a title or a selection; redraw() sets both from the record, here and for the
    // folder menu, so the menus follow the record after each choice.
    m_kindMenu = new FvCompactMenu(
        QString(), QStringLiteral("category"), kindOptions(), std::nullopt,
        [this](const QString& kind) {
            m_record["kind"] = kind.toStdString();
            m_changed = true;
            redraw();
        },
        false, menus);
    m_kindMenu->setObjectName(QStringLiteral("kindMenu"));
    menuLine->addWidget(captioned(QStringLiteral("Tipo"), m_kindMenu, menus), 1);
    // In a shared collection m_folderMenu stays null, which redraw() checks before using it.
    if (!m_collection) {
        // Entries of a shared collection have no folder.
        QList<FvMenuOption> options = {{QString(), QStringLiteral("Sem pasta")}};
        for (const Json& folder : m_folders)
            options.append({jsonText(folder, "id"), jsonText(jsonMember(folder, "data"), "title")});
        m_folderMenu = new FvCompactMenu(
            QString(), QStringLiteral("folder"), options, std::nullopt,
            [this](const QString& id) {
                m_record["folder_id"] = id.toStdString();
                m_changed = true;
                redraw();
            },
            false, menus);
        m_folderMenu->setObjectName(QStringLiteral("folderMenu"));
        menuLine->addWidget(captioned(QStringLiteral("Pasta"), m_folderMenu, menus), 1);
    }
    column->addWidget(new FvFieldGroup(QStringLiteral("Detalhes do acesso"), {titleRow, menus}, page));

    m_loginGroup = new FvFieldGroup(QStringLiteral("Credenciais de acesso"),
                                    {field(QStringLiteral("username"), QStringLiteral("Usuário ou e-mail")),
                                     field(QStringLiteral("password"), QStringLiteral("Senha"), {}, 1, Mask::Shared)},
                                    page);
    column->addWidget(m_loginGroup);

    // The key field folds under its toggle. Two conditions decide whether it is seen: this section
    // shows only for a login, and the content only while m_keyExpanded is set.
    m_keySection = new QWidget(page);
    auto* keyColumn = new QVBoxLayout(m_keySection);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    m_keyToggle = textButton(QStringLiteral("keyToggle"), QStringLiteral("Autenticador TOTP"), QStringLiteral("card"),
                             m_keySection);
    connect(m_keyToggle, &QPushButton::clicked, this, [this] {
        m_keyExpanded = !m_keyExpanded;
        redraw();
        // Once the layout has placed the opened field.
        if (m_keyExpanded) QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_keyContent); });
    });
    keyColumn->addWidget(m_keyToggle);
    // Mask::Own keeps the key hidden when the password is revealed.
    m_keyContent = field(QStringLiteral("totp"), QStringLiteral("Chave do autenticador"),
                         QStringLiteral("Base32 ou otpauth://"), 1, Mask::Own);
    keyColumn->addWidget(m_keyContent);
    column->addWidget(m_keySection);

    m_cardGroup = new FvFieldGroup(
        QStringLiteral("Dados do cartão"),
        {field(QStringLiteral("cardholder"), QStringLiteral("Nome no cartão")),
         field(QStringLiteral("card_number"), QStringLiteral("Número do cartão")),
         field(QStringLiteral("card_expiry"), QStringLiteral("Validade MM/AA")),
         field(QStringLiteral("card_cvv"), QStringLiteral("Código de segurança"), {}, 1, Mask::Shared)},
        page);
    column->addWidget(m_cardGroup);
    m_identityGroup = new FvFieldGroup(QStringLiteral("Identidade"),
                                       {field(QStringLiteral("full_name"), QStringLiteral("Nome completo")),
                                        field(QStringLiteral("document"), QStringLiteral("Documento")),
                                        field(QStringLiteral("email"), QStringLiteral("E-mail")),
                                        field(QStringLiteral("phone"), QStringLiteral("Telefone")),
                                        field(QStringLiteral("address"), QStringLiteral("Endereço"), {}, 3)},
                                       page);
    column->addWidget(m_identityGroup);
    // Shares its key with "Anotações" on the Campos page, so the same text can be edited in both
    // places. This larger one appears for kinds that have no group of their own.
    m_noteField = field(QStringLiteral("notes"), QStringLiteral("Nota segura"), {}, 8);
    column->addWidget(m_noteField);
    return page;
}

QWidget* EntryEditor::buildSites() {
    auto* page = new QWidget(m_scrolled);
    page->setObjectName(QStringLiteral("page:Sites"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("SITES RELACIONADOS"), page));
    auto* explanation = new QLabel(
        QStringLiteral("Endereços em que este acesso é usado. A busca também encontra o acesso por eles."), page);
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    m_siteRows = new QVBoxLayout;
    m_siteRows->setSpacing(12);
    column->addLayout(m_siteRows);
    m_addSite =
        textButton(QStringLiteral("addSite"), QStringLiteral("Adicionar site"), QStringLiteral("outlined"), page);
    connect(m_addSite, &QPushButton::clicked, this, [this] {
        // redraw() already disables the button at the limit; this check keeps the list within
        // kMaxSites even if the press still arrives.
        if (m_record["uris"].size() >= kMaxSites) return;
        // A new site carries both keys that rebuildSites() reads and starts on the "domain" mode.
        // The row is then built from the record, and the redraw disables the button once the limit
        // is reached.
        m_record["uris"].push_back(Json{{"uri", ""}, {"match", "domain"}});
        m_changed = true;
        rebuildSites();
        redraw();
    });
    column->addWidget(m_addSite, 0, Qt::AlignLeft);
    rebuildSites();
    return page;
}

// Each handler below holds the position its site had when the row was made. Anything that shifts
// positions must call this again: after the second of three sites is removed, the third sits at
// index 1, and its old row would still write to index 2.
void EntryEditor::rebuildSites() {
    // Rows are made anew from the record, so a removal never leaves a row showing another site's text.
    clearLayout(m_siteRows);
    const Json& sites = m_record["uris"];
    for (std::size_t index = 0; index < sites.size(); ++index) {
        const QString number = QString::number(index + 1);
        auto* row = new QWidget(m_scrolled);
        row->setObjectName(QStringLiteral("site:") + number);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        const QString label = QStringLiteral("Site ") + number;
        column->addWidget(caption(label, row));
        auto* line = new QHBoxLayout;
        QLineEdit* uri = lineInput(QStringLiteral("uri"), label, jsonText(sites[index], "uri"), row);
        uri->setPlaceholderText(QStringLiteral("https://"));
        // Writes straight to the record without rebuilding, because new rows would take the focus
        // and cursor away at every key. The row named "site:2" writes to index 1.
        connect(uri, &QLineEdit::textChanged, this, [this, index](const QString& typed) {
            m_record["uris"][index]["uri"] = typed.toStdString();
            m_changed = true;
        });
        line->addWidget(uri, 1);
        QPushButton* remove = fvIconButton(QStringLiteral("removeSite"), QStringLiteral("delete"),
                                           QStringLiteral("Remover site"), 20, row);
        connect(remove, &QPushButton::clicked, this, [this, index] {
            // The rebuild has to follow the removal at once, so that no row keeps an index past
            // the end; the redraw then enables the add button again if the list was full.
            m_record["uris"].erase(index);
            m_changed = true;
            rebuildSites();
            redraw();
        });
        line->addWidget(remove);
        column->addLayout(line);
        column->addWidget(caption(QStringLiteral("Correspondência"), row));
        const std::string match = jsonText(sites[index], "match").toStdString();
        // The choice goes to the record, and the rows are made again from it.
        auto choose = [this, index](const QString& chosen) {
            m_record["uris"][index]["match"] = chosen.toStdString();
            m_changed = true;
            // No redraw is needed: the number of sites is the same, so the add button keeps its
            // state.
            rebuildSites();
        };
        auto* menu = new FvCompactMenu(siteMatchTitle(match), QStringLiteral("rule"), matchOptions(),
                                       QString::fromStdString(match), choose, false, row);
        menu->setObjectName(QStringLiteral("match"));
        // Half the row: wide enough for the longest mode, "Endereço exato", whole.
        auto* matchLine = new QHBoxLayout;
        matchLine->addWidget(menu, 1);
        matchLine->addStretch(1);
        column->addLayout(matchLine);
        m_siteRows->addWidget(row);
    }
}

QWidget* EntryEditor::buildFields() {
    auto* page = new QWidget(m_scrolled);
    page->setObjectName(QStringLiteral("page:Campos"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("CAMPOS PERSONALIZADOS"), page));
    m_fieldRows = new QVBoxLayout;
    m_fieldRows->setSpacing(12);
    column->addLayout(m_fieldRows);
    m_addField =
        textButton(QStringLiteral("addField"), QStringLiteral("Adicionar campo"), QStringLiteral("outlined"), page);
    connect(m_addField, &QPushButton::clicked, this, [this] {
        if (m_record["fields"].size() >= kMaxFields) return;
        // All three keys are set because rebuildFields() reads each of them when it makes the
        // card.
        m_record["fields"].push_back(Json{{"name", ""}, {"value", ""}, {"hidden", false}});
        m_changed = true;
        rebuildFields();
        redraw();
    });
    column->addWidget(m_addField, 0, Qt::AlignLeft);
    // The second input for "notes"; setText() keeps it equal to the one on Dados, and this one is
    // there for every kind.
    column->addWidget(field(QStringLiteral("notes"), QStringLiteral("Anotações"), {}, 6));
    rebuildFields();
    return page;
}

// Follows the same rule as the site rows: handlers hold an index, so adding or removing a field
// means making all the cards again. Editing a name, a value or the switch changes no index and
// leaves the cards in place.
void EntryEditor::rebuildFields() {
    clearLayout(m_fieldRows);
    const Json& fields = m_record["fields"];
    for (std::size_t index = 0; index < fields.size(); ++index) {
        auto* card = new QFrame(m_scrolled);
        card->setObjectName(QStringLiteral("field:") + QString::number(index + 1));
        card->setProperty("role", QStringLiteral("card"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(4);
        column->addWidget(caption(QStringLiteral("Nome do campo"), card));
        QLineEdit* name =
            lineInput(QStringLiteral("name"), QStringLiteral("Nome do campo"), jsonText(fields[index], "name"), card);
        connect(name, &QLineEdit::textChanged, this, [this, index](const QString& typed) {
            m_record["fields"][index]["name"] = typed.toStdString();
            m_changed = true;
        });
        column->addWidget(name);
        column->addWidget(caption(QStringLiteral("Valor"), card));
        QLineEdit* value =
            lineInput(QStringLiteral("value"), QStringLiteral("Valor"), jsonText(fields[index], "value"), card);
        const bool hidden = jsonFlag(fields[index]["hidden"]);
        value->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        connect(value, &QLineEdit::textChanged, this, [this, index, value](const QString& typed) {
            // Asks the input for its present mode instead of using the flag read when the card was
            // made, since the switch below may have changed it since.
            if (value->echoMode() == QLineEdit::Password) forgetHistory(value, typed);
            m_record["fields"][index]["value"] = typed.toStdString();
            m_changed = true;
        });
        column->addWidget(value);
        auto* line = new QHBoxLayout;
        auto* isProtected = new FvSwitch(card);
        isProtected->setObjectName(QStringLiteral("hidden"));
        isProtected->setAccessibleName(QStringLiteral("Protegido"));
        isProtected->setChecked(hidden);
        auto* protectedLabel = new QLabel(QStringLiteral("Protegido"), card);
        protectedLabel->setBuddy(isProtected);
        // The input changes its echo mode in place, so the text and cursor survive the switch. The
        // history is handled on both turns, on and off, with the text as it stands.
        connect(isProtected, &FvSwitch::toggled, this, [this, index, value](bool checked) {
            m_record["fields"][index]["hidden"] = checked;
            m_changed = true;
            value->setEchoMode(checked ? QLineEdit::Password : QLineEdit::Normal);
            forgetHistory(value, value->text());
        });
        line->addWidget(isProtected);
        line->addWidget(protectedLabel, 1);
        QPushButton* remove =
            textButton(QStringLiteral("removeField"), QStringLiteral("Remover campo"), QString(), card);
        connect(remove, &QPushButton::clicked, this, [this, index] {
            m_record["fields"].erase(index);
            m_changed = true;
            rebuildFields();
            redraw();
        });
        line->addWidget(remove);
        column->addLayout(line);
        m_fieldRows->addWidget(card);
    }
}

QWidget* EntryEditor::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), footer);
    m_save = textButton(QStringLiteral("save"), QStringLiteral("Salvar acesso"), QStringLiteral("filled"), footer);
    // Also the overridden reject(), so unsaved changes are asked about first.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The task that save() returns is dropped here; the coroutine still runs to its end and
    // reports its own failures on the form.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    return footer;
}

void EntryEditor::selectSegment(int segment) {
    // What went wrong on one segment means nothing on the next.
    m_segment = segment;
    // Only a segment picked by the person comes through here. showFieldFailure() sets m_segment
    // itself, because this method would erase the message it is about to show.
    m_error.clear();
    m_errorField.clear();
    m_fieldError.clear();
    redraw();
}

// A copy of m_record with the current texts laid over it. m_record itself keeps the fourteen texts
// as they were loaded, which gives finishedRecord() both the typed and the earlier values to work
// from.
Json EntryEditor::typedRecord() const {
    Json record = m_record;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        record[it.key().toStdString()] = it.value().toStdString();
    return record;
}

Json EntryEditor::finishedRecord() const {
    return finishedEntry(typedRecord(), m_record);
}

// Checks the texts as they stand in the inputs and returns the key of the field with its message,
// or nothing when the entry may be saved.
std::optional<std::pair<QString, QString>> EntryEditor::fieldFailure() const {
    if (const std::optional<EntryFieldFailure> failure = entryFieldFailure(typedRecord()))
        return std::pair{failure->key, failure->text};
    return std::nullopt;
}

// Brings the field into view before naming its error: first segment, with the key section unfolded
// if the key is at fault and left as it was otherwise. The key must be one that field() has built,
// since its input is used directly.
void EntryEditor::showFieldFailure(const QString& key, const QString& text) {
    m_segment = 0;
    m_keyExpanded = m_keyExpanded || key == u"totp";
    m_errorField = key;
    m_fieldError = text;
    redraw();
    QWidget* input = m_inputs.value(key);
    // A field this kind does not show (a key kept from a login) has its message over the buttons.
    if (!input->isVisibleTo(m_scrolled)) {
        // The message moves from the field to the line above the buttons. For example, a login
        // with a bad key that was changed to a card has its key section hidden, so a message
        // beside that input would not be seen.
        m_errorField.clear();
        m_fieldError.clear();
        m_error = text;
        redraw();
        return;
    }
    input->setFocus(Qt::OtherFocusReason);
    // After the layout has placed what was just shown.
    QTimer::singleShot(0, this, [this, key] {
        // Looked up again when the timer fires, because a change of text or segment may have
        // hidden the message by then. Scrolling to the parent box brings the caption, the input
        // and the message into view together.
        if (QLabel* error = m_fieldErrors.value(key); error && error->isVisible())
            m_scroll->ensureWidgetVisible(error->parentWidget());
    });
}

// Checks the fields first and leaves the form open to editing if one fails. Otherwise it locks the
// form, awaits the callback, and closes on success; on failure the form is unlocked with
// everything typed still in it, ready for another try.
QCoro::Task<void> EntryEditor::save() {
    // The button is disabled during a save but the Ctrl+Enter shortcuts are not, so a second press
    // is stopped here.
    if (m_saving) co_return;
    m_error.clear();
    m_errorField.clear();
    m_fieldError.clear();
    if (const auto failure = fieldFailure()) {
        showFieldFailure(failure->first, failure->second);
        co_return;
    }
    // The dialog may be destroyed while the callback is awaited. This pointer lives in the
    // coroutine and turns null in that case, so it must be tested before any member is touched
    // after the wait.
    QPointer self{this};
    m_saving = true;
    redraw();
    std::optional<QString> failure;
    try {
        // Inside the try, so that a failure while finishing the record is shown in the same way as
        // one from the callback.
        Json record = finishedRecord();
        co_await m_onSave(std::move(record));
    } catch (const Failure& f) {
        // Only noted here; the message reaches the form after the test that the dialog still
        // exists.
        failure = f.text();
    } catch (...) {
        failure = unexpectedFailureText();
    }
    // Closed meanwhile (a lock): nothing more to show.
    if (!self || !isVisible()) co_return;
    // Unlocked before either outcome, since reject() ignores every request to close while this
    // flag is set.
    m_saving = false;
    if (!failure) {
        accept();
        co_return;
    }
    m_error = *failure;
    redraw();
}

// accept() and QDialog::reject() both end here. The typed texts are dropped from m_texts and from
// the inputs before the dialog closes, so anything that needs them must have copied them earlier,
// as save() does with its record.
void EntryEditor::done(int result) {
    m_saving = false;
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
        it.value().clear();
    // The inputs hold copies of their own, so emptying m_texts alone would leave the texts in the
    // widgets. Clearing an input runs setText() with an empty text, which changes no key of
    // m_texts or m_inputs.
    for (QWidget* input : std::as_const(m_inputs)) {
        if (auto* line = qobject_cast<QLineEdit*>(input)) line->clear();
        if (auto* block = qobject_cast<QPlainTextEdit*>(input)) block->clear();
    }
    QDialog::done(result);
}

// The cross, Cancel and Escape all arrive here. During a save they are ignored, so the person
// cannot leave before the outcome is known. The callback names QDialog::reject() explicitly; a
// plain reject() would come back here and ask again.
void EntryEditor::reject() {
    if (m_saving) return;
    closeOrAskToDiscard(*this, m_changed, [this] { QDialog::reject(); });
}

void EntryEditor::keyPressEvent(QKeyEvent* event) {
    // Enter with Ctrl is passed on to the base class like any other key; only a plain Enter gets
    // the treatment below.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & Qt::ControlModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Never the dialog's default button: typing and Enter must not close the editor. In a field,
    // Enter moves on to the next field shown, past the buttons between them.
    QWidget* from = focusWidget();
    if (qobject_cast<QLineEdit*>(from)) {
        // The focus chain is a ring, so the walk goes on from the last field to the first and
        // stops when it is back where it began. Inputs of a hidden group, such as the card fields
        // while a login is shown, fail the visibility test and are passed over.
        for (QWidget* next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain()) {
            const bool takesText = qobject_cast<QLineEdit*>(next) || qobject_cast<QPlainTextEdit*>(next);
            if (takesText && next->isVisible() && next->isEnabled() && m_scrolled->isAncestorOf(next)) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // Accepted even when the focus did not move, so the key goes no further and QDialog does not
    // press a button for it.
    event->accept();
}

void EntryEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at each showing, because the size and the menu layout depend on how wide the parent
    // window is at that moment.
    placeInWindow();
    // The first thing to type is the name (or the field asked for), not the dialog's first button.
    if (!event->spontaneous())
        if (QWidget* first = m_inputs.value(m_startKey)) first->setFocus(Qt::OtherFocusReason);
}

// Without a parent there is no window to measure, so size and layout stay as they are. The width
// compared is that of the parent's top-level window, not of the parent widget itself.
void EntryEditor::placeInWindow() {
    if (!parentWidget()) return;
    const bool compact = parentWidget()->window()->width() < kCompactWindow;
    placeOverWindow(*this, kWidth, compact ? 0.90 : 0.85, compact ? 12 : 30);
    // Side by side the kind and folder menus would cut their titles short in a narrow window.
    m_menuLine->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Brings the widgets in line with the state and may be called at any time after construction. It
// does not touch the typed texts or make site and field rows again; a handler that changes those
// lists calls the matching rebuild method first.
void EntryEditor::redraw() {
    const FvPalette& palette = FvTheme::palette();
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    // At most one field shows a message. With m_errorField empty no key matches, so every label is
    // cleared and hidden.
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it) {
        const bool shown = it.key() == m_errorField;
        it.value()->setText(shown ? m_fieldError : QString());
        it.value()->setVisible(shown);
    }
    if (QAbstractButton* segment = m_segmentButtons->button(m_segment); !segment->isChecked()) {
        // Needed when the segment was changed by code, as showFieldFailure() does. Without the
        // block the group would report the change, and selectSegment() would clear the error
        // before the person saw it.
        const QSignalBlocker quiet(m_segmentButtons);
        segment->setChecked(true);
    }
    for (int index = 0; index < m_pages.size(); ++index)
        m_pages[index]->setVisible(index == m_segment);

    const bool favorite = jsonFlag(m_record["favorite"]);
    m_favorite->setIcon(favorite ? FvTheme::glyph(QStringLiteral("star"), 22, palette.favorite)
                                 : FvTheme::glyph(QStringLiteral("star_border"), 22, palette.muted));
    const std::string kind = jsonText(m_record, "kind").toStdString();
    m_kindMenu->setTitle(entryKindTitle(kind));
    m_kindMenu->setSelected(QString::fromStdString(kind));
    if (m_folderMenu) {
        // If the record names a folder that is not in the list, the menu reads "Sem pasta", but
        // the id in the record stays as it is until the person chooses another.
        const QString folderId = jsonText(m_record, "folder_id");
        QString folderTitle = QStringLiteral("Sem pasta");
        for (const Json& folder : m_folders)
            if (jsonText(folder, "id") == folderId) folderTitle = jsonText(jsonMember(folder, "data"), "title");
        m_folderMenu->setTitle(folderTitle);
        m_folderMenu->setSelected(folderId);
    }
    // Only what is shown changes with the kind; every text stays in its holder.
    const bool login = kind == "login";
    // A login shows its credentials and the key section, a card and an identity one group each,
    // and any other kind the secure note, so a kind added later falls back to the note.
    m_loginGroup->setVisible(login);
    m_keySection->setVisible(login);
    m_cardGroup->setVisible(kind == "card");
    m_identityGroup->setVisible(kind == "identity");
    m_noteField->setVisible(!login && kind != "card" && kind != "identity");
    // Read from m_texts and not from the record, so the line changes as soon as a key is typed or
    // removed.
    const bool hasKey = !m_texts.value(QStringLiteral("totp")).isEmpty();
    m_keyToggle->setText(QStringLiteral("Autenticador TOTP\n") +
                         (hasKey ? QStringLiteral("Chave configurada") : QStringLiteral("Adicionar chave · opcional")));
    m_keyToggle->setIcon(FvTheme::glyph(m_keyExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                        20, FvTheme::palette().muted));
    m_keyContent->setVisible(m_keyExpanded);

    // With m_revealSecrets set and m_revealKey not, the password and the card's security code are
    // readable while the authenticator key stays masked.
    for (const auto& [input, mask] : std::as_const(m_masked)) {
        const bool revealed = mask == Mask::Shared ? m_revealSecrets : m_revealKey;
        input->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    }
    for (const auto& [button, mask] : std::as_const(m_revealButtons)) {
        const bool revealed = mask == Mask::Shared ? m_revealSecrets : m_revealKey;
        // The key's button keeps one wording for both states; the others say what the next press
        // will do. The same words serve as the accessible name, since the button shows only an
        // icon.
        const QString tip = mask == Mask::Own ? QStringLiteral("Mostrar / ocultar chave")
                            : revealed        ? QStringLiteral("Ocultar")
                                              : QStringLiteral("Mostrar");
        button->setIcon(FvTheme::glyph(revealed ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 20,
                                       palette.muted));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }

    // Disabling the container disables every input and button on the three pages at once, so the
    // form cannot drift from the record being saved.
    m_scrolled->setEnabled(!m_saving);
    // The button goes off when the list reaches its limit and comes back after a removal, provided
    // the handler ends with a redraw.
    m_addSite->setEnabled(m_record["uris"].size() < kMaxSites);
    m_addField->setEnabled(m_record["fields"].size() < kMaxFields);
    m_close->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Salvando…") : QStringLiteral("Salvar acesso"));
}
