#ifndef TARROW_CORE_TARROWXMLDATANODE_H
#define TARROW_CORE_TARROWXMLDATANODE_H

#include "core/TarrowTypes.h"

class CTarrowFile;
class CTarrowString;

// Deepest element nesting the reader accepts; deeper input fails with
// TARROW_ERR_FORMAT.
const int TARROW_XML_MAX_DEPTH = 256;

// Longest attribute name the reader keeps; the rest is skipped.
const int TARROW_XML_MAX_ATTRIBUTE_NAME = 510;

/*
 * One node of the engine's XML tree.
 *
 * A node whose name begins with '$' is a value node: it holds at most one
 * 8-bit value text and never has children. Every other node is an element
 * with a list of children in document order. An element's attribute n is
 * the value child "$n" (attributes come first, as written); the text of an
 * element that has attributes and no child elements is the value child
 * "$ORIG_DATA". A document is an unnamed element holding the top-level
 * elements. A node owns its name, its value and its whole subtree.
 *
 * Paths are slash-separated child names below a node: "font/common/$base".
 */
class CTarrowXMLDataNode {
public:
    CTarrowXMLDataNode();
    explicit CTarrowXMLDataNode(const char* name);
    // Reads the stream's whole content into the new node.
    CTarrowXMLDataNode(const char* name, CTarrowFile* stream);
    virtual ~CTarrowXMLDataNode();

    CTarrowXMLDataNode(const CTarrowXMLDataNode&) = delete;
    CTarrowXMLDataNode& operator=(const CTarrowXMLDataNode&) = delete;

    // Nodes made by the reader live in memory blocks shared by the nodes of
    // one Parse, their names and values beside them. Deleting the parent of
    // the top-level nodes of one Parse frees its blocks at once while nothing
    // was linked into or out of that tree and no text of it was replaced;
    // otherwise every node is deleted on its own and a block goes with the
    // last of its nodes. The nodes of one Parse are used on one thread at a
    // time.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    const char* GetName() const { return name; }
    bool IsValue() const { return name && name[0] == '$'; }
    // The value text of a value node; null for elements and nodes without one.
    const char* GetValue() const { return IsValue() ? Value() : nullptr; }
    // Null for value nodes.
    CTarrowXMLDataNode* GetFirstChild() const { return IsValue() ? nullptr : Children(); }
    CTarrowXMLDataNode* GetNextSibling() const { return Next(); }

    // Appends a new child with a copy of the name; the value is kept only
    // when the name begins with '$'. Null on a value node.
    CTarrowXMLDataNode* AddChild(const char* childName, const char* childValue = nullptr);
    // Copy of the first length bytes; length < 1 takes the whole text, null clears.
    void SetName(const char* text, int length = 0);
    // As SetName; ignored unless this is a value node.
    void SetValue(const char* text, int length = 0);
    // Frees the value or deletes the children; the name stays.
    void Clear();
    int GetChildCount() const;
    // Deep copy of this node and its subtree (not its siblings); null when
    // memory runs out. Trees of any depth are deleted, copied, written and
    // searched without recursion.
    CTarrowXMLDataNode* Clone() const;

    // Child list editing; each does nothing on a value node.
    CTarrowXMLDataNode* RemoveFirstChild();
    int RemoveChild(CTarrowXMLDataNode* node);        // 1 when it was a child
    void PrependChild(CTarrowXMLDataNode* node);
    void AppendChild(CTarrowXMLDataNode* node);       // with the siblings linked behind it
    void TakeChildren(CTarrowXMLDataNode* other);     // moves all of other's children here

    // Appends every top-level element of length bytes of text. Lenient: what
    // it does not understand it skips. A closing tag at the top level ends
    // reading. 1, 2 for a null text, 4 when nesting exceeds TARROW_XML_MAX_DEPTH
    // (the element being read is dropped), 7 when memory runs out (the node
    // keeps the children it had, and only those).
    TarrowResult Parse(const char* text, int length);
    // Parses size bytes from the stream's position (0: the stream's size).
    // 3 when there is nothing to read, else as Parse.
    TarrowResult Read(CTarrowFile* stream, int size);
    // Reads a whole file; 10 when it cannot be opened, 1 for an empty file,
    // else as Read.
    TarrowResult Load(const CTarrowString& path);
    // Reads one element and its subtree from text[position..end) and moves
    // position past it. Null at a closing tag (consumed), at the end of the
    // text, when nesting is too deep, or when memory runs out (position
    // unchanged).
    static CTarrowXMLDataNode* ParseElement(const char* text, int end, int& position);

    // Writes the subtree as tagged text, attributes as child elements, one
    // tab per depth level, CR LF line ends, nothing escaped. header 1 writes
    // the ISO-8859-1 declaration first. 3 for a node without a name.
    TarrowResult Write(CTarrowFile* stream, int header, int depth) const;
    // Next token of the brace format into buffer (maximum + 1 bytes): its
    // length, or 0 at the end of the stream or at '}'. After a "$key" token
    // the stream stands at the first character of the quoted value, after a
    // block name just past its '{'.
    static int ReadBraceToken(CTarrowFile* stream, char* buffer, int maximum);

