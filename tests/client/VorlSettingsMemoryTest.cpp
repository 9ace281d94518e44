// Reading "stats.dat" when memory runs out: at every allocation of the read,
// throwing or not, the result is 7 and the entries are as they were.
#include "client/VorlSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFailingAllocations.h"
#include "support/TestSaveImage.h"

namespace {

std::string First(const CVorlSettings& s)
{
    const CVorlSettingsEntry* e = s.GetEntry(0);
    std::string out;
    for (int k = 0; e && k < e->name.GetLength(); k++) out += (char)e->name[k];
    return out;
}

}  // namespace

TEST(SettingsMemory, ARunOutOfMemoryLeavesTheEntriesAsTheyWere)
{
    // Enough entries that the list of those read grows several times.
    TestSaveImage file;
    const int n = 40;
    file.U32(1).U32(n);
    for (int i = 0; i < n; i++) {
        file.Text("key" + std::to_string(i));
        if (i % 2) file.U16(2).Text("value" + std::to_string(i));
        else file.U16(0).U32((uint32_t)i);
    }
    TestAllocations::throwing = true;
    bool completed = false;
    for (int k = 0; k < 400 && !completed; k++) {
        SCOPED_TRACE(k);
        CVorlSettings store;
        ASSERT_NE(store.AddEntry(CTarrowString("Old")), nullptr);
        store.GetEntry(0)->SetInt(5);
        TestAllocations::allowed = k;
        const TarrowResult result = store.Read(file.bytes.data(), (int)file.bytes.size());
        completed = TestAllocations::allowed != 0;
        TestAllocations::allowed = -1;
        if (result == TARROW_OK) {
            EXPECT_EQ(store.GetEntryCount(), n);
            EXPECT_EQ(First(store), "key0");
            EXPECT_EQ(store.GetString(CTarrowString("key39"), CTarrowString()).GetLength(), 7);
        } else {
            EXPECT_EQ(result, TARROW_ERR_MEMORY);
            ASSERT_EQ(store.GetEntryCount(), 1);
            EXPECT_EQ(First(store), "Old");
            EXPECT_EQ(store.GetEntry(0)->GetInt(), 5);
        }
        store.DeleteEntries();
    }
    EXPECT_TRUE(completed) << "the read never completed";
}
