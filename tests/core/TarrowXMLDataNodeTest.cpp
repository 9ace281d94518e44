#include <gtest/gtest.h>

#include "core/TarrowFile.h"
#include "core/TarrowXMLDataNode.h"
#include "TarrowXMLTestHelpers.h"

#include <pthread.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// A parsed document root, deleted with the fixture.
class XMLTree : public ::testing::Test {
protected:
    void Load(const char* text) { ASSERT_EQ(root.Parse(text, static_cast<int>(strlen(text))), TARROW_OK); }
    CTarrowXMLDataNode root;
};

// Runs body on a thread with a stack of the given size, so that work that
// recurses once per level of a deep tree overflows it.
template <typename Body>
void OnSmallStack(size_t stackBytes, Body body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<Body*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// "a/a/.../a", levels segments.
std::string DeepPath(int levels) {
    std::string path;
    path.reserve(static_cast<size_t>(levels) * 2);
    for (int i = 0; i < levels; ++i) {
        path += i ? "/a" : "a";
    }
    return path;
}

// Levels of elements below node along first children.
int ChainLength(const CTarrowXMLDataNode* node) {
    int levels = 0;
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c && !c->IsValue(); c = c->GetFirstChild()) {
        ++levels;
    }
    return levels;
}

}  // namespace

TEST_F(XMLTree, FindPathTakesTheFirstExactMatchAtEachLevel) {
    Load("<r><fonts><page id=\"1\"/></fonts><font><page id=\"2\"/></font>"
         "<a/><a><b/></a></r>");
    EXPECT_STREQ(root.GetString("r/font/page/$id", nullptr), "2");
    EXPECT_STREQ(root.GetString("r/fonts/page/$id", nullptr), "1");
    EXPECT_EQ(root.FindPath("r/fon"), nullptr);          // a prefix never matches
    EXPECT_EQ(root.FindPath("r/fontsx"), nullptr);
    EXPECT_EQ(root.FindPath("r/a/b"), nullptr);          // no backtracking to the second a
    EXPECT_EQ(root.FindPath(nullptr), &root);
    EXPECT_EQ(root.FindPath(""), nullptr);
    EXPECT_EQ(root.FindPath("", true), &root);
    EXPECT_EQ(root.FindPath("r/fonts/page/$id/x"), nullptr);
    EXPECT_EQ(root.FindPath("r/fonts/page/$id/x", true), nullptr);   // not even with create
    EXPECT_EQ(root.FindPath("r/fonts/page/$id")->FindPath("x"), nullptr);

    CTarrowXMLDataNode* font = root.FindPath("r/font");
    EXPECT_EQ(root.FindChild("page", false), nullptr);
    EXPECT_EQ(root.FindChild("font", true), font);
    EXPECT_STREQ(root.FindChild("page", true)->GetString("$id", nullptr), "1");   // depth first
    EXPECT_EQ(root.FindChild("", true), nullptr);
    EXPECT_EQ(root.FindChild(nullptr, true), nullptr);
}

TEST_F(XMLTree, FindPathCreatesMissingSegments) {
    CTarrowXMLDataNode* c = root.FindPath("a/b/c", true);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetName(), "c");
    EXPECT_EQ(root.FindPath("a/b/c", true), c);
    EXPECT_EQ(TestDumpXML(&root), "#{a{b{c}}}");

    // Creation goes on from the deepest existing node; '$' segments are values.
    CTarrowXMLDataNode* value = root.FindPath("a/d/$v", true);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->IsValue());
    EXPECT_EQ(root.FindPath("a/$w/e", true), nullptr);   // no children below a value
    EXPECT_EQ(TestDumpXML(&root), "#{a{b{c} d{$v} $w}}");

    // An empty segment is a name like any other.
    CTarrowXMLDataNode* empty = root.FindPath("a//x", true);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(root.FindPath("a//x"), empty);

    // Long segments are kept whole, so the second lookup finds the first node.
    const std::string longName(300, 'q');
    CTarrowXMLDataNode* deep = root.FindPath(("a/" + longName).c_str(), true);
    EXPECT_EQ(root.FindPath(("a/" + longName).c_str(), true), deep);
}

