#include "core/TarrowXMLDataNode.h"

#include "core/TarrowFile.h"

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
    for (; depth > 0; depth -= 16) {
        Put(stream, kTabs, depth < 16 ? depth : 16);
    }
}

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
    const char* tag = name[0] == '$' ? name + 1 : name;
    const size_t tagLength = strlen(tag);
    PutTabs(stream, depth);
    Put(stream, "<", 1);
    Put(stream, tag, tagLength);
    Put(stream, ">", 1);
    if (IsValue()) {
        if (value) {
            Put(stream, value, strlen(value));
        }
    } else {
        Put(stream, "\r\n", 2);
        for (const CTarrowXMLDataNode* c = firstChild; c; c = c->next) {
            c->Write(stream, 0, depth + 1);
        }
        PutTabs(stream, depth);
    }
    Put(stream, "</", 2);
    Put(stream, tag, tagLength);
    Put(stream, ">\r\n", 3);
    return TARROW_OK;
}
