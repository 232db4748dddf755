/*
 * Builds a pop-up whose inputs all edit one GeneratorSettings value and are all drawn from it.
 * Each input's handler copies m_settings, changes one member and passes the copy to choose(),
 * which bounds it, hands it to the preferences and calls redraw(). redraw() then writes the kept
 * values back to the inputs without setting off their handlers again. The generate button makes
 * its password from the same m_settings, so it follows whatever was chosen last.
 */
#include "screens/entries/generator_options.h"

#include "ui/text_button.h"
#include "ui/theme.h"
#include "vault/password_generator.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Anything but the three named separators falls through to "Espaço", so a separator added to
// GeneratorSettings::separators() needs its own branch here or it is listed as a space.
QString separatorTitle(const QString& separator) {
    if (separator == u"-") return QStringLiteral("Hífen (-)");
    if (separator == u".") return QStringLiteral("Ponto (.)");
    if (separator == u"_") return QStringLiteral("Sublinhado (_)");
    return QStringLiteral("Espaço");
}

} // namespace

// The settings are read from m_preferences because the parameter has already been moved from. This
// relies on m_preferences being declared before m_settings in the class, since members are
// initialised in declaration order.
GeneratorOptions::GeneratorOptions(DevicePreferences preferences, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_preferences(std::move(preferences))
    , m_settings(m_preferences.generatorSettings()) {
    setObjectName(QStringLiteral("generatorOptions"));
    setAccessibleName(QStringLiteral("Opções do gerador"));
    setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Opções do gerador"), this);
    FvTheme::setTextStyle(*heading, 13, QFont::Bold);
    column->addWidget(heading);

    auto* modes = new QHBoxLayout;
    m_mode = new QButtonGroup(this);
    const QString modeTitles[] = {QStringLiteral("Senha"), QStringLiteral("Frase secreta")};
    // The loop index becomes the button id: 0 is characters and 1 is passphrase. The click handler
    // and redraw() both depend on these two numbers.
    for (int mode = 0; mode < 2; ++mode) {
        QPushButton* button = textButton(QStringLiteral("mode:") + modeTitles[mode], modeTitles[mode], QString(), this);
        button->setCheckable(true);
        m_mode->addButton(button, mode);
        modes->addWidget(button);
    }
    // idClicked comes from clicks and not from setChecked(), so redraw() can check a button
    // without ending up here.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int mode) {
        GeneratorSettings next = m_settings;
        next.mode = mode == 1 ? GeneratorSettings::Mode::Passphrase : GeneratorSettings::Mode::Characters;
        choose(next);
    });
    column->addLayout(modes);

    m_characters = new QWidget(this);
    auto* characters = new QVBoxLayout(m_characters);
    characters->setContentsMargins(0, 0, 0, 0);
    auto* lengthForm = new QFormLayout;
    lengthForm->addRow(QStringLiteral("Tamanho"),
                       numberChoice(QStringLiteral("length"), QStringLiteral("Tamanho"), GeneratorSettings::kMinLength,
                                    GeneratorSettings::kMaxLength, &GeneratorSettings::length));
    characters->addLayout(lengthForm);
    // The four character kinds are also kept in m_kinds, apart from the other check boxes, because
    // redraw() counts only these when it decides whether one may still be unticked.
    m_kinds = {checkBox(QStringLiteral("Letras maiúsculas (A-Z)"), &GeneratorSettings::upper),
               checkBox(QStringLiteral("Letras minúsculas (a-z)"), &GeneratorSettings::lower),
               checkBox(QStringLiteral("Números (0-9)"), &GeneratorSettings::digits),
               checkBox(QStringLiteral("Símbolos (!@#$%…)"), &GeneratorSettings::symbols)};
    for (QCheckBox* kind : std::as_const(m_kinds))
        characters->addWidget(kind);
    characters->addWidget(checkBox(QStringLiteral("Evitar caracteres parecidos"), &GeneratorSettings::avoidLookAlikes));
    column->addWidget(m_characters);

    m_passphrase = new QWidget(this);
    auto* passphrase = new QVBoxLayout(m_passphrase);
    passphrase->setContentsMargins(0, 0, 0, 0);
    auto* wordForm = new QFormLayout;
    wordForm->addRow(QStringLiteral("Palavras"),
                     numberChoice(QStringLiteral("words"), QStringLiteral("Palavras"), GeneratorSettings::kMinWords,
                                  GeneratorSettings::kMaxWords, &GeneratorSettings::words));
    m_separator = new QComboBox(m_passphrase);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setAccessibleName(QStringLiteral("Separador"));
    // Each item carries the separator itself as data beside its title, so the handler and redraw()
    // work with the real value and the titles can be reworded freely.
    for (const QString& separator : GeneratorSettings::separators())
        m_separator->addItem(separatorTitle(separator), separator);
    wordForm->addRow(QStringLiteral("Separador"), m_separator);
    // activated is emitted for a person's choice only, so setCurrentIndex() in redraw() needs no
    // signal blocker.
    connect(m_separator, &QComboBox::activated, this, [this](int index) {
        GeneratorSettings next = m_settings;
        next.separator = m_separator->itemData(index).toString();
        choose(next);
    });
    passphrase->addLayout(wordForm);
    passphrase->addWidget(checkBox(QStringLiteral("Iniciais maiúsculas"), &GeneratorSettings::capitalise));
    passphrase->addWidget(checkBox(QStringLiteral("Incluir um número"), &GeneratorSettings::addDigit));
    column->addWidget(m_passphrase);

    m_entropy = new QLabel(this);
    m_entropy->setObjectName(QStringLiteral("entropy"));
    m_entropy->setProperty("role", QStringLiteral("caption"));
    column->addWidget(m_entropy);
    QPushButton* generate = textButton(QStringLiteral("generateWithOptions"), QStringLiteral("Gerar senha"),
                                       QStringLiteral("filled"), this);
    // The settings are read at the moment of the click, through this, and the password is emitted
    // before the pop-up closes.
    connect(generate, &QPushButton::clicked, this, [this] {
        emit generated(PasswordGenerator::generate(m_settings));
        close();
    });
    column->addWidget(generate);
    // The first drawing has to wait until every input exists, because redraw() uses the mode
    // buttons, the separator list and the entropy label without null checks.
    redraw();
}

