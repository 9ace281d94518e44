#include <gtest/gtest.h>

#include "core/TarrowXMLDataNode.h"
#include "TarrowXMLTestHelpers.h"
#include "core/TarrowXMLDocument.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>

namespace {

// The top-level elements of a parsed text, separated by blanks.
std::string Parsed(const std::string& text, TarrowResult* result = nullptr) {
    CTarrowXMLDataNode root;
    const TarrowResult r = root.Parse(text.data(), static_cast<int>(text.size()));
    if (result) {
        *result = r;
    }
    std::string out;
    for (const CTarrowXMLDataNode* c = root.GetFirstChild(); c; c = c->GetNextSibling()) {
        out += (out.empty() ? "" : " ") + TestDumpXML(c);
    }
    return out;
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<n>";
    }
    text += "<leaf k=\"v\"/>";
    for (int i = 0; i < depth; ++i) {
        text += "</n>";
    }
    return text;
}

}  // namespace

TEST(TarrowXMLReader, BuildsTheExpectedTree) {
    struct Case {
        const char* name;
        std::string text;
        const char* tree;
    } cases[] = {
        {"attributes, empty value, text", "<a x=\"1\" y=\"\">t</a>", "a{$x=\"1\" $y $ORIG_DATA=\"t\"}"},
        {"text after a child element is lost", "<a x=\"1\"><b/>text</a>", "a{$x=\"1\" b}"},
        {"nested with attributes in order", "<r><a/><b k=\"v\" j=\"w\"/></r>", "r{a b{$k=\"v\" $j=\"w\"}}"},
        {"text of an element without attributes", "<r><a>text</a><b/></r>", "r{a b}"},
        {"blanks of every kind", "<a\r\n x=\"1\"\n\ry = \"2\" />", "a{$x=\"1\" $y=\"2\"}"},
        {"blank after the opening bracket", "< a k=\"1\"/>", "a{$k=\"1\"}"},
        {"text kept verbatim", "<a k=\"1\"> x &amp; y\r\n</a>", "a{$k=\"1\" $ORIG_DATA=\" x &amp; y\r\n\"}"},
        {"declaration and doctype skipped", "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r/>", "r"},
        {"comment cut at its first '>'", "<!-- a > <b/> --><r/>", "b r"},
        {"'>' in a quoted value ends the tag", "<a x=\"1>2\">t</a>", "a{$x=\"1\" $ORIG_DATA=\"2\">t\"}"},
        {"tab does not end a name", "<a\tb=\"1\">t</a>", "a\tb=\"1\""},
        {"value without quotes runs to the tag end", "<a x=1 y=2>", "a{$x=\"1 y=2\"}"},
        {"closing tag name ignored", "<a k=\"1\">t</b><c/>", "a{$k=\"1\" $ORIG_DATA=\"t\"} c"},
        {"closing tag at the top level ends reading", "<a/></b><c/>", "a"},
        {"value-named element keeps no children", "<$v k=\"1\"><b/></$v><$w>t</$w><c/>", "$v $w c"},
        {"truncated start tag", "<a><b x=\"1\"", "a"},
        {"truncated after a start tag", "<a><b>", "a{b}"},
        {"truncated text", "<a x=\"1\">te", "a{$x=\"1\" $ORIG_DATA=\"te\"}"},
        {"no element at all", "just text > and more", ""},
        {"lone bracket", "<", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarrowResult result = 0;
        EXPECT_EQ(Parsed(c.text, &result), c.tree);
        EXPECT_EQ(result, TARROW_OK);
    }
}

// An attribute value whose closing quote is missing stops at the tag's end
// instead of running on to the next quote in the document.
TEST(TarrowXMLReader, UnterminatedValueStopsAtTheTagEnd) {
    EXPECT_EQ(Parsed("<r><a x=\"1><b/></a><c y=\"2\"/></r>"), "r{a{$x=\"1\" b} c{$y=\"2\"}}");
    EXPECT_EQ(Parsed("<a x=\"1/>"), "a{$x=\"1/\"}");
    EXPECT_EQ(Parsed("<a x=\""), "");
}

// An element's text ends at the next '<'; a '>' inside it belongs to the
// text, and what follows the closing tag is read as usual.
TEST(TarrowXMLReader, TextEndsAtTheNextOpeningBracket) {
    EXPECT_EQ(Parsed("<r><a k=\"1\">x>y</a><b/></r><c/>"), "r{a{$k=\"1\" $ORIG_DATA=\"x>y\"} b} c");
    EXPECT_EQ(Parsed("<r><a>x > y</a><b/></r>"), "r{a b}");
    // A comment ends the text too; the element still ends at its closing tag.
    EXPECT_EQ(Parsed("<a k=\"1\">t<!-- c -->u</a><b/>"), "a{$k=\"1\" $ORIG_DATA=\"t\"} b");
}

TEST(TarrowXMLReader, LongAttributeNamesAreCut) {
    const std::string longName(600, 'n');
    CTarrowXMLDataNode root;
    const std::string text = "<a " + longName + "=\"v\" k=\"w\"/>";
    ASSERT_EQ(root.Parse(text.data(), static_cast<int>(text.size())), TARROW_OK);
    const CTarrowXMLDataNode* attribute = root.GetFirstChild()->GetFirstChild();
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(std::string(attribute->GetName()), "$" + longName.substr(0, TARROW_XML_MAX_ATTRIBUTE_NAME));
    EXPECT_STREQ(attribute->GetValue(), "v");
    EXPECT_STREQ(root.GetString("a/$k", nullptr), "w");
}

// Nothing is read beyond the given length, even when the text goes on.
TEST(TarrowXMLReader, ReadsOnlyTheGivenLength) {
    const char text[] = "<a x=\"12345\">text</a>";
    struct Case {
        int length;
        const char* tree;
    } cases[] = {
        {9, ""},                       // inside the start tag
        {13, "a{$x=\"12345\"}"},       // just the start tag
        {15, "a{$x=\"12345\" $ORIG_DATA=\"te\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A private copy without terminator so that ASan sees any overrun.
        char* copy = new char[c.length];
        memcpy(copy, text, c.length);
        CTarrowXMLDataNode root;
        EXPECT_EQ(root.Parse(copy, c.length), TARROW_OK);
        std::string out;
        for (const CTarrowXMLDataNode* n = root.GetFirstChild(); n; n = n->GetNextSibling()) {
            out += TestDumpXML(n);
        }
        EXPECT_EQ(out, c.tree);
        delete[] copy;
    }
}

TEST(TarrowXMLReader, ParseElementReadsOneElementAtATime) {
    const char text[] = "<a/> <b k=\"1\"/></x>";
    const int end = static_cast<int>(strlen(text));
    int position = 0;
    CTarrowXMLDataNode* a = CTarrowXMLDataNode::ParseElement(text, end, position);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_EQ(position, 4);
    CTarrowXMLDataNode* b = CTarrowXMLDataNode::ParseElement(text, end, position);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TestDumpXML(b), "b{$k=\"1\"}");
    EXPECT_EQ(CTarrowXMLDataNode::ParseElement(text, end, position), nullptr);   // the closing tag
    EXPECT_EQ(position, end);
    EXPECT_EQ(CTarrowXMLDataNode::ParseElement(text, end, position), nullptr);
    delete a;
    delete b;
}

// The nodes of one parse share memory: each must outlive the others' deletion,
// whatever the order, also when moved into trees built in code, renamed or
// given new values, and in documents larger than one block.
TEST(TarrowXMLReader, ParsedNodesOutliveTheirTreeInAnyOrder) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "<item n=\"" + std::to_string(i) + "\" label=\"some text of an item\">body</item>";
    }
    CTarrowXMLDataNode* root = new CTarrowXMLDataNode();
    ASSERT_EQ(root->Parse(text.data(), static_cast<int>(text.size())), 1);
    ASSERT_EQ(root->GetChildCount(), 3000);
    CTarrowXMLDataNode* first = root->RemoveFirstChild();
    CTarrowXMLDataNode* middle = root->FindChild("item");
    for (int i = 0; i < 1500; ++i) {
        middle = middle->GetNextSibling();
    }
    ASSERT_EQ(root->RemoveChild(middle), 1);
    middle->SetName("kept");
    CTarrowXMLDataNode* label = middle->FindChild("$label");
    ASSERT_NE(label, nullptr);
    label->SetValue("changed");
    CTarrowXMLDataNode built("built");
    built.AppendChild(first);
    delete root;
    EXPECT_EQ(TestDumpXML(middle), "kept{$n=\"1501\" $label=\"changed\" $ORIG_DATA=\"body\"}");
    EXPECT_EQ(TestDumpXML(&built), "built{item{$n=\"0\" $label=\"some text of an item\" $ORIG_DATA=\"body\"}}");
    delete middle;
    EXPECT_STREQ(built.GetFirstChild()->GetFirstChild()->GetValue(), "0");
}

