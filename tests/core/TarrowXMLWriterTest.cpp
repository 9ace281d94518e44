/*
 * Checks how a node tree is turned into text and read back, through memory streams and through
 * files in the test directory. Expected output is compared byte for byte, while trees that were
 * read are compared as the compact text Dump builds. The round trip joins both directions: a tree
 * is written, stored with WriteFile, loaded again, and then both its shape and its second output
 * must match the first. The last test covers a separate brace syntax, pulled token by token from
 * one stream, so its calls depend on the position the previous ones left.
 */
#include <gtest/gtest.h>

#include "core/TarrowFile.h"
#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"
#include "support/TestDirs.h"

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";

// What Write puts into a memory stream.
std::string Written(const CTarrowXMLDataNode& node, int header, int depth,
                    TarrowResult* result = nullptr) {
    // One block serves all calls, so a tree's output must fit in 8192 bytes. The result is copied
    // out before returning, which keeps earlier strings valid when a later call clears the block.
    static char block[8192];
    memset(block, 0, sizeof(block));
    CTarrowFile stream;
    EXPECT_EQ(stream.OpenMemory(block, sizeof(block), 2), TARROW_OK);
    const TarrowResult r = node.Write(&stream, header, depth);
    if (result) {
        *result = r;
    }
    // The stream position after writing is the output's length, so the string needs no terminator
    // in the block.
    const std::string out(block, stream.Tell());
    stream.Close();
    return out;
}

// An unnamed node shows as "#". A value node without a value shows its bare name, so it can be
// told from one holding text.
std::string Dump(const CTarrowXMLDataNode* node) {
    std::string out = node->GetName() ? node->GetName() : "#";
    if (node->IsValue()) {
        return node->GetValue() ? out + "=\"" + node->GetValue() + "\"" : out;
    }
    if (node->GetFirstChild()) {
        out += "{";
        for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            out += Dump(c) + (c->GetNextSibling() ? " " : "");
        }
        out += "}";
    }
    return out;
}

// Binary mode keeps the \r\n pairs as given. A failed ASSERT_NE returns from this helper only; the
// calling test runs on.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace

// Value nodes lose their "$" and become one-line elements, whereas an element without children
// still puts its closing tag on a line of its own. The depth argument is the number of leading
// tabs: at 1, "r" gets one tab and its children two.
TEST(TarrowXMLWriter, ExactOutput) {
    CTarrowXMLDataNode a("a");
    a.AddChild("$x", "1");
    EXPECT_EQ(Written(a, 1, 0), std::string(kDeclaration) + "<a>\r\n\t<x>1</x>\r\n</a>\r\n");

    CTarrowXMLDataNode tree("r");
    tree.AddChild("$empty");
    CTarrowXMLDataNode* child = tree.AddChild("c");
    child->AddChild("$t", "a<b & \"q\"");   // nothing is escaped
    child->AddChild("leaf");
    EXPECT_EQ(Written(tree, 0, 1),
              "\t<r>\r\n"
              "\t\t<empty></empty>\r\n"
              "\t\t<c>\r\n"
              "\t\t\t<t>a<b & \"q\"</t>\r\n"
              "\t\t\t<leaf>\r\n\t\t\t</leaf>\r\n"
              "\t\t</c>\r\n"
              "\t</r>\r\n");
}

TEST(TarrowXMLWriter, UnnamedNodesWriteOnlyTheDeclaration) {
    CTarrowXMLDataNode root;
    root.AddChild("a");
    TarrowResult result = 0;
    EXPECT_EQ(Written(root, 1, 0, &result), kDeclaration);
    EXPECT_EQ(result, TARROW_ERR_EMPTY);
    EXPECT_EQ(Written(root, 0, 0, &result), "");
    EXPECT_EQ(root.Write(nullptr, 1, 0), TARROW_ERR_ARGUMENT);
}

// Elements survive a write and a read unchanged; values do not, since they
// come back as elements whose text is dropped.
TEST(TarrowXMLWriter, RoundTripThroughAFile) {
    const char text[] = "<r><a><b/><c/></a><d/></r>";
    CTarrowXMLDataNode source;
    ASSERT_EQ(source.Parse(text, static_cast<int>(strlen(text))), TARROW_OK);
    // The parse root has no name and would write nothing but the declaration, so its first child
    // is written instead.
    CTarrowXMLDataNode* r = source.GetFirstChild();
    const std::string first = Written(*r, 1, 0);

    const std::string path = TestDirs::Path("round.xml");
    WriteFile(path, first);
    CTarrowXMLDataNode loaded;
    ASSERT_EQ(loaded.Load(CTarrowString(path.c_str())), TARROW_OK);
    ASSERT_NE(loaded.GetFirstChild(), nullptr);
    EXPECT_EQ(Dump(loaded.GetFirstChild()), Dump(r));
    EXPECT_EQ(Written(*loaded.GetFirstChild(), 1, 0), first);

    // "$x" is written as <x>1</x>, which has no attributes, so reading it back gives an element x
    // without its text.
    CTarrowXMLDataNode withValue("a");
    withValue.AddChild("$x", "1");
    const std::string out = Written(withValue, 1, 0);
    CTarrowXMLDataNode back;
    ASSERT_EQ(back.Parse(out.data(), static_cast<int>(out.size())), TARROW_OK);
    EXPECT_EQ(Dump(back.GetFirstChild()), "a{x}");
}

