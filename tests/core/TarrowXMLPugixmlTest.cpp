// The reader's trees against pugixml's, node by node, on the program's XML
// files and on random documents in the subset both read alike: double-quoted
// attributes, no '>' inside a tag, comments and declarations outside texts.
// pugixml reads them with parse_minimal | parse_ws_pcdata and told UTF-8, so
// that it keeps every byte as written, as the engine's reader does.
#include <gtest/gtest.h>

#include "core/TarrowXMLDataNode.h"

#ifdef TARROW_TEST_PUGIXML
#include <pugixml.hpp>
#endif

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef TARROW_TEST_PUGIXML
namespace {

// A node may have a null name, from which no std::string can be built; it is compared and reported
// as the empty name.
std::string Name(const CTarrowXMLDataNode* node) {
    return node->GetName() ? node->GetName() : "";
}

// The first difference between the engine's element and pugixml's, or "".
// An element's attributes come first, as "$" + name children (no value for
// an empty one); then, for an element with attributes and no child elements,
// its text as "$ORIG_DATA" when there is any; then its child elements.
std::string Difference(const CTarrowXMLDataNode* engine, const pugi::xml_node& peer,
                       const std::string& path) {
    // The path grows by one name per level, so a report reads like "/layout/area/$w: missing,
    // ...".
    const std::string here = path + "/" + peer.name();
    if (Name(engine) != peer.name()) {
        return here + ": named " + Name(engine);
    }
    // This cursor moves through the engine's children once, across all three stages below.
    // Whatever a stage does not consume is met by the next one and reported there or at the end.
    const CTarrowXMLDataNode* child = engine->GetFirstChild();
    bool attributes = false;
    // Both lists advance in step. Stepping child needs no null check here, because the body has
    // already returned if there was none.
    for (pugi::xml_attribute a = peer.first_attribute(); a;
         a = a.next_attribute(), child = child->GetNextSibling()) {
        attributes = true;
        const std::string at = here + "/$" + a.name();
        if (!child || Name(child) != std::string("$") + a.name()) {
            return at + ": missing, " + (child ? Name(child) : "nothing") + " instead";
        }
        const char* value = child->GetValue();
        // A non-empty attribute must match byte for byte, while k="" must have a null value, not
        // an empty text.
        if (a.value()[0] ? !value || strcmp(value, a.value()) != 0 : value != nullptr) {
            return at + ": \"" + (value ? value : "(none)") + "\" instead of \"" + a.value() + "\"";
        }
    }
    bool elements = false;
    std::string text;
    // The text may come in several pieces around other nodes, so they are joined before the
    // comparison.
    for (pugi::xml_node c = peer.first_child(); c; c = c.next_sibling()) {
        elements = elements || c.type() == pugi::node_element;
        text += c.type() == pugi::node_pcdata ? c.value() : "";
    }
    // Text without attributes, or mixed with child elements, is expected to be absent. If the
    // engine kept it, the extra node would stay under the cursor and fail a later check.
    if (attributes && !elements && !text.empty()) {
        if (!child || Name(child) != "$ORIG_DATA" || !child->GetValue() || text != child->GetValue()) {
            return here + ": text \"" + text + "\" not kept";
        }
        child = child->GetNextSibling();
    }
    for (pugi::xml_node c = peer.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        // A value node here is an attribute or text that pugixml's side does not account for.
        if (!child || child->IsValue()) {
            return here + ": element " + c.name() + " missing, " + (child ? Name(child) : "nothing") +
                   " instead";
        }
        const std::string inner = Difference(child, c, here);
        if (!inner.empty()) {
            return inner;
        }
        child = child->GetNextSibling();
    }
    // Children left over on the engine's side are a difference too; without this check the
    // comparison would only find missing ones.
    return child ? here + ": " + Name(child) + " more" : "";
}

// The first difference between the trees both read from text, or "".
std::string Compare(const std::string& text) {
    CTarrowXMLDataNode root;
    if (root.Parse(text.data(), static_cast<int>(text.size())) != TARROW_OK) {
        return "the engine's reader failed";
    }
    pugi::xml_document doc;
    // parse_minimal leaves entities and line ends unconverted, so "&" and "\r\n" in the random
    // texts stay as they are. parse_ws_pcdata keeps texts made of blanks alone, such as the one in
    // <a k="1"> </a>.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_minimal | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        return std::string("pugixml failed: ") + parsed.description();
    }
    // The engine's root is an unnamed holder, so its children are matched with the document's
    // top-level elements.
    const CTarrowXMLDataNode* child = root.GetFirstChild();
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        if (!child) {
            return "top-level " + std::string(c.name()) + " missing";
        }
        const std::string difference = Difference(child, c, "");
        if (!difference.empty()) {
            return difference;
        }
        child = child->GetNextSibling();
    }
    return child ? "top-level " + Name(child) + " more" : "";
}

// Every file below folder whose name ends in suffix.
void FilesBelow(const std::string& folder, const char* suffix, std::vector<std::string>& files) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing and raises no error, so callers have to check
    // that they got files.
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string full = folder + "/" + name;
        struct stat info;
        // Following "." or ".." would recurse without end. An entry that stat cannot read is
        // passed over, as info would not be filled in.
        if (name == "." || name == ".." || stat(full.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            FilesBelow(full, suffix, files);
        } else if (name.size() > strlen(suffix) &&
                   name.compare(name.size() - strlen(suffix), strlen(suffix), suffix) == 0) {
            // The name is longer than the suffix here, so the subtraction in the test above cannot
            // wrap, and a file called just ".xml" is not taken.
            files.push_back(full);
        }
    }
    closedir(dir);
}

