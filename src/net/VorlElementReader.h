#ifndef TARROW_NET_VORLELEMENTREADER_H
#define TARROW_NET_VORLELEMENTREADER_H

#include "net/VorlElement.h"

class CTarrowString;

/*
===============================================================================

    A bounded cursor over the content of a message or of one of its fields.

    The reader holds a position and an end; nothing it does looks at or past
    the end. Value reads (Integer, String, ...) start at a value's length
    byte, as VorlElement's readers do; field tags are consumed separately
    with SkipByte or checked first with PeekNumber. A read that fails (the
    value runs past the end, or a limit of VorlElement is hit) returns false,
    leaves its output and the position unchanged.

        CVorlElementReader r;
        if (r.OpenMessage(bytes, size) != 44) ...      // MsgPing
        int value;
        if (r.SkipByte() && r.Integer(value)) ...       // field [0]

===============================================================================
*/
class CVorlElementReader {
public:
    CVorlElementReader() : position(nullptr), end(nullptr) {}
    CVorlElementReader(const uint8_t* bytes, int size) : position(bytes), end(bytes + (size > 0 ? size : 0)) {}

    // Positions the reader at the content of the message that begins at
    // bytes; the content ends where the message's length says (bytes after
    // it are not read). Returns the message number, or -1 when the message
    // is not whole within size or its length is refused (the reader is then
    // empty).
    int OpenMessage(const uint8_t* bytes, int size);
    // Positions the reader at the content as OpenMessage does, without
    // looking at the tag beyond its size. True when the message is whole.
    bool SkipMessageHeader(const uint8_t* bytes, int size);

    bool AtEnd() const { return position >= end; }
    int GetRemaining() const { return (int)(end - position); }
    const uint8_t* GetPosition() const { return position; }

    // The next byte, or -1 at the end.
    int PeekByte() const { return AtEnd() ? -1 : *position; }
    // The next tag's number (byte & 0x1F), or -1 at the end.
    int PeekNumber() const { return AtEnd() ? -1 : (*position & VorlElement::NUMBER_MASK); }
    // Steps over one byte (a tag); false at the end.
    bool SkipByte();
    // Steps over the byte when the next byte equals it; false otherwise.
    bool SkipIf(int byte);
    // Steps over a value at its length byte: length and content.
    bool SkipValue();
    // Steps over a whole element at the position: tag, length and content.
    bool SkipElement();

    // Values, from their length byte.
    bool Integer(int& value);
    bool Integer64(uint64_t& value);
    bool String(CTarrowString& text);
    bool DateTime(CVorlDateTime& dateTime);
    // data points inside the message.
    bool Octets(const uint8_t*& data, int& size);
    // A reader over the content that follows a length byte (a constructed
    // field or a list item); the position moves past that content.
    bool Content(CVorlElementReader& content);
    // A list item: steps over a leading SEQUENCE tag (30) when there is one,
    // then as Content.
    bool Item(CVorlElementReader& content);

private:
    // Moves past what a VorlElement reader consumed; false for its failure.
    bool Advance(int used);

    const uint8_t* position;
    const uint8_t* end;
};

#endif
