/*
 * Puts text on the clipboard and later removes it if it was a secret. copySecret keeps a random
 * key and a keyed digest of the text; clear hashes what the clipboard holds now with the same key
 * and empties it only on a match. The timer, the application's quitting and the destructor all end
 * in clear.
 */
#include "ui/secret_clipboard.h"

#include "crypto/secret_bytes.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <sodium.h>

namespace {
// Clipboard histories on Linux desktops skip entries carrying this mark.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
} // namespace

SecretClipboard::SecretClipboard(std::unique_ptr<IdleTimer> timer, QObject* parent)
    : QObject(parent)
    , m_timer(timer ? std::move(timer) : std::make_unique<QtIdleTimer>()) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SecretClipboard::clear);
}

SecretClipboard::~SecretClipboard() {
    clear();
}

void SecretClipboard::setClearDelay(std::chrono::seconds delay) {
    m_delay = delay;
}

void SecretClipboard::copySecret(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
    // Drops the previous secret's timer and key first, so an old countdown cannot cut short the
    // stay of the new text.
    forget();
    // An empty text would match any clipboard without text, a picture the person copied among them.
    if (text.isEmpty()) return;
    // The key must be in place before digest, which reads it. A new one for each copy makes equal
    // texts give different digests.
    m_key = SecureKey::random();
    m_digest = digest(text);
    // Without a time it still goes on lock and on quit.
    if (m_delay != std::chrono::seconds::zero()) m_timer->start(m_delay, [this] { clear(); });
}

void SecretClipboard::copyText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    forget();
}

void SecretClipboard::clear() {
    if (!m_key) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* held = clipboard->mimeData();
    QString text = held ? held->text() : QString();
    const WipedOnExit wiped(text);
    // If something else was copied since, the digests differ and the clipboard is left alone.
    // sodium_memcmp takes the same time wherever the bytes differ.
    if (!text.isEmpty() && sodium_memcmp(digest(text).data(), m_digest.data(), m_digest.size()) == 0)
        clipboard->clear();
    forget();
}

SecretClipboard::Digest SecretClipboard::digest(const QString& text) const {
    const SecretBytes bytes = SecretBytes::utf8(text);
    Digest out{};
    m_key.read([&](std::span<const unsigned char, SecureKey::kSize> key) {
        crypto_generichash(out.data(), out.size(), bytes.data(), bytes.size(), key.data(), key.size());
    });
    return out;
}

// Timer, key and digest go together, because clear takes the presence of a key to mean that a
// secret is still being tracked.
void SecretClipboard::forget() {
    m_timer->cancel();
    m_key.release();
    sodium_memzero(m_digest.data(), m_digest.size());
}
