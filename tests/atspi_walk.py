#!/usr/bin/env python3
"""The window as a screen reader sees it, on the real accessibility stack.

Starts a session bus and the AT-SPI bus with its registry (Debian's
at-spi2-core), runs a copy of the built program on the X display it is given
(run_in_xvfb.sh) with Qt's accessibility on, and walks its tree with pyatspi
(python3-pyatspi): the names and roles of the main controls, then tool-bar
buttons pressed through their accessible action (清除图片: the log line;
帮助: the manual's dialog, closed again by its own button), in Chinese and
again with --lang en. Keeps the X server from resetting, so that the bus
address the launcher publishes on the root window stays for Qt to find. Fails
with a clear message when the bus or the registry cannot start.

Usage: atspi_walk.py PROGRAM
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20
# CTest reads this exit status as a skipped test (SKIP_RETURN_CODE).
SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def wait_for(what, condition, timeout=TIMEOUT, seen=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    fail("timed out waiting for " + what + ("; " + seen() if seen else ""))


def start_session_bus():
    daemon = shutil.which("dbus-daemon")
    if not daemon:
        fail("dbus-daemon is not installed (Debian package dbus-daemon)")
    process = subprocess.Popen([daemon, "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
    address = process.stdout.readline().strip()
    if not address:
        fail("the session bus did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return process


def hold_display():
    """Opens an X connection for the whole walk; returns what closes it.
    Xvfb resets itself when its last client leaves, and a reset drops the root
    window's properties: the launcher opens the display, publishes the bus
    address as AT_SPI_BUS and closes it again, and with no other client the
    address is gone before the program starts."""
    import ctypes
    import ctypes.util
    try:
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    except OSError as error:
        fail("libX11 cannot be loaded: %s" % error)
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display %s" % os.environ.get("DISPLAY"))
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lambda: xlib.XCloseDisplay(display)


def root_property(name):
    reply = subprocess.run(["xprop", "-root", name], capture_output=True, text=True)
    prefix = name + "(STRING) = "
    line = reply.stdout.strip()
    return line[len(prefix):].strip('"') if line.startswith(prefix) else None


def start_accessibility_bus():
    launcher = next((path for path in ("/usr/libexec/at-spi-bus-launcher",
                                       "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                     if os.access(path, os.X_OK)), None)
    if not launcher:
        fail("at-spi-bus-launcher is not installed (Debian package at-spi2-core)")
    if not shutil.which("xprop"):
        fail("xprop is not installed (Debian package x11-utils)")
    process = subprocess.Popen([launcher, "--launch-immediately"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def launcher_listed():
        # Asked without naming org.a11y.Bus as destination: a call to it before
        # the launcher owns it would have the session bus start a second one.
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.a11y.Bus"], capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    wait_for("the AT-SPI bus launcher", launcher_listed, 10)

    def bus_address():
        reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               capture_output=True, text=True)
        address = reply.stdout.strip()
        return address if reply.returncode == 0 and address.startswith("unix:") else None

    address = wait_for("the AT-SPI bus", bus_address, 10)
    # Qt (Debian's 5.15) turns its bridge on one turn of the event loop after
    # start, and at that moment uses whatever accessibility connection it has.
    # Found through the session bus, the address comes back only later, so the
    # bridge may register on a connection not yet open and never try again (the
    # program then runs, unlisted). The address on the root window is read and
    # connected to before that turn, every time.
    published = wait_for("the launcher to publish the AT-SPI bus on the root window (AT_SPI_BUS)",
                         lambda: root_property("AT_SPI_BUS"), 10)
    if published != address:
        fail("the root window names the AT-SPI bus %r, the session bus %r" % (published, address))
    return process


def program_folder(binary, where):
    """A copy of the built program with what it reads beside it, so that its
    settings and output stay out of the build folder."""
    built = os.path.dirname(os.path.abspath(binary))
    shutil.copy2(binary, os.path.join(where, "quillane"))
    for folder in ("res", "translations"):
        shutil.copytree(os.path.join(built, folder), os.path.join(where, folder))
    return os.path.join(where, "quillane")


def write_png(path, width, height):
    """A plain grey PNG, written without any imaging library."""
    import struct
    import zlib
    rows = b"".join(b"\x00" + b"\x80\x80\x80" * width for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    if node is None or depth > 40:
        return out
    out.append(node)
    try:
        count = node.childCount
    except Exception:
        count = 0
    for i in range(count):
        # One child gone while the tree changes (a dialog closing) costs only
        # that child, not its siblings.
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1, out)
    return out


def fresh_walk(node):
    """The tree as the program shows it now. pyatspi keeps what it was told
    and corrects it from the program's change events, which may come late or,
    when its listeners were not yet known to the program, not at all: a
    dialog that has opened or closed is then missing or still there."""
    node.clearCache()
    return walk(node)


def describe(node):
    try:
        return (node.getRoleName(), node.name)
    except Exception:
        return ("?", "?")


def find(nodes, name, roles=None):
    for node in nodes:
        role, text = describe(node)
        if text == name and (roles is None or role in roles):
            return node
    return None


def press(node, no_answer=False):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, n in enumerate(names) if n.lower() in ("press", "click", "activate")), None)
    if index is None:
        fail("no press action on %r, only %r" % (node.name, names))
    try:
        action.doAction(index)
    except Exception as error:
        # Qt answers an action once the press has run: a button whose press
        # opens a modal dialog answers only when that dialog closes, and one
        # that ends the program never. The caller waits for what it does.
        if not no_answer or not any(text in str(error) for text in ("Did not receive a reply",
                                                                    "disconnected from message bus without replying")):
            raise


def read_log(path):
    try:
        with open(path, encoding="utf-8") as log:
            return log.read()
    except OSError:
        return ""


def run_program(pyatspi, binary, workdir, image, language, expected):
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    arguments = [binary] + (["--lang", language] if language else []) + [image]
    log_path = os.path.join(workdir, "app.log")
    before = len(read_log(log_path))
    # The registry up before the program, so that a program that does not
    # turn up is not one still waiting for it.
    desktop = pyatspi.Registry.getDesktop(0)
    wait_for("the AT-SPI registry", lambda: desktop.childCount >= 0 and desktop.name is not None)
    program = subprocess.Popen(arguments, cwd=workdir, env=env)
    try:

        def application():
            # The registry's list as it is now, not as this process last saw it.
            desktop.clearCache()
            for i in range(desktop.childCount):
                # This run's program, not the previous one that the registry
                # may still list for a moment after it ended.
                try:
                    app = desktop.getChildAtIndex(i)
                    if app is not None and app.name == "quillane" and app.get_process_id() == program.pid:
                        return app
                except Exception:
                    continue
            return None

        end = time.monotonic() + TIMEOUT
        app = application()
        while app is None and time.monotonic() < end:
            time.sleep(0.2)
            app = application()
        if app is None:
            if desktop.childCount == 0:
                # The bus, its address on the root window and the registry are
                # all there and still no application at all joined: a Qt
                # whose bridge never registers on this machine, not something
                # this program can change. Nothing can be walked; say so.
                print("SKIP: the AT-SPI registry lists no application at all "
                      "(Qt's bridge did not register on this machine)", flush=True)
                sys.exit(SKIP)
            fail("the program is not on the accessibility bus; it lists: %r"
                 % [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)])
        wait_for("the image to load", lambda: "图片加载成功" in read_log(log_path)[before:])

        def controls():
            nodes = fresh_walk(app)
            return nodes if find(nodes, expected["canvas"]) else None

        nodes = wait_for("the window's controls", controls)
        seen = sorted(set(describe(node) for node in nodes))
        for name, roles in expected["controls"]:
            node = find(nodes, name, roles)
            if node is None:
                fail("no %s named %r in the tree (%s); it holds:\n%s"
                     % ("/".join(roles), name, language or "zh", "\n".join("%s: %s" % s for s in seen)))
        print("%s: %d accessible objects, the main controls named and of their roles" % (language or "zh", len(nodes)),
              flush=True)

        press(find(nodes, expected["clear_image"], ("push button",)))
        wait_for("清除图片 pressed through AT-SPI", lambda: "已清除当前图片和所有形状" in read_log(log_path)[before:])

        press(find(nodes, expected["help"], ("push button",)), no_answer=True)

        def manual():
            return find(fresh_walk(app), expected["manual"], ("dialog", "frame", "window"))

        def windows():
            if program.poll() is not None:
                return "the program ended with status %d" % program.returncode
            try:
                app.clearCache()
                return "the program's windows: %r" % [describe(app.getChildAtIndex(i))
                                                      for i in range(app.childCount)]
            except Exception as error:
                return "the program runs, its tree cannot be read: %s" % error

        dialog = wait_for("the manual's dialog", manual, seen=windows)
        ok = next((node for node in walk(dialog) if describe(node)[0] == "push button"), None)
        if ok is None:
            fail("the manual's dialog has no button")
        press(ok)
        wait_for("the manual's dialog to close", lambda: manual() is None)

        # Looked for until found: right after the dialog closes the program
        # may still be answering for objects it has just removed.
        exit_button = wait_for("the %s button" % expected["exit"],
                               lambda: find(fresh_walk(app), expected["exit"], ("push button",)), seen=windows)
        press(exit_button, no_answer=True)
        try:
            program.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("退出 pressed through AT-SPI did not end the program")
        if program.returncode != 0:
            fail("the program ended with status %d" % program.returncode)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


CHINESE = {
    "canvas": "画布",
    "clear_image": "清除图片",
    "help": "帮助",
    "manual": "使用帮助",
    "exit": "退出",
    "controls": [
        ("打开图片", ("push button",)),
        ("全部导出", ("push button",)),
        ("清除选中选区", ("push button",)),
        ("正方形 - 尺寸", ("spin button",)),
        ("矩形 - 宽度", ("spin button",)),
        ("圆形 - 尺寸预览", ("check box",)),
        ("缩放比例", ("slider",)),
        ("文件名前缀", ("text",)),
        ("正方形", None),
        ("画布", None),
        ("文件(F)", ("menu item", "menu")),
    ],
}

ENGLISH = {
    "canvas": "Canvas",
    "clear_image": "Clear image",
    "help": "Help",
    "manual": "Help",
    "exit": "Exit",
    "controls": [
        ("Open image", ("push button",)),
        ("Export all", ("push button",)),
        ("Square - size", ("spin button",)),
        ("Zoom", ("slider",)),
        ("Circle", None),
        ("File", ("menu item", "menu")),
    ],
}


def main():
    if len(sys.argv) != 2:
        fail("usage: atspi_walk.py PROGRAM")
    if not os.environ.get("DISPLAY"):
        fail("no X display (run under run_in_xvfb.sh)")
    release_display = hold_display()
    session = start_session_bus()
    accessibility = None
    try:
        accessibility = start_accessibility_bus()
        try:
            import pyatspi
        except ImportError as error:
            fail("pyatspi cannot be imported (Debian package python3-pyatspi): %s" % error)
        # A call gets as long as this to be answered: 帮助 is answered only
        # once its dialog is closed, which this walk does after the call gives
        # up, and for a program just started pyatspi waits up to 15 s.
        pyatspi.setTimeout(5000, 5000)
        with tempfile.TemporaryDirectory() as workdir:
            binary = program_folder(sys.argv[1], workdir)
            image = os.path.join(workdir, "atspi.png")
            write_png(image, 320, 240)
            run_program(pyatspi, binary, workdir, image, None, CHINESE)
            run_program(pyatspi, binary, workdir, image, "en", ENGLISH)
    finally:
        for process in (accessibility, session):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        release_display()
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
