#!/usr/bin/env python3
"""The Windows installer under Wine: silent install, the runtime check and its bootstrapper, the installed
program started on the stand-in runtime and closed by an upgrade, upgrade in place, silent uninstall.

Usage (tests/suites/90-package sets WINEPREFIX to a prefix of its own and DISPLAY to an Xvfb):
  tests/package/installer_test.py SETUP.exe IDENTITY.json PROGRAM.exe FAKE_BOOTSTRAPPER.exe STAND_IN_RUNTIME
PROGRAM.exe is the stripped program the installer packs; the bootstrapper and the stand-in runtime's version
folder come from the cross-build's tests.
"""
import filecmp
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summary  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import wait_until  # noqa: E402

ARGS = sys.argv[1:]
SETUP, PROGRAM, BOOTSTRAPPER, STAND_IN_RUNTIME = (
    (os.path.abspath(a) for a in (ARGS[0], ARGS[2], ARGS[3], ARGS[4])) if len(ARGS) == 5 else ("",) * 4)
IDENTITY = json.load(open(ARGS[1])) if len(ARGS) == 5 else {}
PRODUCT = IDENTITY.get("product_name", "")
APP_ID = IDENTITY.get("app_id", "")
EXE_NAME = IDENTITY.get("package_name", "") + ".exe"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
BOOTSTRAPPER_NAME = "MicrosoftEdgeWebview2Setup.exe"
EXIT_RUNTIME_MISSING = 3
TIMEOUT = 180


def wine(*args, timeout=TIMEOUT, **kwargs):
    return subprocess.run(["wine", *args], capture_output=True, timeout=timeout, **kwargs)


def settle():
    """Waits until every Wine process has ended (an uninstaller, for one, goes on in a copy of itself)."""
    subprocess.run(["wineserver", "-w"], timeout=TIMEOUT)


