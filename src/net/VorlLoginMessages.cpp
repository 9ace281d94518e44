/*
 * Translates login and account messages between plain values and tagged bytes. Encoders hand
 * CVorlElementWriter::Message a message number and a lambda that writes the numbered fields.
 * Decoders first let Open check the tag and pass its result on unless it is 1, then read either in
 * sequence with Field or by number through ForEachField. No state outlives a call, and what a
 * failed decode has already stored stays in the caller's variables.
 */
#include "net/VorlLoginMessages.h"

#include "net/VorlCodecSupport.h"
#include "net/VorlMessageKind.h"

namespace VorlCodec {

// Many neighbouring parameters share a type, so a swapped pair still compiles and goes out under
// the wrong field number. Keep the argument order and the numbers below in step.
int EncodeHello(uint8_t* out, int capacity, int version, int width, int height, const CTarrowString& model,
                const CTarrowString& systemVersion, int field5, int field6, const CTarrowString& address7,
                const CTarrowString& address8, int field9, const CTarrowString& clientText,
                const CTarrowString& resellerId, const CTarrowString& deviceId, int field13,
                const CTarrowString& systemName, int field15, int field16)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_HELLO, [&](CVorlElementWriter& w) {
        w.IntegerField(0, version);
        w.IntegerField(1, width);
        w.IntegerField(2, height);
        w.StringField(3, model);
        w.StringField(4, systemVersion);
        w.IntegerField(5, field5);
        w.IntegerField(6, field6);
        w.StringField(7, address7);
        w.StringField(8, address8);
        w.IntegerField(9, field9);
        w.StringField(10, clientText);
        w.StringField(11, resellerId);
        w.StringField(12, deviceId);
        w.IntegerField(13, field13);
        w.StringField(14, systemName);
        w.IntegerField(15, field15);
        // A value of 0 or less leaves the field out. As it is the last one, no other field changes
        // its place in the message.
        if (field16 > 0) w.IntegerField(16, field16);
    });
}

int DecodeRedirect(const uint8_t* bytes, int size, CTarrowString& address)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_REDIRECT, BOTH_FORMS);
    if (open != 1) return open;
    return Field(r, address) ? 1 : 0;
}

int DecodeHelloReply(const uint8_t* bytes, int size, CTarrowString& text, int& result, CTarrowString& notice,
                     int& releaseId)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_HELLO_REPLY, BOTH_FORMS);
    if (open != 1) return open;
    // Stored only after Open has accepted the tag, so a message of another kind leaves the
    // caller's value alone.
    result = 0;
    if (!Field(r, text) || !Field(r, result)) return 0;
    // Content ending here is complete: notice and releaseId keep what the caller had. With a
    // notice but nothing after it, the result is also 1, but releaseId has become 0.
    if (r.AtEnd()) return 1;
    if (!Field(r, notice)) return 0;
    releaseId = 0;
    if (r.AtEnd()) return 1;
    return Field(r, releaseId) ? 1 : 0;
}

int EncodeRegister(uint8_t* out, int capacity, const CTarrowString& name, const CTarrowString& digest,
                   const CTarrowString& email, const CTarrowString& text3, const CTarrowString& text4, int number5)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_REGISTER, [&](CVorlElementWriter& w) {
        w.StringField(0, name);
        w.StringField(1, digest);
        w.StringField(2, email);
        w.StringField(3, text3);
        w.StringField(4, text4);
        w.IntegerField(5, number5);
    });
}

// A keyed message of an INTEGER [0] and a STRING [1].
static int DecodeCodeAndText(const uint8_t* bytes, int size, int number, TagForms forms, int& code,
                             CTarrowString& text)
{
    // Shared by the register reply and the email check reply, which differ in message number and
    // accepted tag forms.
    CVorlElementReader r;
    const int open = Open(r, bytes, size, number, forms);
    if (open != 1) return open;
    // The lambda returns a verdict for each field. The cast on FIELD_UNKNOWN is needed because
    // every return of a lambda with a deduced type must have the same type, here int.
    const bool ok = ForEachField(r, [&](int field, CVorlElementReader& v) {
        if (field == 0) return Known(v.Integer(code));
        if (field == 1) return Known(v.String(text));
        return (int)FIELD_UNKNOWN;
    });
    // Nothing records which fields were seen. A message with only [1] therefore gives 1 and leaves
    // code as the caller set it.
    return ok ? 1 : 0;
}

