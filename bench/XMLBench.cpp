// XML parsing throughput: the engine's reader against pugixml and expat, each
// building a tree of a large layout-like document.
#include <benchmark/benchmark.h>

#include "core/TarrowXMLDataNode.h"

#include <expat.h>
#include <pugixml.hpp>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// About 2 MB of nested areas, frames, buttons, images and labels.
const std::string& LayoutDocument() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";
        out += "<layout name=\"lobby\" w=\"800\" h=\"480\" variant=\"default\">\r\n";
        char line[512];
        unsigned seed = 12345;
        auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        for (int area = 0; out.size() < 2 * 1024 * 1024; ++area) {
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
        return out;
    }();
    return text;
}

void BM_Parse_Tarrow(benchmark::State& state) {
    const std::string& text = LayoutDocument();
    for (auto _ : state) {
        CTarrowXMLDataNode root;
        root.Parse(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(root.GetFirstChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_Parse_Pugixml(benchmark::State& state) {
    const std::string& text = LayoutDocument();
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// A plain tree built from expat's callbacks.
struct ExpatNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<ExpatNode*> children;
    std::string text;
    ExpatNode* parent = nullptr;
    ~ExpatNode() {
        for (ExpatNode* c : children) {
            delete c;
        }
    }
};

struct ExpatBuilder {
    ExpatNode root;
    ExpatNode* current = &root;

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        ExpatBuilder* b = static_cast<ExpatBuilder*>(data);
        ExpatNode* node = new ExpatNode;
        node->name = name;
        for (int i = 0; attributes[i]; i += 2) {
            node->attributes.emplace_back(attributes[i], attributes[i + 1]);
        }
        node->parent = b->current;
        b->current->children.push_back(node);
        b->current = node;
    }
    static void End(void* data, const XML_Char*) {
        ExpatBuilder* b = static_cast<ExpatBuilder*>(data);
        b->current = b->current->parent;
    }
    static void Text(void* data, const XML_Char* s, int length) {
        static_cast<ExpatBuilder*>(data)->current->text.append(s, length);
    }
};

void BM_Parse_Expat(benchmark::State& state) {
    const std::string& text = LayoutDocument();
    for (auto _ : state) {
        ExpatBuilder builder;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &builder);
        XML_SetElementHandler(parser, ExpatBuilder::Start, ExpatBuilder::End);
        XML_SetCharacterDataHandler(parser, ExpatBuilder::Text);
        const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
        benchmark::DoNotOptimize(status);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(builder.root.children.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

}  // namespace

BENCHMARK(BM_Parse_Tarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Expat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
