/*
 * Checks the XML document class from loading a named resource through a reader to walking the
 * resulting tree and asking it for typed values. A document is attached to a reader first; each
 * load then asks that reader for the bytes by name and parses them. Two readers stand behind the
 * tests, one serving texts from a map and one serving entries of a media pack written on the spot.
 * The tests also fix which failures keep the earlier tree and which discard it.
 */
#include <gtest/gtest.h>

#include "core/ITarrowResourceReader.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"
#include "core/TarrowXMLDocument.h"
#include "support/TestDirs.h"
#include "TarrowPackWriter.h"

#include <string.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Resources from a map of names to texts. A name mapped to the empty text
// behaves like a pack entry that is gone: an empty buffer and 0 bytes.
class CMapReader : public ITarrowResourceReader {
public:
    // An unknown name returns 0 and leaves *data untouched. A known one hands over a fresh new[]
    // buffer that this reader keeps no pointer to, even when the text is empty, so the caller can
    // meet a buffer together with a count of 0.
    int ReadFile(const CTarrowString& name, uint8_t** data) override {
        // The extra char is for the terminator, which the lookup needs because it builds its key
        // from a C string.
        std::vector<char> chars(name.GetLength() + 1);
        name.ToChars(chars.data());
        auto it = files.find(chars.data());
        if (it == files.end()) {
            return 0;
        }
        *data = new uint8_t[it->second.size()];
        memcpy(*data, it->second.data(), it->second.size());
        return static_cast<int>(it->second.size());
    }
    std::map<std::string, std::string> files;
};

// Resources from a media pack, found as "/" followed by the name.
class CPackReader : public ITarrowResourceReader {
public:
    int ReadFile(const CTarrowString& name, uint8_t** data) override {
        // Without this check an empty name would search the pack for "/" alone.
        if (name.IsEmpty()) {
            return 0;
        }
        CTarrowString entry("/");
        entry.Append(name);
        const int size = pack.Find(entry, 0);
        // An empty entry is answered like a missing one, before a buffer is allocated.
        if (size <= 0) {
            return 0;
        }
        uint8_t* bytes = new uint8_t[size];
        // Read carries on from wherever Find left the pack's stream, so nothing else may use that
        // stream between the two calls. The count actually read is returned, not the size that was
        // asked for.
        const int count = pack.GetStream()->Read(bytes, size);
        *data = bytes;
        return count;
    }
    CTarrowMediaPack pack;
};

// The reader is declared before the document so that it is destroyed after it, as the document was
// given its address.
class XMLDocument : public ::testing::Test {
protected:
    void SetUp() override {
        reader.files["layout.xml"] =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n"
            "<layout w=\"800\" h=\"480\">\r\n"
            "\t<area name=\"main\" scale=\"0.5\"><image src=\"bg.png\"/></area>\r\n"
            "\t<label font=\"big\">Hello</label>\r\n"
            "</layout>\r\n";
        reader.files["other.xml"] = "<other k=\"1\"/>";
        reader.files["gone.xml"] = "";
        // 5000 opening tags and no closing one: the nesting alone has to make the load fail.
        for (int i = 0; i < 5000; ++i) {
            reader.files["deep.xml"] += "<a>";
        }
        ASSERT_EQ(document.Attach(&reader), TARROW_OK);
    }
    void TearDown() override { document.Unload(); }

    CMapReader reader;
    CTarrowXMLDocument document;
};

}  // namespace

TEST_F(XMLDocument, LoadsAndWalksAResource) {
    ASSERT_EQ(document.Load(CTarrowString("layout.xml")), TARROW_OK);
    CTarrowXMLDataNode* layout = document.GetRoot();
    ASSERT_NE(layout, nullptr);
    EXPECT_STREQ(document.GetName(layout), "layout");
    EXPECT_EQ(document.GetInt(layout, "$w", 0), 800);
    EXPECT_EQ(document.GetInt(layout, "$missing", -3), -3);

    // Walking visits attribute children as well as elements.
    std::vector<std::string> names;
    // Attributes come first, in their written order and with a "$" before the name, then the child
    // elements.
    for (CTarrowXMLDataNode* c = document.FirstChild(layout); c; c = document.NextSibling(c)) {
        names.push_back(document.GetName(c));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"$w", "$h", "area", "label"}));

    CTarrowXMLDataNode* area = document.GetChild(layout, "area");
    ASSERT_NE(area, nullptr);
    EXPECT_STREQ(document.GetString(area, "$name"), "main");
    EXPECT_FLOAT_EQ(document.GetFloat(area, "$scale", 1.0f), 0.5f);
    EXPECT_STREQ(document.GetString(area, "image/$src"), "bg.png");
    EXPECT_EQ(document.GetString(area, "image/$none"), nullptr);
    EXPECT_STREQ(document.GetString(layout, "label/$ORIG_DATA"), "Hello");
    EXPECT_EQ(document.GetChild(layout, "image"), nullptr);   // not recursive
    // "$name" is an attribute's value node, and those have no children.
    EXPECT_EQ(document.FirstChild(document.GetChild(area, "$name")), nullptr);

    // Null nodes are answered with nothing.
    EXPECT_EQ(document.FirstChild(nullptr), nullptr);
    EXPECT_EQ(document.GetName(nullptr), nullptr);
    EXPECT_EQ(document.GetInt(nullptr, "$w", 4), 4);
}

