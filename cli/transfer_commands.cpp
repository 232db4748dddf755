// import and export: the workspace's own file reading, preview, batched import and export writer,
// with the questions its dialogs ask typed at the terminal.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/failures.h"
#include "crypto/secret_bytes.h"
#include "session/import_source.h"
#include "session/import_texts.h"
#include "session/vault_export.h"
#include "session/vault_import.h"

namespace {

// Duplicates are left out, as "Pular duplicados" starts ticked.
constexpr bool kSkipDuplicates = true;

// Only builds the failure; callers write the throw themselves, which keeps the end of a path
// visible where it happens.
CliFailure failed(const QString& text) {
    return CliFailure(ExitStatus::Failed, text);
}

// A sealed export asks for its password until it opens or the person gives up.
void openSealed(ImportSource& source, const VaultCrypto& crypto) {
    // A MessageFailure from open is shown and the password asked again. Other failures leave the
    // loop for importCommand to convert.
    while (source.isSealed()) {
        std::optional<QString> password = terminal::askSecret(QStringLiteral("Senha da exportação: "));
        // An empty answer counts as giving up, like the end of input.
        if (!password || password->isEmpty()) throw failed(QStringLiteral("Nada foi importado."));
        // Declared after password, so it is destroyed before it, on a retry as well as on a throw.
        const WipedOnExit wipe(*password);
        try {
            source.open(*password, crypto);
        } catch (const MessageFailure& failure) {
            terminal::message(failure.text());
        }
    }
}

// Count, kinds and folders use the same duplicate setting as the import itself, so the preview
// agrees with what would be saved. Skipped duplicates and refused rows are listed apart with their
// line.
Json previewJson(const ImportPreview& preview) {
    // Each collection starts as an explicit object or array, so an empty one is still written as
    // {} or [].
    Json kinds = Json::object();
    for (const auto& [kind, number] : preview.countByKind(kSkipDuplicates)) kinds[kind] = number;
    Json duplicates = Json::array();
    for (const ImportCandidate& candidate : preview.candidates)
        if (candidate.duplicate)
            duplicates.push_back({{"line", candidate.line}, {"title", jsonText(candidate.record, "title").toStdString()}});
    Json folders = Json::array();
    for (const QString& folder : preview.foldersToCreate(kSkipDuplicates)) folders.push_back(folder.toStdString());
    Json refused = Json::array();
    for (const RefusedRow& row : preview.refused)
        refused.push_back({{"line", row.line}, {"reason", row.reason.toStdString()}});
    Json shown = Json::object();
    shown["count"] = preview.count(kSkipDuplicates);
    shown["kinds"] = std::move(kinds);
    shown["duplicates"] = std::move(duplicates);
    shown["folders"] = std::move(folders);
    shown["refused"] = std::move(refused);
    return shown;
}

QString previewText(const ImportPreview& preview) {
    const ImportPreviewTexts texts = importPreviewTexts(preview, kSkipDuplicates);
    QStringList lines{texts.summary};
    // The summary is always there; these parts appear only when they have something to say.
    for (const QString& part : {texts.duplicates, texts.folders, texts.refused})
        if (!part.isEmpty()) lines << part;
    return lines.join(QLatin1Char('\n'));
}

// Whether the person agrees, at a terminal; standard input that is not one never agrees.
bool confirmed(const QString& question) {
    // Tests standard input although ask may read from the controlling terminal: with input piped
    // in, no question is shown and --yes is the way to agree.
    if (!terminal::inputIsTerminal()) return false;
    const std::optional<QString> answer = terminal::ask(question + QStringLiteral(" [s/N] "));
    // Only "s" or "sim" agree, in either case and with spaces around: " SIM " is a yes. An empty
    // line or the end of input is a no.
    return answer && (answer->trimmed().compare(u"s", Qt::CaseInsensitive) == 0 ||
                      answer->trimmed().compare(u"sim", Qt::CaseInsensitive) == 0);
}

// Names are matched exactly, so "JSON" gives nothing and exportCommand ends with a usage error.
std::optional<ExportFormat> exportFormat(const QString& name) {
    if (name == u"encrypted") return ExportFormat::Sealed;
    if (name == u"json") return ExportFormat::Json;
    if (name == u"csv") return ExportFormat::Csv;
    return std::nullopt;
}

// Ending the input here leaves no file behind, because exportCommand asks for every secret before
// it calls exportVault.
QString askedSecret(const QString& prompt) {
    std::optional<QString> typed = terminal::askSecret(prompt);
    if (!typed) throw failed(QStringLiteral("Nada foi exportado."));
    return *typed;
}

} // namespace

