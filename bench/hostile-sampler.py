#!/usr/bin/python3
"""A stand-in for the AI-process sampling service that answers what its shape says.

Usage: hostile-sampler.py SHAPE BUS-ADDRESS [COUNT]
  clean    answers of the real service's size
  keys     every answer one dictionary of COUNT keys (default 1,900,000; 30 MB)
  reports  the CPU status with COUNT failure reports (default 100,000); other answers clean
Owns the service's bus name on the given bus and prints "ready SIZE" (the large answer's
size in bytes on the wire, 0 for clean) once the answer is built and the name owned.
"""
import string
import sys

from gi.repository import Gio, GLib

NAME = "com.vesk.Tarvel-Monitor.AIProcessSamplerService"
INTERFACE = "com.vesk.TarvelMonitor.AIProcessSamplerServiceProtocol"
XML = f"""<node><interface name="{INTERFACE}"><method name="readSnapshotFor">
<arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method></interface></node>"""

APPLICATION = GLib.Variant.parse(GLib.VariantType("a{sv}"),
    "{'isRunning': <false>, 'isAvailable': <true>, 'applicationVersion': <''>,"
    " 'cpuUsage': <0.0>, 'memoryBytes': <uint64 0>}")
STATUS = GLib.Variant.parse(GLib.VariantType("a{sv}"),
    "{'cpuFailureReports': <@av []>, 'diagnosticsAvailable': <true>}")
REPORT = ("<{'id': <'6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F'>, 'timestamp': <1.7e9>,"
          " 'reason': <'watchdog'>}>")


def key(index, letters):
    text = ""
    for _ in range(4):
        index, digit = divmod(index, len(letters))
        text += letters[digit]
    return text


def large(shape, count):
    # The text form is parsed in C: far quicker than building each value from python.
    if shape == "keys":
        # Keys of four letters or digits: 16 bytes an entry, 30 MB for 1.9 million, within the
        # 32 MB that libdbus takes in by default.
        letters = string.digits + string.ascii_letters
        text = "{" + ", ".join(f"'{key(index, letters)}': <{index}>" for index in range(count)) + "}"
    else:
        text = "{'cpuFailureReports': <[" + ", ".join([REPORT] * count) + "]>, 'diagnosticsAvailable': <true>}"
    return GLib.Variant.parse(GLib.VariantType("a{sv}"), text)


def main():
    shape, address = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else (1_900_000 if shape == "keys" else 100_000)
    big = large(shape, count) if shape in ("keys", "reports") else None

    def answer(name):
        if shape == "keys":
            return big
        if name == "_CPUStatus":
            return big if shape == "reports" else STATUS
        return APPLICATION

    def called(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant.new_tuple(answer(parameters.unpack()[0])))

    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/", info, called, None, None)
    owned = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", (NAME, 4)), None, 0, -1, None)
    if owned.unpack()[0] != 1:
        sys.exit("the name is taken")
    size = 0
    if big is not None:
        message = Gio.DBusMessage.new_method_call(NAME, "/", INTERFACE, "x")
        message.set_serial(1)
        message.set_body(GLib.Variant.new_tuple(big))
        size = len(message.to_blob(Gio.DBusCapabilityFlags.NONE))
    print("ready", size, flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