// A parsed tree is freed whole while it is as it was read; every edit below
// makes it go node by node instead, freeing what was linked into it and
// keeping what was taken out (the address checker sees leaks and reuse).
TEST(TarrowXMLReader, EditedParsedTreesFreeEverythingInThem) {
    const std::string text = "<a k=\"1\">t</a><b><c/></b>";
    struct Case {
        const char* edit;
        void (*apply)(CTarrowXMLDataNode* root, CTarrowXMLDataNode*& kept);
        const char* tree;   // root after the edit
        const char* kept;   // what the edit kept outside the tree, or null
    };
    const Case cases[] = {
        {"none", [](CTarrowXMLDataNode*, CTarrowXMLDataNode*&) {}, "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c}}", nullptr},
        {"child added", [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindChild("b")->AddChild("d"); },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c d}}", nullptr},
        {"path created", [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->SetInt("b/c/$n", 7); },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c{$n=\"7\"}}}", nullptr},
        {"child prepended",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindChild("b")->PrependChild(new CTarrowXMLDataNode("p")); },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{p c}}", nullptr},
        {"renamed", [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindChild("a")->SetName("z"); },
         "#{z{$k=\"1\" $ORIG_DATA=\"t\"} b{c}}", nullptr},
        {"value replaced", [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindPath("a/$k")->SetValue("22"); },
         "#{a{$k=\"22\" $ORIG_DATA=\"t\"} b{c}}", nullptr},
        {"parsed into a parsed node",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindChild("b")->Parse("<e x=\"2\"/>", 10); },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c e{$x=\"2\"}}}", nullptr},
        {"second parse beside a built node",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) {
             root->AddChild("m");
             root->Parse("<f/><g/>", 8);
         },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c} m f g}", nullptr},
        {"subtree cleared", [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*&) { root->FindChild("a")->Clear(); },
         "#{a b{c}}", nullptr},
        {"inner node taken out",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*& kept) { kept = root->FindChild("b")->RemoveFirstChild(); },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"} b}", "c"},
        {"top-level node taken out",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*& kept) {
             kept = root->FindChild("b");
             root->RemoveChild(kept);
         },
         "#{a{$k=\"1\" $ORIG_DATA=\"t\"}}", "b{c}"},
        {"children moved away",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*& kept) {
             kept = new CTarrowXMLDataNode("other");
             kept->TakeChildren(root->FindChild("a"));
         },
         "#{a b{c}}", "other{$k=\"1\" $ORIG_DATA=\"t\"}"},
        {"all top-level nodes moved away",
         [](CTarrowXMLDataNode* root, CTarrowXMLDataNode*& kept) {
             kept = new CTarrowXMLDataNode("other");
             kept->TakeChildren(root);
         },
         "#", "other{a{$k=\"1\" $ORIG_DATA=\"t\"} b{c}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        CTarrowXMLDataNode* root = new CTarrowXMLDataNode();
        ASSERT_EQ(root->Parse(text.data(), static_cast<int>(text.size())), TARROW_OK);
        CTarrowXMLDataNode* kept = nullptr;
        c.apply(root, kept);
        EXPECT_EQ(TestDumpXML(root), c.tree);
        delete root;
        if (c.kept) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(TestDumpXML(kept), c.kept);
        }
        delete kept;
    }

    // Single elements read on their own: one linked into a built tree, one deleted alone.
    int position = 0;
    CTarrowXMLDataNode* first = CTarrowXMLDataNode::ParseElement(text.data(), static_cast<int>(text.size()), position);
    CTarrowXMLDataNode* second = CTarrowXMLDataNode::ParseElement(text.data(), static_cast<int>(text.size()), position);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CTarrowXMLDataNode built("built");
    built.AddChild("x");
    built.AppendChild(first);
    EXPECT_EQ(TestDumpXML(&built), "built{x a{$k=\"1\" $ORIG_DATA=\"t\"}}");
    EXPECT_EQ(TestDumpXML(second), "b{c}");
    delete second;
}

