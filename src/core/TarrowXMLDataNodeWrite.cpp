/*
 * Writes a node and its subtree to a stream as indented XML text. Write puts out the optional
 * declaration, then hands a visitor to TE_WalkXMLTree, which calls Enter before a node's children
 * and Leave after them. Opening tags come from Enter; closing tags come from Leave, or from Enter
 * itself for value nodes.
 */
#include "core/TarrowXMLDataNode.h"

#include "core/TarrowFile.h"
#include "core/TarrowXMLTreeWalk.h"

#include <string.h>

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";

void Put(CTarrowFile* stream, const char* text, size_t length) {
    if (length > 0) {
        stream->Write(text, static_cast<int>(length));
    }
}

void PutTabs(CTarrowFile* stream, int depth) {
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    // Goes in runs of at most 16, the length of kTabs: depth 20 writes 16 tabs, then 4. Zero or a
    // negative depth writes none.
    for (; depth > 0; depth -= 16) {
        Put(stream, kTabs, depth < 16 ? depth : 16);
    }
}

// Writes each named node of the walked tree, depth tabs deeper than the walk says.
struct SWriteVisitor {
    CTarrowFile* stream;
    int depth;

    int Enter(const CTarrowXMLDataNode* node, int level) {
        const char* name = node->GetName();
        // An unnamed node is skipped with its whole subtree and never reaches Leave, which can
        // therefore use the name unchecked.
        if (!name) {
            return TARROW_WALK_OVER;
        }
        PutTabs(stream, depth + level);
        Put(stream, "<", 1);
        PutTag(name);
        Put(stream, ">", 1);
        if (node->IsValue()) {
            if (node->GetValue()) {
                Put(stream, node->GetValue(), strlen(node->GetValue()));
            }
            // TARROW_WALK_OVER brings no Leave call, so the end tag is written here.
            PutEnd(name);
            return TARROW_WALK_OVER;
        }
        Put(stream, "\r\n", 2);
        return TARROW_WALK_INTO;
    }
    void Leave(const CTarrowXMLDataNode* node, int level) {
        PutTabs(stream, depth + level);
        PutEnd(node->GetName());
    }
    // The name without a leading '$'.
    void PutTag(const char* name) {
        // "$id" is written as <id> and </id>.
        const char* tag = name[0] == '$' ? name + 1 : name;
        Put(stream, tag, strlen(tag));
    }
    void PutEnd(const char* name) {
        Put(stream, "</", 2);
        PutTag(name);
        Put(stream, ">\r\n", 3);
    }
};

}  // namespace

TarrowResult CTarrowXMLDataNode::Write(CTarrowFile* stream, int header, int depth) const {
    if (!stream) {
        return TARROW_ERR_ARGUMENT;
    }
    if (header == 1) {
        Put(stream, kDeclaration, sizeof(kDeclaration) - 1);
    }
    if (!name) {
        return TARROW_ERR_EMPTY;
    }
    SWriteVisitor visitor = {stream, depth};
    return TE_WalkXMLTree(this, visitor);
}
