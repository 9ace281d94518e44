#ifndef TARROW_NET_VORLLOGINMESSAGES_H
#define TARROW_NET_VORLLOGINMESSAGES_H

#include "core/TarrowTypes.h"

class CTarrowString;

/*
===============================================================================

    Codecs of the login and account messages; the rules of every codec

    Encoders (Encode<Message>) take the output buffer and its capacity and
    every field value in field order; they return the size of the whole
    message, or -1 when it does not fit in capacity (nothing is written).
    With a null out they return the size the message needs. Messages 0-30
    are written in the low form A0|n, higher ones in the high form BF n;
    lengths short below 128, else minimal long form.

    Decoders (Decode<Message>) take the message bytes and the size of the
    whole element (VorlElement::GetElementSize; further bytes after it are
    never read) and one output per field. Results:
        1  decoded (also when optional fields were absent)
        4  the tag is another kind or form; no output is touched
        0  a field is missing, out of place (decoders that check numbers),
           or runs past the message; the outputs read before keep their
           values
        7  a record could not be allocated; records appended so far stay
    Outputs the message does not carry keep the caller's values, except where
    a decoder's line names a value it stores first.

    Manners: positional (fields in table order, tag bytes stepped over
    unexamined), positional with number checks, keyed (any order, unknown
    fields stepped over whole), optional trailing fields (read only when the
    content goes on).

===============================================================================
*/

namespace VorlCodec {

// MsgHello [0], low form. Fields [0] to [16]; [16] only when above 0.
int EncodeHello(uint8_t* out, int capacity, int version, int width, int height, const CTarrowString& model,
                const CTarrowString& systemVersion, int field5, int field6, const CTarrowString& address7,
                const CTarrowString& address8, int field9, const CTarrowString& clientText,
                const CTarrowString& resellerId, const CTarrowString& deviceId, int field13,
                const CTarrowString& systemName, int field15, int field16);

// MsgRedirect [1], both forms, positional: [0] "host:port".
int DecodeRedirect(const uint8_t* bytes, int size, CTarrowString& address);

// MsgHelloReply [2], both forms, positional with optional trailing fields.
// Stores 0 into result before reading [1]; notice [2] and releaseId [3] are
// read only when the content goes on after [1] (releaseId set 0 first).
int DecodeHelloReply(const uint8_t* bytes, int size, CTarrowString& text, int& result, CTarrowString& notice,
                     int& releaseId);

// MsgRegister [3], low form.
int EncodeRegister(uint8_t* out, int capacity, const CTarrowString& name, const CTarrowString& digest,
                   const CTarrowString& email, const CTarrowString& text3, const CTarrowString& text4, int number5);

// MsgRegisterReply [4], both forms, keyed: [0] code, [1] text.
int DecodeRegisterReply(const uint8_t* bytes, int size, int& code, CTarrowString& text);

// MsgLogin [5], low form.
int EncodeLogin(uint8_t* out, int capacity, const CTarrowString& name, const CTarrowString& digest, int number2,
                const CTarrowString& text3);

// MsgLoginReply [6], both forms, keyed. Stores 0 into number4 first.
int DecodeLoginReply(const uint8_t* bytes, int size, int& playerId, CTarrowString& token, CTarrowString& text2,
                     CTarrowString& name, int& number4, CTarrowString& text5);

// MsgPing [44], high form; decoder positional.
int EncodePing(uint8_t* out, int capacity, int value);
int DecodePing(const uint8_t* bytes, int size, int& value);

// MsgServerNotice [45] as received, high form, positional: [0] number,
// [1] text, [2] toast flag. (The encoder is with the further kinds.)
int DecodeServerNotice(const uint8_t* bytes, int size, int& number, CTarrowString& text, int& toast);

// MsgSaltRequest [57], high form.
int EncodeSaltRequest(uint8_t* out, int capacity, const CTarrowString& name);

// MsgSaltReply [58], high form, positional: [0] salt; [1] read only when the
// next field is numbered 1, else set empty.
int DecodeSaltReply(const uint8_t* bytes, int size, CTarrowString& salt, CTarrowString& text);

// MsgLogout [59]: BF 3B 00.
int EncodeLogout(uint8_t* out, int capacity);

// MsgEmailCheck [82], high form.
int EncodeEmailCheck(uint8_t* out, int capacity, const CTarrowString& email, const CTarrowString& text);

// MsgEmailCheckReply [83], high form, keyed: [0] code, [1] salt.
int DecodeEmailCheckReply(const uint8_t* bytes, int size, int& code, CTarrowString& salt);

}  // namespace VorlCodec

#endif
