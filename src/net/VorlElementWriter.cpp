/*
 * Appends elements at out + size, or just adds up their sizes when out is null. Value methods pass
 * the result of a VorlElement writer to Advance, which grows size or sets failed; field methods
 * put a tag byte before the value. Once set, failed stays set, so a caller can chain writes and
 * check once at the end.
 */
#include "net/VorlElementWriter.h"

using namespace VorlElement;

void CVorlElementWriter::Advance(int written)
{
    if (failed) return;
    if (written < 0) {
        failed = true;
        return;
    }
    size += written;
}

void CVorlElementWriter::Byte(int byte)
{
    if (failed) return;
    // Room is checked just when writing: a counting writer has capacity 0, so its Room() is 0 or
    // negative.
    if (out && Room() < 1) {
        failed = true;
        return;
    }
    if (out) out[size] = (uint8_t)byte;
    size++;
}

void CVorlElementWriter::Length(int length)
{
    if (!failed) Advance(WriteLength(Next(), Room(), length));
}

void CVorlElementWriter::Integer(int value)
{
    if (!failed) Advance(WriteInteger(Next(), Room(), value));
}

void CVorlElementWriter::Integer64(uint64_t value)
{
    if (!failed) Advance(WriteInteger64(Next(), Room(), value));
}

void CVorlElementWriter::Boolean(int value)
{
    if (!failed) Advance(WriteBoolean(Next(), Room(), value));
}

void CVorlElementWriter::String(const CTarrowString& text)
{
    if (!failed) Advance(WriteString(Next(), Room(), text));
}

void CVorlElementWriter::Octets(const void* data, int count)
{
    if (!failed) Advance(WriteOctets(Next(), Room(), data, count));
}

void CVorlElementWriter::IntegerField(int number, int value)
{
    // number has to fit the low five bits of the tag: 3 gives 83. A tag that fits stays in the
    // buffer even if the value after it fails.
    Byte(FIELD | number);
    Integer(value);
}

void CVorlElementWriter::Integer64Field(int number, uint64_t value)
{
    Byte(FIELD | number);
    Integer64(value);
}

void CVorlElementWriter::BooleanField(int number, int value)
{
    Byte(FIELD | number);
    Boolean(value);
}

void CVorlElementWriter::StringField(int number, const CTarrowString& text)
{
    Byte(FIELD | number);
    String(text);
}

void CVorlElementWriter::OctetsField(int number, const void* data, int count)
{
    Byte(FIELD | number);
    Octets(data, count);
}

void CVorlElementWriter::IntegerItem(int value)
{
    Byte(INTEGER_ITEM);
    Integer(value);
}

void CVorlElementWriter::IntegerListField(int number, const int* values, int count)
{
    // Values 5 and 7 under number 3 become A3 06 02 01 05 02 01 07.
    Constructed(LIST_FIELD | number, [&](CVorlElementWriter& w) {
        for (int i = 0; i < count; i++) w.IntegerItem(values[i]);
    });
}
