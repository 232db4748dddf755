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

std::string maskedAddress(const std::string& address) {
    const auto at = address.rfind('@');
    if (at == std::string::npos || at == 0) return "***";
    std::size_t first = 1; // a whole UTF-8 character
    while (first < at && (static_cast<unsigned char>(address[first]) & 0xc0) == 0x80)
        ++first;
    return address.substr(0, first) + "***" + address.substr(at);
}
