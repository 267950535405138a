#!/usr/bin/env python3
"""The Debian package: its record and files against the build's identity, the validators, and a real install; and
the same program built for the maker's APT repository, upgraded through a signed repository served over HTTPS.

Usage (as root, inside private mount and network namespaces, as tests/suites/90-package runs it):
  unshare --mount --net --propagation private tests/package/deb_test.py PACKAGE.deb IDENTITY.json \
      [APT-PACKAGE.deb GNUPG-HOME REPOSITORY]
APT-PACKAGE.deb is built with VESK_APT_REPOSITORY=REPOSITORY and VESK_APT_KEY; GNUPG-HOME holds the secret halves
of that key (user id archive@<repository host>) and of another one (other@<repository host>).

Installs happen on overlays of /usr, /var and /etc whose writable layers live in a temporary folder: the package,
its triggers, apt's and dpkg's state change only there, and vanish with the namespace.
"""
import configparser
import ctypes
import functools
import gzip
import http.server
import io
import json
import os
import re
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest
import urllib.parse
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summary  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_network import make_private_network  # noqa: E402
from waiting import wait_until  # noqa: E402

DEB = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
IDENTITY = json.load(open(sys.argv[2])) if len(sys.argv) > 2 else {}
APT_DEB = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
GNUPG_HOME = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
REPOSITORY = sys.argv[5] if len(sys.argv) > 5 else ""
APP_ID = IDENTITY.get("app_id", "")
PACKAGE = IDENTITY.get("package_name", "")
DESKTOP = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICON_SIZES = (32, 128, 256)
WEB_PROCESS_MODULE = f"usr/lib/{PACKAGE}/web-process/libvesk_web_process.so"
KEYRING = f"usr/share/keyrings/{PACKAGE}-archive-keyring.gpg"
SOURCE = f"/etc/apt/sources.list.d/{PACKAGE}.sources"
STATE = f"/var/lib/{PACKAGE}"
PR_SET_CHILD_SUBREAPER = 36
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()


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


def tree_files(tree):
    """The paths of the files under an unpacked package, relative to its root."""
    files = set()
    for folder, _, names in os.walk(tree):
        files.update(os.path.relpath(os.path.join(folder, n), tree) for n in names)
    return files


def control_members(deb):
    """The members of a package's control archive: name -> mode."""
    archive = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as members:
        return {os.path.normpath(m.name): m.mode for m in members.getmembers() if m.isfile()}


@functools.cache
def lintian(deb):
    """lintian's tags for a package (errors and warnings, as it shows them by default); its run fails the test
    when lintian itself could not check the package."""
    done = run("lintian", "--allow-root", "--tag-display-limit", "0", deb)
    print(done.stdout, end="", file=sys.stderr)
    assert done.returncode != 2, done.stderr
    return done.stdout.splitlines()


def mount_throw_away_root():
    """Overlays over /usr, /var and /etc whose writable layers live in a new tmpfs folder, returned: everything
    dpkg and apt change from here on lands there."""
    folder = tempfile.mkdtemp(prefix="vesk-deb-root-")
    subprocess.run(["mount", "-t", "tmpfs", "vesk-deb", folder], check=True)
    for top in ("usr", "var", "etc"):
        upper, work = os.path.join(folder, top, "upper"), os.path.join(folder, top, "work")
        os.makedirs(upper)
        os.makedirs(work)
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        f"lowerdir=/{top},upperdir={upper},workdir={work}", f"/{top}"], check=True)
    return folder


def unmount_throw_away_root(folder):
    for top in ("etc", "var", "usr"):
        subprocess.run(["umount", "-l", f"/{top}"])
    subprocess.run(["umount", "-l", folder])
    shutil.rmtree(folder, ignore_errors=True)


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
        files = tree_files(self.tree)
        expected = {f"usr/bin/{PACKAGE}", WEB_PROCESS_MODULE, DESKTOP, METAINFO,
                    f"usr/share/man/man1/{PACKAGE}.1.gz", f"usr/share/doc/{PACKAGE}/copyright",
                    f"usr/share/doc/{PACKAGE}/changelog.gz"}
        expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES}
        self.assertEqual(files, expected)
        # Built without a repository: no source, no key, and nothing that runs at install.
        self.assertEqual(set(control_members(DEB)), {"control", "md5sums"})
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
        self.assertEqual([line for line in lintian(DEB) if line.startswith("E:")], [])


