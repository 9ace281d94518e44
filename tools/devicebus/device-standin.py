#!/usr/bin/python3
"""Stand-in for the handset's device services on a D-Bus bus.

Offers the three methods the platform client calls:
  com.nokia.mce          /com/nokia/mce/request          com.nokia.mce.request  req_vibrator_pattern_activate(s)
  com.nokia.osso_browser /com/nokia/osso_browser/request com.nokia.osso_browser load_url(s)
  com.nokia.phone.SIM    /com/nokia/phone/SIM/security   Phone.Sim.Security     get_imei() -> (s, i)

It connects to the bus named by --address, else to DBUS_SYSTEM_BUS_ADDRESS.
Every call is appended to the --record file as one line: the method name, then
a tab and the hexadecimal UTF-8 bytes of each argument. get_imei answers the
--imei value, or the D-Bus error --imei-error (without either: an error).
--delay-ms holds every answer back. --open-urls opens http and https URLs with
the desktop's opener (xdg-open); it is off unless asked for. Once all three
names are owned it writes "ready" and a line end to standard output.
"""

import argparse
import os
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MCE = ("com.nokia.mce", "/com/nokia/mce/request", "com.nokia.mce.request")
BROWSER = ("com.nokia.osso_browser", "/com/nokia/osso_browser/request", "com.nokia.osso_browser")
SIM = ("com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security")


class Recorder:
    def __init__(self, path):
        self.path = path

    def record(self, method, *args):
        if not self.path:
            return
        fields = [method] + [a.encode("utf-8", "surrogatepass").hex() for a in args]
        with open(self.path, "a", encoding="ascii") as f:
            f.write("\t".join(fields) + "\n")
            f.flush()


class ImeiError(dbus.DBusException):
    def __init__(self, name):
        super().__init__("no IMEI", name=name)


def answer_later(options, fn):
    if options.delay_ms > 0:
        GLib.timeout_add(options.delay_ms, lambda: (fn(), False)[1])
    else:
        fn()


def make_services(bus, options, recorder):
    class ModeControl(dbus.service.Object):
        @dbus.service.method(MCE[2], in_signature="s", out_signature="",
                             async_callbacks=("ok", "err"))
        def req_vibrator_pattern_activate(self, pattern, ok, err):
            recorder.record("req_vibrator_pattern_activate", str(pattern))
            answer_later(options, ok)

    class Browser(dbus.service.Object):
        @dbus.service.method(BROWSER[2], in_signature="s", out_signature="",
                             async_callbacks=("ok", "err"))
        def load_url(self, url, ok, err):
            recorder.record("load_url", str(url))
            if options.open_urls and (url.lower().startswith("http://") or url.lower().startswith("https://")):
                # No shell: the URL is one argument of the opener.
                subprocess.Popen(["xdg-open", str(url)], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            answer_later(options, ok)

    class Sim(dbus.service.Object):
        @dbus.service.method(SIM[2], in_signature="", out_signature="si",
                             async_callbacks=("ok", "err"))
        def get_imei(self, ok, err):
            recorder.record("get_imei")
            if options.imei is not None:
                answer_later(options, lambda: ok(options.imei, 0))
            else:
                name = options.imei_error or "com.nokia.phone.SIM.Error.NotAvailable"
                answer_later(options, lambda: err(ImeiError(name)))

    objects = []
    for (service, path, _), cls in ((MCE, ModeControl), (BROWSER, Browser), (SIM, Sim)):
        name = dbus.service.BusName(service, bus, do_not_queue=True)
        objects.append((name, cls(bus, path)))
    return objects


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", help="bus address (default: DBUS_SYSTEM_BUS_ADDRESS)")
    parser.add_argument("--record", help="file that every call is appended to")
    parser.add_argument("--imei", help="IMEI that get_imei answers")
    parser.add_argument("--imei-error", help="D-Bus error name that get_imei answers")
    parser.add_argument("--delay-ms", type=int, default=0, help="hold every answer back this long")
    parser.add_argument("--open-urls", action="store_true", help="open http(s) URLs with xdg-open")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    address = options.address or os.environ.get("DBUS_SYSTEM_BUS_ADDRESS")
    if not address:
        print("device-standin: no bus address", file=sys.stderr)
        return 2
    bus = dbus.bus.BusConnection(address)
    objects = make_services(bus, options, Recorder(options.record))
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _conn: loop.quit())
    print("ready", flush=True)
    try:
        loop.run()
    except KeyboardInterrupt:
        pass
    del objects
    return 0


if __name__ == "__main__":
    sys.exit(main())
