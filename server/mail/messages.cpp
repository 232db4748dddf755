/*
 * Builds the Portuguese mail texts and masks addresses; each builder fills MailMessage by
 * position, so its values must follow the struct's order: to, subject, text, kind, details.
 */
#include "mail/messages.h"

MailMessage signInCodeMessage(const std::string& to, const std::string& code) {
    return {to, "Seu código de entrada no Ferrovane",
            "Seu código de entrada é " + code +
                ". Ele vale 10 minutos e só pode ser usado uma vez. Se não foi você, ignore este e-mail.",
            "sign_in_code", Json{{"code", code}}};
}

MailMessage recoveryLinkMessage(const std::string& to, const std::string& link) {
    return {to, "Recuperar acesso ao Ferrovane",
            "Abra o link para criar uma nova senha de entrada: " + link +
                " . Ele vale 30 minutos. Se não foi você, ignore este e-mail; sua senha continua a mesma.",
            "recovery_link", Json{{"link", link}}};
}

MailMessage invitationMessage(const std::string& to, const std::string& ownerEmail, const std::string& permission) {
    // Any value other than "edit" is described as read-only.
    const std::string granted = permission == "edit" ? "leitura e edição" : "somente leitura";
    return {to, "Convite para um compartilhamento no Ferrovane",
            ownerEmail + " convidou você para um compartilhamento no Ferrovane, com permissão de " + granted +
                ". Entre no Ferrovane com este e-mail e abra Convites recebidos. Antes de aceitar, compare o código "
                "do proprietário com ele por um contato que você já conhece.",
            "sharing_invitation", Json{{"owner_email", ownerEmail}, {"permission", permission}}};
}

std::string maskedAddress(const std::string& address) {
    const auto at = address.rfind('@');
    // With no "@", or nothing before it, there is no first character to show, so the whole address
    // is hidden.
    if (at == std::string::npos || at == 0) return "***";
    std::size_t first = 1; // a whole UTF-8 character
    while (first < at && (static_cast<unsigned char>(address[first]) & 0xc0) == 0x80)
        ++first;
    return address.substr(0, first) + "***" + address.substr(at);
}
