/*
 * Owns an XML tree and gives access to it that tolerates null nodes. Load fetches bytes through
 * the attached reader and passes them to Parse, which builds the new tree; Attach must come before
 * Load, while Parse also works without a reader. The helpers work on the node they are given, not
 * on root, and a null node yields null or the caller's default.
 */
#include "core/TarrowXMLDocument.h"

#include "core/ITarrowResourceReader.h"
#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"

TarrowResult CTarrowXMLDocument::Attach(ITarrowResourceReader* source) {
    reader = source;
    return TARROW_OK;
}

TarrowResult CTarrowXMLDocument::Load(const CTarrowString& name) {
    if (!reader) {
        return TARROW_ERR_EMPTY;
    }
    uint8_t* data = nullptr;
    const int size = reader->ReadFile(name, &data);
    TarrowResult result = TARROW_ERR_NOT_FOUND;
    if (size > 0 && data) {
        result = Parse(reinterpret_cast<const char*>(data), size);
    }
    // ReadFile hands over ownership of the buffer, which must come from new[]. It is freed on
    // failure too, since delete[] on null does nothing.
    delete[] data;
    return result;
}

TarrowResult CTarrowXMLDocument::Parse(const char* text, int length) {
    Clear();
    root = new CTarrowXMLDataNode();
    const TarrowResult result = root->Parse(text, length);
    if (result != TARROW_OK) {
        Clear();
    }
    return result;
}

void CTarrowXMLDocument::Clear() {
    if (root) {
        root->Clear();
        delete root;
        // A null root makes a repeated Clear harmless, as when Unload follows a failed Parse.
        root = nullptr;
    }
}

CTarrowXMLDataNode* CTarrowXMLDocument::GetRoot() const {
    return root ? root->GetFirstChild() : nullptr;
}

CTarrowXMLDataNode* CTarrowXMLDocument::FirstChild(CTarrowXMLDataNode* node) const {
    return node ? node->GetFirstChild() : nullptr;
}

CTarrowXMLDataNode* CTarrowXMLDocument::NextSibling(CTarrowXMLDataNode* node) const {
    return node ? node->GetNextSibling() : nullptr;
}

const char* CTarrowXMLDocument::GetName(CTarrowXMLDataNode* node) const {
    return node ? node->GetName() : nullptr;
}

const char* CTarrowXMLDocument::GetString(CTarrowXMLDataNode* node, const char* path) const {
    return node ? node->GetString(path, nullptr) : nullptr;
}

float CTarrowXMLDocument::GetFloat(CTarrowXMLDataNode* node, const char* path, float def) const {
    return node ? node->GetFloat(path, def) : def;
}

int CTarrowXMLDocument::GetInt(CTarrowXMLDataNode* node, const char* path, int def) const {
    return node ? node->GetInt(path, def) : def;
}

CTarrowXMLDataNode* CTarrowXMLDocument::GetChild(CTarrowXMLDataNode* node, const char* name) const {
    return node ? node->FindChild(name, false) : nullptr;
}