int DecodeRegisterReply(const uint8_t* bytes, int size, int& code, CTarrowString& text)
{
    return DecodeCodeAndText(bytes, size, VORL_MSG_REGISTER_REPLY, BOTH_FORMS, code, text);
}

int EncodeLogin(uint8_t* out, int capacity, const CTarrowString& name, const CTarrowString& digest, int number2,
                const CTarrowString& text3)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_LOGIN, [&](CVorlElementWriter& w) {
        w.StringField(0, name);
        w.StringField(1, digest);
        w.IntegerField(2, number2);
        w.StringField(3, text3);
    });
}

int DecodeLoginReply(const uint8_t* bytes, int size, int& playerId, CTarrowString& token, CTarrowString& text2,
                     CTarrowString& name, int& number4, CTarrowString& text5)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_LOGIN_REPLY, BOTH_FORMS);
    if (open != 1) return open;
    // Only number4 gets a preset. To tell an absent playerId or token from a received one, the
    // caller has to set these before the call.
    number4 = 0;
    // Fields are matched by number, so their order in the message does not matter; a number
    // outside 0 to 5 is reported as unknown and does not fail the decode.
    const bool ok = ForEachField(r, [&](int field, CVorlElementReader& v) {
        switch (field) {
        case 0: return Known(v.Integer(playerId));
        case 1: return Known(v.String(token));
        case 2: return Known(v.String(text2));
        case 3: return Known(v.String(name));
        case 4: return Known(v.Integer(number4));
        case 5: return Known(v.String(text5));
        default: return (int)FIELD_UNKNOWN;
        }
    });
    return ok ? 1 : 0;
}

int EncodePing(uint8_t* out, int capacity, int value)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_PING,
                                       [&](CVorlElementWriter& w) { w.IntegerField(0, value); });
}

// Only the high form is accepted here, unlike the replies above that pass BOTH_FORMS.
int DecodePing(const uint8_t* bytes, int size, int& value)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_PING, HIGH_FORM);
    if (open != 1) return open;
    return Field(r, value) ? 1 : 0;
}

int DecodeServerNotice(const uint8_t* bytes, int size, int& number, CTarrowString& text, int& toast)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_SERVER_NOTICE, HIGH_FORM);
    if (open != 1) return open;
    // The conditional applies to the whole && chain, which stops at the first failure. If text
    // cannot be read, number is already stored and toast is untouched.
    return Field(r, number) && Field(r, text) && Field(r, toast) ? 1 : 0;
}

int EncodeSaltRequest(uint8_t* out, int capacity, const CTarrowString& name)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_SALT_REQUEST,
                                       [&](CVorlElementWriter& w) { w.StringField(0, name); });
}

int DecodeSaltReply(const uint8_t* bytes, int size, CTarrowString& salt, CTarrowString& text)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_SALT_REPLY, HIGH_FORM);
    if (open != 1) return open;
    if (!Field(r, salt)) return 0;
    // Emptied only once the salt has been read, so a message that fails on the salt leaves text as
    // it was.
    text.Empty();
    // Looks at the next field number without consuming it. A message holding just the salt gives 1
    // with text empty; a field [1] that is present but unreadable gives 0.
    if (r.PeekNumber() != 1) return 1;
    return Field(r, text) ? 1 : 0;
}

int EncodeLogout(uint8_t* out, int capacity)
{
    // The lambda writes no fields, so the length byte is 0. The number 59 is 3B in hexadecimal and
    // fits in the one byte after BF.
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_LOGOUT, [](CVorlElementWriter&) {});
}

int EncodeEmailCheck(uint8_t* out, int capacity, const CTarrowString& email, const CTarrowString& text)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_EMAIL_CHECK, [&](CVorlElementWriter& w) {
        w.StringField(0, email);
        w.StringField(1, text);
    });
}

int DecodeEmailCheckReply(const uint8_t* bytes, int size, int& code, CTarrowString& salt)
{
    // The helper's text output receives field [1], which is the salt in this message.
    return DecodeCodeAndText(bytes, size, VORL_MSG_EMAIL_CHECK_REPLY, HIGH_FORM, code, salt);
}

}  // namespace VorlCodec
