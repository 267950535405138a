#!/usr/bin/env python3
"""The Windows installer under Wine: silent install, the runtime check and its bootstrapper, upgrade in place,
closing a running copy, silent uninstall.

Usage (tests/suites/90-package sets WINEPREFIX to a prefix of its own and DISPLAY to an Xvfb):
  tests/package/installer_test.py SETUP.exe IDENTITY.json PROGRAM.exe FAKE_BOOTSTRAPPER.exe WIN32_PROBE.exe
PROGRAM.exe is the stripped program the installer packs; the bootstrapper and the probe come from the
cross-build's tests.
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

ARGS = sys.argv[1:]
SETUP, PROGRAM, BOOTSTRAPPER, PROBE = (os.path.abspath(a) for a in (ARGS[0], ARGS[2], ARGS[3], ARGS[4])) \
    if len(ARGS) == 5 else ("",) * 4
IDENTITY = json.load(open(ARGS[1])) if len(ARGS) == 5 else {}
PRODUCT = IDENTITY.get("product_name", "")
APP_ID = IDENTITY.get("app_id", "")
EXE_NAME = IDENTITY.get("package_name", "") + ".exe"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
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
        done = wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/d", "120.0.2210.91", "/f")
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

        # The installed program starts. Without the engine's loader it stops as it must on such a machine.
        done = wine(os.path.join(folder, EXE_NAME), timeout=60)
        settle()
        self.assertEqual(done.returncode, 101, done.stderr)
        self.assertIn(b"Failed to setup app: ", done.stderr)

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

    def test_a_running_program_is_asked_to_close_before_its_files_are_replaced(self):
        self.runtime_present()
        self.assertEqual(self.install(), 0)
        running = subprocess.Popen(["wine", PROBE, "program", APP_ID], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(running.stdout.readline().strip(), b"running")
            done = wine(self.setup, "/S")
            # The stand-in program ends with status 0 only when its window was closed (3 when it gave up).
            self.assertEqual(running.wait(60), 0)
            self.assertEqual(done.returncode, 0, done.stderr)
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
