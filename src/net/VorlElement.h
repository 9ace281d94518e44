#ifndef TARROW_NET_VORLELEMENT_H
#define TARROW_NET_VORLELEMENT_H

#include "core/TarrowTypes.h"
#include "net/VorlDateTime.h"

class CTarrowString;
class CTarrowPtrList;

/*
===============================================================================

    Message elements of the platform protocol

    Every message between the client and the platform's servers is one
    tag-length-value element with BER-style tags and lengths; its content is
    a sequence of fields, each an element with a one-byte context tag. Every
    multi-byte number is big-endian.

    Message tag   low form   A0|n        message numbers 0 to 30
                  high form  BF n        any number 0 to 127 (written above 30)
    Length        short form 00-7F       the content length
                  long form  80|k, then k bytes (k = low four bits, 1 to 4);
                             80 alone is length 0; k above 4 is refused
    Field tag     80|i       primitive field i (0 to 30)
                  A0|i       constructed field i: a list of items
    List item     02 len v   an INTEGER item
                  30 len ..  a record item (a SEQUENCE holding context fields)

    Values (the content after a tag and its length):
    INTEGER       minimal two's complement, 1 to 4 bytes (0 is 01 00,
                  128 is 02 00 80, -129 is 02 FF 7F)
    INTEGER64     a non-negative value in the same minimal form, 1 to 8
                  bytes; read right-aligned without sign extension
    BOOLEAN       a one-byte INTEGER, 01 00 or 01 01
    STRING        16-bit units as bytes: below 0x80 one byte, any other unit
                  as the two-byte UTF-8 form of U+0080-U+00FF; only the low
                  eight bits of a unit travel (U+20AC arrives as U+00AC)
    OCTETS        the bytes as they are
    date-time     a STRING "%d.%d.%d %d:%d:%d" (day.month.year h:m:s)

    Conventions of every function here:
    - Writers take (out, capacity, value) and return the bytes written, or -1
      when they do not fit in capacity (nothing is written then). With a null
      out they write nothing and return the size the value needs.
    - Readers take (bytes, available, out value) where available is the
      number of bytes up to the end of the enclosing element; they return the
      bytes consumed, or a negative result (INCOMPLETE or REFUSED) without
      touching the output. No reader looks at a byte at or past available.
    - Lengths are bounded: an element larger than MAX_ELEMENT_SIZE, or a
      length of more than four length bytes, is REFUSED; an INTEGER of more
      than 4 (INTEGER64: 8) content bytes is REFUSED.
    - Nothing allocates except ReadString and ReadDateTime (the text's
      units).
    - A stream is cut into messages with GetElementSize; a REFUSED size means
      the peer is not speaking this protocol and the link should be dropped.

    This layer knows no message; message tables are built on it (see
    CVorlElementReader and CVorlElementWriter for cursors over a message).

===============================================================================
*/

namespace VorlElement {

enum {
    HIGH_FORM = 0xBF,          // first byte of a high-form message tag
    LOW_FORM = 0xA0,           // low-form message tag: LOW_FORM | number
    FIELD = 0x80,              // primitive field tag: FIELD | number
    LIST_FIELD = 0xA0,         // constructed field tag: LIST_FIELD | number
    INTEGER_ITEM = 0x02,       // universal INTEGER item of a list
    SEQUENCE_ITEM = 0x30,      // universal SEQUENCE (record) item of a list
    NUMBER_MASK = 0x1F,        // field or item number: tag & NUMBER_MASK
    MAX_LOW_FORM = 30          // highest number written in the low form
};

// Results of readers besides the consumed size.
const int INCOMPLETE = -1;     // the bytes end before the element does
const int REFUSED = -2;        // a length or value beyond the limits

const int MAX_LENGTH_BYTES = 4;
// Largest whole element (tag, length bytes and content) accepted or written.
const int MAX_ELEMENT_SIZE = 16 * 1024 * 1024;

// --- message framing ---

// The message number: the second byte after BF, else the first byte & 0x1F;
// INCOMPLETE when available does not hold the tag.
int ReadMessageTag(const uint8_t* bytes, int available);
// 2 when the first byte is BF, else 1 (reads only bytes[0]).
int GetTagSize(const uint8_t* bytes);
// The tag of message number 0-127 in the form the client writes: the low
// form up to 30, else the high form. 1 or 2 bytes, or -1 (no fit or bad
// number).
int WriteMessageTag(uint8_t* out, int capacity, int number);
// The whole size of the element that begins at bytes (tag, length bytes and
// content), known as soon as its tag and length are there: the content need
// not be. INCOMPLETE while the tag or the length is not complete; REFUSED
// for a length of more than four bytes or an element above MAX_ELEMENT_SIZE
// (the stream can then never be resynchronised). For stream reassembly.
int GetElementSize(const uint8_t* bytes, int available);

// --- lengths ---

// The short form below 128, else the minimal long form: 1 to 5 bytes.
int WriteLength(uint8_t* out, int capacity, int length);
// Reads a length; returns the header bytes (1 + k). The length is the
// declared one: the caller compares it with what follows.
int ReadLength(const uint8_t* bytes, int available, int& length);

// --- values: each reader starts at the value's length byte ---

int WriteInteger(uint8_t* out, int capacity, int value);
int ReadInteger(const uint8_t* bytes, int available, int& value);
int WriteInteger64(uint8_t* out, int capacity, uint64_t value);
int ReadInteger64(const uint8_t* bytes, int available, uint64_t& value);
// 01 and the value's low byte; read back with ReadInteger.
int WriteBoolean(uint8_t* out, int capacity, int value);
int WriteString(uint8_t* out, int capacity, const CTarrowString& text);
// A last content byte of C0 or more (a two-byte form cut by the element's
// end) reads as that byte's own unit. REFUSED also when the units cannot be
// allocated.
int ReadString(const uint8_t* bytes, int available, CTarrowString& text);
// True when every unit of the text travels unchanged (none above U+00FF).
// Texts typed by the user are checked with it before they are sent.
bool CanCarryText(const CTarrowString& text);
int WriteOctets(uint8_t* out, int capacity, const void* data, int size);
// data points at the content inside bytes; nothing is copied.
int ReadOctets(const uint8_t* bytes, int available, const uint8_t*& data, int& size);
// Reads a STRING and parses it with ParseDateTime.
int ReadDateTime(const uint8_t* bytes, int available, CVorlDateTime& dateTime);

// --- helpers over decoded values ---

// Scans "%d.%d.%d %d:%d:%d" into day, month, year, hour, minute, second;
// fields the text does not reach keep their values.
void ParseDateTime(const CTarrowString& text, CVorlDateTime& dateTime);
// 1 when a is later, -1 when earlier, 0 when equal (year first).
int CompareDateTime(const CVorlDateTime& a, const CVorlDateTime& b);
// The value of the hexadecimal digits at the end of the text, read back from
// the last unit up to the first that is not a digit (wrapping at 32 bits).
int ParseHex(const CTarrowString& text);
// The first item whose leading int equals key, or null.
void* FindRecordById(const CTarrowPtrList& list, int key);

}  // namespace VorlElement

#endif
