// Decoders when memory runs out: 7 for records, what was appended stays,
// nothing leaks. The program's nothrow allocations fail on request.
#include "core/TarrowPtrList.h"
#include "net/VorlMessages.h"

#include "VorlTestBytes.h"
#include "support/TestFailingAllocations.h"

#include <gtest/gtest.h>

#include <new>
#include <stdlib.h>

namespace {

// Runs decode with k successful nothrow allocations for every k until it
// needs no more; check(result, k) judges each run.
template <typename D, typename C> void ForEachFailurePoint(D&& decode, C&& check)
{
    // Each run grants one nothrow allocation more than the one before, so every single allocation
    // in the decoder gets its turn to be the first that fails. A run that uses up its allowance
    // counts as exhausted even if it succeeded: a decoder needing three allocations completes at k
    // = 3 with none left, and the run at k = 4 is the last.
    for (int k = 0; k < 200; k++) {
        TestAllocations::allowed = k;
        const int result = decode();
        const bool exhausted = TestAllocations::allowed == 0;
        // The limit is lifted before check runs, so that judging a run does not itself fall under
        // it.
        TestAllocations::allowed = -1;
        check(result, k);
        if (!exhausted) return;   // it succeeded with allocations to spare
    }
    ADD_FAILURE() << "decoder never completed";
}

}  // namespace

using namespace VorlCodec;

TEST(VorlCodecMemory, PlayerEntriesStayWhenAnEntryCannotBeMade)
{
    // Three entries with ids 1, 2 and 3, each with a one-letter text, followed by a single integer
    // field. Parentheses stand where the length of the enclosed content belongs.
    const Bytes b = Hex("A8 (A0 (30 (80 01 01 81 01 41) 30 (80 01 02 81 01 42) 30 (80 01 03 81 01 43)) 83 01 00)");
    ForEachFailurePoint(
        [&] {
            CTarrowPtrList entries;
            int n = 0, g = 0, s = 0;
            const int result = DecodeFindOpponentReply(b.data(), (int)b.size(), entries, n, g, s);
            const int count = entries.count;
            for (int i = 0; i < count; i++) {
                // Entries appended so far are whole records.
                EXPECT_EQ(static_cast<CVorlPlayerEntry*>(entries.items[i])->id, i + 1);
            }
            VorlDeleteRecords<CVorlPlayerEntry>(entries);
            // Result and count travel in one int, which works while the count stays below ten: 7
            // with two entries kept gives 72, and the check splits it again with / and %.
            return result * 10 + count;
        },
        [](int outcome, int k) {
            const int result = outcome / 10, count = outcome % 10;
            // A failure may leave any number of entries, but success counts only with all three,
            // so a silently shortened list does not pass.
            EXPECT_TRUE(result == 7 || (result == 1 && count == 3)) << k << " " << outcome;
            if (k == 0) {
                EXPECT_EQ(outcome, 70);
            }
        });
}

TEST(VorlCodecMemory, HistoryAndRecordLists)
{
    const Bytes history = Hex("BF 4B (A0 (30 (81 01 01 84 01 41) 30 (81 01 FF) 30 (81 01 00)))");
    ForEachFailurePoint(
        [&] {
            CTarrowPtrList entries;
            const int result = DecodeHistoryList(history.data(), (int)history.size(), entries);
            const int count = entries.count;
            VorlDeleteRecords<CVorlHistoryEntry>(entries);
            return result * 10 + count;
        },
        [](int outcome, int k) {
            // A text that cannot be had stops the decoding as a field that does not fit.
            EXPECT_TRUE(outcome / 10 == 7 || outcome / 10 == 0 || outcome == 13) << k << " " << outcome;
        });

    const Bytes durations = Hex("BF 42 (A0 (02 01 01 02 01 02 02 01 03 02 01 04 02 01 05 02 01 06))");
    ForEachFailurePoint(
        [&] {
            CTarrowArray<int> values;
            return DecodeMessage66(durations.data(), (int)durations.size(), values) * 10 + values.count;
        },
        [](int outcome, int k) {
            // Result 7 may come with any part of the list, while success has to bring all six
            // values, hence 16.
            EXPECT_TRUE(outcome / 10 == 7 || outcome == 16) << k << " " << outcome;
            if (k == 0) {
                EXPECT_EQ(outcome, 70);
            }
        });
}

