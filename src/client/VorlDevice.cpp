/*
 * Reaches the phone's vibrator, browser and SIM through blocking D-Bus calls on the system bus,
 * each made over a proxy that lives only for that call. Failures are not reported: the action is
 * dropped or the output stays empty. Text passes through byte strings on its way to and from the
 * bus, and the two encoders here turn bytes into percent escapes by different rules.
 */
#include "client/VorlDevice.h"

#include <string>

#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus-glib.h>
#include <dbus/dbus.h>

namespace {

struct Service {
    const char* name;
    const char* path;
    const char* interface;
};

const Service kModeControl = { "com.nokia.mce", "/com/nokia/mce/request", "com.nokia.mce.request" };
const Service kBrowser = { "com.nokia.osso_browser", "/com/nokia/osso_browser/request", "com.nokia.osso_browser" };
const Service kSim = { "com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security" };

const char kHex[] = "0123456789ABCDEF";

// A proxy of one service on the system bus, released with the scope.
class ServiceProxy {
public:
    // A failed connection leaves both pointers null, so callers test Get before using the proxy.
    explicit ServiceProxy(const Service& service) : bus(nullptr), proxy(nullptr)
    {
        GError* error = nullptr;
        bus = dbus_g_bus_get(DBUS_BUS_SYSTEM, &error);
        if (!bus) {
            if (error) g_error_free(error);
            return;
        }
        // The shared connection would otherwise end the program when the bus goes away.
        dbus_connection_set_exit_on_disconnect(dbus_g_connection_get_connection(bus), FALSE);
        proxy = dbus_g_proxy_new_for_name(bus, service.name, service.path, service.interface);
    }
    ~ServiceProxy()
    {
        // The proxy goes before the connection it was made on; either may be null after a failed
        // start.
        if (proxy) g_object_unref(proxy);
        if (bus) dbus_g_connection_unref(bus);
    }
    ServiceProxy(const ServiceProxy&) = delete;
    ServiceProxy& operator=(const ServiceProxy&) = delete;

    DBusGProxy* Get() const { return proxy; }

private:
    DBusGConnection* bus;
    DBusGProxy* proxy;
};

// Calls a method with one string argument and no result; errors are dropped.
void CallWithString(const Service& service, const char* method, const char* argument)
{
    ServiceProxy proxy(service);
    if (!proxy.Get()) return;
    GError* error = nullptr;
    // The first G_TYPE_INVALID ends the input arguments and the second ends the empty list of
    // results. The calling thread waits for the reply, at most for the time-out.
    if (!dbus_g_proxy_call_with_timeout(proxy.Get(), method, VORL_DEVICE_CALL_TIMEOUT_MS, &error, G_TYPE_STRING,
                                        argument, G_TYPE_INVALID, G_TYPE_INVALID)) {
        if (error) g_error_free(error);
    }
}

// Units cut to 8 bits.
std::string ToBytes(const CTarrowString& text)
{
    // A unit above 0xFF loses its high bits: 0x20AC becomes 0xAC.
    std::string out;
    out.reserve((size_t)text.GetLength());
    for (int i = 0; i < text.GetLength(); i++) out.push_back((char)(uint8_t)text[i]);
    return out;
}

CTarrowString FromBytes(const std::string& bytes)
{
    CTarrowString out;
    if (bytes.empty()) return out;
    TarrowChar* units = out.AllocBuffer((int)bytes.size() + 1);
    if (!units) return out;
    for (size_t i = 0; i < bytes.size(); i++) units[i] = (uint8_t)bytes[i];
    return out;
}

void AppendEscape(std::string& out, uint8_t byte)
{
    // The high half comes first: 0x2F gives 2 and 15, so "%2F".
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
}

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix does not match.
bool HasPrefixNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; i++) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}

// Vibrations start off, so Vibrate does nothing until Init turns them on.
CVorlDevice::CVorlDevice() : application(nullptr), vibrationsEnabled(0) {}

CVorlDevice::~CVorlDevice() {}

int CVorlDevice::Init(ITarrowApplication* app)
{
    application = app;
    vibrationsEnabled = 1;
    return 1;
}

void CVorlDevice::Vibrate(int pattern)
{
    (void)pattern;
    if (!vibrationsEnabled) return;
    CallWithString(kModeControl, "req_vibrator_pattern_activate", "PatternTouchscreen");
}

int CVorlDevice::MakeBrowserUrl(const CTarrowString& url, CTarrowString& out)
{
    // The address is copied before out is emptied, so both may be the same string. On a refused
    // scheme out stays empty.
    const std::string bytes = ToBytes(url);
    out.Empty();
    if (!HasPrefixNoCase(bytes, "http://") && !HasPrefixNoCase(bytes, "https://")) return 0;
    std::string encoded;
    encoded.reserve(bytes.size());
    for (char c : bytes) {
        const uint8_t b = (uint8_t)c;
        if (b <= 0x20 || b >= 0x7F) AppendEscape(encoded, b);
        else encoded.push_back(c);
    }
    out = FromBytes(encoded);
    return 1;
}

void CVorlDevice::OpenUrl(const CTarrowString& url)
{
    CTarrowString safe;
    if (!MakeBrowserUrl(url, safe)) return;
    // The temporary byte string lives until the call returns, so its pointer stays valid
    // throughout.
    CallWithString(kBrowser, "load_url", ToBytes(safe).c_str());
}

void CVorlDevice::GetImei(CTarrowString& out)
{
    out.Empty();
    ServiceProxy proxy(kSim);
    if (!proxy.Get()) return;
    GError* error = nullptr;
    gchar* imei = nullptr;
    gint unused = 0;
    // No input arguments; the reply must carry a string and an integer, in that order. The integer
    // is read only to match that signature.
    if (!dbus_g_proxy_call_with_timeout(proxy.Get(), "get_imei", VORL_DEVICE_CALL_TIMEOUT_MS, &error, G_TYPE_INVALID,
                                        G_TYPE_STRING, &imei, G_TYPE_INT, &unused, G_TYPE_INVALID)) {
        if (error) g_error_free(error);
        return;
    }
    // The returned string belongs to the caller, so it is freed once copied. The null test matters
    // because a std::string cannot be built from a null pointer.
    if (imei) {
        out = FromBytes(imei);
        g_free(imei);
    }
}

void CVorlDevice::GetDeviceInfo(CTarrowString info[6])
{
    GetDeviceInfo(info[0], info[1], info[2], info[3], info[4], info[5]);
}

void CVorlDevice::GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei,
                                CTarrowString& osName, CTarrowString& osVersion, CTarrowString& extra)
{
    model = GetModel();
    maker = GetMaker();
    // A failed query leaves this one empty and the remaining fields are still filled.
    GetImei(imei);
    osName = GetOsName();
    osVersion = GetOsVersion();
    extra = GetExtra();
}

void CVorlDevice::PercentEncode(CTarrowString& text)
{
    const std::string bytes = ToBytes(text);
    std::string encoded;
    // Room for the worst case, where each byte grows to three characters.
    encoded.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const uint8_t b = (uint8_t)c;
        // Stricter than MakeBrowserUrl: only ASCII letters and digits stay, so "a-b" becomes
        // "a%2Db". As '%' itself turns into "%25", encoding a text twice changes it again.
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) encoded.push_back(c);
        else AppendEscape(encoded, b);
    }
    text = FromBytes(encoded);
}