class InstalledPackage(unittest.TestCase):
    """dpkg -i on throw-away overlays, the program started from its desktop entry under Xvfb, then dpkg -r."""

    processes = []

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root inside a private mount namespace")
        cls.work = mount_throw_away_root()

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
        unmount_throw_away_root(cls.work)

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


class StandInRepository:
    """The maker's APT repository as a stand-in: indexes made by apt-ftparchive, an InRelease clear-signed by gpg,
    served over HTTPS at the repository's address (the host resolves here, in the private network)."""

    def __init__(self, folder, cert, key):
        self.root = os.path.join(folder, "served")
        self.base = os.path.join(self.root, urllib.parse.urlsplit(REPOSITORY).path.strip("/"))
        self.requests = []
        owner = self

        class handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=owner.root, **kwargs)

            def log_message(self, *args):
                pass

            def send_head(self):
                owner.requests.append(urllib.parse.unquote(urllib.parse.urlsplit(self.path).path))
                return super().send_head()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def publish(self, debs, signer):
        """Publishes exactly `debs` in suite stable, component main; signer is a gpg user id, or None for a
        repository with no signature at all."""
        shutil.rmtree(self.base, ignore_errors=True)
        pool = os.path.join(self.base, "pool", "main")
        suite = os.path.join(self.base, "dists", "stable")
        index = os.path.join(suite, "main", f"binary-{ARCHITECTURE}")
        os.makedirs(pool)
        os.makedirs(index)
        for deb in debs:
            shutil.copy(deb, pool)
        packages = subprocess.run(["apt-ftparchive", "packages", "pool"], cwd=self.base, check=True,
                                  capture_output=True).stdout
        with open(os.path.join(index, "Packages"), "wb") as out:
            out.write(packages)
        with gzip.GzipFile(os.path.join(index, "Packages.gz"), "wb", mtime=0) as out:
            out.write(packages)
        fields = {"Origin": "Vesk test", "Label": "Vesk test", "Suite": "stable", "Codename": "stable",
                  "Components": "main", "Architectures": ARCHITECTURE}
        options = [a for name, value in fields.items() for a in ("-o", f"APT::FTPArchive::Release::{name}={value}")]
        release = subprocess.run(["apt-ftparchive", *options, "release", "."], cwd=suite, check=True,
                                 capture_output=True).stdout
        with open(os.path.join(suite, "Release"), "wb") as out:
            out.write(release)
        if signer:
            subprocess.run(["gpg", "--homedir", GNUPG_HOME, "--batch", "--yes", "--local-user", signer,
                            "--clearsign", "--output", os.path.join(suite, "InRelease"),
                            os.path.join(suite, "Release")], check=True, capture_output=True)
        self.requests.clear()


def repack(deb, version, folder, edit_postinst=None):
    """The package again at a higher version, its files unchanged; edit_postinst(text) may rewrite its postinst as
    a later build with other settings would have it."""
    tree = os.path.join(folder, f"tree-{version}")
    subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    text = open(control).read()
    open(control, "w").write(re.sub(r"^Version: .*$", f"Version: {version}", text, count=1, flags=re.M))
    if edit_postinst:
        postinst = os.path.join(tree, "DEBIAN", "postinst")
        text = open(postinst).read()
        open(postinst, "w").write(edit_postinst(text))
    out = os.path.join(folder, f"{PACKAGE}_{version}_{ARCHITECTURE}.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-z1", "-b", tree, out], check=True,
                   capture_output=True)
    shutil.rmtree(tree)
    return out


def deb822(text):
    """The fields of a one-stanza deb822 file, comments left out."""
    fields = {}
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        name, value = line.split(":", 1)
        fields[name] = value.strip()
    return fields


def key_fingerprints(path):
    """The fingerprints of the primary keys in a key file, and whether it holds secret keys."""
    with tempfile.TemporaryDirectory() as home:
        listing = run("gpg", "--homedir", home, "--batch", "--no-autostart", "--with-colons", "--show-keys", path)
    lines = listing.stdout.splitlines()
    fingerprints = [lines[i + 1].split(":")[9] for i, line in enumerate(lines) if line.startswith(("pub:", "sec:"))]
    return fingerprints, any(line.startswith(("sec:", "ssb:")) for line in lines)


def user_key(user_id):
    """A key of GNUPG_HOME: (long key id, public half in binary form)."""
    listing = run("gpg", "--homedir", GNUPG_HOME, "--batch", "--with-colons", "--list-keys", user_id).stdout
    key_id = next(line.split(":")[4] for line in listing.splitlines() if line.startswith("pub:"))
    public = subprocess.run(["gpg", "--homedir", GNUPG_HOME, "--batch", "--export", user_id], check=True,
                            capture_output=True).stdout
    return key_id, public


