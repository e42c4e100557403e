#!/usr/bin/python3
# What a screen reader finds in the design window's verdict panel, read from outside the
# program through the accessibility bus (AT-SPI), as a screen reader reads it: the real
# program on an X server of its own (Xvfb) with a session bus of its own, the design window
# opened by the test driver, the verdict read by its heading's relation, and a new verdict
# announced when the own critical RH typed through the bus changes it.
#
# Usage: atspi_verdict_test.py VILO PLUGIN_PATH
import os
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 30
STARTED = []  # processes to end, whatever happens


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def start_x_server(environment):
    """An X server on a free display; its name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            fail("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def start_session_bus(environment):
    """A session bus of the test's own; its address."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment)
    address = bus.stdout.readline().decode().strip()
    if not address:
        fail("the session bus did not start")
    return bus, address


class Vilo:
    """The program under the test driver; its standard output collected."""

    def __init__(self, program, plugin_path, home, environment, script):
        script_file = os.path.join(home, "script")
        with open(script_file, "w", encoding="utf-8") as f:
            f.write("\n".join(script))
        env = dict(environment)
        for name in ("LANGUAGE", "LC_NUMERIC", "LC_TIME", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update({
            "LC_ALL": "en_GB.UTF-8", "LANG": "en_GB.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
            "QT_QPA_PLATFORM": "xcb", "QT_PLUGIN_PATH": plugin_path, "QT_QPA_GENERIC_PLUGINS": "vilodriver",
            "VILO_DRIVER_SCRIPT": script_file,
        })
        # The driver is loaded after the sanitizer's runtime, which is then not first.
        if env.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        self.process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        STARTED.append(self)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.output = b""

    def lines(self):
        chunk = self.process.stdout.read()
        if chunk:
            self.output += chunk
        return self.output.decode(errors="replace").splitlines()

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def wait_until(condition, what, pump=None):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        found = condition()
        if found:
            return found
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        if pump:
            pump()
        time.sleep(0.05)


def main():
    if len(sys.argv) != 3:
        fail("usage: atspi_verdict_test.py VILO PLUGIN_PATH")
    program, plugin_path = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ)
        environment["XDG_RUNTIME_DIR"] = runtime
        environment["GSETTINGS_BACKEND"] = "memory"
        x_server, display = start_x_server(environment)
        environment["DISPLAY"] = display
        bus, address = start_session_bus(environment)
        environment["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": runtime,
                           "GSETTINGS_BACKEND": "memory"})
        try:
            run(program, plugin_path, home, environment)
        finally:
            for vilo in STARTED:
                vilo.end()
            for process in (bus, x_server):
                process.terminate()
                process.wait()
    print("1 passed, 0 failed", flush=True)


def run(program, plugin_path, home, environment):
    # After the session bus exists: the client library finds the accessibility bus through it.
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib

    # What a screen reader does when it starts: tells the desktop's programs that one runs.
    status = Gio.DBusProxy.new_for_bus_sync(Gio.BusType.SESSION, Gio.DBusProxyFlags.NONE, None, "org.a11y.Bus",
                                            "/org/a11y/bus", "org.freedesktop.DBus.Properties", None)
    status.call_sync("Set", GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled",
                                                   GLib.Variant("b", True))),
                     Gio.DBusCallFlags.NONE, 5000, None)
    Atspi.init()

    vilo = Vilo(program, plugin_path, home, environment,
                ["wait FormLanguage", "click FormLanguage/Image1", "wait FormEng", "trigger FormEng/DesignAction",
                 "wait DesignEng", "say design-open"])
    context = GLib.MainContext.default()

    def pump():
        while context.pending():
            context.iteration(False)
        if vilo.process.poll() is not None:
            vilo.lines()
            fail("the program ended (%s): %s" % (vilo.process.returncode,
                                                 vilo.process.stderr.read().decode(errors="replace")))

    wait_until(lambda: "design-open" in vilo.lines(), "the design window", pump)

    def application():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app and app.get_process_id() == vilo.process.pid:
                return app
        return None

    def descendants(node, depth=0):
        if node is None or depth > 40:
            return
        yield node
        if node.get_role() in (Atspi.Role.TABLE, Atspi.Role.LIST):
            return  # a table's cells and a list's items are not wanted here
        for i in range(node.get_child_count()):
            yield from descendants(node.get_child_at_index(i), depth + 1)

    def design_window():
        app = application()
        if not app:
            return None
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window and window.get_name() == "Vilo Eng \u2013 Design":
                return window
        return None

    window = wait_until(design_window, "the design window on the accessibility bus", pump)
    nodes = list(descendants(window))
    headings = [n for n in nodes if n.get_name() == "Verdict"]
    # Heard once: the heading, not a second object of the same name with nothing in it.
    if len(headings) != 1:
        fail("%d objects named Verdict: %s" % (len(headings), [n.get_role_name() for n in headings]))
    heading = headings[0]
    verdict = None
    for relation in heading.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABEL_FOR and relation.get_n_targets() > 0:
            verdict = relation.get_target(0)
    if verdict is None:
        fail("the heading Verdict labels nothing")

    def heard(node):
        """The verdict as a screen reader reads it: its name, and its text where it has one."""
        texts = [node.get_name()]
        if "Text" in node.get_interfaces():
            texts.append(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
        return texts

    before = heard(verdict)
    if not before[0].startswith("No verdict: without a floor structure"):
        fail("the verdict reads %r" % before)
    if any(t != before[0] for t in before):
        fail("the verdict's name and text differ: %r" % before)

    announced = []

    def on_event(event):
        announced.append((event.type, event.source.get_name() if event.source else "", str(event.any_data)))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    listener.register("object:text-changed")

    critical = [n for n in nodes if n.get_name() == "Own critical RH (%):" and n.get_role() == Atspi.Role.TEXT]
    if len(critical) != 1 or "EditableText" not in critical[0].get_interfaces():
        fail("no editable box Own critical RH (%%): %s" % [(n.get_role_name(), n.get_name()) for n in nodes])
    Atspi.EditableText.set_text_contents(critical[0], "60")

    def new_verdict():
        for kind, name, data in announced:
            if "critical 60\u00a0%" in name and "(own value)" in name:
                return (kind, name, data)
        return None

    kind, name, data = wait_until(new_verdict, "the new verdict announced", pump)
    if kind != "object:property-change:accessible-name":
        fail("announced as %s" % kind)
    # Once: a screen reader would say it as often as it is told.
    deadline = time.monotonic() + 0.5
    while time.monotonic() < deadline:
        pump()
        time.sleep(0.05)
    times = len([a for a in announced if a[1] == name])
    if times != 1:
        fail("the new verdict was announced %d times" % times)
    after = heard(verdict)
    if after[0] != name or "Not OK" not in name:
        fail("after the change the verdict reads %r, announced %r" % (after, name))
    print("verdict before: " + before[0], flush=True)
    print("verdict announced: " + name, flush=True)
    listener.deregister("object:property-change:accessible-name")
    listener.deregister("object:text-changed")


if __name__ == "__main__":
    main()
