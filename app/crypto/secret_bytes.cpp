/*
 * Zeroes secret bytes before their memory is freed, shortened or replaced, since std::vector and
 * QString release memory as it stands. Moves hand the buffer over and leave the source empty, so
 * one object stays responsible for wiping it.
 */
#include "crypto/secret_bytes.h"

#include <QByteArray>
#include <cstring>
#include <sodium.h>
#include <utility>

SecretBytes::SecretBytes(QByteArrayView bytes)
    : m_bytes(bytes.size()) {
    if (!bytes.isEmpty()) std::memcpy(m_bytes.data(), bytes.data(), m_bytes.size());
}

void wipeText(QString& text) {
    // On shared text, data() would first make a private copy and the zeros would land there,
    // leaving the shared characters as they were.
    if (text.isDetached()) sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

SecretBytes SecretBytes::utf8(const QString& text) {
    QByteArray encoded = text.toUtf8();
    SecretBytes out{QByteArrayView(encoded)};
    sodium_memzero(encoded.data(), encoded.size());
    return out;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_bytes(std::move(other.m_bytes)) {
    other.m_bytes.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // Move assignment would free the old buffer with its contents intact, so it is wiped
        // first.
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

void SecretBytes::resize(std::size_t size) {
    if (size < m_bytes.size()) sodium_memzero(m_bytes.data() + size, m_bytes.size() - size);
    // Growing may move the buffer: wipe the old one before the vector frees it.
    if (size > m_bytes.capacity()) {
        // The new buffer starts zeroed, so bytes past the old size read as 0.
        std::vector<unsigned char> grown(size);
        std::memcpy(grown.data(), m_bytes.data(), m_bytes.size());
        wipe();
        m_bytes = std::move(grown);
        return;
    }
    m_bytes.resize(size);
}

void SecretBytes::wipe() {
    if (!m_bytes.empty()) sodium_memzero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}
