// The workspace's trash actions: "Excluir para sempre" on one entry and "Esvaziar lixeira", each
// after a confirmation that names what will be lost.

#include "screens/workspace/vault_workspace.h"

namespace {

// Titles in a sentence: "A", "A e B", "A, B e C"; past a handful, how many more.
QString namedTitles(const std::vector<Json>& items) {
    constexpr std::size_t kNamed = 5;
    QStringList titles;
    for (std::size_t i = 0; i < items.size() && i < kNamed; ++i) {
        const QString title = jsonText(jsonMember(items[i], "data"), "title");
        titles << QStringLiteral("“%1”").arg(title.isEmpty() ? QStringLiteral("Sem título") : title);
    }
    if (items.size() > kNamed) titles << QStringLiteral("mais %1").arg(items.size() - kNamed);
    if (titles.size() < 2) return titles.join(QString());
    const QString last = titles.takeLast();
    return titles.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last;
}

} // namespace

QCoro::Task<void> VaultWorkspace::eraseForever(Json item) {
    QPointer self{this};
    const std::vector<Json> lost{item};
    const bool confirmed = co_await confirm(
        QStringLiteral("Excluir para sempre?"),
        QStringLiteral("%1 será apagado de todos os seus aparelhos e não poderá ser restaurado.").arg(namedTitles(lost)),
        QStringLiteral("Excluir para sempre"));
    if (!self || !confirmed) co_return;
    VaultSession::Operation erase = [this, item] { return m_workspace->eraseForever(item); };
    co_await perform(erase);
}

QCoro::Task<void> VaultWorkspace::emptyTrash() {
    QPointer self{this};
    const std::vector<Json> lost = m_workspace->erasableTrash();
    if (lost.empty()) co_return;
    const QString text = lost.size() == 1
                             ? QStringLiteral("%1 será apagado de todos os seus aparelhos e não poderá ser restaurado.")
                             : QStringLiteral("%1 serão apagados de todos os seus aparelhos e não poderão ser "
                                              "restaurados.");
    const bool confirmed =
        co_await confirm(QStringLiteral("Esvaziar lixeira?"), text.arg(namedTitles(lost)), QStringLiteral("Esvaziar lixeira"));
    if (!self || !confirmed) co_return;
    VaultSession::Operation empty = [this] { return m_workspace->emptyTrash(); };
    co_await perform(empty);
}