TEST(TarrowXMLWriter, ReadingStreamsAndFiles) {
    const std::string path = TestDirs::Path("read.xml");
    WriteFile(path, "<a k=\"1\"/><b/>");
    CTarrowFile file;
    ASSERT_EQ(file.Open(CTarrowString(path.c_str()), 1), TARROW_OK);
    CTarrowXMLDataNode whole("doc", &file);
    EXPECT_EQ(Dump(&whole), "doc{a{$k=\"1\"} b}");

    // Read starts at the stream's position and takes size bytes.
    file.Seek(10, 0);
    // The first element takes 10 bytes, so offset 10 is the start of "<b/>". Three bytes cut that
    // tag short, which adds no node but still succeeds; four bytes read it whole.
    CTarrowXMLDataNode part;
    EXPECT_EQ(part.Read(&file, 3), TARROW_OK);
    EXPECT_EQ(Dump(&part), "#");
    file.Seek(10, 0);
    EXPECT_EQ(part.Read(&file, 4), TARROW_OK);
    EXPECT_EQ(Dump(&part), "#{b}");
    file.Close();

    WriteFile(TestDirs::Path("empty.xml"), "");
    CTarrowXMLDataNode node;
    EXPECT_EQ(node.Load(CTarrowString(TestDirs::Path("empty.xml").c_str())), TARROW_OK);
    EXPECT_EQ(node.GetChildCount(), 0);
    EXPECT_EQ(node.Load(CTarrowString(TestDirs::Path("missing.xml").c_str())), TARROW_ERR_OPEN);
    EXPECT_EQ(node.Read(nullptr, 0), TARROW_ERR_ARGUMENT);
    CTarrowFile closed;
    EXPECT_EQ(node.Read(&closed, 0), TARROW_ERR_EMPTY);

    // Unclosed start tags nest, so these count as 1000 levels, beyond the reader's depth limit.
    std::string deep;
    for (int i = 0; i < 1000; ++i) {
        deep += "<n>";
    }
    WriteFile(TestDirs::Path("deep.xml"), deep);
    EXPECT_EQ(node.Load(CTarrowString(TestDirs::Path("deep.xml").c_str())), TARROW_ERR_FORMAT);
}

TEST(TarrowXMLWriter, BraceTokens) {
    static char text[] =
        "; a comment line\r\n"
        "block {\n"
        "\t$key = \"value\"\n"
        "\t$k2\"=\"v2\"\n"
        "  verylongname{ }";
    CTarrowFile stream;
    ASSERT_EQ(stream.OpenMemory(text, static_cast<int>(strlen(text)), 1), TARROW_OK);
    // Seven characters plus the terminator, matching the maximum of 7 passed below.
    char token[8];
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 5);
    EXPECT_STREQ(token, "block");
    EXPECT_EQ(text[stream.Tell() - 1], '{');

    // The call also consumes the blanks, the "=" and the opening quote, leaving the stream on the
    // value's first character.
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 4);
    EXPECT_STREQ(token, "$key");
    EXPECT_EQ(text[stream.Tell()], 'v');

    // The value is the caller's to read; the next token starts after it.
    char value[6] = {};
    stream.Read(value, 5);
    EXPECT_STREQ(value, "value");
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 3);
    EXPECT_STREQ(token, "$k2");
    EXPECT_EQ(text[stream.Tell()], 'v');
    stream.Read(value, 2);

    // A token at the maximum is cut there.
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 7);
    EXPECT_STREQ(token, "verylon");
    // The cut leaves the stream on the next character, so the rest of the name comes back as a
    // token of its own.
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 5);
    EXPECT_STREQ(token, "gname");
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 0);   // '}'
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 0);   // end
    stream.Close();

    // The text ends before any "=", so the name read so far is not reported as a token.
    static char unfinished[] = "$key ";
    ASSERT_EQ(stream.OpenMemory(unfinished, 5, 1), TARROW_OK);
    EXPECT_EQ(CTarrowXMLDataNode::ReadBraceToken(&stream, token, 7), 0);
    stream.Close();
}
