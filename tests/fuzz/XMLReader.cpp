// Feeds arbitrary bytes to the XML reader, then walks, queries and copies the tree.
#include "core/TarrowFile.h"
#include "core/TarrowXMLDataNode.h"
#include "core/TarrowXMLDocument.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

// Parses the input as XML and, if a root comes out, walks the tree, looks up values by path and
// list, and clones it; the clone is written out and that text parsed once more. The same bytes
// then go through the brace token reader. Results are not compared with expected values, so a
// fault shows only as a crash, a hang or a memory checker's report.
int Walk(const CTarrowXMLDataNode* node) {
    int count = 0;
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        count += 1 + Walk(c);
        // strlen reads each name and value up to its terminator, so a string without one is read
        // past its end.
        if (c->GetName()) {
            count += static_cast<int>(strlen(c->GetName()));
        }
        if (c->GetValue()) {
            count += static_cast<int>(strlen(c->GetValue()));
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit of 1 MiB keeps the int casts in range; the output room below then stays near 4
    // MiB.
    if (size > (1u << 20)) {
        return 0;
    }
    // An exact copy so that any read past the end is caught.
    std::vector<char> text(data, data + size);
    CTarrowXMLDocument document;
    document.Parse(text.data(), static_cast<int>(text.size()));
    CTarrowXMLDataNode* root = document.GetRoot();
    if (root) {
        Walk(root);
        document.GetInt(root, "$w", 0);
        document.GetFloat(root, "$scale", 1.0f);
        document.GetString(root, "area/$name");
        document.GetChild(root, "area");
        root->FindChild("image", true);
        root->GetListInt("$size", 1, 0);
        int list[3] = {0, 0, 0};
        const int defaults[3] = {1, 2, 3};
        root->GetIntList("$list", list, 3, defaults);
        CTarrowXMLDataNode* copy = root->Clone();
        copy->FindPath("a/b/$c", true);
        // Written text parses again.
        std::vector<char> out(4 * size + 4096);
        CTarrowFile stream;
        if (stream.OpenMemory(out.data(), static_cast<int>(out.size()), TARROW_FILE_WRITE) == TARROW_OK) {
            copy->Write(&stream, 1, 0);
            CTarrowXMLDataNode reread;
            reread.Parse(out.data(), stream.Tell());
            stream.Close();
        }
        delete copy;
    }
    document.Clear();

    // The same bytes as brace-format tokens.
    CTarrowFile stream;
    if (stream.OpenMemory(text.data(), static_cast<int>(text.size()), TARROW_FILE_READ) == TARROW_OK) {
        // One byte more than the limit of 32 passed to the reader.
        char token[33];
        // Stops after 64 tokens even if the reader keeps reporting a positive result.
        for (int i = 0; i < 64 && CTarrowXMLDataNode::ReadBraceToken(&stream, token, 32) > 0; ++i) {
        }
        stream.Close();
    }
    return 0;
}
