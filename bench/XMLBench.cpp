// XML parsing: the engine's reader against pugixml doing the same work
// (paired: prints ratio), each building and freeing a tree of a layout-like
// document of 64 KB, 2 MB or 8 MB and of the program's largest layout file,
// with and without a walk of the tree; beside pugixml doing more (its
// default options, its ISO-8859-1 conversion) and expat (times only).
// engine_heap_per_byte and peer_heap_per_byte: the heap bytes that one
// parsed tree holds (for pugixml with its copy of the text), per byte of the
// document.
#include <benchmark/benchmark.h>

#include "TarrowBenchPair.h"
#include "core/TarrowXMLDataNode.h"

#include <expat.h>
#include <pugixml.hpp>

#include <dirent.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// About bytes of nested areas, frames, buttons, images and labels.
const std::string& LayoutDocument(size_t bytes) {
    static std::map<size_t, std::string> made;
    std::string& text = made[bytes];
    if (text.empty()) {
        std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";
        out += "<layout name=\"lobby\" w=\"800\" h=\"480\" variant=\"default\">\r\n";
        char line[512];
        unsigned seed = 12345;
        auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        for (int area = 0; out.size() < bytes; ++area) {
            snprintf(line, sizeof(line),
                     "\t<area name=\"area%d\" size=\"800x480\" aspect=\"aspect(1.0,0.5)\">\r\n", area);
            out += line;
            for (int frame = 0; frame < 8; ++frame) {
                snprintf(line, sizeof(line),
                         "\t\t<frame name=\"f%d_%d\" x=\"%u\" y=\"%u\" w=\"%u\" h=\"%u\" "
                         "align=\"alignment(5)\" image=\"frame_%u.png\">\r\n",
                         area, frame, next() % 800, next() % 480, next() % 400, next() % 200, next() % 16);
                out += line;
                for (int item = 0; item < 4; ++item) {
                    snprintf(line, sizeof(line),
                             "\t\t\t<button name=\"b%d_%d_%d\" x=\"%u\" y=\"%u\" w=\"64\" h=\"64\" "
                             "up=\"btn_up.png\" down=\"btn_down.png\" action=\"app:onPress%u\" "
                             "sound=\"click.ogg\"/>\r\n",
                             area, frame, item, next() % 800, next() % 480, next() % 32);
                    out += line;
                    snprintf(line, sizeof(line),
                             "\t\t\t<text name=\"t%d_%d_%d\" font=\"big\" color=\"%08x\" "
                             "flags=\"0x40000\">Player %u has %u points</text>\r\n",
                             area, frame, item, next() * 131071u, next(), next() % 1000);
                    out += line;
                }
                out += "\t\t\t<image src=\"divider.png\" x=\"0\" y=\"60\"/>\r\n\t\t</frame>\r\n";
            }
            out += "\t</area>\r\n";
        }
        out += "</layout>\r\n";
        text = out;
    }
    return text;
}

// The largest layout file (an XML file whose top element is a layout) under
// the source tree's assets; its path below assets in name.
const std::string& LargestLayout(std::string* name) {
    static std::string text, path;
    if (text.empty()) {
        std::vector<std::string> folders = {std::string(TARROW_SOURCE_DIR) + "/assets"};
        while (!folders.empty()) {
            const std::string folder = folders.back();
            folders.pop_back();
            DIR* dir = opendir(folder.c_str());
            if (!dir) continue;
            while (dirent* entry = readdir(dir)) {
                const std::string file = entry->d_name;
                if (file == "." || file == "..") continue;
                const std::string full = folder + "/" + file;
                struct stat info;
                if (stat(full.c_str(), &info) != 0) continue;
                if (S_ISDIR(info.st_mode)) {
                    folders.push_back(full);
                    continue;
                }
                if (file.size() < 4 || file.compare(file.size() - 4, 4, ".xml") != 0 ||
                    static_cast<size_t>(info.st_size) <= text.size()) {
                    continue;
                }
                std::ifstream in(full, std::ios::binary);
                std::stringstream content;
                content << in.rdbuf();
                const std::string candidate = content.str();
                if (candidate.find("<layout") != std::string::npos) {
                    text = candidate;
                    path = full.substr(folder.find("/assets") + 8);
                }
            }
            closedir(dir);
        }
    }
    *name = path;
    return text;
}

