#!/usr/bin/env python3
"""The Debian package: its record and files against the build's identity, the validators, and a real install.

Usage (as root, inside private mount and network namespaces, as tests/suites/90-package runs it):
  unshare --mount --net --propagation private tests/package/deb_test.py PACKAGE.deb IDENTITY.json

The install happens on overlays of /usr, /var and /etc whose writable layers live in a temporary folder: the
package, its triggers and dpkg's database change only there, and vanish with the namespace.
"""
import configparser
import ctypes
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summary  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import wait_until  # noqa: E402

DEB = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
IDENTITY = json.load(open(sys.argv[2])) if len(sys.argv) > 2 else {}
APP_ID = IDENTITY.get("app_id", "")
PACKAGE = IDENTITY.get("package_name", "")
DESKTOP = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICON_SIZES = (32, 128, 256)
WEB_PROCESS_MODULE = f"usr/lib/{PACKAGE}/web-process/libvesk_web_process.so"
PR_SET_CHILD_SUBREAPER = 36


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def own_children():
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if entry.isdigit() and int(fields[1]) == os.getpid():
            children.append(int(entry))
    return children


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", head[16:24])


class PackageContents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="vesk-deb-")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.tree], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", DEB, name).stdout.strip()

    def test_control_record_carries_the_build_identity_and_the_linked_libraries(self):
        self.assertEqual(os.path.basename(DEB),
                         f"{PACKAGE}_{IDENTITY['version']}_{run('dpkg', '--print-architecture').stdout.strip()}.deb")
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), IDENTITY["version"])
        self.assertEqual(self.field("Description").splitlines()[0], IDENTITY["description"])
        self.assertIn(IDENTITY["publisher"], self.field("Maintainer"))
        # Found by dpkg-shlibdeps in the linked program, not written by hand (glib-networking is the one
        # run-time module listed by hand).
        depends = {d.strip().split(" ")[0] for d in self.field("Depends").split(",")}
        for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0", "libicu72",
                        "libbrotli1", "glib-networking"):
            self.assertIn(library, depends)

    def test_files_are_the_program_its_desktop_entry_metainfo_icons_and_documents(self):
        files = set()
        for folder, _, names in os.walk(self.tree):
            files.update(os.path.relpath(os.path.join(folder, n), self.tree) for n in names)
        expected = {f"usr/bin/{PACKAGE}", WEB_PROCESS_MODULE, DESKTOP, METAINFO,
                    f"usr/share/man/man1/{PACKAGE}.1.gz", f"usr/share/doc/{PACKAGE}/copyright",
                    f"usr/share/doc/{PACKAGE}/changelog.gz"}
        expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES}
        self.assertEqual(files, expected)
        for size in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(self.tree, f"usr/share/icons/hicolor/{size}x{size}/apps/"
                                                              f"{APP_ID}.png")), (size, size))

    def test_desktop_entry_and_metainfo_name_the_same_program(self):
        entry = desktop_entry(os.path.join(self.tree, DESKTOP))
        self.assertEqual(entry["Name"], IDENTITY["product_name"])
        self.assertEqual(entry["Comment"], IDENTITY["description"])
        self.assertEqual(entry["Exec"], PACKAGE)
        self.assertEqual(entry["Icon"], APP_ID)
        # The GTK shell names its windows' class after the program (g_set_prgname); the installed-program test
        # below reads it from the real window.
        self.assertEqual(entry["StartupWMClass"], PACKAGE)

        component = ElementTree.parse(os.path.join(self.tree, METAINFO)).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("name"), IDENTITY["product_name"])
        self.assertEqual(component.findtext("summary"), IDENTITY["description"])
        self.assertEqual(component.findtext("developer_name"), IDENTITY["publisher"])
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), IDENTITY["version"])

    def test_validators_find_no_errors(self):
        checks = [
            ["desktop-file-validate", os.path.join(self.tree, DESKTOP)],
            ["appstreamcli", "validate", "--no-net", os.path.join(self.tree, METAINFO)],
        ]
        for command in checks:
            with self.subTest(command=command[0]):
                done = run(*command)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # lintian runs as a normal user where it can; its warnings are printed for the reader, its errors fail.
        done = run("lintian", "--allow-root", "--tag-display-limit", "0", DEB)
        print(done.stdout, end="", file=sys.stderr)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertNotEqual(done.returncode, 2, done.stderr)