TEST_F(XMLTree, TypedGettersAndTheirDefaults) {
    Load("<a x=\"12\" n=\"px\" e=\"\" m=\"-7px\" f=\"1,5\" g=\"2.25\"><b/></a><t k=\"1\">3.5</t>");
    static const char* const kDefault = "default";
    struct Case {
        const char* path;
        int asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        {"a/$missing", 5, 9.5f, kDefault},
        {"a/$x", 12, 12.0f, "12"},
        {"a/$n", 0, 0.0f, "px"},       // no digit: the scanner stores 0
        {"a/$e", 0, 0.0f, nullptr},    // empty quoted value: no value
        {"a/$m", -7, -7.0f, "-7px"},
        {"a/$f", 1, 1.5f, "1,5"},
        {"a/$g", 2, 2.25f, "2.25"},
        {"a/b", 0, 0.0f, nullptr},     // an element has no value
        {"t/$ORIG_DATA", 3, 3.5f, "3.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(root.GetInt(c.path, 5), c.asInt);
        EXPECT_FLOAT_EQ(root.GetFloat(c.path, 9.5f), c.asFloat);
        const char* s = root.GetString(c.path, kDefault);
        if (c.asString == kDefault || !c.asString) {
            EXPECT_EQ(s, c.asString);
        } else {
            EXPECT_STREQ(s, c.asString);
        }
    }

    // A value node holding an empty text keeps the integer default.
    root.FindPath("a/$x")->SetValue("");
    EXPECT_EQ(root.GetInt("a/$x", 5), 5);
}

TEST_F(XMLTree, SettersCreateThePath) {
    root.SetInt("cfg/$n", -42);
    root.SetString("cfg/$s", "text");
    root.SetString("cfg/$s", nullptr);
    root.SetString("cfg/el", "ignored");   // elements take no value
    EXPECT_STREQ(root.GetString("cfg/$n", nullptr), "-42");
    EXPECT_EQ(root.GetInt("cfg/$n", 0), -42);
    EXPECT_EQ(TestDumpXML(&root), "#{cfg{$n=\"-42\" $s el}}");
}

TEST_F(XMLTree, ListReaders) {
    Load("<l a=\"1,,x,4\" b=\"1,2\" c=\"10 20,30\" d=\"1.5 2.25\"/>");
    const int defaults[4] = {9, 9, 9, 9};
    int out[4] = {};
    EXPECT_EQ(root.GetIntList("l/$a", out, 4, defaults), 1);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 9, 0, 4}));
    EXPECT_EQ(root.GetIntList("l/$b", out, 3, defaults), 0);   // ended early
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 2, 9}));
    EXPECT_EQ(root.GetIntList("l/$missing", out, 2, defaults), 0);
    EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{9, 9}));

    EXPECT_EQ(root.GetListInt("l/$c", 0, -1), 10);
    EXPECT_EQ(root.GetListInt("l/$c", 1, -1), 20);
    EXPECT_EQ(root.GetListInt("l/$c", 2, -1), 30);
    EXPECT_EQ(root.GetListInt("l/$c", 3, -1), -1);             // separators run out
    EXPECT_EQ(root.GetListInt("l/$missing", 0, -1), -1);
    EXPECT_FLOAT_EQ(root.GetListFloat("l/$d", 1, -1.0f), 2.25f);
    EXPECT_FLOAT_EQ(root.GetListFloat("l/$d", 0, -1.0f), 1.5f);

    // Items beyond the longest measured text are read where they are.
    root.SetString("l/$big", (std::string(600000, ' ') + ",7").c_str());
    EXPECT_EQ(root.GetIntList("l/$big", out, 2, defaults), 1);
    EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{0, 7}));
}