// Elements and attributes of a parse, to check that both sides read the same
// document into the same tree.
struct Shape {
    long elements = 0, attributes = 0;
    bool operator==(const Shape& o) const { return elements == o.elements && attributes == o.attributes; }
};

void Count(const CTarrowXMLDataNode* node, Shape& shape) {
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsValue()) {
            shape.elements++;
            Count(c, shape);
        } else if (strcmp(c->GetName(), "$ORIG_DATA") != 0) {
            shape.attributes++;
        }
    }
}

void Count(const pugi::xml_node& node, Shape& shape) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        shape.elements++;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) shape.attributes++;
        Count(c, shape);
    }
}

void ParseWithEngine(const std::string& text) {
    CTarrowXMLDataNode root;
    root.Parse(text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(root.GetFirstChild());
}

// Every node of a tree (attributes included) visited, reading the first byte
// of each name and value.
long Walk(const CTarrowXMLDataNode* node) {
    long sum = 0;
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        sum += c->GetName()[0];
        if (!c->IsValue()) {
            sum += Walk(c);
        } else if (const char* value = c->GetValue()) {
            sum += value[0];
        }
    }
    return sum;
}

long Walk(const pugi::xml_node& node) {
    long sum = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            sum += c.value()[0];
            continue;
        }
        sum += c.name()[0];
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            sum += a.name()[0] + a.value()[0];
        }
        sum += Walk(c);
    }
    return sum;
}

// Heap bytes in use (the main heap and separate mappings).
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// How pugixml reads the document.
struct PeerOptions {
    unsigned options;
    pugi::xml_encoding encoding;
};

// The work that the engine's reader does: no entities, line ends or
// attribute whitespace decoded, and the bytes kept as written (pugixml told
// UTF-8; the bench's document declares ISO-8859-1, which pugixml would
// otherwise convert byte by byte).
const PeerOptions kLikeWork = {pugi::parse_minimal, pugi::encoding_utf8};

// Checks that both sides read text into trees of the same elements and
// attributes, and counts the heap bytes of each tree. False when they differ.
bool SameShape(benchmark::State& state, const std::string& text, const PeerOptions& peer) {
    size_t before = HeapInUse();
    CTarrowXMLDataNode root;
    root.Parse(text.data(), static_cast<int>(text.size()));
    const size_t engineBytes = HeapInUse() - before;
    before = HeapInUse();
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size(), peer.options, peer.encoding);
    const size_t peerBytes = HeapInUse() - before;
    Shape a, b;
    Count(&root, a);
    Count(doc, b);
    if (!(a == b)) {
        state.SkipWithError("the trees differ");
        return false;
    }
    state.counters["engine_heap_per_byte"] = static_cast<double>(engineBytes) / text.size();
    state.counters["peer_heap_per_byte"] = static_cast<double>(peerBytes) / text.size();
    return true;
}

