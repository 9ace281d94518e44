#ifndef TARROW_CORE_TARROWXMLDOCUMENT_H
#define TARROW_CORE_TARROWXMLDOCUMENT_H

#include "core/TarrowTypes.h"

class CTarrowString;
class CTarrowXMLDataNode;
class ITarrowResourceReader;

/*
 * An XML resource loaded by name and walked node by node.
 *
 * The tree hangs under an unnamed root whose children are the top-level
 * elements. Walking a node's children also visits its attribute children
 * ("$name") and its "$ORIG_DATA" text. The destructor frees nothing: call
 * Clear or Unload before deleting a document.
 */
class CTarrowXMLDocument {
public:
    CTarrowXMLDocument() : reader(nullptr), root(nullptr) {}
    ~CTarrowXMLDocument() {}

    CTarrowXMLDocument(const CTarrowXMLDocument&) = delete;
    CTarrowXMLDocument& operator=(const CTarrowXMLDocument&) = delete;

    // Keeps the source of resources (not owned); 1.
    TarrowResult Attach(ITarrowResourceReader* source);
    // Reads the named resource and parses it, replacing the tree. 8 when the
    // source gives no bytes (the earlier tree stays), 3 without a source.
    TarrowResult Load(const CTarrowString& name);
    // Replaces the tree by the one parsed from text; on failure no tree is left.
    TarrowResult Parse(const char* text, int length);
    // Deletes the tree.
    void Clear();
    void Unload() { Clear(); }

    // The first top-level element, or null.
    CTarrowXMLDataNode* GetRoot() const;

    // Walking helpers; each accepts a null node.
    CTarrowXMLDataNode* FirstChild(CTarrowXMLDataNode* node) const;
    CTarrowXMLDataNode* NextSibling(CTarrowXMLDataNode* node) const;
    const char* GetName(CTarrowXMLDataNode* node) const;
    const char* GetString(CTarrowXMLDataNode* node, const char* path) const;
    float GetFloat(CTarrowXMLDataNode* node, const char* path, float def) const;
    int GetInt(CTarrowXMLDataNode* node, const char* path, int def) const;
    CTarrowXMLDataNode* GetChild(CTarrowXMLDataNode* node, const char* name) const;

private:
    ITarrowResourceReader* reader;
    CTarrowXMLDataNode* root;
};

#endif
