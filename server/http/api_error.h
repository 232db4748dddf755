#pragma once
// A refusal to send back as {"error": {"message": …}} with an HTTP status. Route handlers throw
// it; the server turns it into the answer in one place. Messages are shown to people as they
// are, so they are written in Portuguese and never carry a secret.

#include <stdexcept>
#include <string>

class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message)
        : std::runtime_error(message)
        , m_status(status) {}

    int status() const { return m_status; }

private:
    int m_status;
};

namespace refusals {
// Texts used by more than one route.
inline constexpr const char* kInvalidBody = "Corpo da requisição inválido.";
inline constexpr const char* kSessionExpired = "Sua sessão expirou. Entre novamente.";
inline constexpr const char* kTooManyAttempts = "Muitas tentativas. Aguarde alguns minutos e tente novamente.";
inline constexpr const char* kNotFound = "Recurso não encontrado.";
inline constexpr const char* kRequestNotFound = "Solicitação não encontrada ou expirada.";
inline constexpr const char* kKeyChanged = "A chave do cofre mudou. Sincronize e tente novamente.";
inline constexpr const char* kQuotaReached =
    "Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.";
} // namespace refusals