TEST(TarrowXMLReader, NestingBeyondTheLimitFails) {
    TarrowResult result = 0;
    EXPECT_EQ(Parsed(Nested(TARROW_XML_MAX_DEPTH - 1), &result).substr(0, 4), "n{n{");
    EXPECT_EQ(result, TARROW_OK);

    // Earlier top-level elements stay; the one that is too deep is dropped.
    EXPECT_EQ(Parsed("<first/>" + Nested(TARROW_XML_MAX_DEPTH) + "<last/>", &result), "first");
    EXPECT_EQ(result, TARROW_ERR_FORMAT);

    // Unclosed start tags nest too, and a document keeps no tree.
    std::string unclosed;
    for (int i = 0; i < 200000; ++i) {
        unclosed += "<a>";
    }
    CTarrowXMLDocument document;
    EXPECT_EQ(document.Parse(unclosed.data(), static_cast<int>(unclosed.size())), TARROW_ERR_FORMAT);
    EXPECT_EQ(document.GetRoot(), nullptr);
    document.Clear();

    int position = 0;
    const std::string deep = Nested(TARROW_XML_MAX_DEPTH + 5);
    EXPECT_EQ(CTarrowXMLDataNode::ParseElement(deep.data(), static_cast<int>(deep.size()), position), nullptr);
    EXPECT_EQ(position, static_cast<int>(deep.size()));
}

