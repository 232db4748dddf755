#!/usr/bin/env python3
"""A second device signing in by approval, end to end: two runs of the real ferrovane program, each
with its own data folder and keychain items, against the real reference server. The first creates
the vault; the second asks to be let in, the first compares the code and approves, and the second
opens the vault without the vault password, the login password or a code. Then the first signs the
second out from its device list, and the second finds itself signed out.

Driven through the accessibility interface with the first-use test's helpers.
"""

import argparse
import os
import re
import sys
import uuid
import unittest
import warnings

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_use_test as first_use  # noqa: E402

CODE = re.compile(r"\b[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}\b")


def text_starting(app, prefix):
    """The text of the showing accessible whose name starts with prefix, or None."""
    def matches(accessible):
        try:
            return (accessible.name.startswith(prefix)
                    and accessible.getState().contains(pyatspi.STATE_SHOWING))
        except Exception:
            return False
    try:
        found = pyatspi.findDescendant(app.root, matches, True)
    except Exception:
        return None
    return found.name if found else None


class SecondDevice(first_use.FirstUse):
    def setUp(self):
        super().setUp()
        self.first = None
        self.second = None

    def tearDown(self):
        for app in (self.first, self.second):
            if app:
                app.quit()
        super().tearDown()

    def test_a_second_device_signs_in_by_approval_from_the_first(self):
        try:
            self.approve_second_device()
        except BaseException:
            self.leave_screenshots()
            raise

    def second_environment(self):
        environment = dict(self.environment)
        environment.update({
            "FERROVANE_DATA_DIR": os.path.join(self.scratch.name, "second-app"),
            "FERROVANE_APP_IDENTIFIER": "test.ferrovane.e2e." + uuid.uuid4().hex,
        })
        return environment

    def approve_second_device(self):
        # The second device asks, with nothing but the e-mail, and shows the code to compare. It
        # starts first, so that the first device's window is the one on top that takes the keys.
        self.second_environment_again = self.second_environment()
        second = self.second = first_use.App(self.second_environment_again)
        second.wait("Sua vida digital,\nem boas mãos.")
        second.fill("E-mail", first_use.DEMO_EMAIL)
        second.press("Autorizar por outro aparelho")
        notice = first_use.wait_for("the request's notice", lambda: text_starting(
            second, "No aparelho conectado, abra Dispositivos e confira o código "))
        comparison = CODE.search(notice).group(0)
        second.press("Verificar autorização")
        second.wait("Aguardando autorização no outro aparelho.")
        self.shoot("second-device-waiting")

        # The first device signs in with an e-mailed code and creates the vault.
        first = self.first = self.start_app()
        first.wait("Sua vida digital,\nem boas mãos.")
        first.fill("E-mail", first_use.DEMO_EMAIL)
        first.fill("Senha de entrada", first_use.DEMO_PASSWORD)
        first.press("E-mail", pyatspi.ROLE_CHECK_BOX)
        first.press("Enviar código por e-mail")
        code = first_use.wait_for("the e-mailed code in the outbox", self.server.latest_code)
        first.fill("Código recebido por e-mail", code)
        first.press("Entrar na conta →")
        self.answer_pin("Crie seu PIN", create=True)
        first.press("Criar cofre neste dispositivo")
        first.wait("Bloquear cofre")

        # It finds the same code under "Dispositivos" in the account menu and approves.
        first.choose("Minha conta", "Dispositivos")
        first.wait("CONECTADOS À CONTA")
        first.wait(comparison)
        self.shoot("devices-dialog")
        first.press("Autorizar")
        first.gone("CONECTADOS À CONTA")
        first.wait("Aparelho autorizado. Conclua a entrada na outra tela.")
        first.quit()

        # The second device signs in and opens the vault; saving its access asks for its own PIN.
        self.app = second
        second.press("Verificar autorização")
        self.answer_pin("Crie seu PIN", create=True)
        second.wait("Bloquear cofre")
        second.wait("Todos os acessos")
        self.shoot("second-device-open")
        second.quit()

        # The first device, opened again, lists both devices and signs the second one out.
        first = self.first = self.app = self.start_app()
        first.wait("Bom ter você de volta.")
        first.press("Desbloquear meu cofre")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        first.wait("Bloquear cofre")
        first.choose("Minha conta", "Dispositivos")
        first.wait("Este aparelho")
        self.shoot("devices-list")
        first.press("Desconectar")
        asking = first.wait("Desconectar aparelho?", pyatspi.ROLE_DIALOG)
        self.shoot("devices-sign-out-confirmation")
        first.press_in(asking, "Desconectar")
        first.wait("Aparelho desconectado. Para voltar a usar o cofre nele, será preciso entrar na conta de novo.")
        first.gone("Desconectar")
        first.press("Fechar")
        first.gone("CONECTADOS À CONTA")
        first.quit()

        # The second device finds itself signed out at its next request.
        second = self.second = self.app = first_use.App(self.second_environment_again)
        second.wait("Bom ter você de volta.")
        second.press("Desbloquear meu cofre")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        second.wait("A sessão foi revogada ou expirou. Confirme sua conta uma vez para renovar este dispositivo.")
        self.shoot("second-device-signed-out")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of the ferrovane program")
    parser.add_argument("--server", required=True, help="the ferrovane-server program")
    parser.add_argument("--screenshots", required=True, help="where screenshots go on failure")
    first_use.ARGS, rest = parser.parse_known_args()
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    if not os.environ.get("DISPLAY"):
        print("needs an X display (scripts/test provides one)", file=sys.stderr)
        return 1
    # Only this test: the first-use walk it builds on runs on its own.
    unittest.main(module=__name__, argv=[sys.argv[0]] + rest, verbosity=2,
                  defaultTest="SecondDevice.test_a_second_device_signs_in_by_approval_from_the_first")


if __name__ == "__main__":
    sys.exit(main())
