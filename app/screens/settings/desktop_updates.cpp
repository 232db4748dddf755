/*
 * Carries update requests between the app and the shell over one channel, in both directions.
 * Outgoing calls go through callShell(), which turns channel errors into texts for the person;
 * incoming ones reach answerShell() through the handler set by bind(). show() fetches the status
 * first and then keeps the dialog's life tied to its own coroutine.
 */
#include "screens/settings/desktop_updates.h"

#include "core/failures.h"
#include "screens/settings/updates_dialog.h"
#include "ui/dialog_wait.h"

#include <QPointer>
#include <QWidget>

namespace {

// Both parameters are taken by value so that they live in the coroutine's frame: prepare() can
// still be running after the handler that started it has been replaced.
QCoro::Task<QVariant> answerShell(DesktopUpdates::Prepare prepare, MethodCall call) {
    if (call.method != QLatin1String("prepareForUpdate")) throw MissingPluginException(call.method);
    co_return co_await prepare();
}

// One call to the shell, its failures turned into a text the message line or the dialog can show.
QCoro::Task<QVariant> callShell(MethodChannel channel, QString method, QVariant arguments = {}) {
    try {
        co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (const PlatformException& e) {
        throw MessageFailure(e.message());
    } catch (const MissingPluginException&) {
        throw MessageFailure(QStringLiteral("As atualizações não estão disponíveis nesta instalação."));
    } catch (const CodecException&) {
        throw MessageFailure(QStringLiteral("O aplicativo recebeu uma resposta inesperada sobre atualizações."));
    }
}

} // namespace

DesktopUpdates::DesktopUpdates(BinaryMessenger* messenger, const QString& appIdentifier)
    : m_channel(messenger, appIdentifier + QStringLiteral("/updates")) {}

void DesktopUpdates::bind(Prepare prepare) {
    m_channel.setMethodCallHandler(
        [prepare = std::move(prepare)](MethodCall call) { return answerShell(prepare, std::move(call)); });
}

void DesktopUpdates::dispose() {
    m_channel.setMethodCallHandler({});
}

QCoro::Task<QVariantMap> DesktopUpdates::status() const {
    const QVariant status = co_await callShell(m_channel, QStringLiteral("status"));
    // A reply that is not a map becomes an empty one, and the dialog then falls back to its
    // defaults.
    co_return status.toMap();
}

QCoro::Task<void> DesktopUpdates::check() const {
    co_await callShell(m_channel, QStringLiteral("check"));
}

QCoro::Task<void> DesktopUpdates::setAutomatic(bool on) const {
    co_await callShell(m_channel, QStringLiteral("setAutomatic"), on);
}

QCoro::Task<void> DesktopUpdates::show(QWidget* screen) {
    QPointer<QWidget> shown{screen};
    const QVariantMap status = co_await this->status();
    // The screen may have been closed or destroyed while the status was awaited.
    if (!shown || !shown->isVisible()) co_return;
    QPointer<UpdatesDialog> dialog = new UpdatesDialog(status, *this, shown->window());
    co_await openUntilClosed(dialog);
    // The pointer is null if the window was destroyed with the dialog still open.
    if (dialog) dialog->deleteLater();
}
