/*
 * Shows a symbol with a heading and a subheading chosen from the session state. Both labels are
 * empty until redraw() is first called, so the owner has to call it once after construction and
 * again whenever the state changes. The texts come from static functions that depend only on the
 * state passed in, each branching first on unlockMode() and then on one more field.
 */
#include "screens/entry_panel.h"

#include "ui/product_symbol.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Either condition is enough, so an offline session without a token still gets the unlock wording.
bool unlockMode(const VaultSessionState& state) {
    return state.token.has_value() || state.offline;
}
} // namespace

EntryPanel::EntryPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("entryPanel"));
    setMaximumWidth(440);
    // Expanding lets the panel take the width it is offered, up to the maximum of 440 set above.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    QLabel* symbol = productSymbol(72, this);
    symbol->setObjectName(QStringLiteral("panelSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignLeft);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("panelHeading"));
    FvTheme::setTextStyle(*m_heading, 26, QFont::ExtraBold);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    m_subheading = new QLabel(this);
    m_subheading->setObjectName(QStringLiteral("panelSubheading"));
    m_subheading->setProperty("role", QStringLiteral("muted"));
    m_subheading->setWordWrap(true);
    layout->addWidget(m_subheading);
    // The stretch takes the spare height and keeps the symbol and texts at the top.
    layout->addStretch(1);
}

// With a token but no keyring the result is "Um cofre só seu."; with no token, not offline and a
// remembered device it is "Bom ter você de volta.".
QString EntryPanel::heading(const VaultSessionState& state) {
    if (unlockMode(state))
        return state.keyring ? QStringLiteral("Bem-vindo de volta.") : QStringLiteral("Um cofre só seu.");
    return state.rememberedDevice ? QStringLiteral("Bom ter você de volta.")
                                  : QStringLiteral("Sua vida digital,\nem boas mãos.");
}

// In unlock mode only offline matters here, so a state with both a token and offline set gets the
// offline text. The keyring, which heading() looks at, plays no part.
QString EntryPanel::subheading(const VaultSessionState& state) {
    if (unlockMode(state))
        return state.offline ? QStringLiteral("Seu cofre protegido está disponível mesmo sem conexão.")
                             : QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar.");
    return state.rememberedDevice
               ? QStringLiteral("Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Ferrovane.")
               : QStringLiteral("Entre uma vez. Depois, use o desbloqueio do aparelho ou seu PIN do Ferrovane.");
}

void EntryPanel::redraw(const VaultSessionState& state) {
    m_heading->setText(heading(state));
    m_subheading->setText(subheading(state));
}