TEST(TarrowXMLDataNode, TextHelpers) {
    EXPECT_EQ(CTarrowXMLDataNode::TextLength("abc"), 3);
    EXPECT_EQ(CTarrowXMLDataNode::TextLength(""), 0);
    EXPECT_EQ(CTarrowXMLDataNode::TextLength(nullptr), 0);
    struct Case {
        const char* text;
        int size;
        const char* expected;
    } cases[] = {{"abc", 8, "abc"}, {"abc", 3, "ab"}, {"abc", 1, ""}, {nullptr, 4, ""}, {"abc", 0, "zzzz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char out[5] = "zzzz";
        CTarrowXMLDataNode::CopyText(out, c.text, c.size);
        EXPECT_STREQ(out, c.expected);
    }
    CTarrowXMLDataNode::CopyText(nullptr, "abc", 4);
}

TEST(TarrowXMLDataNode, EditingKeepsValueNodesChildless) {
    CTarrowXMLDataNode element("e");
    EXPECT_FALSE(element.IsValue());
    CTarrowXMLDataNode* value = element.AddChild("$v", "1");
    CTarrowXMLDataNode* plain = element.AddChild("p", "dropped");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->GetValue(), "1");
    EXPECT_EQ(plain->GetValue(), nullptr);
    EXPECT_EQ(value->AddChild("x"), nullptr);
    EXPECT_EQ(value->GetChildCount(), 0);
    plain->SetValue("ignored");
    EXPECT_EQ(plain->GetValue(), nullptr);
    value->SetValue("abcdef", 3);
    EXPECT_STREQ(value->GetValue(), "abc");
    element.SetName("renamed-long", 7);
    EXPECT_STREQ(element.GetName(), "renamed");
    // A node's own texts may be given back to it.
    element.SetName(element.GetName());
    EXPECT_STREQ(element.GetName(), "renamed");
    value->SetValue(value->GetValue(), 2);
    EXPECT_STREQ(value->GetValue(), "ab");
    EXPECT_EQ(element.GetChildCount(), 2);

    value->Clear();
    EXPECT_EQ(value->GetValue(), nullptr);
    EXPECT_STREQ(value->GetName(), "$v");
    element.Clear();
    EXPECT_EQ(element.GetChildCount(), 0);
    EXPECT_STREQ(element.GetName(), "renamed");
    element.SetName(nullptr);
    EXPECT_EQ(element.GetName(), nullptr);
}

TEST_F(XMLTree, CloneIsDeepAndIndependent) {
    Load("<a x=\"1\"><b y=\"2\">t</b><c/></a>");
    CTarrowXMLDataNode* copy = root.GetFirstChild()->Clone();
    EXPECT_EQ(TestDumpXML(copy), TestDumpXML(root.GetFirstChild()));
    EXPECT_EQ(copy->GetNextSibling(), nullptr);
    root.Clear();
    EXPECT_EQ(TestDumpXML(copy), "a{$x=\"1\" b{$y=\"2\" $ORIG_DATA=\"t\"} c}");
    delete copy;
}

TEST(TarrowXMLDataNode, ListOperations) {
    CTarrowXMLDataNode parent("p");
    CTarrowXMLDataNode* a = parent.AddChild("a");
    parent.AddChild("b");
    CTarrowXMLDataNode* front = new CTarrowXMLDataNode("front");
    parent.PrependChild(front);
    EXPECT_EQ(TestDumpXML(&parent), "p{front a b}");

    EXPECT_EQ(parent.RemoveChild(a), 1);
    EXPECT_EQ(parent.RemoveChild(a), 0);
    EXPECT_EQ(a->GetNextSibling(), nullptr);
    CTarrowXMLDataNode* first = parent.RemoveFirstChild();
    EXPECT_EQ(first, front);
    EXPECT_EQ(TestDumpXML(&parent), "p{b}");

    // Appending a node brings the siblings linked behind it.
    front->AppendChild(new CTarrowXMLDataNode("inner"));
    a->PrependChild(nullptr);
    CTarrowXMLDataNode chain("chain");
    chain.AddChild("x");
    chain.AddChild("y");
    parent.AppendChild(chain.RemoveFirstChild());   // x, already unlinked from y
    parent.AppendChild(nullptr);
    parent.AppendChild(a);
    parent.AppendChild(front);
    EXPECT_EQ(TestDumpXML(&parent), "p{b x a front{inner}}");

    CTarrowXMLDataNode other("o");
    other.AddChild("m");
    other.AddChild("n");
    parent.TakeChildren(&other);
    EXPECT_EQ(other.GetChildCount(), 0);
    EXPECT_EQ(parent.GetChildCount(), 6);

    CTarrowXMLDataNode value("$v");
    value.TakeChildren(&parent);
    EXPECT_EQ(parent.GetChildCount(), 6);
    EXPECT_EQ(value.RemoveFirstChild(), nullptr);
}

