#pragma once
// The failure kinds every operation raises. Callers tell them apart by type, never by text;
// the catch points (the vault screen's run, the workspace's perform, dialog error lines) show text().

#include <QString>
#include <QVariant>
#include <exception>
#include <string>

class Failure : public std::exception {
public:
    explicit Failure(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toStdString()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// Input or data that is not acceptable; the text is shown unchanged.
class MessageFailure : public Failure {
public:
    using Failure::Failure;
};

// The text for a server answer whose shape or content the app cannot accept.
inline QString invalidServerAnswerText() {
    return QStringLiteral("Resposta inválida do servidor.");
}

// The text for anything raised that is not one of these kinds: its own text could be English or
// internal detail.
inline QString unexpectedFailureText() {
    return QStringLiteral("Ocorreu um erro inesperado. Tente novamente.");
}

// The server answered with a failure status.
class ServerFailure : public Failure {
public:
    using Failure::Failure;
};

// Status 401 outside "/auth/".
class SessionExpired : public Failure {
public:
    SessionExpired()
        : Failure(QStringLiteral("SESSION_EXPIRED")) {}
};

// An operation asked for in a state that does not allow it.
class StateFailure : public Failure {
public:
    using Failure::Failure;
};

// The connection failed to open, was refused or broke.
class NetworkFailure : public Failure {
public:
    using Failure::Failure;
};

// No response head in time.
class TimeoutFailure : public Failure {
public:
    using Failure::Failure;
};

// libsodium refused: wrong key, wrong label or altered data.
class CryptoFailure : public Failure {
public:
    CryptoFailure()
        : Failure(QStringLiteral("Falha criptográfica.")) {}
};

// The keychain or device-owner service refused or failed; carries the system status code.
class PlatformFailure : public Failure {
public:
    PlatformFailure(QString code, QString message, QVariant details = {})
        : Failure(std::move(message))
        , m_code(std::move(code))
        , m_details(std::move(details)) {}
    const QString& code() const { return m_code; }
    const QVariant& details() const { return m_details; }

private:
    QString m_code;
    QVariant m_details;
};