class AptSourcePackageContents(unittest.TestCase):
    """The package built for the maker's repository, against the one built without."""

    @classmethod
    def setUpClass(cls):
        if not APT_DEB:
            raise unittest.SkipTest("no package built for a repository")
        cls.tree = tempfile.mkdtemp(prefix="vesk-deb-apt-")
        subprocess.run(["dpkg-deb", "-x", APT_DEB, cls.tree], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def test_the_same_package_plus_the_key_and_the_scripts_that_add_and_remove_the_source(self):
        plain = tempfile.mkdtemp(prefix="vesk-deb-plain-")
        try:
            subprocess.run(["dpkg-deb", "-x", DEB, plain], check=True)
            self.assertEqual(tree_files(self.tree), tree_files(plain) | {KEYRING})
        finally:
            shutil.rmtree(plain, ignore_errors=True)
        members = control_members(APT_DEB)
        self.assertEqual(set(members), {"control", "md5sums", "postinst", "postrm"})
        self.assertEqual((members["postinst"] & 0o777, members["postrm"] & 0o777), (0o755, 0o755))
        for field in ("Package", "Version", "Architecture", "Depends"):
            self.assertEqual(run("dpkg-deb", "-f", APT_DEB, field).stdout, run("dpkg-deb", "-f", DEB, field).stdout)

    def test_keyring_is_the_repository_key_public_and_binary(self):
        keyring = os.path.join(self.tree, KEYRING)
        self.assertEqual(os.stat(keyring).st_mode & 0o777, 0o644)
        with open(keyring, "rb") as f:
            self.assertTrue(f.read(1)[0] & 0x80, "apt reads a .gpg keyring as binary OpenPGP packets")
        fingerprints, secret = key_fingerprints(keyring)
        self.assertFalse(secret)
        with tempfile.NamedTemporaryFile() as public:
            public.write(user_key(f"archive@{urllib.parse.urlsplit(REPOSITORY).hostname}")[1])
            public.flush()
            self.assertEqual(fingerprints, key_fingerprints(public.name)[0])

    def test_lintian_finds_nothing_the_package_without_a_repository_lacks(self):
        tags = {line.split(":", 2)[2].split()[0] for line in lintian(APT_DEB)}
        self.assertEqual(tags - {line.split(":", 2)[2].split()[0] for line in lintian(DEB)}, set())


class MakersRepository(unittest.TestCase):
    """The package built for the maker's repository, on throw-away overlays whose only APT source is the one it
    adds: upgrades through apt from a stand-in repository, the key the source trusts, the administrator's changes
    to the source across upgrades and reinstalls, remove and purge."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root inside private mount and network namespaces")
        if not APT_DEB:
            raise unittest.SkipTest("no package built for a repository")
        cls.work = mount_throw_away_root()
        cls.repository = None
        try:
            host = urllib.parse.urlsplit(REPOSITORY).hostname
            cls.archive_key, cls.other_key = f"archive@{host}", f"other@{host}"
            for name in os.listdir("/etc/apt/sources.list.d"):
                os.remove(os.path.join("/etc/apt/sources.list.d", name))
            if os.path.exists("/etc/apt/sources.list"):
                os.remove("/etc/apt/sources.list")
            # man-db's switch for its index: rebuilding it is most of each dpkg run's time, and proves nothing here.
            if os.path.exists("/var/lib/man-db/auto-update"):
                os.remove("/var/lib/man-db/auto-update")
            cert, key = make_private_network(cls.work, [host], [host], "Vesk package")
            cls.repository = StandInRepository(cls.work, cert, key)
            version = IDENTITY["version"]
            cls.version, cls.next_version = version, f"{version}+1"
            cls.next = repack(APT_DEB, cls.next_version, cls.work)
            # A later build for a repository that moved.
            cls.moved_address = REPOSITORY.rstrip("/") + "-moved"
            cls.moved = repack(APT_DEB, f"{version}+2", cls.work,
                               lambda text: text.replace(f"URIs: {REPOSITORY}\n", f"URIs: {cls.moved_address}\n"))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.repository:
            cls.repository.stop()
        unmount_throw_away_root(cls.work)

    def setUp(self):
        self.dpkg("--purge", PACKAGE)
        self.assert_gone()

    def dpkg(self, *args):
        done = run("dpkg", *args)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def apt(self, *args):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LANG="C.UTF-8")
        return run("apt-get", "-q", "-y", *args, env=env)

    def installed_version(self):
        return run("dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE).stdout

    def source(self):
        return open(SOURCE).read() if os.path.lexists(SOURCE) else None

    def assert_gone(self):
        self.assertEqual([p for p in (SOURCE, f"/{KEYRING}", STATE) if os.path.lexists(p)], [])

    def test_upgrades_come_from_the_repository_signed_by_the_makers_key_only(self):
        self.dpkg("-i", APT_DEB)
        source = self.source()
        self.assertEqual(deb822(source), {"Types": "deb", "URIs": REPOSITORY, "Suites": "stable",
                                          "Components": "main", "Architectures": ARCHITECTURE,
                                          "Signed-By": f"/{KEYRING}", "Enabled": "yes"})
        self.assertEqual(os.stat(SOURCE).st_mode & 0o777, 0o644)
        self.assertTrue(os.path.isfile(f"/{KEYRING}"))

        # Another key, even one the whole system trusts, or none: the source trusts the maker's key alone.
        other_id, other_public = user_key(self.other_key)
        with open("/etc/apt/trusted.gpg.d/vesk-test-other.gpg", "wb") as out:
            out.write(other_public)
        self.addCleanup(os.remove, "/etc/apt/trusted.gpg.d/vesk-test-other.gpg")
        for signer, refusal in ((self.other_key, f"NO_PUBKEY {other_id}"), (None, "is not signed")):
            with self.subTest(signer=signer):
                self.repository.publish([APT_DEB, self.next], signer)
                done = self.apt("update")
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(refusal, done.stdout + done.stderr)
                self.assertIn(f"/{self.repository_path()}/dists/stable/InRelease", self.repository.requests)
                done = self.apt("upgrade")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(self.installed_version(), f"install ok installed {self.version}")

        self.repository.publish([APT_DEB, self.next], self.archive_key)
        done = self.apt("update")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual([line for line in (done.stdout + done.stderr).splitlines() if line[:2] in ("W:", "E:")], [])
        self.assertIn(f"Candidate: {self.next_version}", run("apt-cache", "policy", PACKAGE).stdout)
        done = self.apt("upgrade")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.installed_version(), f"install ok installed {self.next_version}")
        self.assertIn(f"/{self.repository_path()}/pool/main/{os.path.basename(self.next)}",
                      self.repository.requests)
        self.assertEqual(run("dpkg", "--verify", PACKAGE).stdout, "")
        self.assertEqual(self.source(), source)

    def repository_path(self):
        return urllib.parse.urlsplit(REPOSITORY).path.strip("/")

    def test_the_administrators_changes_to_the_source_outlive_upgrades_and_reinstalls(self):
        def disable(text):
            self.assertIn("\nEnabled: yes\n", text)
            return text.replace("\nEnabled: yes\n", "\nEnabled: no\n")

        # change, the source after the upgrade to the build for a moved repository, after the program's removal
        # (the key is gone then: a source left enabled would fail every update), after its reinstall
        untouched = {"change": None, "upgraded": "moved", "removed": None, "reinstalled": "original"}
        disabled = {"change": disable, "upgraded": "changed", "removed": "changed", "reinstalled": "changed"}
        deleted = {"change": "delete", "upgraded": None, "removed": None, "reinstalled": None}
        for name, case in (("untouched", untouched), ("disabled", disabled), ("deleted", deleted)):
            with self.subTest(name):
                self.setUp()
                self.dpkg("-i", APT_DEB)
                original = self.source()
                if case["change"] == "delete":
                    os.remove(SOURCE)
                elif case["change"]:
                    with open(SOURCE, "w") as out:
                        out.write(case["change"](original))
                texts = {None: None, "original": original, "changed": self.source(),
                         "moved": original.replace(REPOSITORY, self.moved_address)}

                output = self.dpkg("-i", self.moved)
                self.assertEqual(self.source(), texts[case["upgraded"]])
                self.assertEqual(f"{SOURCE} was changed here; left as it is" in output, name == "disabled")

                self.dpkg("--remove", PACKAGE)
                self.assertEqual(self.source(), texts[case["removed"]])
                self.assertFalse(os.path.exists(f"/{KEYRING}"))
                self.repository.requests.clear()
                done = self.apt("update")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(self.repository.requests, [])

                self.dpkg("-i", APT_DEB)
                self.assertEqual(self.source(), texts[case["reinstalled"]])

                self.dpkg("--purge", PACKAGE)
                self.assert_gone()


if __name__ == "__main__":
    if not DEB or not IDENTITY:
        sys.exit(__doc__)
    summary.main(__name__)
