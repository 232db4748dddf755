/*
 * Builds the recovery page once and serves the same bytes to each visitor. The HTML is assembled
 * from the markup, kStyle and kScript, while contentSecurityPolicy hashes those same two constants
 * so that a browser accepts them inline. The token never takes part here: it sits in the URL
 * fragment, and the page's script posts it to the recovery API itself. Markup, script and policy
 * therefore depend on each other and have to change together.
 */
#include "http/recovery_page.h"

#include "core/base64.h"

#include <sodium.h>
#include <string_view>

namespace {

// The page reads the token from the link's fragment, which only a script on the page can see, and
// posts it with the new password as JSON; forms alone cannot send either. The token opens the
// account for 30 minutes, so the script drops it from the address bar and the history at once.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var token = location.hash.slice(1);
  history.replaceState(null, '', location.pathname);
  var form = document.getElementById('form');
  var note = document.getElementById('note');
  var button = document.getElementById('submit');
  function show(text, failed) {
    note.textContent = text;
    note.className = failed ? 'error' : 'done';
  }
  if (!token) {
    form.hidden = true;
    show('Link de recuperação inválido ou expirado. Peça um novo.', true);
    return;
  }
  form.addEventListener('submit', async function (event) {
    event.preventDefault();
    var password = form.elements.password.value;
    if (password !== form.elements.confirmation.value) {
      show('As senhas não conferem.', true);
      return;
    }
    button.disabled = true;
    button.textContent = 'Salvando…';
    show('', false);
    try {
      var response = await fetch('/api/v1/auth/recovery/complete', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ token: token, password: password }),
        credentials: 'omit',
        cache: 'no-store'
      });
      if (response.ok) {
        form.hidden = true;
        show('Sua nova senha de entrada está ativa. Volte ao Ferrovane e entre com ela.', false);
        return;
      }
      var answer = await response.json().catch(function () { return null; });
      show((answer && answer.error && answer.error.message) || 'Não foi possível salvar a nova senha.', true);
    } catch (failure) {
      show('Falha de conexão.', true);
    }
    button.disabled = false;
    button.textContent = 'Salvar nova senha';
  });
})();
)js";

// The script gives #note the class "error" or "done", so those two rules colour its messages.
constexpr std::string_view kStyle = R"css(
:root { color-scheme: dark; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: #121514; color: #e6eae8; font: 16px/1.5 Manrope, system-ui, sans-serif; }
main { width: min(420px, 100% - 40px); }
h1 { font-size: 28px; line-height: 1.2; margin: 0 0 12px; }
p { color: #9aa5a1; margin: 0 0 24px; }
label { display: block; margin: 0 0 16px; font-weight: 600; }
input { box-sizing: border-box; width: 100%; margin-top: 6px; padding: 12px; border: 1px solid transparent;
  border-radius: 8px; background: #1b201e; color: inherit; font: inherit; }
input:focus { outline: none; border-color: #3ddc84; }
button { width: 100%; min-height: 48px; border: none; border-radius: 24px; background: #3ddc84; color: #052112;
  font: inherit; font-weight: 700; cursor: pointer; }
button:disabled { background: #252b29; color: #9aa5a1; }
#note.error { color: #ff8a80; }
#note.done { color: #3ddc84; }
)css";

// A CSP source expression for an inline block: the SHA-256 of its exact bytes in base64, inside
// the single quotes the policy syntax demands.
std::string sourceHash(std::string_view source) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(source.data()), source.size());
    return "'sha256-" + encodeBase64(digest) + "'";
}

// Nothing but the page's own script and style may run, nothing may embed it, and the form may not
// fall back to a plain submission that would carry the password somewhere.
std::string contentSecurityPolicy() {
    // default-src 'none' refuses whatever is not listed, so connect-src 'self' is what lets the
    // script's fetch reach the API on the same origin. form-action, frame-ancestors and base-uri
    // do not fall back to default-src and have to be spelled out. An inline handler such as an
    // onclick attribute would not match the script hash and would not run.
    return "default-src 'none'; script-src " + sourceHash(kScript) + "; style-src " + sourceHash(kStyle) +
           "; connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'";
}

// The script finds its elements by the ids "form", "note" and "submit" and the input names
// "password" and "confirmation", so renaming one here breaks it. minlength counts UTF-16 units
// while the API counts code points: four emoji of two units each pass the browser's check, but the
// API counts 4 characters and answers 400.
std::string page() {
    std::string html = R"html(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Nova senha de entrada · Ferrovane</title>
<style>)html";
    // The style and, further down, the script go in directly between their tags. A single space or
    // newline added around either would become part of the hashed content, and the browser would
    // then refuse the block.
    html += kStyle;
    html += R"html(</style>
</head>
<body>
<main>
<h1>Criar nova senha de entrada</h1>
<p>A nova senha vale para entrar na conta. O conteúdo cifrado não muda: para abrir o cofre em outro aparelho, use um dispositivo autorizado ou o backup de recuperação.</p>
<form id="form" method="post">
<label>Nova senha de entrada
<input name="password" type="password" autocomplete="new-password" minlength="8" required autofocus>
</label>
<label>Repita a nova senha
<input name="confirmation" type="password" autocomplete="new-password" minlength="8" required>
</label>
<button id="submit" type="submit">Salvar nova senha</button>
</form>
<p id="note" role="status" aria-live="polite"></p>
<noscript><p>Ative o JavaScript nesta página para criar a nova senha.</p></noscript>
</main>
<script>)html";
    html += kScript;
    html += R"html(</script>
</body>
</html>
)html";
    return html;
}

} // namespace

void addRecoveryPage(httplib::Server& server) {
    // Both strings are computed at registration and kept in the handler, so a request costs no
    // hashing or assembly.
    server.Get(kRecoveryPagePath, [html = page(), policy = contentSecurityPolicy()](const httplib::Request&,
                                                                                   httplib::Response& response) {
        // The policy travels as a header because browsers ignore frame-ancestors in a meta tag.
        response.set_header("Content-Security-Policy", policy);
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Cache-Control", "no-store");
        response.set_content(html, "text/html; charset=utf-8");
    });
}