// Engine: the tree of nodes, texts kept as written, then deleted. Peer:
// pugixml's tree from a copy of the buffer (load_buffer), then freed. With
// walk, every node and attribute of the tree is visited before it is freed.
// like: pugixml does the engine's work (kLikeWork) and the ratio is printed;
// otherwise the two times are shown beside each other.
void ParsePair(benchmark::State& state, const std::string& text, const PeerOptions& peer, bool walk,
               bool like) {
    if (!SameShape(state, text, peer)) {
        return;
    }
    auto engine = [&] {
        CTarrowXMLDataNode root;
        root.Parse(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(walk ? Walk(&root) : 0);
        benchmark::DoNotOptimize(root.GetFirstChild());
    };
    auto other = [&] {
        pugi::xml_document doc;
        pugi::xml_parse_result result =
            doc.load_buffer(text.data(), text.size(), peer.options, peer.encoding);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(walk ? Walk(doc) : 0);
        benchmark::DoNotOptimize(doc.first_child());
    };
    if (like) {
        bench::Pair(state, engine, other);
    } else {
        bench::Beside(state, engine, other);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}

// The layout-like document of kb KB; walk: the tree is walked too.
void BM_Parse_Pugixml(benchmark::State& state) {
    ParsePair(state, LayoutDocument(static_cast<size_t>(state.range(0)) * 1024), kLikeWork,
              state.range(1) != 0, true);
}

// The program's largest layout file, its name as the label; empty when there is none.
const std::string& LayoutFile(benchmark::State& state) {
    std::string name;
    const std::string& text = LargestLayout(&name);
    if (text.empty()) {
        state.SkipWithError("no layout file under assets");
    } else {
        state.SetLabel(name + ", " + std::to_string(text.size()) + " bytes");
    }
    return text;
}

void BM_Parse_Pugixml_Layout(benchmark::State& state) {
    const std::string& text = LayoutFile(state);
    if (!text.empty()) {
        ParsePair(state, text, kLikeWork, state.range(0) != 0, true);
    }
}

// Beside, times only: pugixml as shipped (parse_default, the encoding the
// document declares), which also decodes entities, line ends and attribute
// whitespace and converts the ISO-8859-1 document byte by byte; latin1:
// parse_minimal with the declared ISO-8859-1, the conversion alone.
void BM_Parse_PugixmlDefault(benchmark::State& state) {
    ParsePair(state, LayoutDocument(static_cast<size_t>(state.range(0)) * 1024),
              {pugi::parse_default, pugi::encoding_auto}, false, false);
}

void BM_Parse_PugixmlLatin1(benchmark::State& state) {
    ParsePair(state, LayoutDocument(static_cast<size_t>(state.range(0)) * 1024),
              {pugi::parse_minimal, pugi::encoding_auto}, false, false);
}

void BM_Parse_PugixmlDefault_Layout(benchmark::State& state) {
    const std::string& text = LayoutFile(state);
    if (!text.empty()) {
        ParsePair(state, text, {pugi::parse_default, pugi::encoding_auto}, false, false);
    }
}

// A flat tree from expat's callbacks: node records and one text pool, kept
// between runs, so that the peer's time is expat's own. Element and attribute
// names and values are kept, and the text of every element (expat decodes
// entities and line ends; the document has none to decode).
struct ExpatTree {
    struct Node {
        int parent, name, value;
    };
    std::vector<Node> nodes;
    std::string pool;
    std::vector<int> open;

    int Add(int parent, const char* name, const char* value) {
        Node n = { parent, static_cast<int>(pool.size()), -1 };
        pool.append(name).push_back(0);
        if (value) {
            n.value = static_cast<int>(pool.size());
            pool.append(value).push_back(0);
        }
        nodes.push_back(n);
        return static_cast<int>(nodes.size()) - 1;
    }
    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        ExpatTree* t = static_cast<ExpatTree*>(data);
        const int node = t->Add(t->open.empty() ? -1 : t->open.back(), name, nullptr);
        for (int i = 0; attributes[i]; i += 2) {
            t->Add(node, attributes[i], attributes[i + 1]);
        }
        t->open.push_back(node);
    }
    static void End(void* data, const XML_Char*) {
        static_cast<ExpatTree*>(data)->open.pop_back();
    }
    static void Text(void* data, const XML_Char* s, int length) {
        static_cast<ExpatTree*>(data)->pool.append(s, length);
    }
    void Clear() {
        nodes.clear();
        pool.clear();
        open.clear();
    }
};

// The engine beside expat building the flat tree above, 2 MB. Not the same
// work, so no ratio: expat also checks that the document is well-formed,
// transcodes it to UTF-8 and hands every name, attribute and text to
// callbacks that copy them into the benchmark's tree.
void BM_Parse_Expat(benchmark::State& state) {
    const std::string& text = LayoutDocument(2 * 1024 * 1024);
    ExpatTree tree;
    bench::Beside(
        state,
        [&] { ParseWithEngine(text); },
        [&] {
            tree.Clear();
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &tree);
            XML_SetElementHandler(parser, ExpatTree::Start, ExpatTree::End);
            XML_SetCharacterDataHandler(parser, ExpatTree::Text);
            const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
            benchmark::DoNotOptimize(status);
            XML_ParserFree(parser);
            benchmark::DoNotOptimize(tree.nodes.size());
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}

}  // namespace

BENCHMARK(BM_Parse_Pugixml)
    ->ArgNames({"kb", "walk"})
    ->ArgsProduct({{64, 2048, 8192}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Pugixml_Layout)->ArgName("walk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_PugixmlDefault)
    ->ArgName("kb")
    ->Arg(64)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_PugixmlLatin1)
    ->ArgName("kb")
    ->Arg(64)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_PugixmlDefault_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Expat)->Unit(benchmark::kMillisecond);

TARROW_BENCH_MAIN()
