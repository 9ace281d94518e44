/*
 * Builds, edits, searches and deletes a tree of named nodes, and reads or stores numbers and texts
 * at slash-separated paths in it. A node keeps its value or its first child in one shared field;
 * flag bits in link tell which is there and which texts to free. Edits that relink nodes or
 * replace texts call Loosen, because nodes from the reader share blocks that DeleteWholeGroup may
 * free at once only while their tree is unchanged. Typed getters reach FindPath through FindConst,
 * and setters call it with create.
 */
#include "core/TarrowXMLDataNode.h"

#include "core/TarrowString.h"
#include "core/TarrowXMLTreeWalk.h"

#include <string.h>
#include <new>

int CTarrowXMLDataNode::TextLength(const char* text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

void CTarrowXMLDataNode::CopyText(char* out, const char* text, int size) {
    if (!out || size < 1) {
        return;
    }
    int n = 0;
    // Stopping at size - 1 leaves a place for the 0: with size 4, "abcdef" becomes "abc".
    for (; text && n < size - 1 && text[n]; ++n) {
        out[n] = text[n];
    }
    out[n] = 0;
}

CTarrowXMLDataNode::CTarrowXMLDataNode() : name(nullptr), firstChild(nullptr), link(0) {}

CTarrowXMLDataNode::CTarrowXMLDataNode(const char* text) : name(nullptr), firstChild(nullptr), link(0) {
    SetName(text);
}

// The HOLDS_VALUE flag, not the name, decides what to free, since SetName can turn an element into
// a value node while its children are still attached. Both branches leave the shared field null.
void CTarrowXMLDataNode::DropContent() {
    if (link & HOLDS_VALUE) {
        if (link & OWN_VALUE) {
            delete[] value;
        }
        value = nullptr;
        link &= ~uintptr_t(HOLDS_VALUE | OWN_VALUE);
    } else {
        CTarrowXMLDataNode* children = firstChild;
        firstChild = nullptr;
        DeleteList(children);
    }
}

CTarrowXMLDataNode** CTarrowXMLDataNode::ChildLink() {
    if (link & HOLDS_VALUE) {
        DropContent();
    }
    return &firstChild;
}

// The caller must free the result with delete[], here by setting OWN_NAME or OWN_VALUE. No 0 is
// needed at text[length], so a segment can be copied out of the middle of a path.
char* CTarrowXMLDataNode::CopySpan(const char* text, int length) {
    char* copy = new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void CTarrowXMLDataNode::SetName(const char* text, int length) {
    // Copied before the old name goes: text may be the node's own name.
    char* copy = text ? CopySpan(text, length < 1 ? TextLength(text) : length) : nullptr;
    // The copy is allocated outside the reader's block, so the group must no longer be freed as a
    // whole: that would skip the destructor that deletes this name.
    Loosen(this);
    if (link & OWN_NAME) {
        delete[] name;
    }
    name = copy;
    link = copy ? (link | OWN_NAME) : (link & ~uintptr_t(OWN_NAME));
}

void CTarrowXMLDataNode::SetValue(const char* text, int length) {
    if (!IsValue()) {
        return;
    }
    // Copied before DropContent, so text may be the node's current value. DropContent also deletes
    // children left from before a rename.
    char* copy = text ? CopySpan(text, length < 1 ? TextLength(text) : length) : nullptr;
    Loosen(this);
    DropContent();
    if (copy) {
        value = copy;
        link |= HOLDS_VALUE | OWN_VALUE;
    }
}

CTarrowXMLDataNode* CTarrowXMLDataNode::AddChild(const char* childName, const char* childValue) {
    if (IsValue()) {
        return nullptr;
    }
    CTarrowXMLDataNode* child = new CTarrowXMLDataNode(childName);
    child->SetValue(childValue);
    AppendChild(child);
    return child;
}

void CTarrowXMLDataNode::Clear() {
    if (IsValue()) {
        SetValue(nullptr);
        return;
    }
    DropContent();
}

void CTarrowXMLDataNode::DeleteList(CTarrowXMLDataNode* list) {
    // Each node's children move in behind it before it goes, so no node
    // is deleted with children left and the call depth stays flat.
    while (list) {
        // On success list already stands past the group's last top-level node.
        if (DeleteWholeGroup(list)) {
            continue;
        }
        CTarrowXMLDataNode* node = list;
        // For a list A, D where A has the children B and C, C is linked to D and the list becomes
        // B, C, D before A is deleted.
        if (CTarrowXMLDataNode* children = node->Children()) {
            CTarrowXMLDataNode* last = children;
            while (last->Next()) {
                last = last->Next();
            }
            last->SetNext(node->Next());
            list = children;
            // The children now belong to the list; left here, the destructor would delete them a
            // second time through DropContent.
            node->firstChild = nullptr;
        } else {
            list = node->Next();
        }
        delete node;
    }
}

int CTarrowXMLDataNode::GetChildCount() const {
    int count = 0;
    for (const CTarrowXMLDataNode* c = GetFirstChild(); c; c = c->Next()) {
        ++count;
    }
    return count;
}

// Builds the copy as the walk goes: open holds, for the copy of each entered
// element, the copy and its last child so far.
struct CTarrowXMLDataNode::SCloneVisitor {
    struct SOpen {
        CTarrowXMLDataNode* parent;
        CTarrowXMLDataNode* last;
    };

    int Enter(const CTarrowXMLDataNode* node, int) {
        CTarrowXMLDataNode* copy = new CTarrowXMLDataNode(node->name);
        copy->SetValue(node->GetValue());
        if (open.count == 0) {
            result = copy;
        } else {
            SOpen& top = open.items[open.count - 1];
            // top refers to the stack entry itself, so LinkChild updates its last child and no
            // append has to walk the siblings.
            LinkChild(top.parent, top.last, copy);
        }
        if (node->IsValue()) {
            return TARROW_WALK_OVER;
        }
        // The copy is already linked or stored in result, so Clone deletes it with the rest if the
        // stack cannot grow.
        if (open.Add(SOpen{copy, nullptr}) != TARROW_OK) {
            failed = true;
            return TARROW_WALK_STOP;
        }
        return TARROW_WALK_INTO;
    }
    void Leave(const CTarrowXMLDataNode*, int) { --open.count; }

    CTarrowArray<SOpen> open;
    CTarrowXMLDataNode* result = nullptr;
    bool failed = false;
};

CTarrowXMLDataNode* CTarrowXMLDataNode::Clone() const {
    SCloneVisitor visitor;
    if (TE_WalkXMLTree(this, visitor) != TARROW_OK || visitor.failed) {
        delete visitor.result;
        return nullptr;
    }
    return visitor.result;
}

CTarrowXMLDataNode* CTarrowXMLDataNode::RemoveFirstChild() {
    CTarrowXMLDataNode* child = GetFirstChild();
    if (!child) {
        return nullptr;
    }
    // Without this, deleting the rest of the child's parsed tree at once could free the block the
    // detached child still lives in.
    Loosen(child);
    firstChild = child->Next();
    child->SetNext(nullptr);
    return child;
}

// Looks at direct children only and detaches without deleting, so the caller owns node after a 1.
int CTarrowXMLDataNode::RemoveChild(CTarrowXMLDataNode* node) {
    if (!node || !GetFirstChild()) {
        return 0;
    }
    if (firstChild == node) {
        RemoveFirstChild();
        return 1;
    }
    for (CTarrowXMLDataNode* before = firstChild; before->Next(); before = before->Next()) {
        if (before->Next() == node) {
            Loosen(node);
            before->SetNext(node->Next());
            node->SetNext(nullptr);
            return 1;
        }
    }
    return 0;
}

void CTarrowXMLDataNode::PrependChild(CTarrowXMLDataNode* node) {
    if (IsValue() || !node) {
        return;
    }
    Loosen(this);
    CTarrowXMLDataNode** first = ChildLink();
    // Overwrites node's own sibling link, so just this one node is inserted, without any chain
    // behind it.
    node->SetNext(*first);
    *first = node;
}

void CTarrowXMLDataNode::AppendChild(CTarrowXMLDataNode* node) {
    if (IsValue() || !node) {
        return;
    }
    Loosen(this);
    CTarrowXMLDataNode** first = ChildLink();
    if (!*first) {
        *first = node;
        return;
    }
    CTarrowXMLDataNode* last = *first;
    while (last->Next()) {
        last = last->Next();
    }
    last->SetNext(node);
}

void CTarrowXMLDataNode::TakeChildren(CTarrowXMLDataNode* other) {
    if (IsValue() || !other || other == this || other->IsValue()) {
        return;
    }
    Loosen(other);
    CTarrowXMLDataNode* moved = other->Children();
    // A value left from before a rename shares this field, so it is cleared only when it holds
    // children. AppendChild ignores a null.
    if (moved) {
        other->firstChild = nullptr;
    }
    AppendChild(moved);
}

namespace {

// The first node below the walk's root named name, each node before its subtree.
struct SFindVisitor {
    const char* name;
    bool recursive;
    const CTarrowXMLDataNode* found;

    int Enter(const CTarrowXMLDataNode* node, int depth) {
        // Depth 0 is the node the search started from; it is entered but not compared.
        if (depth == 0) {
            return TARROW_WALK_INTO;
        }
        if (node->GetName() && strcmp(node->GetName(), name) == 0) {
            found = node;
            return TARROW_WALK_STOP;
        }
        return recursive ? TARROW_WALK_INTO : TARROW_WALK_OVER;
    }
    void Leave(const CTarrowXMLDataNode*, int) {}
};

}  // namespace

CTarrowXMLDataNode* CTarrowXMLDataNode::FindChild(const char* childName, bool recursive) const {
    if (!childName || !*childName || IsValue()) {
        return nullptr;
    }
    SFindVisitor visitor = {childName, recursive, nullptr};
    TE_WalkXMLTree(this, visitor);
    return const_cast<CTarrowXMLDataNode*>(visitor.found);
}

CTarrowXMLDataNode* CTarrowXMLDataNode::FindPath(const char* path, bool create) {
    if (IsValue()) {
        return nullptr;
    }
    if (!path) {
        return this;
    }
    if (!*path) {
        for (CTarrowXMLDataNode* c = Children(); c; c = c->Next()) {
            if (c->name && !c->name[0]) {
                return c;
            }
        }
        return create ? this : nullptr;
    }
    // The search does not go back a level: with two children "a" of which only the second has "b",
    // "a/b" is not found, and create adds a "b" under the first.
    CTarrowXMLDataNode* node = this;
    const char* segment = path;
    for (;;) {
        const char* slash = strchr(segment, '/');
        const size_t length = slash ? static_cast<size_t>(slash - segment) : strlen(segment);
        if (node->IsValue()) {
            return nullptr;
        }
        CTarrowXMLDataNode* match = node->Children();
        // strncmp alone would accept "fonts" for the segment "font", so a 0 at name[4] is required
        // too.
        while (match && !(match->name && strncmp(match->name, segment, length) == 0 &&
                          match->name[length] == 0)) {
            match = match->Next();
        }
        if (!match) {
            // segment still points at the first name not found: for "a/b/c" with only "a" present,
            // CreatePath gets "b/c".
            return create ? node->CreatePath(segment) : nullptr;
        }
        node = match;
        if (!slash) {
            return node;
        }
        segment = slash + 1;
    }
}

CTarrowXMLDataNode* CTarrowXMLDataNode::CreatePath(const char* path) {
    CTarrowXMLDataNode* node = this;
    for (;;) {
        // A '$' segment before the end of the path gives null here; the nodes added up to then
        // stay in the tree.
        if (node->IsValue()) {
            return nullptr;
        }
        const char* slash = strchr(path, '/');
        const int length = slash ? static_cast<int>(slash - path) : static_cast<int>(strlen(path));
        CTarrowXMLDataNode* added = new CTarrowXMLDataNode();
        // SetName would take a length of 0 as "measure the text", so the empty segment in "a//b"
        // would be named "/b". CopySpan gives the empty name, and OWN_NAME is then set by hand.
        added->name = CopySpan(path, length);
        added->link |= OWN_NAME;
        node->AppendChild(added);
        node = added;
        if (!slash) {
            return node;
        }
        path = slash + 1;
    }
}

const CTarrowXMLDataNode* CTarrowXMLDataNode::FindConst(const char* path) const {
    // With create false FindPath changes nothing, so dropping const leaves the tree as it is.
    return const_cast<CTarrowXMLDataNode*>(this)->FindPath(path, false);
}

int CTarrowXMLDataNode::GetInt(const char* path, int def) const {
    const CTarrowXMLDataNode* node = FindConst(path);
    if (!node) {
        return def;
    }
    const char* text = node->GetValue();
    if (!text) {
        return 0;
    }
    // Starts as def, so def comes back when the scan stores nothing; GetFloat starts at 0 instead.
    int number = def;
    CTarrowString(text).Scan(L"%d", &number);
    return number;
}

float CTarrowXMLDataNode::GetFloat(const char* path, float def) const {
    const CTarrowXMLDataNode* node = FindConst(path);
    if (!node) {
        return def;
    }
    float number = 0.0f;
    if (node->GetValue()) {
        CTarrowString(node->GetValue()).Scan(L"%f", &number);
    }
    return number;
}

const char* CTarrowXMLDataNode::GetString(const char* path, const char* def) const {
    const CTarrowXMLDataNode* node = FindConst(path);
    // A node that is found but has no value gives null, not def. The text belongs to the node and
    // ends with its value.
    return node ? node->GetValue() : def;
}

void CTarrowXMLDataNode::SetInt(const char* path, int number) {
    CTarrowXMLDataNode* node = FindPath(path, true);
    if (node && node->IsValue()) {
        CTarrowString digits;
        digits.FormatInt(number, 10);
        // The longest 32-bit value, "-2147483648", takes 11 characters and the 0.
        char text[16];
        digits.ToChars(text);
        node->SetValue(text);
    }
}

void CTarrowXMLDataNode::SetString(const char* path, const char* text) {
    CTarrowXMLDataNode* node = FindPath(path, true);
    if (node && node->IsValue()) {
        node->SetValue(text);
    }
}

namespace {

// length bytes widened unit by unit (not measured, so not cut).
CTarrowString Widened(const char* text, int length) {
    CTarrowString units;
    TarrowChar* out = units.AllocBuffer(length + 1);
    for (int i = 0; out && i < length; ++i) {
        // Through unsigned char the byte 0xE9 widens to 233; a signed char would be sign-extended.
        out[i] = static_cast<unsigned char>(text[i]);
    }
    return units;
}

}  // namespace

int CTarrowXMLDataNode::GetIntList(const char* path, int* out, int count, const int* defaults) const {
    if (!out) {
        return 0;
    }
    // Filled in before the lookup, so the defaults stand even when the path or its value is
    // missing.
    for (int i = 0; defaults && i < count; ++i) {
        out[i] = defaults[i];
    }
    const CTarrowXMLDataNode* node = FindConst(path);
    const char* item = node ? node->GetValue() : nullptr;
    if (!item) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (!item) {
            return 0;
        }
        const char* comma = strchr(item, ',');
        const int length = comma ? static_cast<int>(comma - item) : static_cast<int>(strlen(item));
        // An empty item keeps its default: "4,,6" with the defaults 1, 2, 3 gives 4, 2, 6 and
        // returns 1. "4,5" with count 3 fills two places and returns 0 on the third round.
        if (length > 0) {
            Widened(item, length).Scan(L"%d", &out[i]);
        }
        item = comma ? comma + 1 : nullptr;
    }
    return 1;
}

namespace {

// The text from the item at index on, or null when the separators run out.
const char* SkipItems(const char* text, int index) {
    // Each separator counts by itself: in "1, 2" index 1 gives " 2" and index 2 gives "2".
    for (int i = 0; i < index; ++i) {
        const char* separator = strpbrk(text, ", ");
        if (!separator) {
            return nullptr;
        }
        text = separator + 1;
    }
    return text;
}

// The index-th item of node's value read with format (one field of type T);
// def without the node or the item.
template <typename T>
T ListNumber(const CTarrowXMLDataNode* node, int index, T def, const wchar_t* format) {
    if (!node) {
        return def;
    }
    // A node without a value counts as one empty item, so index 0 gives 0 and a higher index gives
    // def.
    const char* item = SkipItems(node->GetValue() ? node->GetValue() : "", index);
    if (!item) {
        return def;
    }
    T number = 0;
    CTarrowString(item).Scan(format, &number);
    return number;
}

}  // namespace

float CTarrowXMLDataNode::GetListFloat(const char* path, int index, float def) const {
    // T is deduced from def and must match the format, because Scan writes through a pointer to T.
    return ListNumber(FindConst(path), index, def, L"%f");
}

int CTarrowXMLDataNode::GetListInt(const char* path, int index, int def) const {
    return ListNumber(FindConst(path), index, def, L"%d");
}