def registry_values(key):
    """The values of a key as {name: text}, or None when the key does not exist."""
    done = wine("reg", "query", key)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def user_folder(*parts):
    users = [u for u in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c/users/*"))
             if os.path.basename(u) != "Public"]
    assert len(users) == 1, users
    return os.path.join(users[0], *parts)


def install_folder():
    return user_folder("AppData", "Local", "Programs", PRODUCT)


def start_menu_shortcut():
    return user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT + ".lnk")


def user_data_files():
    """One file in each folder the program keeps its user data in: the engine's and the window state's."""
    return [user_folder("AppData", "Local", APP_ID, "EBWebView", "Local State"),
            user_folder("AppData", "Roaming", APP_ID, ".window-state.json")]


def main_window_shown():
    """Whether a window titled with the product name, of at least 400x400 pixels, is on the display."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=60).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("0x") and f'"{PRODUCT}"' in line:
            # 0xa00003 "Kolvarine Vesk": ("kolvarine-desktop.exe" "kolvarine-desktop.exe")  1288x1032+-4+-4  +-4+-4
            width, height = (int(v) for v in line.rsplit(")", 1)[1].split()[0].split("+")[0].split("x"))
            if width >= 400 and height >= 400:
                return True
    return False


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


class Installer(unittest.TestCase):
    def setUp(self):
        # Every case starts on a machine without the program, its data and the runtime.
        for key in (UNINSTALL_KEY, RUNTIME_KEY):
            wine("reg", "delete", key, "/f")
        shutil.rmtree(install_folder(), ignore_errors=True)
        for path in [start_menu_shortcut()] + user_data_files():
            if os.path.exists(path):
                os.remove(path)
        self.folder = tempfile.mkdtemp(prefix="vesk-setup-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.setup = os.path.join(self.folder, os.path.basename(SETUP))
        shutil.copy(SETUP, self.setup)

    def runtime_present(self):
        """Records the stand-in runtime where a runtime installed for this user is recorded."""
        done = wine("reg", "add", RUNTIME_KEY, "/v", "EBWebView", "/d", windows_path(STAND_IN_RUNTIME), "/f")
        self.assertEqual(done.returncode, 0, done.stderr)

    def install(self, *extra):
        done = wine(self.setup, "/S", *extra)
        settle()
        return done.returncode

    def plant_user_data(self):
        for path in user_data_files():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write("{}")

    def assertNothingInstalled(self):
        self.assertFalse(os.path.exists(install_folder()))
        self.assertFalse(os.path.exists(start_menu_shortcut()))
        self.assertIsNone(registry_values(UNINSTALL_KEY))

    def test_without_the_runtime_and_without_a_bootstrapper_nothing_is_installed(self):
        self.assertEqual(self.install(), EXIT_RUNTIME_MISSING)
        self.assertNothingInstalled()

    def test_a_registration_without_an_installed_version_counts_as_no_runtime(self):
        # The program's own lookup skips these too: a folder named 0.0.0.0 or not named for a version, and a
        # version folder without the embedded-browser library.
        cases = {"version 0.0.0.0": ("0.0.0.0", True), "not a version": ("1.2.x", True),
                 "no library": ("120.0.2210.91", False)}
        for name, (version, with_library) in cases.items():
            with self.subTest(name):
                folder = os.path.join(self.folder, "runtime", version)
                library = os.path.join(folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll")
                os.makedirs(os.path.dirname(library), exist_ok=True)
                if with_library:
                    open(library, "w").close()
                done = wine("reg", "add", RUNTIME_KEY, "/v", "EBWebView", "/d", windows_path(folder), "/f")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.install(), EXIT_RUNTIME_MISSING)
                self.assertNothingInstalled()

    def test_a_bootstrapper_beside_the_installer_runs_silently_and_the_runtime_is_looked_for_again(self):
        shutil.copy(BOOTSTRAPPER, os.path.join(self.folder, BOOTSTRAPPER_NAME))
        record = os.path.join(self.folder, "bootstrapper-ran.txt")
        with self.subTest("the bootstrapper cannot install the runtime"):
            open(os.path.join(self.folder, "fail"), "w").close()
            self.assertEqual(self.install(), EXIT_RUNTIME_MISSING)
            self.assertTrue(os.path.exists(record))
            self.assertNothingInstalled()
        with self.subTest("the bootstrapper installs the runtime"):
            os.remove(os.path.join(self.folder, "fail"))
            os.remove(record)
            self.assertEqual(self.install(), 0)
            command_line = open(record, "rb").read().decode("utf-16-le")
            self.assertTrue(command_line.endswith(" /silent /install"), command_line)
            self.assertTrue(os.path.exists(os.path.join(install_folder(), EXE_NAME)))

    def test_silent_install_writes_the_program_its_registration_and_its_shortcut(self):
        self.runtime_present()
        self.assertEqual(self.install(), 0)

        folder = install_folder()
        self.assertEqual(sorted(os.listdir(folder)), sorted([EXE_NAME, "desinstalar.exe"]))
        self.assertTrue(filecmp.cmp(os.path.join(folder, EXE_NAME), PROGRAM, shallow=False))

        win_folder = "C:\\users\\" + os.path.basename(user_folder()) + "\\AppData\\Local\\Programs\\" + PRODUCT
        values = registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(values)
        expected = {
            "DisplayName": PRODUCT,
            "DisplayVersion": IDENTITY["version"],
            "Publisher": IDENTITY["publisher"],
            "DisplayIcon": f"{win_folder}\\{EXE_NAME},0",
            "UninstallString": f'"{win_folder}\\desinstalar.exe"',
            "QuietUninstallString": f'"{win_folder}\\desinstalar.exe" /S',
        }
        for name, value in expected.items():
            self.assertEqual(values.get(name), value, name)
        size_kib = int(values["EstimatedSize"], 16)
        program_kib = os.path.getsize(PROGRAM) // 1024
        self.assertTrue(program_kib <= size_kib <= program_kib + 1024, f"EstimatedSize {size_kib} KiB")

        shortcut = open(start_menu_shortcut(), "rb").read()
        self.assertIn(EXE_NAME.encode("utf-16-le"), shortcut)
        self.assertFalse(os.path.exists(user_folder("Desktop", PRODUCT + ".lnk")))


    def test_installing_again_replaces_the_program_in_place_and_keeps_the_user_data(self):
        self.runtime_present()
        self.assertEqual(self.install(), 0)
        installed = os.path.join(install_folder(), EXE_NAME)
        with open(installed, "wb") as out:
            out.write(b"an older program")
        self.plant_user_data()

        self.assertEqual(self.install(), 0)
        self.assertTrue(filecmp.cmp(installed, PROGRAM, shallow=False))
        self.assertEqual(registry_values(UNINSTALL_KEY)["DisplayVersion"], IDENTITY["version"])
        self.assertTrue(os.path.exists(start_menu_shortcut()))
        for path in user_data_files():
            self.assertTrue(os.path.exists(path), path)

    def test_the_installed_program_shows_its_window_and_an_upgrade_asks_it_to_close_first(self):
        self.runtime_present()
        self.assertEqual(self.install(), 0)
        running = subprocess.Popen(["wine", os.path.join(install_folder(), EXE_NAME)], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_until(main_window_shown, 60, "the installed program's main window")
            done = wine(self.setup, "/S")
            # The program ends by itself, with status 0, as when its user closes it; then the files are replaced.
            self.assertEqual(running.wait(60), 0, running.stderr.read())
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertFalse(main_window_shown())
        finally:
            if running.poll() is None:
                running.kill()
                running.wait()
            settle()

    def test_silent_uninstall_leaves_nothing_but_the_user_data(self):
        self.runtime_present()
        self.assertEqual(self.install(), 0)
        self.plant_user_data()

        quiet = registry_values(UNINSTALL_KEY)["QuietUninstallString"]
        program, _, arguments = quiet[1:].partition('" ')
        done = wine(program, *arguments.split())
        settle()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNothingInstalled()
        for path in user_data_files():
            self.assertTrue(os.path.exists(path), path)


if __name__ == "__main__":
    if len(ARGS) != 5:
        sys.exit(__doc__)
    summary.main(__name__)