    // First child named exactly name; recursive searches depth-first, each
    // child before its own subtree.
    CTarrowXMLDataNode* FindChild(const char* childName, bool recursive = false) const;
    // The node at path below this one, taking the first match at each level.
    // create adds the missing segments. A null path gives this node; the
    // empty path the first child with an empty name (with create: this node).
    CTarrowXMLDataNode* FindPath(const char* path, bool create = false);

    // Typed values of the value node at path ("%d", "%f" scans). A missing
    // path gives def, a node without a value 0; GetInt keeps def for an
    // empty text.
    int GetInt(const char* path, int def) const;
    float GetFloat(const char* path, float def) const;
    // The node's own text (null when it has none), or def when not found.
    const char* GetString(const char* path, const char* def) const;
    // Create the path and set its value ("%d" for integers).
    void SetInt(const char* path, int number);
    void SetString(const char* path, const char* text);

    // Bytes before the 0; 0 for null.
    static int TextLength(const char* text);
    // At most size - 1 bytes of text and a 0 into out (size bytes); a null
    // text gives the empty text, a size below 1 writes nothing.
    static void CopyText(char* out, const char* text, int size);

    // Comma-separated integers into out, each starting as its default;
    // 1 when count items were there.
    int GetIntList(const char* path, int* out, int count, const int* defaults) const;
    // The value from the item at index on, items separated by ',' or ' ',
    // scanned as one number; def when the separators run out.
    float GetListFloat(const char* path, int index, float def) const;
    int GetListInt(const char* path, int index, int def) const;

private:
    struct SCloneVisitor;
    // Deletes the nodes of a sibling list and all their subtrees.
    static void DeleteList(CTarrowXMLDataNode* list);
    // The reader's state over one text, and the blocks its nodes live in.
    struct Reader;
    // The blocks of one Parse, and one of them.
    struct Group;
    struct NodeBlock;
    // The block of a node of the reader (IN_BLOCK).
    static NodeBlock* BlockOf(const CTarrowXMLDataNode* node);
    // Drops one node of the block; the last one frees it (and its group with its last block).
    static void ReleaseBlock(NodeBlock* block);
    // The tree of node's Parse is changed: its nodes are then deleted one by one.
    static void Loosen(const CTarrowXMLDataNode* node);
    // When list is the first top-level node of an unchanged Parse, frees
    // all of that Parse's nodes, moves list past its last top-level node and
    // returns true; false and nothing changed otherwise.
    static bool DeleteWholeGroup(CTarrowXMLDataNode*& list);

    // A zero-terminated copy of length bytes.
    static char* CopySpan(const char* text, int length);
    // Adds each segment of path as a child of the one before; the last one.
    CTarrowXMLDataNode* CreatePath(const char* path);
    // Links node after last among parent's children (as the first when last
    // is null); last becomes node.
    static void LinkChild(CTarrowXMLDataNode* parent, CTarrowXMLDataNode*& last, CTarrowXMLDataNode* node)
    {
        if (last) {
            last->SetNext(node);
        } else {
            parent->firstChild = node;
        }
        last = node;
    }
    static CTarrowXMLDataNode* ReadElement(Reader& reader, int& position);
    template <bool Bounded>
    static const char* ReadStartTag(Reader& reader, const char* q, CTarrowXMLDataNode*& element,
                                    CTarrowXMLDataNode*& lastChild);
    // A node of the reader.
    CTarrowXMLDataNode(char* nodeName, uintptr_t flags);
    const CTarrowXMLDataNode* FindConst(const char* path) const;

    // What the value-or-children field holds, whatever the name says now (a
    // rename may turn an element into a value node or back).
    char* Value() const { return (link & HOLDS_VALUE) ? value : nullptr; }
    CTarrowXMLDataNode* Children() const { return (link & HOLDS_VALUE) ? nullptr : firstChild; }
    CTarrowXMLDataNode* Next() const { return reinterpret_cast<CTarrowXMLDataNode*>(link & ~uintptr_t(FLAGS)); }
    void SetNext(CTarrowXMLDataNode* node) { link = reinterpret_cast<uintptr_t>(node) | (link & FLAGS); }
    // The first link of the child list, ready for children (a value left
    // from before a rename is freed).
    CTarrowXMLDataNode** ChildLink();
    // Frees the value or deletes the children, whichever the field holds.
    void DropContent();

    char* name;                       // null for a document root
    union {
        char* value;                  // HOLDS_VALUE
        CTarrowXMLDataNode* firstChild;
    };
    uintptr_t link;                   // the next sibling, and the flags below in its low bits

    // IN_BLOCK: made by the reader; OWN_NAME, OWN_VALUE: separately
    // allocated, freed with the node.
    enum : uintptr_t { IN_BLOCK = 1, OWN_NAME = 2, OWN_VALUE = 4, HOLDS_VALUE = 8, FLAGS = 15 };
};

#endif