// The vault is opened first because duplicates are found by comparing the file with its items.
// Then the file is read and unsealed, previewed, agreed to and saved; nothing is saved before the
// agreement.
QCoro::Task<void> importCommand(CliSession& cli, Invocation invocation) {
    co_await cli.openVault();
    const bool json = invocation.isSet(QStringLiteral("json"));
    const bool dryRun = invocation.isSet(QStringLiteral("dry-run"));
    ImportPreview preview;
    try {
        ImportSource source = ImportSource::read(invocation.arguments().front());
        openSealed(source, cli.session().crypto());
        // Rows can be read only once openSealed has returned, as the source is no longer sealed
        // then.
        preview = previewImport(source.rows()(source.mapping()), cli.state().items);
    } catch (const Failure& failure) {
        // Giving up at the password raises a CliFailure, which is not a Failure and so passes this
        // catch with its own text.
        throw failed(failure.text());
    }
    const QString shown = json ? QString::fromStdString(previewJson(preview).dump()) : previewText(preview);
    // The preview is the dry run's result; before a real import it is what the question is about.
    if (dryRun) {
        terminal::result(shown);
        co_return;
    }
    // Sent to standard error, leaving standard output to the final result.
    terminal::message(shown);
    const int count = preview.count(kSkipDuplicates);
    // Stops before the question when nothing is left to save, for example when every row is a
    // duplicate.
    if (count == 0) throw failed(QStringLiteral("Nada foi importado."));
    // With --yes the question is skipped altogether, so it also works without a terminal.
    if (!invocation.isSet(QStringLiteral("yes")) && !confirmed(importPreviewTexts(preview, kSkipDuplicates).action + u'?'))
        throw failed(QStringLiteral("Nada foi importado. Confirme no terminal ou use --yes."));

    VaultImport import(cli.session(), importItems(preview, kSkipDuplicates));
    ImportOutcome outcome;
    // A raised failure is kept as text instead of ending the command here, so that
    // importResultText can report it together with the preview. The outcome then keeps its initial
    // value.
    QString failure;
    try {
        outcome = co_await import.run();
    } catch (const Failure& raised) {
        failure = raised.text();
    }
    const QString result = importResultText(preview, kSkipDuplicates, outcome, failure);
    // An import can fail by raising or by returning an outcome with a failure in it. Both end with
    // status 1 and the result text on standard error.
    if (!failure.isEmpty() || !outcome.failure.isEmpty()) throw failed(result);
    terminal::result(result);
}

// Format and path are checked before the vault is opened, so a wrong command line ends with status
// 2 before any password is typed.
QCoro::Task<void> exportCommand(CliSession& cli, Invocation invocation) {
    const std::optional<ExportFormat> format = exportFormat(invocation.value(QStringLiteral("format")));
    if (!format) throw CliFailure(ExitStatus::Usage, QStringLiteral("Use --format encrypted, json ou csv."));
    const QString path = invocation.value(QStringLiteral("output")).trimmed();
    if (path.isEmpty()) throw CliFailure(ExitStatus::Usage, QStringLiteral("Escolha o arquivo com --output."));
    co_await cli.openVault();

    ExportRequest request;
    request.format = *format;
    request.path = path;
    // Both guards are set up before anything is typed, so they are also in place when a later step
    // throws, such as two export passwords that differ.
    const WipedOnExit wipeVaultPassword(request.vaultPassword);
    const WipedOnExit wipeExportPassword(request.exportPassword);
    request.vaultPassword = askedSecret(QStringLiteral("Senha do cofre: "));
    if (*format == ExportFormat::Sealed) {
        request.exportPassword = askedSecret(QStringLiteral("Senha da exportação: "));
        // The password is typed blind, and a slip would seal the file with one the person does not
        // know. A mismatch ends the command rather than asking again.
        QString repeated = askedSecret(QStringLiteral("Repita a senha da exportação: "));
        const WipedOnExit wipeRepeated(repeated);
        if (repeated != request.exportPassword) throw failed(QStringLiteral("As senhas da exportação não coincidem."));
    } else {
        terminal::message(QStringLiteral("O arquivo fica sem proteção: quem o ler lê todas as senhas."));
        // Unlike confirmed, this takes only "s", in either case; "sim" counts as a no. No option
        // skips the question.
        const std::optional<QString> answer = terminal::ask(QStringLiteral("Entendo que o arquivo fica sem proteção [s/N] "));
        if (!answer || answer->trimmed().compare(u"s", Qt::CaseInsensitive) != 0) throw failed(QStringLiteral("Nada foi exportado."));
    }
    try {
        exportVault(cli.session(), Json::array(), Json::array(), std::move(request));
    } catch (const Failure& failure) {
        throw failed(failure.text());
    }
    // Goes to standard error like the warning, so a successful export writes nothing to standard
    // output.
    terminal::message(QStringLiteral("Cofre exportado para %1.").arg(path));
}