// The pointer to member says which int of the settings this input edits, so one handler serves
// both length and words. The pair is remembered in m_numbers so that redraw() can write the value
// back.
QSpinBox* GeneratorOptions::numberChoice(const QString& objectName, const QString& label, int minimum, int maximum,
                                         int GeneratorSettings::*choice) {
    auto* input = new QSpinBox(this);
    input->setObjectName(objectName);
    input->setAccessibleName(label);
    // The range is set before the signal is connected. A spin box starts at 0 and jumps to a
    // higher minimum when it gets one; if the handler were already attached, that jump would reach
    // choose() and redraw() while the pop-up is half built.
    input->setRange(minimum, maximum);
    connect(input, &QSpinBox::valueChanged, this, [this, choice](int value) {
        GeneratorSettings next = m_settings;
        next.*choice = value;
        choose(next);
    });
    m_numbers.append({input, choice});
    return input;
}

// Works as numberChoice() does, for a bool member. The label doubles as the object name, so
// changing the wording also changes the name by which the box can be found.
QCheckBox* GeneratorOptions::checkBox(const QString& label, bool GeneratorSettings::*choice) {
    auto* box = new QCheckBox(label, this);
    box->setObjectName(label);
    box->setAccessibleName(label);
    // toggled is emitted for changes made by code as well as by clicks, which is why redraw()
    // blocks signals around setChecked().
    connect(box, &QCheckBox::toggled, this, [this, choice](bool on) {
        GeneratorSettings next = m_settings;
        next.*choice = on;
        choose(next);
    });
    m_checks.append({box, choice});
    return box;
}

// The bounded copy is what gets kept, saved and drawn, so if bounded() changes a value the inputs
// show the changed one at once.
void GeneratorOptions::choose(const GeneratorSettings& settings) {
    m_settings = settings.bounded();
    // A choice that cannot be kept is still used for this device's next passwords.
    (void)m_preferences.setGeneratorSettings(m_settings);
    redraw();
}

QString GeneratorOptions::entropyText() const {
    // Rounds down, so the label does not overstate the strength: 77.9 bits are shown as 77.
    return QStringLiteral("Entropia: %1 bits").arg(std::floor(PasswordGenerator::entropyBits(m_settings)));
}

void GeneratorOptions::redraw() {
    const bool passphrase = m_settings.mode == GeneratorSettings::Mode::Passphrase;
    // The group is exclusive, so checking one button unchecks the other.
    m_mode->button(passphrase ? 1 : 0)->setChecked(true);
    m_characters->setVisible(!passphrase);
    m_passphrase->setVisible(passphrase);
    for (const auto& [input, choice] : std::as_const(m_numbers)) {
        // Without the blocker a changed value would emit valueChanged and enter choose() again,
        // saving and redrawing in the middle of this loop.
        const QSignalBlocker quiet(input);
        input->setValue(m_settings.*choice);
    }
    // findData() gives -1 for a separator that is not in the list, which leaves the box with
    // nothing selected.
    m_separator->setCurrentIndex(m_separator->findData(m_settings.separator));
    // The count must be complete before any kind is enabled or disabled, since each box depends on
    // all four. With only digits ticked it is 1, so the digits box is disabled and the other three
    // stay usable; ticking symbols makes it 2 and frees digits again.
    int kindsOn = 0;
    for (const auto& [box, choice] : std::as_const(m_checks)) {
        const QSignalBlocker quiet(box);
        box->setChecked(m_settings.*choice);
        if (m_kinds.contains(box) && box->isChecked()) ++kindsOn;
    }
    // The last chosen kind cannot be taken away: a password needs some characters.
    for (QCheckBox* kind : std::as_const(m_kinds))
        kind->setEnabled(!(kindsOn == 1 && kind->isChecked()));
    m_entropy->setText(entropyText());
}

void GeneratorOptions::popUpUnder(QWidget* anchor) {
    // The size is settled first because the position below is worked out from width().
    adjustSize();
    // Lines up the right edges, 4 pixels under the anchor: for an anchor 120 wide and a menu 300
    // wide, x is -180 from the anchor's left edge, so both end at 120.
    move(anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height() + 4)));
    show();
}
