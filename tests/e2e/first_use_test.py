#!/usr/bin/env python3
"""A person's first use of Ferrovane, end to end: the real reference server, the real ferrovane
program in a window on the X display, the keyring of the D-Bus session (scripts/test provides all
three). The window is driven through its accessibility interface, finding every control by its
accessible name, as assistive technology would.

On failure the screenshots of the states reached so far, and of the screen at the failure, are left
in the screenshot folder given on the command line.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import unittest
import uuid
import warnings

import pyatspi
from PIL import ImageGrab

ARGS = None
DEMO_EMAIL = "demo@ferrovane.example"
DEMO_PASSWORD = "senha de entrada da demo"
PIN = "246810"
WAIT_SECONDS = 30
KEY_DOWN = 0xff54  # X key symbols
KEY_SPACE = 0x20
KEY_RETURN = 0xff0d
KEY_ESCAPE = 0xff1b
CONTROL_MASK = 1 << 2


class Timeout(AssertionError):
    pass


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls probe until it returns something true, and returns that."""
    deadline = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Timeout("waited %ds for %s" % (seconds, what))
        time.sleep(0.1)


def clipboard():
    """What the clipboard holds as text; empty when it holds nothing."""
    shown = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
    return shown.stdout if shown.returncode == 0 else ""


def named(accessible, name, role):
    return accessible.name == name and (role is None or accessible.getRole() == role)


class Server:
    """ferrovane-server on a port of the system's choosing, with the demo account."""

    def __init__(self, binary, data):
        self.binary = binary
        self.data = data
        self.add_account(DEMO_EMAIL, DEMO_PASSWORD)
        self.log = open(os.path.join(data, "server.log"), "w+")
        self.process = subprocess.Popen([binary, "serve", "--listen", "127.0.0.1:0", "--data", data, "--dev"],
                                        stdout=self.log, stderr=subprocess.STDOUT)

        def port():
            self.log.seek(0)
            match = re.search(r"^listening on 127\.0\.0\.1:(\d+)$", self.log.read(), re.M)
            return match and match.group(1)
        self.port = wait_for("the server to listen", port)

    def add_account(self, email, password):
        """An account that signs in with codes mailed to its own address."""
        subprocess.run([self.binary, "add-account", "--data", self.data, "--email", email,
                        "--destination", "Pessoal=" + email],
                       input=(password + "\n").encode(), check=True, stdout=subprocess.DEVNULL)

    def base_url(self):
        return "https://127.0.0.1:%s/api/v1" % self.port

    def latest_code(self, address=DEMO_EMAIL):
        """The newest sign-in code for the address in the outbox, where e-mailed codes go."""
        outbox = os.path.join(self.data, "outbox")
        for name in sorted(os.listdir(outbox), reverse=True):
            with open(os.path.join(outbox, name)) as file:
                mail = json.load(file)
            if mail.get("to") == address and mail.get("kind") == "sign_in_code":
                return mail["code"]
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