// Random documents of nested elements with attributes, texts, comments and
// declarations, each a seed's.
class RandomDocument {
public:
    // The seed fixes the whole sequence of draws. The multiplier spreads neighbouring seeds apart;
    // seed 0 starts from state 1.
    explicit RandomDocument(unsigned seed) : state(seed * 2654435761u + 1) {}

    std::string Make() {
        std::string out;
        if (Next(2)) {
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Blanks(0);
        }
        if (Next(3) == 0) {
            // The comment's alphabet has "-" but no ">", so its text cannot close it early.
            out += "<!-- " + Text("abc -=/\"") + " -->" + Blanks(0);
        }
        out += Element(0);
        return out + Blanks(0);
    }

private:
    unsigned state;

    // Returns 0 to n - 1; n must not be 0. The lowest bits of such a generator repeat after short
    // cycles, the very lowest just alternating, so eight are shifted out before the remainder is
    // taken.
    unsigned Next(unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    }
    // Gives 0 to most characters. The alphabet must not be empty, or Next would divide by zero.
    std::string Text(const char* alphabet, unsigned most = 12) {
        std::string out;
        for (unsigned i = Next(most + 1); i > 0; --i) {
            out += alphabet[Next(static_cast<unsigned>(strlen(alphabet)))];
        }
        return out;
    }
    std::string Name() {
        static const char* const names[] = {"layout",
                                            "area",
                                            "frame",
                                            "button",
                                            "text",
                                            "image",
                                            "a",
                                            "b_c",
                                            "d-e.f",
                                            "x1",
                                            "element_with_a_rather_long_name"};
        return names[Next(sizeof(names) / sizeof(names[0]))];
    }
    // Gives the required number of spaces, then up to two random blanks. Blanks(1) is for places
    // where a separator must stand, Blanks(0) for those where it is optional.
    std::string Blanks(unsigned least) {
        static const char blanks[] = " \r\n";
        std::string out(least, ' ');
        for (unsigned i = Next(3); i > 0; --i) {
            out += blanks[Next(3)];
        }
        return out;
    }
    std::string Element(int depth) {
        const std::string name = Name();
        std::string out = "<" + name;
        const unsigned attributes = Next(6);
        for (unsigned i = 0; i < attributes; ++i) {
            // The index makes each name unique within its element, whatever letters follow. The
            // value's alphabet leaves out the double quote, which would end the value, and ">",
            // which must not appear inside a tag.
            out += Blanks(1) + "k" + std::to_string(i) + Text("abcdefghijklmnopqrstuvwxyz_", 20) + Blanks(0) +
                   "=" + Blanks(0) + "\"" + Text("abcxyz0123456789 .,:;()/=\t&#_-", 40) + "\"";
        }
        // Below depth 5 only the two childless kinds are drawn, which ends the recursion: with the
        // root at depth 0, no element lies deeper than 6.
        const unsigned kind = depth > 5 ? Next(2) : Next(4);
        if (kind == 0) {
            return out + Blanks(0) + "/>";
        }
        out += ">";
        // The alphabet of this text includes ">" and "&" but not "<", which would start a tag.
        if (kind == 1) {
            // A text only: kept beside attributes.
            return out + Text("abc xyz\r\n\t.;&>=/\"", 60) + "</" + name + ">";
        }
        // Up to four children. With none, the body is only the blanks added before the closing
        // tag, which still count as text when the element has attributes.
        for (unsigned i = Next(5); i > 0; --i) {
            out += Blanks(0);
            if (Next(6) == 0) {
                out += "<!--" + Text("abc -=/\"") + "-->";
            }
            out += Text("abc \r\n", 8) + Element(depth + 1);
        }
        return out + Blanks(0) + "</" + name + Blanks(0) + ">";
    }
};

}  // namespace

TEST(TarrowXMLPugixml, TheProgramsFilesReadAsPugixmlReadsThem) {
    std::vector<std::string> files;
    FilesBelow(std::string(TARROW_SOURCE_DIR) + "/assets", ".xml", files);
    // Guards against passing with nothing compared, for instance when the assets folder is not
    // found.
    ASSERT_GT(files.size(), 10u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Binary mode keeps "\r\n" as stored, since both readers must see the file's exact bytes.
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(Compare(content.str()), "");
    }
}

TEST(TarrowXMLPugixml, RandomDocumentsReadAsPugixmlReadsThem) {
    for (unsigned seed = 0; seed < 800; ++seed) {
        const std::string text = RandomDocument(seed).Make();
        // A failure prints the whole document, and the assertion stops at the first seed that
        // differs.
        SCOPED_TRACE(text);
        ASSERT_EQ(Compare(text), "") << "seed " << seed;
    }
}

#else

// Built without pugixml, the comparison shows up as skipped instead of silently vanishing from the
// results.
TEST(TarrowXMLPugixml, NeedsPugixml) {
    GTEST_SKIP() << "pugixml is not installed";
}

#endif