TEST_F(XMLDocument, FailedLoadsKeepTheEarlierTree) {
    CTarrowXMLDocument fresh;
    fresh.Attach(&reader);
    EXPECT_EQ(fresh.Load(CTarrowString("missing.xml")), TARROW_ERR_NOT_FOUND);
    EXPECT_EQ(fresh.GetRoot(), nullptr);
    EXPECT_EQ(fresh.Load(CTarrowString("")), TARROW_ERR_NOT_FOUND);

    ASSERT_EQ(document.Load(CTarrowString("layout.xml")), TARROW_OK);
    CTarrowXMLDataNode* before = document.GetRoot();
    EXPECT_EQ(document.Load(CTarrowString("missing.xml")), TARROW_ERR_NOT_FOUND);
    EXPECT_EQ(document.Load(CTarrowString("gone.xml")), TARROW_ERR_NOT_FOUND);
    // The same pointer shows that neither failure replaced the root. Both ended before there was
    // any text to parse.
    EXPECT_EQ(document.GetRoot(), before);

    // A second resource replaces the first tree.
    ASSERT_EQ(document.Load(CTarrowString("other.xml")), TARROW_OK);
    EXPECT_STREQ(document.GetName(document.GetRoot()), "other");
    EXPECT_EQ(document.GetChild(document.GetRoot(), "area"), nullptr);

    // Input nested too deeply gives a result code and leaves no tree.
    EXPECT_EQ(document.Load(CTarrowString("deep.xml")), TARROW_ERR_FORMAT);
    EXPECT_EQ(document.GetRoot(), nullptr);
}

TEST(TarrowXMLDocument, LoadsFromAMediaPack) {
    const std::string layout = "<layout><area name=\"main\" w=\"800\"/></layout>";
    CTarrowPackWriter writer;
    ASSERT_EQ(writer.AddEntry("/layouts/lobby.xml", layout.data(), layout.size()), TARROW_OK);
    // Through CPackReader this entry must look the same as one that does not exist.
    ASSERT_EQ(writer.AddEntry("/layouts/empty.xml", "", 0), TARROW_OK);
    const std::string path = TestDirs::Path("layouts.tpk");
    ASSERT_EQ(writer.Write(path), TARROW_OK) << writer.GetError();

    CPackReader reader;
    ASSERT_EQ(reader.pack.Open(CTarrowString(path.c_str()), CTarrowString()), TARROW_OK);
    CTarrowXMLDocument document;
    document.Attach(&reader);
    ASSERT_EQ(document.Load(CTarrowString("lobby.xml")), TARROW_OK);
    CTarrowXMLDataNode* area = document.GetChild(document.GetRoot(), "area");
    EXPECT_STREQ(document.GetString(area, "$name"), "main");
    EXPECT_EQ(document.GetInt(area, "$w", 0), 800);
    EXPECT_EQ(document.Load(CTarrowString("empty.xml")), TARROW_ERR_NOT_FOUND);
    EXPECT_EQ(document.Load(CTarrowString("missing.xml")), TARROW_ERR_NOT_FOUND);
    // The tree of lobby.xml outlives both failed loads.
    EXPECT_NE(document.GetRoot(), nullptr);
    document.Unload();
    reader.pack.Close();
}

TEST(TarrowXMLDocument, WithoutASourceOrTree) {
    CTarrowXMLDocument document;
    // With no reader attached the result is a different code from that of a name the reader does
    // not know.
    EXPECT_EQ(document.Load(CTarrowString("layout.xml")), TARROW_ERR_EMPTY);
    EXPECT_EQ(document.GetRoot(), nullptr);
    document.Clear();
    // Text outside any element is accepted but makes no node, so the parse succeeds and there is
    // still no root.
    EXPECT_EQ(document.Parse("text only", 9), TARROW_OK);
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_EQ(document.Parse("<a/><b/>", 8), TARROW_OK);
    // With several top-level elements the root is the first, and the others are reached as its
    // siblings.
    EXPECT_STREQ(document.GetName(document.GetRoot()), "a");
    EXPECT_STREQ(document.GetName(document.NextSibling(document.GetRoot())), "b");
    document.Unload();
    EXPECT_EQ(document.GetRoot(), nullptr);
}