class App:
    """One run of the ferrovane program, and its accessible tree."""

    def __init__(self, environment):
        self.process = subprocess.Popen([os.path.join(ARGS.bin, "ferrovane")], env=environment)
        self.root = wait_for("ferrovane on the accessibility bus", self._find_application)

    def _find_application(self):
        if self.process.poll() is not None:
            raise AssertionError("ferrovane exited with status %d" % self.process.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is not None and application.get_process_id() == self.process.pid:
                    return application
            except Exception:  # an application that left the bus meanwhile
                continue
        return None

    def find(self, name, role=None):
        """The showing accessible with this name (and role), or None."""
        return self.find_where(lambda accessible: named(accessible, name, role))

    def wait(self, name, role=None, seconds=WAIT_SECONDS):
        return wait_for('"%s"' % name, lambda: self.find(name, role), seconds)

    def gone(self, name, role=None, seconds=WAIT_SECONDS):
        wait_for('"%s" to go away' % name, lambda: self.find(name, role) is None, seconds)

    def press(self, name, role=pyatspi.ROLE_PUSH_BUTTON):
        def enabled():
            control = self.find(name, role)
            return control if control and control.getState().contains(pyatspi.STATE_ENABLED) else None
        control = wait_for('"%s" to be usable' % name, enabled)
        actions = control.queryAction()
        for index in range(actions.nActions):
            if actions.getName(index).lower() in ("press", "toggle"):
                actions.doAction(index)
                return
        raise AssertionError('"%s" cannot be pressed' % name)

    def find_where(self, predicate, under=None, showing=True):
        """The first accessible (showing, unless told) under the application, or under a given
        accessible, for which predicate holds; or None."""
        def matches(accessible):
            try:
                return (not showing or accessible.getState().contains(pyatspi.STATE_SHOWING)) and predicate(accessible)
            except Exception:
                return False
        try:
            return pyatspi.findDescendant(under or self.root, matches, True)
        except Exception:
            return None

    def inside(self, container, name, role=None):
        """The accessible with this name (and role) under container, or None."""
        return self.find_where(lambda accessible: named(accessible, name, role), under=container, showing=False)

    def click(self, accessible):
        """A real pointer click in the middle of an accessible once it stays put: a window laid out
        again moves what is already on the bus."""
        def middle():
            extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return extents.x + extents.width // 2, extents.y + extents.height // 2

        def settled():
            before = middle()
            time.sleep(0.2)
            return before if middle() == before else None
        x, y = wait_for("a steady place to click", settled)
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)

    def open_row(self, title, dialog="Detalhes do acesso"):
        """Opens the row with this title by its accessible action until its dialog opens: a list
        refreshed meanwhile leaves the row found before it stale. Never while a dialog is showing."""
        for attempt in range(3):
            self.row(title).queryAction().doAction(0)
            try:
                return self.wait(dialog, pyatspi.ROLE_DIALOG, seconds=5)
            except Timeout:
                if attempt == 2 or self.find_where(lambda a: a.getRole() == pyatspi.ROLE_DIALOG):
                    return self.wait(dialog, pyatspi.ROLE_DIALOG)

    def row(self, title):
        """The entry list's row with this title."""
        return self.wait(title, pyatspi.ROLE_LIST_ITEM)

    def press_in(self, container, name):
        """Presses the button with this name under container."""
        control = wait_for('"%s"' % name, lambda: self.inside(container, name, pyatspi.ROLE_PUSH_BUTTON))
        control.queryAction().doAction(0)

    def choose_with_keys(self, menu, downs):
        """Opens a compact menu and moves down from its marked row with the keys, as a person does."""
        self.press(menu)
        time.sleep(0.5)
        for key in [KEY_DOWN] * downs + [KEY_SPACE]:
            pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
            time.sleep(0.2)

    def choose(self, menu, option, container=None):
        """Opens a menu by its button's action and presses the option with this name in the pop-up,
        which the accessibility tree shows under the button, as a screen reader reaches it."""
        button = wait_for('"%s"' % menu, lambda: self.inside(container, menu, pyatspi.ROLE_PUSH_BUTTON)
                          if container is not None else self.find(menu, pyatspi.ROLE_PUSH_BUTTON))
        button.queryAction().doAction(0)

        def pressable():
            found = self.find_where(lambda accessible: accessible.name == option and accessible.getRole()
                                    in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_MENU_ITEM), under=button)
            return found if found and found.getState().contains(pyatspi.STATE_ENABLED) else None
        found = wait_for('"%s" in "%s"' % (option, menu), pressable)
        actions = found.queryAction()
        for index in range(actions.nActions):
            if actions.getName(index).lower() == "press":
                actions.doAction(index)
                return
        raise AssertionError('"%s" cannot be pressed' % option)

    def focus_window(self):
        """A click on the window's footer, as a person clicks into a window before typing: with no
        window manager, the keyboard goes where the last click went."""
        self.click(self.wait("Uma plataforma do ecossistema Tessellane"))
        time.sleep(0.3)

    def keys(self, *keysyms, control=False):
        """Types keys into whatever has the keyboard, with Control held through them if asked."""
        if control:
            pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
        try:
            for key in keysyms:
                pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
                time.sleep(0.2)
        finally:
            if control:
                pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)

    def text_field(self, name):
        """A text input, plain or masked."""
        def probe():
            return self.find(name, pyatspi.ROLE_TEXT) or self.find(name, pyatspi.ROLE_PASSWORD_TEXT)
        return wait_for('input "%s"' % name, probe)

    def fill(self, name, text):
        self.text_field(name).queryEditableText().setTextContents(text)

    def quit(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)


