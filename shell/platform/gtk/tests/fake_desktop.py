#!/usr/bin/python3
# Stand-ins for a desktop's session-bus services, for the shell tests:
#   --portal   org.freedesktop.portal.Desktop with GlobalShortcuts (version 1).
#              Its dev.korvel.Test.Press(id) method sends Activated for a
#              bound shortcut; Bound() answers "<id> <preferred trigger>" lines.
#   --watcher  org.kde.StatusNotifierWatcher, the tray host's registry.
# Prints "ready" once its names are owned; runs until killed.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="dev.korvel.Test">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Bound"><arg type="s" name="lines" direction="out"/></method>
  </interface>
</node>
"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
"""

PORTAL_PATH = "/org/freedesktop/portal/desktop"
sessions = []  # session handles
bound = {}  # shortcut id -> preferred trigger
items = []


def request_path(sender, options):
    token = options.get("handle_token", "t")
    return "%s/request/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)


def respond(connection, path, results):
    def send():
        connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (0, results)))
        return False
    GLib.timeout_add(20, send)


def portal_call(connection, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        options = params.unpack()[0]
        handle = request_path(sender, options)
        session = "%s/session/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"),
                                        options.get("session_handle_token", "s"))
        sessions.append(session)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(connection, handle, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = params.unpack()
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        answered = []
        for sid, info in shortcuts:
            bound[sid] = info.get("preferred_trigger", "")
            answered.append((sid, {"description": GLib.Variant("s", info.get("description", "")),
                                   "trigger_description": GLib.Variant("s", "Ctrl+Shift+Space")}))
        respond(connection, handle, {"shortcuts": GLib.Variant("a(sa{sv})", answered)})
    elif method == "Press":
        sid = params.unpack()[0]
        for session in sessions:
            connection.emit_signal(None, PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts",
                                   "Activated", GLib.Variant("(osta{sv})", (session, sid, 0, {})))
        invocation.return_value(None)
    elif method == "Bound":
        lines = "\n".join("%s %s" % kv for kv in sorted(bound.items()))
        invocation.return_value(GLib.Variant("(s)", (lines,)))


def portal_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def watcher_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        items.append(sender + service if service.startswith("/") else service)
        connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                               "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
    invocation.return_value(None)


def watcher_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    wanted = set(sys.argv[1:])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    names = []
    if "--portal" in wanted:
        for iface in Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces:
            bus.register_object(PORTAL_PATH, iface, portal_call, portal_property, None)
        names.append("org.freedesktop.portal.Desktop")
    if "--watcher" in wanted:
        iface = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", iface, watcher_call, watcher_property, None)
        names.append("org.kde.StatusNotifierWatcher")
    for name in names:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", (name, 4)), None,
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            print("cannot own " + name, flush=True)
            return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
