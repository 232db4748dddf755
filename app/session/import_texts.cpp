/*
 * Words an import in Portuguese, before it runs and after. Both functions measure against the same
 * preview, so importResultText() needs the skipDuplicates the import ran with: another value
 * changes the wanted count and the folders subtracted from the outcome.
 */
#include "session/import_texts.h"

#include "core/json.h"

namespace {

// How many entries of a kind, in words: "1 login", "3 cartões".
QString kindCount(const std::string& kind, int count) {
    const bool one = count == 1;
    if (kind == "note") return QStringLiteral("%1 %2").arg(count).arg(one ? "nota segura" : "notas seguras");
    if (kind == "card") return QStringLiteral("%1 %2").arg(count).arg(one ? "cartão" : "cartões");
    if (kind == "identity") return QStringLiteral("%1 %2").arg(count).arg(one ? "identidade" : "identidades");
    // Any kind not named above is counted as a login, so a new kind needs its own line.
    return QStringLiteral("%1 %2").arg(count).arg(one ? "login" : "logins");
}

QString accessCount(int count) {
    return count == 1 ? QStringLiteral("1 acesso") : QStringLiteral("%1 acessos").arg(count);
}

} // namespace

ImportPreviewTexts importPreviewTexts(const ImportPreview& preview, bool skipDuplicates) {
    ImportPreviewTexts texts;
    const int count = preview.count(skipDuplicates);
    QStringList kinds;
    for (const auto& [kind, number] : preview.countByKind(skipDuplicates))
        kinds.append(kindCount(kind, number));
    // With login 3 and card 1 from countByKind and a count of 4, this reads "Serão criados 4
    // acessos: 3 logins, 1 cartão."
    texts.summary = count == 0 ? QStringLiteral("Nenhum acesso deste arquivo pode ser importado.")
                               : QStringLiteral("Serão criados %1: %2.").arg(accessCount(count), kinds.join(u", "));

    QStringList duplicates;
    // Duplicates are listed whether or not they are skipped; skipDuplicates changes the counts and
    // the folders.
    for (const ImportCandidate& candidate : preview.candidates)
        if (candidate.duplicate)
            duplicates.append(
                QStringLiteral("Linha %1: %2").arg(candidate.line).arg(jsonText(candidate.record, "title")));
    if (!duplicates.isEmpty())
        texts.duplicates = QStringLiteral("Parecem já estar no cofre (mesmo nome, usuário e site):\n") +
                           duplicates.join(u'\n');

    const QStringList folders = preview.foldersToCreate(skipDuplicates);
    if (!folders.isEmpty()) texts.folders = QStringLiteral("Pastas a criar: ") + folders.join(QStringLiteral(", "));

    QStringList refused;
    for (const RefusedRow& row : preview.refused)
        refused.append(QStringLiteral("Linha %1: %2").arg(row.line).arg(row.reason));
    if (!refused.isEmpty()) texts.refused = QStringLiteral("Não serão importados:\n") + refused.join(u'\n');

    texts.action = QStringLiteral("Importar ") + accessCount(count);
    return texts;
}

QString importResultText(const ImportPreview& preview, bool skipDuplicates, const ImportOutcome& outcome,
                         const QString& failure) {
    // A failure of the run itself replaces the whole line, counts included.
    if (!failure.isEmpty()) return failure;
    // The folders made first count among the items written.
    const int entries =
        std::max(0, outcome.imported - static_cast<int>(preview.foldersToCreate(skipDuplicates).size()));
    // 12 items written with 2 folders to create make 10 entries. A run stopped after 1 item would
    // give -1, which the max above raises to 0.
    const int wanted = preview.count(skipDuplicates);
    // A full count with a failure text still takes the partial sentence below, so the failure is
    // shown.
    if (entries >= wanted && outcome.failure.isEmpty())
        return entries == 1 ? QStringLiteral("1 acesso importado.") : QStringLiteral("%1 acessos importados.").arg(entries);
    return QStringLiteral("%1 de %2 importados.").arg(entries).arg(wanted) +
           (outcome.stopped ? QStringLiteral(" Importação interrompida.") : u' ' + outcome.failure);
}