class FirstUse(unittest.TestCase):
    def setUp(self):
        self.shots = []
        self.scratch = tempfile.TemporaryDirectory(prefix="ferrovane-e2e-")
        server_data = os.path.join(self.scratch.name, "server")
        os.makedirs(server_data)
        self.server = Server(ARGS.server, server_data)
        self.environment = dict(os.environ)
        self.environment.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "FERROVANE_API_BASE_URL": self.server.base_url(),
            "FERROVANE_EXTRA_CA": os.path.join(server_data, "ca.pem"),
            "FERROVANE_DATA_DIR": os.path.join(self.scratch.name, "app"),
            # Keychain items of this run only, in the session's real keyring.
            "FERROVANE_APP_IDENTIFIER": "test.ferrovane.e2e." + uuid.uuid4().hex,
        })
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.quit()
        self.server.stop()
        self.scratch.cleanup()

    def leave_screenshots(self):
        self.shoot("failure")
        os.makedirs(ARGS.screenshots, exist_ok=True)
        for index, (state, image) in enumerate(self.shots):
            image.save(os.path.join(ARGS.screenshots, "%02d-%s.png" % (index + 1, state)))
        print("screenshots in " + ARGS.screenshots, file=sys.stderr)

    def shoot(self, state):
        try:
            self.shots.append((state, ImageGrab.grab()))
        except Exception:
            traceback.print_exc()

    def start_app(self):
        self.app = App(self.environment)
        return self.app

    def answer_pin(self, title, create):
        app = self.app
        app.wait(title)
        app.fill("PIN de 6 dígitos", PIN)
        if create:
            app.fill("Confirme seu PIN", PIN)
        app.press("Salvar PIN" if create else "Desbloquear")
        app.gone(title)

    def test_sign_in_create_the_vault_lock_unlock_restart_and_open_offline(self):
        try:
            self.walk_through()
        except BaseException:
            self.leave_screenshots()
            raise

    def use_the_workspace(self):
        """The open vault lists its entries: search, narrow by type, clear."""
        app = self.app
        app.row("Banco")
        # Ctrl+F opens the search with the cursor in it.
        app.focus_window()
        app.keys(ord("f"), control=True)
        app.fill("Nome, usuário ou site", "BANC")
        app.row("Banco")
        # Case and accents aside, as a person types in a hurry.
        app.fill("Nome, usuário ou site", "bânco")
        app.row("Banco")
        app.fill("Nome, usuário ou site", "banco central")
        app.wait("Nenhum resultado")
        app.fill("Nome, usuário ou site", "banco.example")
        app.row("Banco")
        # Chosen with the keyboard, as a person does, from the marked row "Todos os tipos" down
        # past "Login".
        app.choose_with_keys("Tipo", 2)
        app.wait("Nota segura")
        app.wait("Nenhum resultado")
        self.shoot("search-and-type")
        app.press("Limpar filtros")
        app.row("Banco")
        app.wait("Tipo")
        app.press("Fechar busca")
        app.gone("Nome, usuário ou site")

    def act_in_details(self, title, action, confirmation, button="Confirmar"):
        """Opens an entry's details, chooses an action and confirms what it asks."""
        app = self.app
        app.open_row(title)
        app.press(action)
        asking = app.wait(confirmation, pyatspi.ROLE_DIALOG)
        app.press_in(asking, button)

    def empty_the_trash(self):
        """The login trashed again, its details in the trash, and the trash emptied for good."""
        app = self.app
        self.act_in_details("Banco", "Excluir", "Mover para a lixeira")
        app.wait("Tudo no seu lugar")
        app.press("Lixeira")
        app.row("Banco")
        app.wait("Esvaziar lixeira")
        self.shoot("trash")
        details = app.open_row("Banco")
        app.wait("Excluir para sempre")
        self.shoot("trash-entry-details")
        app.press_in(details, "Fechar")
        app.gone("Detalhes do acesso", pyatspi.ROLE_DIALOG)
        app.press("Esvaziar lixeira")
        asking = app.wait("Esvaziar lixeira?", pyatspi.ROLE_DIALOG)
        self.shoot("empty-trash-confirmation")
        app.press_in(asking, "Esvaziar lixeira")
        app.gone("Esvaziar lixeira?", pyatspi.ROLE_DIALOG)
        app.wait("Os acessos excluídos aparecem aqui.")
        self.shoot("trash-emptied")
        app.press("Todos os acessos")

    def create_and_use_a_login(self):
        """A login made in the editor, its code and password in the details, edited, moved to a new
        folder, trashed and restored."""
        app = self.app
        # Ctrl+N opens the editor on the name. Enter there keeps the editor and what was typed;
        # Escape with something typed asks before throwing it away.
        app.focus_window()
        app.keys(ord("n"), control=True)
        editor = app.wait("Novo acesso", pyatspi.ROLE_DIALOG)
        app.keys(*[ord(letter) for letter in "banco"], KEY_RETURN)
        time.sleep(0.5)
        self.assertEqual(app.text_field("Nome do acesso *").queryText().getText(0, -1), "banco")
        app.keys(KEY_ESCAPE)
        app.wait("Descartar alterações?", pyatspi.ROLE_DIALOG)
        self.shoot("discard-question")
        app.press("Continuar editando")
        app.gone("Descartar alterações?", pyatspi.ROLE_DIALOG)
        self.assertIsNotNone(app.find("Novo acesso", pyatspi.ROLE_DIALOG))
        app.fill("Nome do acesso *", "Banco")
        app.fill("Usuário ou e-mail", "ana")
        app.fill("Senha", "senha-do-banco")
        app.press("Autenticador TOTP")
        # A bad key is told under its field, where the person looks.
        app.fill("Chave do autenticador", "not a key!")
        app.press("Salvar acesso")
        wait_for("the key's error", lambda: app.inside(editor, "Chave TOTP inválida. Use Base32 ou otpauth://."))
        self.shoot("editor-key-error")
        app.fill("Chave do autenticador", "JBSWY3DPEHPK3PXP")
        self.shoot("editor-details")
        app.press("Sites", pyatspi.ROLE_CHECK_BOX)
        app.press("Adicionar site")
        app.fill("Site 1", "https://banco.example")
        self.shoot("editor-sites")
        app.press("Campos", pyatspi.ROLE_CHECK_BOX)
        app.press("Adicionar campo")
        app.fill("Nome do campo", "Agência")
        app.fill("Valor", "0001")
        self.shoot("editor-fields")
        app.press("Salvar acesso")
        app.gone("Novo acesso", pyatspi.ROLE_DIALOG)

        # The details: the one-time code counts down, and the password is copied.
        details = app.open_row("Banco")

        def countdown():
            label = app.find_where(lambda a: a.name.startswith("Autenticador · renova em "))
            return label and label.name
        first = wait_for("the one-time code", countdown)
        wait_for("the countdown to move on", lambda: countdown() not in (None, first), seconds=5)
        self.assertIsNotNone(app.inside(details, "Agência"))
        self.assertIsNotNone(app.inside(details, "Site"))
        self.shoot("entry-details")
        password = app.inside(details, "Senha")
        app.press_in(password, "Copiar")
        wait_for("the copy mark", lambda: app.inside(password, "Copiado"))
        self.assertEqual(clipboard(), "senha-do-banco")
        # The copied password leaves the clipboard on its own, 30 seconds later by default.
        wait_for("the password off the clipboard", lambda: clipboard() == "", seconds=45)
        app.press_in(details, "Fechar")
        app.gone("Detalhes do acesso", pyatspi.ROLE_DIALOG)

        # A new folder (from the vault options: "Sincronizar", then "Nova pasta"), then the login
        # edited and moved into it.
        app.choose("Opções do cofre", "Nova pasta")
        app.wait("Nova pasta", pyatspi.ROLE_DIALOG)
        app.fill("Nome da pasta", "Finanças")
        app.press("Salvar pasta")
        app.gone("Nova pasta", pyatspi.ROLE_DIALOG)
        app.wait("Finanças")
        app.open_row("Banco")
        app.press("Editar")
        editor = app.wait("Editar acesso", pyatspi.ROLE_DIALOG)
        app.fill("Senha", "outra-senha-do-banco")
        app.choose("Sem pasta", "Finanças", container=editor)
        wait_for("the folder chosen", lambda: app.inside(editor, "Finanças", pyatspi.ROLE_PUSH_BUTTON))
        self.shoot("editor-edit")
        app.press("Salvar acesso")
        app.gone("Editar acesso", pyatspi.ROLE_DIALOG)
        app.press("Finanças")
        app.wait("Meu cofre / Pasta")
        app.row("Banco")
        self.shoot("folder")

        # To the trash and back.
        self.act_in_details("Banco", "Excluir", "Mover para a lixeira")
        app.wait("Tudo no seu lugar")
        app.press("Lixeira")
        self.act_in_details("Banco", "Restaurar", "Restaurar acesso")
        app.wait("Os acessos excluídos aparecem aqui.")
        app.press("Todos os acessos")
        app.row("Banco")

    def walk_through(self):
        app = self.start_app()

        # Sign in with a code sent by e-mail: the demo account has no authenticator.
        app.wait("Sua vida digital,\nem boas mãos.")
        self.shoot("sign-in-form")
        app.fill("E-mail", DEMO_EMAIL)
        app.fill("Senha de entrada", DEMO_PASSWORD)
        app.press("E-mail", pyatspi.ROLE_CHECK_BOX)
        app.press("Enviar código por e-mail")
        code = wait_for("the e-mailed code in the outbox", self.server.latest_code)
        app.fill("Código recebido por e-mail", code)
        self.shoot("code-sent")
        app.press("Entrar na conta →")

        # Saving this device's access asks for a new PIN: the keyring has no owner check here.
        self.answer_pin("Crie seu PIN", create=True)
        app.press("Criar cofre neste dispositivo")
        app.wait("Backup de recuperação disponível")
        self.shoot("vault-created")
        app.press("Backup de recuperação disponível")
        app.wait("Backup de recuperação")
        self.shoot("recovery-backup")
        app.press("Concluir")
        app.gone("Backup de recuperação")

        # Lock, and open again with the PIN.
        app.press("Bloquear cofre")
        app.wait("Desbloquear dispositivo")
        self.shoot("locked")
        app.press("Desbloquear dispositivo")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        app.wait("Bloquear cofre")
        # The backup comes back with the saved access of the device that created the vault.
        app.wait("Backup de recuperação disponível")
        self.shoot("unlocked")
        # Copied, and concluded, it stops reminding on this device; the account menu still has it.
        app.press("Backup de recuperação disponível")
        app.wait("Salvar como arquivo…")
        app.press("Copiar")
        app.wait("Chave copiada. Cole-a onde vai guardá-la: ela sai da área de transferência em instantes.")
        self.shoot("recovery-backup-copied")
        app.press("Concluir")
        app.gone("Backup de recuperação disponível")
        app.wait("Todos os acessos")
        app.wait("Tudo no seu lugar")
        self.shoot("workspace")
        self.create_and_use_a_login()

        # Two dialogs of the account menu closed without doing anything leave the app idle: the
        # panel's buttons work after the lock below.
        app.choose("Minha conta", "Dispositivos")
        app.wait("CONECTADOS À CONTA")
        app.press("Fechar")
        app.gone("CONECTADOS À CONTA")
        app.choose("Minha conta", "Senha do cofre e recuperação")
        app.wait("Confirmar e salvar")
        app.press("Cancelar")
        app.gone("Confirmar e salvar")

        # A password copied just before a lock leaves the clipboard with the lock.
        details = app.open_row("Banco")
        app.press_in(app.inside(details, "Senha"), "Copiar")
        wait_for("the password on the clipboard", lambda: clipboard() != "")
        app.press_in(details, "Fechar")
        app.gone("Detalhes do acesso", pyatspi.ROLE_DIALOG)

        # Locked and opened again, the vault still holds it, and the list narrows and clears.
        app.press("Bloquear cofre")
        app.wait("Desbloquear dispositivo")
        self.assertEqual(clipboard(), "")
        app.press("Desbloquear dispositivo")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        self.use_the_workspace()
        self.empty_the_trash()

        # A new start remembers this device.
        app.quit()
        app = self.start_app()
        app.wait("Bom ter você de volta.")
        self.shoot("remembered-device")
        app.press("Desbloquear meu cofre")
        # A wrong PIN is told in the PIN dialog, which stays open for the next try.
        app.wait("Desbloqueie seu cofre")
        app.fill("PIN de 6 dígitos", "000000")
        app.press("Desbloquear")
        app.wait("PIN incorreto. Tente novamente.")
        self.assertIsNotNone(app.find("Desbloqueie seu cofre", pyatspi.ROLE_DIALOG))
        self.shoot("wrong-pin")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        app.wait("Bloquear cofre")

        # Without the server, the offline copy opens read-only.
        app.press("Bloquear cofre")
        app.wait("Desbloquear dispositivo")
        self.server.stop()
        app.press("Abrir cofre offline")
        self.answer_pin("Desbloqueie seu cofre", create=False)
        app.wait("Offline · somente leitura")
        app.wait("Conectar")
        self.shoot("offline")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of the ferrovane program")
    parser.add_argument("--server", required=True, help="the ferrovane-server program")
    parser.add_argument("--screenshots", required=True, help="where screenshots go on failure")
    ARGS, rest = parser.parse_known_args()
    # pyatspi still calls the Atspi functions it was written for; their deprecation is not ours.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    if not os.environ.get("DISPLAY"):
        print("needs an X display (scripts/test provides one)", file=sys.stderr)
        return 1
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    sys.exit(main())