class InstalledPackage(unittest.TestCase):
    """dpkg -i on throw-away overlays, the program started from its desktop entry under Xvfb, then dpkg -r."""

    processes = []

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root inside a private mount namespace")
        cls.work = tempfile.mkdtemp(prefix="vesk-deb-root-")
        subprocess.run(["mount", "-t", "tmpfs", "vesk-deb", cls.work], check=True)
        for top in ("usr", "var", "etc"):
            upper, work = os.path.join(cls.work, top, "upper"), os.path.join(cls.work, top, "work")
            os.makedirs(upper)
            os.makedirs(work)
            subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                            f"lowerdir=/{top},upperdir={upper},workdir={work}", f"/{top}"], check=True)

    @classmethod
    def tearDownClass(cls):
        for process in reversed(cls.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # Helpers the program started (the accessibility bus, for one) became this process's children when it
        # made itself their subreaper; they end here too.
        for child in own_children():
            try:
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        for top in ("etc", "var", "usr"):
            subprocess.run(["umount", "-l", f"/{top}"])
        subprocess.run(["umount", "-l", cls.work])
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def spawn(cls, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        cls.processes.append(process)
        return process

    def session(self):
        """A virtual display and a session bus for a throw-away user home; returns the environment."""
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        self.assertTrue(number, "Xvfb did not start")
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime,
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "XDG_DATA_HOME": os.path.join(home, ".local/share"), "DISPLAY": f":{number}", "NO_AT_BRIDGE": "1",
               "GSETTINGS_BACKEND": "memory", "LANG": "C.UTF-8"}
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=env, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        return env

    def launch_from_desktop_entry(self, env):
        """Starts the program the way a desktop does: GIO reads the installed entry and runs its Exec line. The
        launcher ends at once; this process is made the program's subreaper, so the program becomes its child."""
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        pid_file = os.path.join(self.work, "program.pid")
        launcher = (
            "import sys, gi\n"
            "gi.require_version('Gio', '2.0')\n"
            "from gi.repository import Gio, GLib\n"
            "app = Gio.DesktopAppInfo.new(sys.argv[1])\n"
            "if app is None: sys.exit('no desktop entry ' + sys.argv[1])\n"
            "def started(app, pid, data): open(sys.argv[2], 'w').write(str(pid))\n"
            "app.launch_uris_as_manager([], None, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD,"
            " None, None, started, None)\n")
        log = os.path.join(self.work, "program.log")
        with open(log, "w") as err:
            done = subprocess.run(["python3", "-c", launcher, f"{APP_ID}.desktop", pid_file], env=env,
                                  stdin=subprocess.DEVNULL, stdout=err, stderr=err, timeout=60)
        self.assertEqual(done.returncode, 0, open(log).read())
        return int(open(pid_file).read())

    def window_of(self, env, pid):
        """The program's main window (titled with the product name, at least 400x400, owned by pid) and its
        WM_CLASS, or None while there is none."""
        for line in run("xwininfo", "-root", "-children", env=env).stdout.splitlines():
            line = line.strip()
            if not line.startswith("0x") or f'"{IDENTITY["product_name"]}"' not in line:
                continue
            # 0x400003 "Kolvarine Vesk": ("kolvarine-desktop" "Kolvarine-desktop")  1280x800+160+100  +160+100
            width, height = (int(v) for v in line.rsplit(")", 1)[1].split()[0].split("+")[0].split("x"))
            window = line.split()[0]
            properties = run("xprop", "-id", window, "_NET_WM_PID", "WM_CLASS", env=env).stdout
            if width >= 400 and height >= 400 and f"_NET_WM_PID(CARDINAL) = {pid}\n" in properties:
                return window, properties
        return None

    def test_install_start_from_the_desktop_entry_and_remove(self):
        done = run("dpkg", "-i", DEB)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(os.path.exists(f"/{DESKTOP}"))
        self.assertEqual(run("dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE).stdout,
                         f"install ok installed {IDENTITY['version']}")

        env = self.session()
        pid = self.launch_from_desktop_entry(env)
        try:
            self.assertEqual(os.readlink(f"/proc/{pid}/exe"), f"/usr/bin/{PACKAGE}")
            _, properties = wait_until(lambda: self.window_of(env, pid), 60, "the installed program's window")
            wm_class = next(line for line in properties.splitlines() if line.startswith("WM_CLASS"))
            self.assertIn(f'"{desktop_entry(f"/{DESKTOP}")["StartupWMClass"]}"', wm_class)
            # The installed program found its web process module in the package's library folder.
            self.assertNotIn("no web process extension", open(os.path.join(self.work, "program.log")).read())
        finally:
            os.kill(pid, signal.SIGTERM)
            try:
                wait_until(lambda: os.waitpid(pid, os.WNOHANG)[0] == pid, 10, "the program to end")
            except AssertionError:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)

        done = run("dpkg", "--purge", PACKAGE)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("ok installed", run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout)
        leftovers = [p for p in (f"/usr/bin/{PACKAGE}", f"/{WEB_PROCESS_MODULE}", f"/{DESKTOP}", f"/{METAINFO}",
                                 f"/usr/share/doc/{PACKAGE}",
                                 f"/usr/share/man/man1/{PACKAGE}.1.gz",
                                 *(f"/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES))
                     if os.path.lexists(p)]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    if not DEB or not IDENTITY:
        sys.exit(__doc__)
    summary.main(__name__)
