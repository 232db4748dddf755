/*
 * Tests a feed's expiry and sequence number, returning quietly when it passes and throwing at the
 * first rule it breaks. Missing values are ruled out first, because the later tests dereference
 * both.
 */
#include "shell/updater/feed_freshness.h"

#include "core/failures.h"

namespace feed_freshness {

void check(const ReleaseFeed& feed, quint64 highestSeen, const QDateTime& now) {
    if (!feed.sequence || !feed.expires)
        throw MessageFailure(QStringLiteral("A lista de versões não informa a validade ou o número de sequência e foi "
                                            "recusada. Nada foi instalado."));
    // A feed that expires exactly at now is already refused.
    if (*feed.expires <= now)
        throw MessageFailure(QStringLiteral("A lista de versões venceu em %1 (UTC) e foi recusada: o site de "
                                            "atualizações pode estar parado numa versão antiga, ou a data deste "
                                            "computador está errada. Nada foi instalado.")
                                 .arg(feed.expires->toUTC().toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    // With 12 as the highest seen, 11 is refused and 12 passes; with 0, no number is too low.
    // Nothing is recorded here, so raising the highest is up to the caller.
    if (*feed.sequence < highestSeen)
        throw MessageFailure(QStringLiteral("A lista de versões (número %1) é mais antiga que outra já recebida "
                                            "(número %2) e foi recusada. Nada foi instalado.")
                                 .arg(*feed.sequence)
                                 .arg(highestSeen));
}

} // namespace feed_freshness
