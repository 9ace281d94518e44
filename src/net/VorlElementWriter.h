#ifndef TARROW_NET_VORLELEMENTWRITER_H
#define TARROW_NET_VORLELEMENTWRITER_H

#include "net/VorlElement.h"

class CTarrowString;

/*
===============================================================================

    A bounded writer of elements into a caller's buffer.

    Writes go to out up to capacity; the first write that would not fit marks
    the writer failed and it writes nothing more. With a null out the writer
    only counts, which is how constructed fields and messages learn their
    content length before writing it: Constructed and Message run the given
    content function twice, once counting and once writing.

        int size = CVorlElementWriter::Message(out, capacity, 44,
            [&](CVorlElementWriter& w) { w.IntegerField(0, -1); });
        // BF 2C 03 80 01 FF, size 6; -1 when it does not fit

    Message (out null) returns the size the message needs, so a caller can
    size its buffer first.

===============================================================================
*/
class CVorlElementWriter {
public:
    CVorlElementWriter(uint8_t* out, int capacity) : out(out), capacity(capacity), size(0), failed(false) {}

    int GetSize() const { return size; }
    bool Failed() const { return failed; }

    void Byte(int byte);
    void Length(int length);
    // Values: length and content.
    void Integer(int value);
    void Integer64(uint64_t value);
    void Boolean(int value);
    void String(const CTarrowString& text);
    void Octets(const void* data, int count);

    // Primitive fields: the tag 80 | number, then the value.
    void IntegerField(int number, int value);
    void Integer64Field(int number, uint64_t value);
    void BooleanField(int number, int value);
    void StringField(int number, const CTarrowString& text);
    void OctetsField(int number, const void* data, int count);
    // A universal INTEGER list item: 02, length, content.
    void IntegerItem(int value);
    // A list field A0 | number holding one INTEGER item per value.
    void IntegerListField(int number, const int* values, int count);

    // An element with the given tag byte whose content content() writes.
    // Counting runs content once, writing twice (once to count it).
    template <typename F> void Constructed(int tag, F&& content) {
        CVorlElementWriter counter(nullptr, 0);
        content(counter);
        Byte(tag);
        Length(counter.GetSize());
        if (out) {
            content(*this);
        } else {
            Advance(counter.Failed() ? -1 : counter.GetSize());
        }
    }
    // A whole message of the given number (tag form as WriteMessageTag):
    // its size, or -1 when it does not fit in capacity (nothing is written)
    // or exceeds MAX_ELEMENT_SIZE. Out null: the size it needs.
    template <typename F> static int Message(uint8_t* out, int capacity, int number, F&& content) {
        CVorlElementWriter counter(nullptr, 0);
        content(counter);
        const int tag = VorlElement::WriteMessageTag(nullptr, 0, number);
        const int length = VorlElement::WriteLength(nullptr, 0, counter.GetSize());
        if (counter.Failed() || tag < 0 || length < 0 ||
            counter.GetSize() > VorlElement::MAX_ELEMENT_SIZE - tag - length)
            return -1;
        const int total = tag + length + counter.GetSize();
        if (!out) return total;
        if (total > capacity) return -1;
        CVorlElementWriter writer(out, capacity);
        writer.Advance(VorlElement::WriteMessageTag(out, capacity, number));
        writer.Length(counter.GetSize());
        content(writer);
        return writer.Failed() ? -1 : writer.GetSize();
    }

private:
    // Where the next write goes (null when counting) and the room left.
    uint8_t* Next() const { return out ? out + size : nullptr; }
    int Room() const { return capacity - size; }
    // Takes the result of a VorlElement writer.
    void Advance(int written);

    uint8_t* out;
    int capacity;
    int size;
    bool failed;
};

#endif