TEST(TarrowXMLReader, BadArguments) {
    CTarrowXMLDataNode root;
    EXPECT_EQ(root.Parse(nullptr, 5), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(root.Parse(nullptr, 0), TARROW_OK);
    EXPECT_EQ(root.Parse("<a/>", -1), TARROW_OK);
    EXPECT_EQ(root.GetChildCount(), 0);
    int position = 0;
    EXPECT_EQ(CTarrowXMLDataNode::ParseElement(nullptr, 4, position), nullptr);

    // A value node parses but keeps nothing.
    CTarrowXMLDataNode value("$v");
    EXPECT_EQ(value.Parse("<a/>", 4), TARROW_OK);
    EXPECT_EQ(value.GetFirstChild(), nullptr);
}

// Texts longer than a memory block and many long names: all read whole, and
// freed whole or node by node (the address checker sees overruns and leaks).
TEST(TarrowXMLReader, LongTextsAndManyNamesSurviveEveryWayOfFreeing) {
    const std::string longValue(100000, 'v');
    const std::string longText(150000, 't');
    std::string text = "<big value=\"" + longValue + "\">" + longText + "</big>";
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        text += "<element_with_a_long_name_" + n + " attribute_with_a_long_name_" + n + "=\"" + n + "\" s" + n +
                "=\"\"/>";
    }
    for (int freeing = 0; freeing < 2; ++freeing) {
        SCOPED_TRACE(freeing ? "node by node" : "whole");
        CTarrowXMLDataNode* root = new CTarrowXMLDataNode();
        ASSERT_EQ(root->Parse(text.data(), static_cast<int>(text.size())), TARROW_OK);
        ASSERT_EQ(root->GetChildCount(), 401);
        EXPECT_EQ(std::string(root->GetString("big/$value", "")), longValue);
        EXPECT_EQ(std::string(root->GetString("big/$ORIG_DATA", "")), longText);
        EXPECT_EQ(TestDumpXML(root->FindChild("element_with_a_long_name_399")),
                  "element_with_a_long_name_399{$attribute_with_a_long_name_399=\"399\" $s399}");
        CTarrowXMLDataNode* kept = nullptr;
        if (freeing) {
            kept = root->RemoveFirstChild();
        }
        delete root;
        if (kept) {
            EXPECT_EQ(std::string(kept->GetString("$ORIG_DATA", "")), longText);
            delete kept;
        }
    }
}

// Every cut of each document, at every alignment, placed right before a
// page that cannot be read and right after one: a scan or copy of sixteen
// bytes that reaches outside the text faults. Each gives the tree of the
// same bytes read from an ordinary buffer.
TEST(TarrowXMLReader, ReadsNothingOutsideTheText) {
    const std::string documents[] = {
        "<a k=\"v\">text</a>",
        "<?xml version=\"1.0\"?><!-- c --><r><b/><c x=\"1\"></c></r>",
        "<element_with_a_long_name attribute_name_of_twenty_=\"a value of seventeen\" s=\"0123456789abcde\" "
        "t=\"0123456789abcdef\" u=\"\">a text that runs on for more than thirty-two "
        "bytes</element_with_a_long_name>",
        "<a x=1 y=22222222222222222222222><b name=\"0123456789abcdefghijklmnopqrstuvwxyz0123456789\"/>",
        "<ab cd=\"ef\" gh=\"ij\"><kl/></ab><m n=\"o\">p</m><q r=\"s\">0123456789abcdef</q>",
    };
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* region = static_cast<char*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_EQ(mprotect(region, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(region + 2 * page, page, PROT_NONE), 0);
    char* const readable = region + page;
    for (const std::string& document : documents) {
        for (size_t pad = 0; pad < 16; ++pad) {
            const std::string padded = std::string(pad, ' ') + document;
            for (size_t length = 0; length <= padded.size(); ++length) {
                const std::string copy = padded.substr(0, length);
                SCOPED_TRACE(copy);
                CTarrowXMLDataNode ordinary;
                ordinary.Parse(copy.data(), static_cast<int>(length));
                for (char* text : {readable + page - length, readable}) {
                    memcpy(text, copy.data(), length);
                    CTarrowXMLDataNode placed;
                    EXPECT_EQ(placed.Parse(text, static_cast<int>(length)), TARROW_OK);
                    EXPECT_EQ(TestDumpXML(&placed), TestDumpXML(&ordinary));
                    int position = 0;
                    delete CTarrowXMLDataNode::ParseElement(text, static_cast<int>(length), position);
                }
            }
        }
    }
    munmap(region, 3 * page);
}
