/*
 * Checks the printed form of an opened URL, where the second line shows the spaces as underscores,
 * and that the remaining debug hooks give fixed answers and leave the object passed to them
 * unchanged.
 */
#include "core/TarrowDebug.h"
#include "core/TarrowString.h"

#include <gtest/gtest.h>

TEST(TarrowDebug, PrintOpenUrl)
{
    // Capture must start before the call; output written earlier would not reach out.
    testing::internal::CaptureStdout();
    TE_PrintOpenUrl(CTarrowString("http://example.org/a b c"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "openUrl(\"http://example.org/a b c\")\n  -> http://example.org/a_b_c\n");
}

TEST(TarrowDebug, HooksDoNothing)
{
    int object = 0;
    TE_TrackAllocation(&object, sizeof(object), "TarrowSound/TarrowSoundBuffer", 69);
    TE_TrackRelease(&object);
    TE_DebugValue(3);
    TE_DebugObject(&object);
    TE_DebugPrint("%d", 1);
    TE_OnExit();
    EXPECT_EQ(TE_DebugCheck(), 1);
    EXPECT_EQ(TE_DebuggerAttached(), 0);
    EXPECT_EQ(TE_TrackedAllocationCount(), 0);
    EXPECT_EQ(object, 0);
}
