// The reader out of memory. This binary's nothrow operator new fails on
// request, counting the calls made while it is armed.
#include <gtest/gtest.h>

#include "core/TarrowXMLDataNode.h"
#include "TarrowXMLTestHelpers.h"

#include <new>
#include <string>

namespace {

// The armed call that fails (counted from 0), or -1: none fails.
int gFailingCall = -1;
int gCalls = 0;
bool gArmed = false;

void Arm(int failing) {
    gFailingCall = failing;
    gCalls = 0;
    gArmed = true;
}

// The calls made while armed.
int Disarm() {
    gArmed = false;
    return gCalls;
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gArmed && gCalls++ == gFailingCall) {
        return nullptr;
    }
    return ::operator new(size);
}

namespace {

// Several memory blocks of nodes.
std::string LargeDocument() {
    std::string text = "<?xml version=\"1.0\"?>\r\n<layout w=\"800\">\r\n";
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        text +=
            "\t<button name=\"b" + n + "\" x=\"" + n + "\" up=\"btn_up.png\">label " + n + "</button>\r\n";
    }
    return text + "</layout>\r\n";
}

}  // namespace

// Whichever allocation fails, the result is 7 and the node keeps exactly the
// children it had; once nothing fails the new elements follow them.
TEST(TarrowXMLReaderMemory, RunningOutLeavesTheTreeAsItWas) {
    const std::string text = LargeDocument();
    const std::string small = "<kept k=\"1\">t</kept><other/>";
    CTarrowXMLDataNode expected;
    ASSERT_EQ(expected.Parse(small.data(), static_cast<int>(small.size())), TARROW_OK);
    expected.AddChild("built");
    ASSERT_EQ(expected.Parse(text.data(), static_cast<int>(text.size())), TARROW_OK);
    const std::string full = TestDumpXML(&expected);

    int failing = 0;
    for (;; ++failing) {
        SCOPED_TRACE(failing);
        CTarrowXMLDataNode root;
        ASSERT_EQ(root.Parse(small.data(), static_cast<int>(small.size())), TARROW_OK);
        root.AddChild("built");
        const std::string before = TestDumpXML(&root);
        Arm(failing);
        const TarrowResult result = root.Parse(text.data(), static_cast<int>(text.size()));
        const int calls = Disarm();
        if (failing >= calls) {
            EXPECT_EQ(result, TARROW_OK);
            EXPECT_EQ(TestDumpXML(&root), full);
            break;
        }
        EXPECT_EQ(result, TARROW_ERR_MEMORY);
        EXPECT_EQ(TestDumpXML(&root), before);
        // The node takes a later parse as usual.
        ASSERT_EQ(root.Parse(text.data(), static_cast<int>(text.size())), TARROW_OK);
        EXPECT_EQ(TestDumpXML(&root), full);
    }
    // The document needs more than one block.
    EXPECT_GE(failing, 3);

    // A single element read on its own: null, and the position stays.
    Arm(0);
    int position = 0;
    CTarrowXMLDataNode* element =
        CTarrowXMLDataNode::ParseElement(small.data(), static_cast<int>(small.size()), position);
    Disarm();
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(position, 0);
    delete element;
}
