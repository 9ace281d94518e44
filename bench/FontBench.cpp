// Bitmap-font measuring and wrapping of a paragraph, with and without colour codes.
#include <benchmark/benchmark.h>

#include <string.h>
#include <string>

#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/TarrowBitmapFont.h"

namespace {

// A font of the printable ASCII codes, each 6 wide with advance 7.
void MakeFont(CTarrowBitmapFont& font)
{
    // 95 is the number of codes from 32 to 126, which the loop below writes.
    std::string xml = "<font><common lineHeight=\"12\"/><pages><page file=\"p\"/></pages><chars count=\"95\">";
    for (int c = 32; c < 127; c++)
        xml += "<char id=\"" + std::to_string(c) + "\" x=\"0\" y=\"0\" width=\"6\" height=\"10\" xadvance=\"7\"/>";
    xml += "</chars></font>";
    // Lives only as long as this function, so the font is filled from it here, before any
    // measuring.
    CTarrowXMLDataNode root;
    root.Parse(xml.c_str(), (int)xml.size());
    font.ParseDescriptor(&root);
}

// 20 sentences of 45 characters make 900. With colours, sentences 0, 4, 8, 12 and 16 start with a
// 17-character code, adding 85 characters to scan.
CTarrowString Paragraph(bool colours)
{
    std::string text;
    for (int i = 0; i < 20; i++) {
        if (colours && i % 4 == 0) text += "$COLOR=0xFF20C040";
        text += "The quick brown fox jumps over the lazy dog. ";
    }
    return CTarrowString(text.c_str());
}

void BM_GetTextWidth(benchmark::State& state)
{
    CTarrowBitmapFont font;
    MakeFont(font);
    const CTarrowString text = Paragraph(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(font.GetTextWidth(text));
    font.Release();
}

void BM_WrapText(benchmark::State& state)
{
    CTarrowBitmapFont font;
    MakeFont(font);
    const CTarrowString text = Paragraph(state.range(0) != 0);
    // At an advance of 7, a width of 480 holds about 68 characters, so the paragraph wraps into
    // some 14 lines or more.
    const CTarrowRect rect = { 0, 0, 480, 800 };
    CTarrowString out;
    for (auto _ : state) {
        font.WrapText(text, out, rect, TARROW_TEXT_WRAP);
        benchmark::DoNotOptimize(out.GetBuffer());
    }
    font.Release();
}

// Argument 0 is the plain paragraph, 1 the one with colour codes.
BENCHMARK(BM_GetTextWidth)->Arg(0)->Arg(1);
BENCHMARK(BM_WrapText)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
