/*
 * Writes the session's opened items to a file once the vault password has been proved again.
 * Password checks come first and throw before the document is built, so a refused password leaves
 * the target path untouched. All three formats start from the same document, and only the sealed
 * one is encrypted before it is written.
 */
#include "session/vault_export.h"

#include "core/failures.h"
#include "transfer/export_csv.h"
#include "transfer/export_document.h"
#include "transfer/private_file.h"
#include "transfer/sealed_export.h"

#include <QDateTime>

namespace {

// The person proves they still know the vault password: it must open the vault's own keyring.
void checkVaultPassword(const VaultSession& session, const QString& password) {
    const VaultSessionState& state = session.state();
    if (!state.hasVaultKey()) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
    // Both cases yield a temporary, a copy of the keyring or a null value, which this reference
    // keeps alive until the function returns.
    const Json& keyring = state.keyring ? *state.keyring : Json();
    if (!jsonIsInteger(jsonMember(keyring, "version"), 1))
        throw MessageFailure(QStringLiteral("Defina a senha do cofre (em \"Senha do cofre e recuperação\") antes de exportar."));
    // The unlocked key is dropped, as only success matters. Failures other than CryptoFailure pass
    // through, so they are not reported as a wrong password.
    try {
        (void)session.crypto().unlock(password, state.userId.value_or(QString()), keyring);
    } catch (const CryptoFailure&) {
        throw MessageFailure(QStringLiteral("Senha do cofre incorreta."));
    }
}

} // namespace

void exportVault(const VaultSession& session, const Json& collections, const Json& sharedItems,
                 ExportRequest request) {
    const WipedOnExit wipeVaultPassword(request.vaultPassword);
    const WipedOnExit wipeExportPassword(request.exportPassword);
    if (request.format == ExportFormat::Sealed) checkExportPassword(request.exportPassword);
    checkVaultPassword(session, request.vaultPassword);
    const Json document =
        exportDocument(session.state().items, collections, sharedItems, QDateTime::currentDateTimeUtc());
    switch (request.format) {
    case ExportFormat::Sealed: {
        const Json sealed = sealExport(exportText(document), request.exportPassword, session.crypto());
        writePrivateFile(request.path, QByteArray::fromStdString(dumpJson(sealed)));
        return;
    }
    case ExportFormat::Json:
        writePrivateFile(request.path, exportText(document).view());
        return;
    case ExportFormat::Csv:
        writePrivateFile(request.path, exportCsv(document).view());
        return;
    }
}