TEST(VorlCodecMemory, PlayerQueryReplySlots)
{
    const Bytes b = Hex("B4 (80 01 02 81 01 00 82 01 00 A3 ("
                        "30 (80 01 01 81 00 82 00 83 00 84 00 85 01 00 86 00 A7 (80 01 00 81 01 00 82 01 00 83 01 00 84 01 00 85 01 00))"
                        "30 (80 01 02 81 00 82 00 83 00 84 00 85 01 00 86 00 A7 (80 01 00 81 01 00 82 01 00 83 01 00 84 01 00 85 01 00))))");
    ForEachFailurePoint(
        [&] {
            int total = 0, offset = 0, filter = 0;
            CVorlPlayerRecord* slots[2] = {};
            const int result = DecodePlayerQueryReply(b.data(), (int)b.size(), total, offset, filter, slots, 2);
            const int filled = (slots[0] != nullptr) + (slots[1] != nullptr);
            // Deleting a null pointer does nothing, so slots the decoder never filled need no case
            // of their own.
            delete slots[0];
            delete slots[1];
            return result * 10 + filled;
        },
        [](int outcome, int k) {
            // 70 and 71 are failures with no record or one in place, 12 is success with both. A
            // failure with both slots filled, 72, is not accepted.
            EXPECT_TRUE(outcome == 70 || outcome == 71 || outcome == 12) << k << " " << outcome;
            if (k == 0) {
                EXPECT_EQ(outcome, 70);
            }
        });
}

TEST(VorlCodecMemory, SynchronisationKeepsItsChangesAndDeletesNothing)
{
    const Bytes b = Hex("BF 44 (A1 (30 (80 01 02) 30 (80 01 07) 30 (80 01 08)))");
    ForEachFailurePoint(
        [&] {
            CTarrowPtrList names, records;
            // The setup runs inside the counted part, so the smallest values of k already fail
            // here and yield -1, a value no packed outcome can take.
            for (int id = 1; id <= 2; id++) {
                CVorlSyncRecord* r = new (std::nothrow) CVorlSyncRecord();
                if (r) r->id = id;
                // The ids follow the positions, so Add has to answer 1 and then 2. Any other
                // answer means the record did not get into the list, and it must be deleted apart
                // from the list's own records.
                if (!r || records.Add(r) != id) {
                    delete r;
                    VorlDeleteRecords<CVorlSyncRecord>(records);
                    return -1;
                }
            }
            const int result = DecodeMessage68(b.data(), (int)b.size(), names, records);
            const int count = records.count;
            VorlDeleteRecords<CVorlSyncRecord>(records);
            return result * 10 + count;
        },
        [](int outcome, int k) {
            // The setup itself may fail; 7 keeps ids 1 and 2 and whatever was added.
            EXPECT_TRUE(outcome == -1 || (outcome / 10 == 7 && outcome % 10 >= 2) || outcome == 13)
                << k << " " << outcome;
        });
}

TEST(VorlCodecMemory, AdvertWithoutMemoryForItsImage)
{
    const Bytes b = Hex("BF 50 (80 00 81 00 82 03 01 02 03 83 01 05 84 01 06 A5 () 86 00)");
    ForEachFailurePoint(
        [&] {
            CTarrowString t, link, t6;
            uint8_t* image = nullptr;
            // The size starts at -1, so a decoder that leaves it alone when there is no image
            // shows up as inconsistent.
            int size = -1, display = 0, close = 0;
            CTarrowArray<int> durations;
            const int result = DecodeAdvert(b.data(), (int)b.size(), t, link, image, size, display, close,
                                            durations, t6);
            const bool consistent = image ? size == 3 : size == 0;
            delete[] image;
            return consistent ? result : -1;
        },
        [](int result, int k) { EXPECT_EQ(result, 1) << k; });
}
