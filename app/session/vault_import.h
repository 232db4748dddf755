#pragma once
// Writing what an import preview agreed on: the new items sealed and sent in batches of the
// server's batch write, then one sync. A stop is taken between batches; a batch the server
// refuses leaves the earlier ones written, and the outcome says how many came in either way.

#include "session/vault_session.h"
#include "transfer/import_preview.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <vector>

struct ImportOutcome {
    int imported = 0;
    int total = 0;
    bool stopped = false;
    QString failure; // why the import ended early; "" when it did not fail
};

class VaultImport : public QObject {
    Q_OBJECT
public:
    // A batch holds at most this many items, and about this many bytes of request, under the
    // server's limits on both.
    static constexpr std::size_t kBatchItems = 500;
    static constexpr std::size_t kBatchBytes = 1536 * 1024;

    // The session must outlive the import.
    VaultImport(VaultSession& session, std::vector<NewItem> items, QObject* parent = nullptr);

    // Writes the items (the vault must be open and online), then syncs once. Fails only as the
    // session's requests fail before anything is written, or with SessionExpired; every other
    // failure of a batch ends in the outcome.
    QCoro::Task<ImportOutcome> run();
    // Ends the import once the batch under way is written.
    void stop() { m_stopRequested = true; }

signals:
    void progressed(int imported, int total);

private:
    // The next batch's request body, sealed under the vault key; advances m_next.
    Json nextBatch();

    VaultSession& m_session;
    std::vector<NewItem> m_items;
    std::size_t m_next = 0;
    bool m_stopRequested = false;
};
