// The device services against the stand-in device service on a private bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/VorlDevice.h"
#include "support/TestDeviceBus.h"

namespace {

using TestDeviceBus::Call;

CTarrowString S(const char* text) { return CTarrowString(text); }

// Keeps the low byte of each unit, the same cut the device makes before sending text out.
std::string Bytes(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)(uint8_t)s[i]);
    return out;
}

// Builds a string from raw 16-bit units, for values above 0x7F that a plain literal could not
// express clearly.
CTarrowString Units(const std::vector<TarrowChar>& units)
{
    CTarrowString out;
    TarrowChar* buffer = out.AllocBuffer((int)units.size() + 1);
    for (size_t i = 0; i < units.size(); i++) buffer[i] = units[i];
    return out;
}

// Holds a device that is not initialised until Start is called. The bus has to be up before Init,
// so tests needing special service options pass them to Start.
class Device : public ::testing::Test {
protected:
    void Start(const TestDeviceBus::Options& options = TestDeviceBus::Options())
    {
        ASSERT_TRUE(TestDeviceBus::StartService(options)) << "no private bus or stand-in service";
        device.Init(nullptr);
    }
    CVorlDevice device;
};

TEST_F(Device, VibrationFollowsTheSwitch)
{
    Start();
    // Calls add up over the steps, since the record is not cleared: the totals are 2, 2, 3 and 3.
    // The pulses made while the switch is off add nothing.
    struct Step {
        int enabled;
        int pulses;
    } steps[] = { { 1, 2 }, { 0, 3 }, { 1, 1 }, { 0, 0 } };
    size_t expected = 0;
    for (const Step& s : steps) {
        device.SetVibrationsEnabled(s.enabled);
        EXPECT_EQ(device.AreVibrationsEnabled(), s.enabled);
        for (int i = 0; i < s.pulses; i++) device.Vibrate(0);
        if (s.enabled) expected += (size_t)s.pulses;
        const std::vector<Call> calls = TestDeviceBus::Calls("req_vibrator_pattern_activate");
        ASSERT_EQ(calls.size(), expected);
        for (const Call& c : calls) EXPECT_EQ(c.args, std::vector<std::string>{ "PatternTouchscreen" });
    }
    // Counting without a method name shows that no other request was sent, not even for flipping
    // the switch.
    EXPECT_EQ(TestDeviceBus::Calls().size(), expected);
}

TEST_F(Device, ANewDeviceVibratesOnlyOnceInitialised)
{
    CVorlDevice fresh;
    EXPECT_EQ(fresh.AreVibrationsEnabled(), 0);
    ASSERT_TRUE(TestDeviceBus::StartService());
    // The service is already running, so the silence here comes from the device's switch being
    // off. Init turns it on, and the same call then sends one request.
    fresh.Vibrate(0);
    EXPECT_TRUE(TestDeviceBus::Calls().empty());
    EXPECT_EQ(fresh.Init(nullptr), 1);
    fresh.Vibrate(0);
    EXPECT_EQ(TestDeviceBus::Calls().size(), 1u);
}

