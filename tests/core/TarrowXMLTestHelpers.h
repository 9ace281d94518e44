#ifndef TARROW_TESTS_CORE_TARROWXMLTESTHELPERS_H
#define TARROW_TESTS_CORE_TARROWXMLTESTHELPERS_H

#include <string>

#include "core/TarrowXMLDataNode.h"

// Compact picture of a subtree: elements as name{children}, value nodes as
// name="value" or a bare name when they hold no value.
inline std::string TestDumpXML(const CTarrowXMLDataNode* node) {
    std::string out = node->GetName() ? node->GetName() : "#";
    if (node->IsValue()) {
        if (node->GetValue()) {
            out += "=\"" + std::string(node->GetValue()) + "\"";
        }
        return out;
    }
    if (node->GetFirstChild()) {
        out += "{";
        for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            out += TestDumpXML(c);
            if (c->GetNextSibling()) {
                out += " ";
            }
        }
        out += "}";
    }
    return out;
}

#endif
