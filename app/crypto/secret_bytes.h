#pragma once
// A byte buffer that is wiped with sodium_memzero when it goes away, on every path. For transient
// plaintext that may carry secrets: opened envelopes, decoded keys, password bytes.

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <span>
#include <vector>

// Overwrites a typed secret (a PIN, a password) with zeros and empties it. Only a text no other
// QString shares is overwritten: a sharer (a field still on screen) keeps its own.
void wipeText(QString& text);

// Wipes a typed secret with wipeText when it goes away, on every path, including a throw.
class WipedOnExit {
public:
    explicit WipedOnExit(QString& text)
        : m_text(text) {}
    ~WipedOnExit() { wipeText(m_text); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    QString& m_text;
};

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size)
        : m_bytes(size) {}
    explicit SecretBytes(QByteArrayView bytes);
    // The UTF-8 bytes of a text; the intermediate copy Qt makes is wiped too.
    static SecretBytes utf8(const QString& text);
    ~SecretBytes() { wipe(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    void resize(std::size_t size); // shrinking wipes the cut-off tail first
    std::span<unsigned char> span() { return m_bytes; }
    std::span<const unsigned char> span() const { return m_bytes; }
    QByteArrayView view() const { return {m_bytes.data(), static_cast<qsizetype>(m_bytes.size())}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()}; }
    void wipe();

private:
    std::vector<unsigned char> m_bytes;
};