TEST_F(Device, BrowserGetsHttpUrlsAsSent)
{
    Start();
    // The scheme is matched without regard to case and nothing is trimmed, so a leading space is
    // refused. Space and tab become %20 and %09, while an existing %20 is sent unchanged and not
    // as %2520. The unit 0x4E2D is cut to 0x2D, a plain hyphen, and needs no encoding.
    struct Case {
        CTarrowString url;
        const char* sent;   // null: refused, nothing sent
    } cases[] = {
        { S("http://www.example.com/info/terms"), "http://www.example.com/info/terms" },
        { S("https://web.example.com/api/forward.php?link=help&lang=en%20GB&x=~_-.!*'()"),
          "https://web.example.com/api/forward.php?link=help&lang=en%20GB&x=~_-.!*'()" },
        { S("HTTPS://EXAMPLE.COM/"), "HTTPS://EXAMPLE.COM/" },
        { S("http://example.com/a b\tc"), "http://example.com/a%20b%09c" },
        // units above 0x7F: cut to 8 bits, carried percent-encoded
        { Units({ 'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 0xE9, 0x4E2D, 0x7F }), "http://x/%E9-%7F" },
        { S("javascript:alert(1)"), nullptr },
        { S("file:///etc/passwd"), nullptr },
        { S("ftp://example.com/"), nullptr },
        { S("tel:+123"), nullptr },
        { S(" http://leading.space/"), nullptr },
        { S("http:/one-slash"), nullptr },
        { S("httpx://example.com/"), nullptr },
        { CTarrowString(), nullptr },
        // the scheme is checked on the bytes the browser gets: 0x013A is ':'
        { Units({ 'h', 't', 't', 'p', 0x013A, '/', '/', 'x' }), "http://x" },
        { Units({ 'f', 'i', 'l', 'e', 0x013A, '/', '/', 'x' }), nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Bytes(c.url));
        // Clearing per case lets the count below be exactly one, or none for a refused address.
        TestDeviceBus::ClearCalls();
        device.OpenUrl(c.url);
        const std::vector<Call> calls = TestDeviceBus::Calls();
        if (!c.sent) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "load_url");
        EXPECT_EQ(calls[0].args, std::vector<std::string>{ c.sent });
    }
}

TEST_F(Device, ImeiComesFromTheService)
{
    TestDeviceBus::Options options;
    options.imei = "490154203237518";
    Start(options);
    // The old content shows that the call replaces the string and does not append to it.
    CTarrowString imei = S("stale");
    device.GetImei(imei);
    EXPECT_EQ(Bytes(imei), "490154203237518");

    CTarrowString info[6];
    device.GetDeviceInfo(info);
    const char* expected[6] = { "N900", "Nokia", "490154203237518", "Linux (Maemo)", "4.1", "" };
    for (int i = 0; i < 6; i++) EXPECT_EQ(Bytes(info[i]), expected[i]) << i;
    // GetImei and GetDeviceInfo each asked the service, so the answer is not kept between calls.
    EXPECT_EQ(TestDeviceBus::Calls("get_imei").size(), 2u);

    // the toolkit's form
    IWidgetDevice* widgetDevice = &device;
    CTarrowString a, b, c, d, e, f = S("x");
    widgetDevice->GetDeviceInfo(a, b, c, d, e, f);
    EXPECT_EQ(Bytes(c), "490154203237518");
    EXPECT_EQ(Bytes(d), "Linux (Maemo)");
    EXPECT_TRUE(f.IsEmpty());
}

TEST_F(Device, ImeiIsEmptyWhenTheServiceFailsOrIsSlow)
{
    struct Case {
        const char* what;
        bool answer;
        int delayMs;
    } cases[] = {
        { "error answer", false, 0 },
        // answers after the call has given up: the IMEI it would send is not used
        { "answer after the time-out", true, 3 * VORL_DEVICE_CALL_TIMEOUT_MS },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDeviceBus::Options options;
        options.answerImei = c.answer;
        options.delayMs = c.delayMs;
        // Runs once per case on the same device, so Init must cope with being repeated. One
        // recorded call in each round shows that a failed request is not retried.
        Start(options);
        CTarrowString imei = S("stale");
        device.GetImei(imei);
        EXPECT_TRUE(imei.IsEmpty());
        EXPECT_EQ(TestDeviceBus::Calls("get_imei").size(), 1u);
    }
    // with no service on the bus at all
    TestDeviceBus::StopService();
    CTarrowString imei = S("stale");
    device.GetImei(imei);
    EXPECT_TRUE(imei.IsEmpty());
    // These two calls just have to return when nobody is there to answer.
    device.Vibrate(0);
    device.OpenUrl(S("http://example.com/"));
}

TEST_F(Device, WithoutABusEverythingIsQuiet)
{
    TestDeviceBus::UseNoBus();
    device.Init(nullptr);
    device.Vibrate(0);
    device.OpenUrl(S("http://example.com/"));
    // Each slot is filled beforehand to show that it is overwritten. The fixed entries need no
    // bus; the IMEI comes back empty.
    CTarrowString info[6] = { S("a"), S("b"), S("c"), S("d"), S("e"), S("f") };
    device.GetDeviceInfo(info);
    const char* expected[6] = { "N900", "Nokia", "", "Linux (Maemo)", "4.1", "" };
    for (int i = 0; i < 6; i++) EXPECT_EQ(Bytes(info[i]), expected[i]) << i;
}

// Stricter than the encoding used for opening addresses: here even - . _ ~ and the slash are
// escaped. Units are cut to their low byte first, so 0x4E2D gives %2D.
TEST(DevicePercentEncode, LettersAndDigitsStay)
{
    struct Case {
        CTarrowString in;
        const char* out;
    } cases[] = {
        { S("a b/c"), "a%20b%2Fc" },
        { S("AZaz09"), "AZaz09" },
        { S("-._~"), "%2D%2E%5F%7E" },
        { Units({ 0xE9, 0x4E2D, 0xFF }), "%E9%2D%FF" },
        { CTarrowString(), "" },
    };
    for (const Case& c : cases) {
        // The encoder works in place, so it gets a copy and the table entry stays as it was.
        CTarrowString s = c.in;
        CVorlDevice::PercentEncode(s);
        EXPECT_EQ(Bytes(s), c.out);
    }
}

}
