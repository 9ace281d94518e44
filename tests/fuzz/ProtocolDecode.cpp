// Runs every message decoder of the platform protocol over one message.
//
// Input: a message as a server would send it. Each decoder gets it as it is
// (most then answer 4, another kind) and once more with the message's tag
// replaced by the decoder's own, so that every decoder parses every content.
// The element readers and the stream framing run over the same bytes.
// Decoders get exactly sized copies: any read past a message shows.
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "net/VorlMessages.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

using namespace VorlCodec;

namespace {

// Traps rather than using assert, so a broken rule stops the run in builds with NDEBUG too, and
// the fuzzer keeps the input that caused it.
void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// Bounds what a decoder may return for any bytes at all. A decoder that gains a new result code
// has to be allowed here first, or the first input reaching that code traps.
void CheckResult(int result)
{
    Check(result == 0 || result == 1 || result == 4 || result == 7);
}

// T is named by hand at each call and has to be the record type the decoder put in the list,
// because the records are deleted as T.
template <typename T> void Free(CTarrowPtrList& list)
{
    VorlDeleteRecords<T>(list);
}

// One row of the table below. The number is what Retagged writes into the tag, and decode is a
// plain function pointer, so the lambdas stored in it cannot capture anything.
struct Decoder {
    int number;
    int (*decode)(const uint8_t* bytes, int size);
};

// Supplies the two outputs of decoders that yield a code and a text, so that rows 4 and 83 need
// only name their decoder.
int Strings2(const uint8_t* b, int n, int (*decode)(const uint8_t*, int, int&, CTarrowString&))
{
    int code = 0;
    CTarrowString text;
    return decode(b, n, code, text);
}

// A decoder that fills one list of records of type T.
template <typename T, int (*D)(const uint8_t*, int, CTarrowPtrList&)> int DecodeList(const uint8_t* b, int n)
{
    // D is a template argument, not a parameter, which gives each instance the signature the table
    // needs. The list is freed whatever the result is, so records added before a decode failed do
    // not leak.
    CTarrowPtrList list;
    const int r = D(b, n, list);
    Free<T>(list);
    return r;
}

// A caller's list of records with the ids 0, 1 and 2.
template <typename T> void AddIds(CTarrowPtrList& records)
{
    // Messages 26 and 68 are decoded against a list that already holds records. Small consecutive
    // ids give the input's bytes a fair chance of naming one of them.
    for (int id = 0; id < 3; id++) {
        T* record = new T();
        record->id = id;
        records.Add(record);
    }
}

// The order of the rows does not matter. A number has to stay below 128, because Retagged writes
// it as a single byte and the top bit of that byte would announce another tag byte.
const Decoder kDecoders[] = {
    { 1, [](const uint8_t* b, int n) { CTarrowString s; return DecodeRedirect(b, n, s); } },
    { 2, [](const uint8_t* b, int n) {
          CTarrowString t, notice;
          int result = 0, release = 0;
          return DecodeHelloReply(b, n, t, result, notice, release);
      } },
    { 4, [](const uint8_t* b, int n) { return Strings2(b, n, DecodeRegisterReply); } },
    { 6, [](const uint8_t* b, int n) {
          int id = 0, n4 = 0;
          CTarrowString token, t2, name, t5;
          return DecodeLoginReply(b, n, id, token, t2, name, n4, t5);
      } },
    { 8, [](const uint8_t* b, int n) {
          CTarrowPtrList entries;
          int a = 0, g = 0, s = 0;
          const int r = DecodeFindOpponentReply(b, n, entries, a, g, s);
          Free<CVorlPlayerEntry>(entries);
          return r;
      } },
    { 12, [](const uint8_t* b, int n) {
          CVorlGameServerInfo info;
          const int r = DecodeGameServer(b, n, info);
          // The players are deleted here by their own type, also when the decode failed part way.
          Free<CVorlPlayerEntry>(info.players);
          return r;
      } },
    { 13, [](const uint8_t* b, int n) {
          std::vector<uint8_t> buffer(GAME_DATA_CAPACITY);
          // Starting at -1 makes a decoder that answers 1 without setting the count fail the check
          // below. On other results the count is not looked at.
          int copied = -1;
          const int r = DecodeGameData(b, n, buffer.data(), GAME_DATA_CAPACITY, copied);
          Check(r != 1 || (copied >= 0 && copied <= GAME_DATA_CAPACITY));
          return r;
      } },
    { 20, [](const uint8_t* b, int n) {
          int total = 0, offset = 0, filter = 0;
          // All slots start null, so the loop below can delete the ten of them after any result:
          // the ones left unfilled are null, and deleting null does nothing.
          CVorlPlayerRecord* slots[10] = {};
          const int r = DecodePlayerQueryReply(b, n, total, offset, filter, slots, 10);
          for (CVorlPlayerRecord* s : slots) delete s;
          return r;
      } },
    { 21, [](const uint8_t* b, int n) {
          int a = 0, c = 0, k = 0, v = 0;
          CTarrowString t, name;
          return DecodeRelation(b, n, a, c, k, v, t, name);
      } },
    { 39, [](const uint8_t* b, int n) {
          int a = 0, c = 0;
          CTarrowString name, t;
          return DecodeChallengeReceived(b, n, a, c, name, t);
      } },
    { 40, [](const uint8_t* b, int n) {
          int o = 0, a = 0, c = 0, d = 0;
          CTarrowString name, t;
          return DecodeChallengeAnswer(b, n, o, a, c, d, name, t);
      } },
    { 44, [](const uint8_t* b, int n) { int v = 0; return DecodePing(b, n, v); } },
    { 45, [](const uint8_t* b, int n) {
          int a = 0, toast = 0;
          CTarrowString t;
          return DecodeServerNotice(b, n, a, t, toast);
      } },
    { 58, [](const uint8_t* b, int n) { CTarrowString salt, t; return DecodeSaltReply(b, n, salt, t); } },
    { 72, [](const uint8_t* b, int n) { uint64_t g = 0; int p = 0; return DecodePlayerLeft(b, n, g, p); } },
    { 75, DecodeList<CVorlHistoryEntry, DecodeHistoryList> },
    { 80, [](const uint8_t* b, int n) {
          CTarrowString t, link, t6;
          uint8_t* image = nullptr;
          int size = 0, display = 0, close = 0;
          CTarrowArray<int> durations;
          const int r = DecodeAdvert(b, n, t, link, image, size, display, close, durations, t6);
          // Holds for every result, not just 1: a picture has at least one byte and is shorter
          // than the message that carried it, and without a picture the size stays 0. A failed
          // decode must therefore not leave a size behind.
          Check(image ? size > 0 && size < n : size == 0);
          delete[] image;
          return r;
      } },
    { 83, [](const uint8_t* b, int n) { return Strings2(b, n, DecodeEmailCheckReply); } },
    { 85, [](const uint8_t* b, int n) {
          int p = 0, a = 0, size = 0;
          uint8_t* image = nullptr;
          const int r = DecodeImageData(b, n, p, a, image, size);
          delete[] image;
          return r;
      } },
    { 26, [](const uint8_t* b, int n) {
          CTarrowPtrList records;
          AddIds<CVorlListUpdateRecord>(records);
          const int r = DecodeMessage26(b, n, records);
          Free<CVorlListUpdateRecord>(records);
          return r;
      } },
    { 29, DecodeList<CVorlIntPair, DecodeMessage29> },
    { 33, [](const uint8_t* b, int n) { int v = 0; return DecodeMessage33(b, n, v); } },
    { 43, [](const uint8_t* b, int n) {
          CTarrowPtrList list;
          int v = 0;
          const int r = DecodeMessage43(b, n, v, list);
          Free<CVorlTextRecord>(list);
          return r;
      } },
    { 48, [](const uint8_t* b, int n) { int v = 0; CTarrowString t; return DecodeMessage48(b, n, v, t); } },
    { 50, DecodeList<CVorlPairRecord, DecodeMessage50> },
    { 52, [](const uint8_t* b, int n) {
          CVorlRecordR record;
          CTarrowString t;
          int a = 0, c = 0, d = 0;
          return DecodeMessage52(b, n, record, t, a, c, d);
      } },
    { 61, DecodeList<CVorlRecordR, DecodeMessage61> },
    { 62, DecodeList<CVorlTextRecord, DecodeMessage62> },
    { 64, [](const uint8_t* b, int n) { int x = 0, y = 0; return DecodeMessage64(b, n, x, y); } },
    { 66, [](const uint8_t* b, int n) { CTarrowArray<int> v; return DecodeMessage66(b, n, v); } },
    { 68, [](const uint8_t* b, int n) {
          // The two lists hold different record types and start differently: names is empty,
          // records has the three preset ids. Each is freed with its own type.
          CTarrowPtrList names, records;
          AddIds<CVorlSyncRecord>(records);
          const int r = DecodeMessage68(b, n, names, records);
          Free<CVorlTextRecord>(names);
          Free<CVorlSyncRecord>(records);
          return r;
      } },
    { 69, [](const uint8_t* b, int n) {
          // Far smaller than many inputs, so long texts run into the capacity passed to the
          // decoder.
          uint8_t buffer[64];
          int copied = 0;
          return DecodeTextMessage(b, n, buffer, sizeof(buffer), copied);
      } },
    { 79, DecodeList<CVorlHistoryEntry, DecodeMessage79> },
    { 22, [](const uint8_t* b, int n) {
          int a = 0, c = 0, k = 0, v = 0;
          CTarrowString t;
          return DecodeRelationShort(b, n, a, c, k, v, t);
      } },
};

// The message with its tag replaced by that of number (low form up to 30
// when low, else high form).
std::vector<uint8_t> Retagged(const uint8_t* data, size_t size, int number, bool low)
{
    // For number 12 the low form is the one byte 0xAC and the high form is 0xBF 0x0C. The low form
    // ends at 30 because 0xA0 | 31 is 0xBF, the byte that opens the high form.
    std::vector<uint8_t> out;
    if (low) {
        out.push_back((uint8_t)(0xA0 | number));
    } else {
        out.push_back(0xBF);
        out.push_back((uint8_t)number);
    }
    // The tag size is read from the data, so empty input is kept away from it. An element's length
    // counts its content and not its tag, so the old length bytes stay right even when the new tag
    // is longer or shorter.
    const size_t tag = size > 0 ? (size_t)VorlElement::GetTagSize(data) : 0;
    // Input that is no longer than its own tag leaves just the new tag, which gives the decoder a
    // message cut off before its length.
    if (tag < size) out.insert(out.end(), data + tag, data + size);
    return out;
}

void Decode(const Decoder& d, const std::vector<uint8_t>& bytes)
{
    // An exactly sized heap copy, so that a read past it is caught.
    uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    // An empty message still gets a one-byte allocation and is passed with size 0. The copy is
    // skipped then, since an empty vector's data may be null.
    if (!bytes.empty()) memcpy(copy, bytes.data(), bytes.size());
    CheckResult(d.decode(copy, (int)bytes.size()));
    delete[] copy;
}

// Element readers at every position; values read are written and read back.
void Elements(const uint8_t* data, int size)
{
    for (int at = 0; at < size; at++) {
        const uint8_t* p = data + at;
        const int left = size - at;
        int value = 0;
        int used = VorlElement::ReadInteger(p, left, value);
        // Results of zero or less count as a refusal and pass. A positive one is the number of
        // bytes consumed and may not exceed what was left.
        Check(used <= left);
        if (used > 0) {
            // Five bytes have to be enough for every int, because the check below demands that
            // writing succeeds.
            uint8_t out[5];
            int back = 0;
            const int written = VorlElement::WriteInteger(out, sizeof(out), value);
            // Compares the values and not the bytes: used is not held against written, so an input
            // may spell a number in another length than the writer does.
            Check(written > 0 && VorlElement::ReadInteger(out, written, back) == written && back == value);
        }
        uint64_t value64 = 0;
        Check(VorlElement::ReadInteger64(p, left, value64) <= left);
        CTarrowString text;
        used = VorlElement::ReadString(p, left, text);
        Check(used <= left);
        if (used > 0) {
            // The first call, with no buffer, only asks for the size. The second must then fill
            // exactly that many bytes, and reading them back must use them all.
            std::vector<uint8_t> out(VorlElement::WriteString(nullptr, 0, text));
            Check(VorlElement::WriteString(out.data(), (int)out.size(), text) == (int)out.size());
            CTarrowString back;
            Check(VorlElement::ReadString(out.data(), (int)out.size(), back) == (int)out.size() && back == text);
        }
        const int element = VorlElement::GetElementSize(p, left);
        // The size is not compared with left, as a header may announce more bytes than have
        // arrived. Two is the least, one byte of tag and one of length.
        Check(element == VorlElement::INCOMPLETE || element == VorlElement::REFUSED ||
              (element >= 2 && element <= VorlElement::MAX_ELEMENT_SIZE));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keeps the work per input bounded, as each decoder copies the whole message two or three
    // times, and keeps the casts to int exact.
    if (size > 65536) return 0;
    const std::vector<uint8_t> raw(data, data + size);
    // The stream framing: whole elements one after another.
    for (size_t at = 0; at < size;) {
        const int element = VorlElement::GetElementSize(data + at, (int)(size - at));
        // Stops at an element that is refused or reaches past the end, so at never passes size and
        // the subtraction above cannot wrap.
        if (element < 0 || (size_t)element > size - at) break;
        at += element;
    }
    for (const Decoder& d : kDecoders) {
        Decode(d, raw);
        Decode(d, Retagged(data, size, d.number, false));
        // Numbers up to 30 fit both tag forms and are tried in both: decoder 12 runs three times
        // per input, decoder 44 twice.
        if (d.number <= 30) Decode(d, Retagged(data, size, d.number, true));
    }
    // Elements starts again at each position and may read to the end every time, so its cost can
    // grow with the square of the size. The first 256 bytes keep that small.
    Elements(data, (int)(size < 256 ? size : 256));
    return 0;
}