TEST(TarrowXMLDataNode, TreesBuiltInCodeOfAnyDepth) {
    // Deleting, clearing, copying and searching a chain of 200,000 elements
    // on a 1 MiB stack: one call frame per level would overflow it.
    const int levels = 200000;
    OnSmallStack(1 << 20, [levels] {
        CTarrowXMLDataNode* root = new CTarrowXMLDataNode();
        CTarrowXMLDataNode* deepest = root->FindPath(DeepPath(levels).c_str(), true);
        ASSERT_NE(deepest, nullptr);
        deepest->AddChild("$leaf", "1");
        deepest->AddChild("b");
        EXPECT_EQ(ChainLength(root), levels);

        EXPECT_EQ(root->FindChild("$leaf", true), deepest->GetFirstChild());
        EXPECT_EQ(root->FindChild("b", true), deepest->GetFirstChild()->GetNextSibling());
        EXPECT_EQ(root->FindChild("missing", true), nullptr);
        EXPECT_EQ(root->FindChild("$leaf", false), nullptr);

        CTarrowXMLDataNode* copy = root->Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ChainLength(copy), levels);
        const CTarrowXMLDataNode* copiedLeaf = copy->FindChild("$leaf", true);
        ASSERT_NE(copiedLeaf, nullptr);
        EXPECT_STREQ(copiedLeaf->GetValue(), "1");
        EXPECT_NE(copiedLeaf, deepest->GetFirstChild());
        ASSERT_NE(copiedLeaf->GetNextSibling(), nullptr);
        EXPECT_STREQ(copiedLeaf->GetNextSibling()->GetName(), "b");

        copy->GetFirstChild()->Clear();
        EXPECT_EQ(ChainLength(copy), 1);
        delete copy;
        delete root;
    });
}

TEST(TarrowXMLDataNode, DeepTreesAreWrittenWithoutRecursion) {
    // The output grows with the square of the depth (a tab per level on each
    // line), so a smaller tree on a smaller stack shows it.
    const int levels = 5000;
    OnSmallStack(128 << 10, [levels] {
        CTarrowXMLDataNode root("r");
        root.FindPath(DeepPath(levels - 1).c_str(), true)->AddChild("$v", "1");
        const size_t expected = (size_t)levels * levels + 11 * (size_t)levels + 10;   // see below
        std::vector<char> block(expected + 16);
        CTarrowFile stream;
        ASSERT_EQ(stream.OpenMemory(block.data(), static_cast<int>(block.size()), TARROW_FILE_WRITE), TARROW_OK);
        EXPECT_EQ(root.Write(&stream, 0, 0), TARROW_OK);
        // Element k of the chain: k tabs + "<a>\r\n" and k tabs + "</a>\r\n";
        // the value at depth levels: its tabs + "<v>1</v>\r\n".
        ASSERT_EQ(static_cast<size_t>(stream.Tell()), expected);
        stream.Close();
        const std::string text(block.data(), expected);
        EXPECT_EQ(text.substr(0, 11), "<r>\r\n\t<a>\r\n");
        const size_t value = text.find("<v>1</v>\r\n");
        ASSERT_NE(value, std::string::npos);
        EXPECT_EQ(text.find_first_not_of('\t', text.rfind('\n', value) + 1), value);
        EXPECT_EQ(value - (text.rfind('\n', value) + 1), static_cast<size_t>(levels));
        EXPECT_EQ(text.substr(expected - 13), "\t</a>\r\n</r>\r\n");
    });
}

// A rename can turn an element into a value node and back: what the node held
// under its old kind is hidden meanwhile, not lost, and a value or child
// given under the new kind replaces it.
TEST(TarrowXMLDataNode, RenamingAcrossKindsHidesWhatTheOtherKindHolds) {
    for (int parsed = 0; parsed < 2; ++parsed) {
        SCOPED_TRACE(parsed ? "parsed" : "built");
        CTarrowXMLDataNode root;
        if (parsed) {
            ASSERT_EQ(root.Parse("<e><c/></e><$v>x</$v>", 21), TARROW_OK);
            root.FindChild("$v")->SetValue("1");
        } else {
            root.AddChild("e")->AddChild("c");
            root.AddChild("$v", "1");
        }
        CTarrowXMLDataNode* element = root.FindChild("e");
        CTarrowXMLDataNode* value = root.FindChild("$v");
        element->SetName("$e");
        value->SetName("v");
        EXPECT_EQ(element->GetFirstChild(), nullptr);
        EXPECT_EQ(element->GetValue(), nullptr);
        EXPECT_EQ(value->GetFirstChild(), nullptr);
        EXPECT_EQ(value->GetValue(), nullptr);
        element->SetName("e");
        value->SetName("$v");
        EXPECT_EQ(TestDumpXML(&root), "#{e{c} $v=\"1\"}");

        element->SetName("$e");
        element->SetValue("2");
        value->SetName("v");
        value->AddChild("d");
        EXPECT_EQ(TestDumpXML(&root), "#{$e=\"2\" v{d}}");
        element->SetName("e");
        value->SetName("$v");
        EXPECT_EQ(TestDumpXML(&root), "#{e $v}");
    }
}
