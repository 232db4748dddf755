#!/usr/bin/env python3
"""Sharing between two people, end to end: two runs of the real ferrovane program, each with its
own data folder and keyring items, against one reference server. The owner shares a folder with
an entry; the member compares the owner's code and accepts; the owner compares the member's code
and releases; the member sees the entry; the owner removes the member, who no longer sees it.
At the end the server's files hold none of the plaintexts used.
"""

import os
import sys
import uuid

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_use_test as first_use  # noqa: E402

MEMBER_EMAIL = "membro@ferrovane.example"
MEMBER_PASSWORD = "senha de entrada do membro"
FOLDER = "Viagem em família"
TITLE = "Passagens aéreas"
SECRET = "senha-das-passagens-7731"
CODE_DESCRIPTION = "Código de comparação"


class TwoAccountsSharing(first_use.FirstUse):
    # The first use walk-through is its own test; this class runs only the sharing one.
    test_sign_in_create_the_vault_lock_unlock_restart_and_open_offline = None

    def setUp(self):
        super().setUp()
        self.server.add_account(MEMBER_EMAIL, MEMBER_PASSWORD)
        self.member = None

    def tearDown(self):
        if self.member:
            self.member.quit()
        super().tearDown()

    def test_a_folder_is_shared_released_after_comparing_codes_and_taken_back(self):
        try:
            self.share_and_take_back()
        except BaseException:
            self.leave_screenshots()
            raise

    def member_environment(self):
        environment = dict(self.environment)
        environment["FERROVANE_DATA_DIR"] = os.path.join(self.scratch.name, "member")
        environment["FERROVANE_APP_IDENTIFIER"] = "test.ferrovane.e2e." + uuid.uuid4().hex
        return environment

    def open_new_vault(self, app, email, password):
        """Signs in with a mailed code and creates the account's vault on this device."""
        app.wait("Sua vida digital,\nem boas mãos.")
        app.fill("E-mail", email)
        app.fill("Senha de entrada", password)
        app.press("E-mail", pyatspi.ROLE_CHECK_BOX)
        app.press("Enviar código por e-mail")
        code = first_use.wait_for("the code mailed to " + email, lambda: self.server.latest_code(email))
        app.fill("Código recebido por e-mail", code)
        app.press("Entrar na conta →")
        # The PIN prompt is answered in this app's window; self.app stays the owner's, whom
        # tearDown stops.
        owner, self.app = self.app, app
        try:
            self.answer_pin("Crie seu PIN", create=True)
        finally:
            self.app = owner
        app.press("Criar cofre neste dispositivo")
        app.wait("Todos os acessos")

    def vault_option(self, app, option):
        app.choose("Opções do cofre", option)

    def sync(self, app):
        self.vault_option(app, "Sincronizar")

    def own_code(self, app):
        """The code "Minha identidade" shows, as it is read aloud."""
        self.vault_option(app, "Minha identidade")
        dialog = app.wait("Minha identidade", pyatspi.ROLE_DIALOG)
        code = first_use.wait_for("the own code", lambda: app.find_where(
            lambda accessible: accessible.description == CODE_DESCRIPTION, under=dialog))
        spoken = code.name
        app.press_in(dialog, "Fechar")
        app.gone("Minha identidade", pyatspi.ROLE_DIALOG)
        return spoken

    def confirm_code(self, app, title, expected, button):
        """Checks that the confirmation shows the other person's code, ticks that it was compared
        and confirms."""
        dialog = app.wait(title, pyatspi.ROLE_DIALOG)
        shown = first_use.wait_for("the code to compare", lambda: app.find_where(
            lambda accessible: accessible.description == CODE_DESCRIPTION, under=dialog))
        self.assertEqual(shown.name, expected)
        app.press("Conferi o código com a pessoa correta.", pyatspi.ROLE_CHECK_BOX)
        app.press(button)
        app.gone(title, pyatspi.ROLE_DIALOG)

    def people(self, app):
        """Opens "Pessoas e permissões" from the menu of the collection on screen."""
        app.choose("Gerenciar pasta", "Pessoas e permissões")
        return app.wait("Pessoas e permissões", pyatspi.ROLE_DIALOG)

    def share_and_take_back(self):
        owner = self.start_app()
        self.open_new_vault(owner, first_use.DEMO_EMAIL, first_use.DEMO_PASSWORD)
        self.vault_option(owner, "Nova pasta")
        owner.wait("Nova pasta", pyatspi.ROLE_DIALOG)
        owner.fill("Nome da pasta", FOLDER)
        owner.press("Salvar pasta")
        owner.press(FOLDER)
        owner.wait("Meu cofre / Pasta")
        owner.press("Novo acesso")
        owner.wait("Novo acesso", pyatspi.ROLE_DIALOG)
        owner.fill("Nome do acesso *", TITLE)
        owner.fill("Senha", SECRET)
        owner.press("Salvar acesso")
        owner.gone("Novo acesso", pyatspi.ROLE_DIALOG)
        owner.row(TITLE)

        owner.choose("Gerenciar pasta", "Compartilhar")
        owner.wait("Compartilhar pasta", pyatspi.ROLE_DIALOG)
        owner.press("Criar compartilhamento")
        owner.wait("Compartilhado")
        owner.row(TITLE)
        self.shoot("owner-shared")
        dialog = self.people(owner)
        owner.press_in(dialog, "Convidar pessoa")
        owner.wait("Convidar pessoa", pyatspi.ROLE_DIALOG)
        owner.fill("E-mail da pessoa", MEMBER_EMAIL)
        self.shoot("owner-invites")
        owner.press("Enviar convite")
        owner.gone("Convidar pessoa", pyatspi.ROLE_DIALOG)
        owner_code = self.own_code(owner)

        member = self.member = first_use.App(self.member_environment())
        self.open_new_vault(member, MEMBER_EMAIL, MEMBER_PASSWORD)
        member_code = self.own_code(member)
        self.assertNotEqual(member_code, owner_code)
        self.sync(member)
        self.vault_option(member, "Convites recebidos (1)")
        member.wait("Convites recebidos", pyatspi.ROLE_DIALOG)
        self.shoot("member-inbox")
        member.press(first_use.DEMO_EMAIL + ", Somente leitura · Aguardando aceite")
        self.shoot("member-compares")
        self.confirm_code(member, "Confirmar proprietário", owner_code, "Aceitar convite")

        self.sync(owner)
        dialog = self.people(owner)
        first_use.wait_for("the accepted invitation",
                           lambda: owner.inside(dialog, MEMBER_EMAIL + ", Aceito · aguardando liberação"))
        self.shoot("owner-people")
        owner.press_in(dialog, "Liberar")
        self.shoot("owner-compares")
        self.confirm_code(owner, "Liberar acesso", member_code, "Liberar acesso cifrado")

        self.sync(member)
        member.row(TITLE)
        self.shoot("member-sees-the-entry")

        dialog = self.people(owner)
        owner.press_in(dialog, "Remover pessoa")
        owner.wait("Remover e renovar proteção", pyatspi.ROLE_DIALOG)
        owner.press("Remover e renovar chave")
        owner.gone("Remover e renovar proteção", pyatspi.ROLE_DIALOG)
        self.sync(member)
        member.gone(TITLE, pyatspi.ROLE_LIST_ITEM)
        self.shoot("member-removed")

        self.assert_server_holds_no_plaintext()

    def assert_server_holds_no_plaintext(self):
        """Every file the server keeps (database, its journal, outbox, log) is free of the folder's
        name, the entry's title and its password, and of any sealed record's plaintext."""
        owner, member = self.app, self.member
        self.member = None
        member.quit()
        self.app = None
        owner.quit()
        self.server.stop()
        plaintexts = [text.encode() for text in (FOLDER, TITLE, SECRET)] + [b'"key":"']
        for folder, _, names in os.walk(self.server.data):
            for name in names:
                with open(os.path.join(folder, name), "rb") as file:
                    stored = file.read()
                for plaintext in plaintexts:
                    self.assertNotIn(plaintext, stored, "%s holds %r" % (name, plaintext))


if __name__ == "__main__":
    # The first use's own start: its arguments, and unittest over this module's tests.
    sys.exit(first_use.main())
