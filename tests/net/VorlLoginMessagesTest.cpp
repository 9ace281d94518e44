// Login and account messages, and the decoding manners every codec follows.
#include "net/VorlMessages.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

using namespace VorlCodec;

namespace {

// A MsgLoginReply in the high form with the given fields.
Bytes LoginReply(const char* content)
{
    const Bytes c = Hex(content);
    Bytes out = Hex("BF 06");
    // One byte holds the length, which works for at most 127 content bytes: from 0x80 on, BER
    // reads it as the start of a long form length. The contents passed in below are far shorter.
    out.push_back((uint8_t)c.size());
    return Join(out, c);
}

// Every output starts with a value that no test message carries in that field, so a check can tell
// three outcomes apart: stored from the message, reset by the decoder, or left alone. number4
// shows it best: 55 means untouched, 0 means the decoder cleared it and found no [4].
struct LoginOut {
    int id = 77;
    CTarrowString token = Text("t"), text2 = Text("t2"), name = Text("n"), text5 = Text("t5");
    int number4 = 55;
    int Decode(const Bytes& b) { return DecodeLoginReply(b.data(), (int)b.size(), id, token, text2, name, number4, text5); }
};

}  // namespace

TEST(VorlLoginMessages, EncodersWriteTheGivenBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    // Message numbers up to 30 fit into the first byte, so login, number 5, starts with A5. Larger
    // ones need BF and a second byte: ping is 44, hence BF 2C. Integers take the fewest bytes that
    // keep the sign, so -1 is FF and 300 is 01 2C. An empty text is still written, as a field of
    // length 0.
    const Case cases[] = {
        { "ping -1", Encoded([](uint8_t* o, int c) { return EncodePing(o, c, -1); }), "BF 2C 03 80 01 FF" },
        { "ping 300", Encoded([](uint8_t* o, int c) { return EncodePing(o, c, 300); }), "BF 2C 04 80 02 01 2C" },
        { "salt ab", Encoded([](uint8_t* o, int c) { return EncodeSaltRequest(o, c, Text("ab")); }),
          "BF 39 04 80 02 61 62" },
        { "logout", Encoded([](uint8_t* o, int c) { return EncodeLogout(o, c); }), "BF 3B 00" },
        { "login", Encoded([](uint8_t* o, int c) { return EncodeLogin(o, c, Text("me"), Text("d"), 1, Text("")); }),
          "A5 0C 80 02 6D 65 81 01 64 82 01 01 83 00" },
        { "email", Encoded([](uint8_t* o, int c) { return EncodeEmailCheck(o, c, Text("a@b"), Text("")); }),
          "BF 52 07 80 03 61 40 62 81 00" },
        { "register",
          Encoded([](uint8_t* o, int c) {
              return EncodeRegister(o, c, Text("n"), Text("d"), Text("e"), Text(""), Text(""), 0);
          }),
          "A3 10 80 01 6E 81 01 64 82 01 65 83 00 84 00 85 01 00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), c.expected);
    }
}

TEST(VorlLoginMessages, HelloTakesTheLongFormLength)
{
    const CTarrowString info(L"standalone-id:60;full-version:0;standalone-version:1.16;opengl:1;user-agent:");
    // Only the last argument varies between the two calls, so any difference in the bytes comes
    // from field [16].
    auto hello = [&](uint8_t* o, int c, int last) {
        return EncodeHello(o, c, 1, 800, 480, Text("N900"), Text("4.1"), 1, 1, Text("0.0.0.0"), Text("0.0.0.0"), 25,
                           info, Text("Ovi"), Text("351234567890123"), 1, Text("Linux (Maemo)"), 0, last);
    };
    const Bytes b = Encoded([&](uint8_t* o, int c) { return hello(o, c, 3); });
    ASSERT_GT(b.size(), 130u);
    // Message 0 gives A0. With more than 127 content bytes the length becomes 81 followed by one
    // byte, so the header takes three bytes and b[2] is the total less 3. The first fields follow
    // at once: 1, then 800 as 03 20.
    EXPECT_EQ(b[0], 0xA0);
    EXPECT_EQ(b[1], 0x81);
    EXPECT_EQ(b[2], b.size() - 3);
    EXPECT_EQ(ToHex(Bytes(b.begin() + 3, b.begin() + 12)), "80 01 01 81 02 03 20 82 02");
    EXPECT_EQ(ToHex(Bytes(b.end() - 6, b.end())), "8F 01 00 90 01 03");

    // [16] only when above 0.
    const Bytes without = Encoded([&](uint8_t* o, int c) { return hello(o, c, 0); });
    // Field [16] costs three bytes, 90 01 03. The content stays above 127 bytes without it, so the
    // header keeps its size and the totals differ by exactly 3.
    EXPECT_EQ(without.size(), b.size() - 3);
    EXPECT_EQ(ToHex(Bytes(without.end() - 3, without.end())), "8F 01 00");
}

TEST(VorlLoginMessages, PingAndServerNoticePositional)
{
    struct Case {
        const char* bytes;
        int result;
        int value;
    };
    // The result is 1 when the message was read, 0 when it is the right kind but a field is
    // missing or cut, and 4 when the header is not that of a ping. In the cut case the field
    // claims two bytes while the message has one left.
    const Case cases[] = {
        { "BF 2C 03 80 01 FF", 1, -1 },
        { "BF 2C 03 80 01 05", 1, 5 },
        { "BF 2C 03 85 01 05", 1, 5 },       // positional: the field tag is not compared
        { "BF 2C 00", 0, 0 },                // missing: the caller's 0 stays
        { "BF 2C 03 80 02 05", 0, 0 },       // runs past the message
        { "BF 2C 06 80 01 07 81 01 09", 1, 7 },   // extra trailing fields are ignored
        { "AC 03 80 01 05", 4, 0 },          // high form only
        { "BF 2D 03 80 01 05", 4, 0 },
        { "BF", 4, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes b = Hex(c.bytes);
        int value = 0;
        EXPECT_EQ(DecodePing(b.data(), (int)b.size(), value), c.result);
        EXPECT_EQ(value, c.value);
    }

    const Bytes notice = Message(45, [](CVorlElementWriter& w) {
        w.IntegerField(0, 3);
        w.StringField(1, Text("Maintenance at noon"));
        w.IntegerField(2, 1);
    });
    int number = 0, toast = 0;
    CTarrowString text;
    EXPECT_EQ(DecodeServerNotice(notice.data(), (int)notice.size(), number, text, toast), 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(Narrow(text), "Maintenance at noon");
    EXPECT_EQ(toast, 1);
    // Without [2]: a missing field, what was read stays.
    const Bytes short2 = Message(45, [](CVorlElementWriter& w) {
        w.IntegerField(0, 4);
        w.StringField(1, Text("x"));
    });
    // Set to a value the message does not contain, so that 9 after the call proves the missing [2]
    // left the output alone, although [0] and [1] were already stored.
    toast = 9;
    EXPECT_EQ(DecodeServerNotice(short2.data(), (int)short2.size(), number, text, toast), 0);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(Narrow(text), "x");
    EXPECT_EQ(toast, 9);
}

TEST(VorlLoginMessages, RedirectInBothForms)
{
    for (const char* form : { "A1", "BF 01" }) {
        SCOPED_TRACE(form);
        // The length 0C is 12: two bytes of field header and the ten characters of the address.
        // Only the bytes before it change with the form.
        const Bytes b = Join(Hex(form), Hex("0C 80 0A 6C 6F 62 62 79 3A 35 30 30 30"));
        CTarrowString address;
        EXPECT_EQ(DecodeRedirect(b.data(), (int)b.size(), address), 1);
        EXPECT_EQ(Narrow(address), "lobby:5000");
    }
    const Bytes empty = Hex("A1 00");
    CTarrowString address(Text("kept"));
    EXPECT_EQ(DecodeRedirect(empty.data(), 2, address), 0);
    EXPECT_EQ(Narrow(address), "kept");
}

TEST(VorlLoginMessages, HelloReplyOptionalTrailingFields)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int serverResult;
        const char* notice;
        int releaseId;
    };
    // Writes the first fields in order and stops after the given count: reply(3) ends after [2].
    // Field [0] is always there.
    auto reply = [](int fields) {
        return Message(2, [fields](CVorlElementWriter& w) {
            w.StringField(0, Text("hi"));
            if (fields > 1) w.IntegerField(1, -1);
            if (fields > 2) w.StringField(2, Text("Please update"));
            if (fields > 3) w.IntegerField(3, 42);
        });
    };
    // The rows rely on the starting values set in the loop: 7, "caller" and 9. Another kind of
    // message leaves all three, while a missing [1] turns the 7 into 0. In the high form row, 128
    // is sent as 00 80, because 80 alone would be read as -128.
    const Case cases[] = {
        { "all", reply(4), 1, -1, "Please update", 42 },
        // Ends after [1]: [2] and [3] keep the caller's values.
        { "ends after [1]", reply(2), 1, -1, "caller", 9 },
        // [3] goes with [2]: stored 0 first.
        { "ends after [2]", reply(3), 1, -1, "Please update", 0 },
        // [1] is mandatory; it was set to 0 first.
        { "missing [1]", reply(1), 0, 0, "caller", 9 },
        { "high form", Join(Hex("BF 02 06"), Hex("80 00 81 02 00 80")), 1, 128, "caller", 9 },
        { "another kind", Hex("A3 03 81 01 05"), 4, 7, "caller", 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTarrowString text, notice(Text("caller"));
        int result = 7, releaseId = 9;
        EXPECT_EQ(DecodeHelloReply(c.bytes.data(), (int)c.bytes.size(), text, result, notice, releaseId), c.result);
        EXPECT_EQ(result, c.serverResult);
        EXPECT_EQ(Narrow(notice), c.notice);
        EXPECT_EQ(releaseId, c.releaseId);
    }
}

TEST(VorlLoginMessages, LoginReplyKeyed)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int id;
        const char* playerName;
        int number4;
    };
    // Fields are matched by number here, so order and gaps do not matter and even an empty message
    // gives 1. An unknown field must be skipped by its whole length: the constructed one holds
    // bytes that look like a [3], and stepping into it would give a wrong name. The cut field
    // claims five bytes with two left, so the result is 0, yet the id read before it stays 7.
    const Case cases[] = {
        // The loop runs to the message's last byte: [4] with one content byte at the very end.
        { "last field [4]", LoginReply("80 01 07 81 01 74 83 02 4A 6F 84 01 05"), 1, 7, "Jo", 5 },
        // An unknown field between [1] and [3] is stepped over whole.
        { "unknown field", LoginReply("80 01 07 81 01 74 89 03 01 02 03 83 02 41 6C"), 1, 7, "Al", 0 },
        { "unknown constructed", LoginReply("80 01 07 AA 04 80 02 83 00 83 01 42"), 1, 7, "B", 0 },
        // Any order.
        { "out of order", LoginReply("83 02 4A 6F 80 01 F9"), 1, -7, "Jo", 0 },
        // Missing [0]: the session's id stays; [4] was stored 0 first.
        { "missing fields", LoginReply("83 01 5A"), 1, 77, "Z", 0 },
        { "empty", LoginReply(""), 1, 77, "n", 0 },
        // A field running past the end stops with what was read.
        { "cut field", LoginReply("80 01 07 83 05 4A 6F"), 0, 7, "n", 0 },
        { "low form", Hex("A6 03 80 01 02"), 1, 2, "n", 0 },
        { "register reply", Hex("A4 03 80 01 02"), 4, 77, "n", 55 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginOut out;
        EXPECT_EQ(out.Decode(c.bytes), c.result);
        EXPECT_EQ(out.id, c.id);
        EXPECT_EQ(Narrow(out.name), c.playerName);
        EXPECT_EQ(out.number4, c.number4);
    }
    LoginOut all;
    // Each text is different, so two outputs swapped in the decoder would show up here; the table
    // above checks only the name among the texts.
    const Bytes full = Message(6, [](CVorlElementWriter& w) {
        w.IntegerField(0, 12);
        w.StringField(1, Text("token"));
        w.StringField(2, Text("two"));
        w.StringField(3, Text("Name"));
        w.IntegerField(4, 4);
        w.StringField(5, Text("five"));
    });
    ASSERT_EQ(all.Decode(full), 1);
    EXPECT_EQ(Narrow(all.token), "token");
    EXPECT_EQ(Narrow(all.text2), "two");
    EXPECT_EQ(Narrow(all.text5), "five");
}

TEST(VorlLoginMessages, RegisterAndEmailCheckReplies)
{
    struct Case {
        const char* bytes;
        bool email;
        int result;
        int code;
        const char* text;
    };
    // A missing [0] is no failure: the code keeps the caller's 0 and the result is 1. Number 83 is
    // above 30 and cannot stand in a single byte; B3 is the one-byte header of message 19, so the
    // email decoder answers 4.
    const Case cases[] = {
        { "A4 06 80 01 03 81 01 78", false, 1, 3, "x" },
        { "BF 04 06 80 01 03 81 01 78", false, 1, 3, "x" },
        { "BF 04 06 81 01 78 80 01 03", false, 1, 3, "x" },
        { "BF 04 03 81 01 78", false, 1, 0, "x" },
        { "A6 03 80 01 03", false, 4, 0, "" },           // a MsgLoginReply
        { "BF 53 07 80 01 01 81 02 73 61", true, 1, 1, "sa" },
        { "BF 53 05 82 00 80 01 02", true, 1, 2, "" },   // unknown [2] stepped over
        { "B3 07 80 01 01 81 02 73 61", true, 4, 0, "" },   // 83 has no low form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes b = Hex(c.bytes);
        int code = 0;
        CTarrowString text;
        const int result = c.email ? DecodeEmailCheckReply(b.data(), (int)b.size(), code, text)
                                   : DecodeRegisterReply(b.data(), (int)b.size(), code, text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Narrow(text), c.text);
    }
}

TEST(VorlLoginMessages, SaltReplySecondTextOnlyWhenNumberedOne)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        const char* salt;
        const char* text;
    };
    const Bytes only = Hex("BF 3A 04 80 02 73 31");
    // The second text is cleared once the salt has been read and before [1] is looked at, which is
    // why the cut [1] gives 0 with the text already empty. Without [0] both outputs keep "old". In
    // the row with more bytes, the length 4 ends the message, so the 81 of the following one must
    // not be taken for its [1].
    const Case cases[] = {
        { "both", Hex("BF 3A 07 80 02 73 31 81 01 78"), 1, "s1", "x" },
        // Only [0], another message after it in the buffer: the second text is emptied.
        { "only [0], more bytes", Join(only, Hex("BF 3A 07 80 02 73 32 81 01 79")), 1, "s1", "" },
        { "only [0]", only, 1, "s1", "" },
        { "next field not [1]", Hex("BF 3A 07 80 02 73 31 82 01 78"), 1, "s1", "" },
        { "empty salt", Hex("BF 3A 02 80 00"), 1, "", "" },
        { "missing [0]", Hex("BF 3A 00"), 0, "old", "old" },
        { "cut [1]", Hex("BF 3A 07 80 02 73 31 81 05 78"), 0, "s1", "" },
        { "low form", Hex("BA 04 80 02 73 31"), 4, "old", "old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTarrowString salt(Text("old")), text(Text("old"));
        EXPECT_EQ(DecodeSaltReply(c.bytes.data(), (int)c.bytes.size(), salt, text), c.result);
        EXPECT_EQ(Narrow(salt), c.salt);
        EXPECT_EQ(Narrow(text), c.text);
    }
}

TEST(VorlLoginMessages, DecodersNeverReadPastTheGivenSize)
{
    // Every prefix of a whole reply decodes without reading beyond it
    // (checked by the sanitizers on exactly sized copies).
    const Bytes full = Message(6, [](CVorlElementWriter& w) {
        w.IntegerField(0, 123456);
        w.StringField(1, CTarrowString(std::string(150, 't').c_str()));
        w.StringField(3, Text("Name"));
        w.IntegerField(4, -2);
    });
    for (size_t n = 0; n <= full.size(); n++) {
        const Bytes prefix(full.begin(), full.begin() + n);
        // A fresh object for each prefix, so an id of 77 shows that this very call stored nothing.
        LoginOut out;
        const int result = out.Decode(prefix);
        // A cut message is not whole: refused before anything is read.
        EXPECT_EQ(result, n == full.size() ? 1 : (n == 0 ? 4 : 0)) << n;
        EXPECT_EQ(out.id, n == full.size() ? 123456 : 77);
    }
}
