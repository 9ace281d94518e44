/*
 * Walks a byte cursor through tag-length-value data that stays in the caller's buffer. OpenMessage
 * or SkipMessageHeader sets position and end from the message's length; value reads then hand
 * position and the remaining count to a VorlElement function and pass its result to Advance.
 * Content and Item open nested readers on the same bytes, so the buffer must outlive them too.
 */
#include "net/VorlElementReader.h"

#include "core/TarrowString.h"

using namespace VorlElement;

int CVorlElementReader::OpenMessage(const uint8_t* bytes, int size)
{
    // Cleared here as well, because a refused tag returns before SkipMessageHeader gets to clear
    // them.
    position = end = nullptr;
    const int number = ReadMessageTag(bytes, size);
    if (number < 0 || !SkipMessageHeader(bytes, size)) return -1;
    return number;
}

bool CVorlElementReader::SkipMessageHeader(const uint8_t* bytes, int size)
{
    position = end = nullptr;
    if (!bytes || size < 2) return false;
    const int tag = GetTagSize(bytes);
    int length = 0;
    const int header = ReadLength(bytes + tag, size - tag, length);
    // For BF 2C 03 80 01 FF with size 6, tag is 2, header 1 and length 3, which just fits 6 - 2 -
    // 1. Subtracting from size avoids the overflow that adding a huge length could cause.
    if (header < 0 || length > size - tag - header) return false;
    position = bytes + tag + header;
    end = position + length;
    return true;
}

bool CVorlElementReader::SkipByte()
{
    if (AtEnd()) return false;
    position++;
    return true;
}

bool CVorlElementReader::SkipIf(int byte)
{
    if (PeekByte() != byte) return false;
    position++;
    return true;
}

bool CVorlElementReader::SkipValue()
{
    CVorlElementReader content;
    return Content(content);
}

bool CVorlElementReader::SkipElement()
{
    const uint8_t* start = position;
    if (SkipByte() && SkipValue()) return true;
    position = start;
    return false;
}

bool CVorlElementReader::Advance(int used)
{
    if (used < 0) return false;
    position += used;
    return true;
}

bool CVorlElementReader::Integer(int& value)
{
    return Advance(ReadInteger(position, GetRemaining(), value));
}

bool CVorlElementReader::Integer64(uint64_t& value)
{
    return Advance(ReadInteger64(position, GetRemaining(), value));
}

bool CVorlElementReader::String(CTarrowString& text)
{
    return Advance(ReadString(position, GetRemaining(), text));
}

bool CVorlElementReader::DateTime(CVorlDateTime& dateTime)
{
    return Advance(ReadDateTime(position, GetRemaining(), dateTime));
}

bool CVorlElementReader::Octets(const uint8_t*& data, int& size)
{
    return Advance(ReadOctets(position, GetRemaining(), data, size));
}

bool CVorlElementReader::Content(CVorlElementReader& content)
{
    const uint8_t* data = nullptr;
    int size = 0;
    if (!Octets(data, size)) return false;
    content.position = data;
    content.end = data + size;
    return true;
}

bool CVorlElementReader::Item(CVorlElementReader& content)
{
    const uint8_t* start = position;
    // The result is ignored since the tag is optional: 30 03 02 01 05 and 03 02 01 05 both give
    // the content 02 01 05.
    SkipIf(SEQUENCE_ITEM);
    if (Content(content)) return true;
    position = start;
    return false;
}
