/*
 * Answers the session's questions with lines typed at the terminal, repeating a question until the
 * answer fits or input ends. PINs pass a form check first, then either a second typing or the
 * session's own check. An empty optional tells the session that the person gave up. Reads block
 * the thread until a line comes, even though the methods are coroutines.
 */
#include "cli/terminal_prompts.h"

#include "cli/terminal.h"
#include "core/failures.h"

#include <QRegularExpression>

namespace {

// The PIN stays text, so leading zeros count: "012345" passes and "12345" does not.
bool isPin(const QString& text) {
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    return sixDigits.match(text).hasMatch();
}

// Six digits typed with echo off; nothing at the end of input.
std::optional<QString> askPin(const QString& prompt) {
    // A badly formed PIN is asked again here, so it never reaches the check nor uses up one of
    // kPinTries.
    for (;;) {
        std::optional<QString> typed = terminal::askSecret(prompt);
        if (!typed || isPin(*typed)) return typed;
        terminal::message(QStringLiteral("Digite os 6 números do seu PIN."));
    }
}

// When the two differ both are asked again, so a slip in the first can be corrected too.
std::optional<QString> choosePin() {
    terminal::message(QStringLiteral("Crie seu PIN: escolha 6 números para proteger o Ferrovane neste aparelho."));
    for (;;) {
        const std::optional<QString> first = askPin(QStringLiteral("PIN de 6 dígitos: "));
        if (!first) return std::nullopt;
        const std::optional<QString> second = askPin(QStringLiteral("Confirme seu PIN: "));
        if (!second) return std::nullopt;
        if (*first == *second) return first;
        terminal::message(QStringLiteral("Os PINs precisam ser iguais."));
    }
}

} // namespace

// Choose returns the new PIN. Otherwise success is an empty string, since check has already
// received the PIN, and giving up is no value at all; callers must tell those two apart.
QCoro::Task<std::optional<QString>> TerminalPrompts::pin(PinQuestion question, PinCheck check) {
    if (question == PinQuestion::Choose) co_return choosePin();
    for (int tries = 0; tries < kPinTries; ++tries) {
        const std::optional<QString> typed = askPin(QStringLiteral("PIN de 6 dígitos: "));
        if (!typed) co_return std::nullopt;
        const std::optional<PinRefusal> refusal = co_await check(*typed);
        if (!refusal) co_return QString();
        terminal::message(pinRefusalText(refusal->reason, refusal->waitSeconds));
        // A wait is counted in the keychain: nothing typed before it ends can open anything.
        if (refusal->waitSeconds > 0) break;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TerminalPrompts::emailDestination(QList<EmailDestination> destinations) {
    terminal::message(QStringLiteral("Receber código em"));
    for (qsizetype i = 0; i < destinations.size(); ++i)
        terminal::message(QStringLiteral("  %1. %2").arg(i + 1).arg(destinations[i].label));
    // With three destinations, "2" returns the id at index 1, while "0", "4" or "x" ask again. A
    // blank line or the end of input gives up.
    for (;;) {
        const std::optional<QString> typed = terminal::ask(QStringLiteral("Número do e-mail: "));
        if (!typed || typed->trimmed().isEmpty()) co_return std::nullopt;
        bool number = false;
        const qsizetype chosen = typed->trimmed().toLongLong(&number);
        if (number && chosen >= 1 && chosen <= destinations.size()) co_return destinations[chosen - 1].id;
        terminal::message(QStringLiteral("Escolha um número da lista."));
    }
}

// The exception reaches whoever awaits the task; the co_return after it is never run but makes
// this a coroutine.
QCoro::Task<void> TerminalPrompts::vaultPassword(PasswordSave) {
    throw MessageFailure(QStringLiteral("Troque a senha do cofre no aplicativo."));
    co_return;
}

QCoro::Task<void> TerminalPrompts::devices(Json, Json, DeviceApproval, DeviceSignOut) {
    throw MessageFailure(QStringLiteral("Gerencie os dispositivos no aplicativo."));
    co_return;
}

// Declines at once, without printing or asking anything.
QCoro::Task<bool> TerminalPrompts::connectBrowser(QString, QString) {
    co_return false;
}

QCoro::Task<std::optional<Json>> TerminalPrompts::saveLogin(QString, Json) {
    co_return std::nullopt;
}
