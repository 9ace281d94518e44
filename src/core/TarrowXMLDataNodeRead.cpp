#include "core/TarrowXMLDataNode.h"

#include "core/TarrowFile.h"

#include <string.h>

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TARROW_XML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARROW_XML_ASAN 1
#endif
#endif
#ifdef TARROW_XML_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// Character classes of the tag scans. No '>' lies inside a tag (the tag ends
// at its first one), so stopping at '>' keeps every scan inside the tag.
enum { BLANK = 1, END_NAME = 2, END_ATTRIBUTE = 4, SKIP_EQUALS = 8 };

struct CharClasses {
    uint8_t of[256];
    constexpr CharClasses() : of() {
        of[static_cast<uint8_t>(' ')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('\r')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('\n')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('/')] = END_NAME;
        of[static_cast<uint8_t>('=')] = END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('>')] = END_NAME | END_ATTRIBUTE;
    }
};

constexpr CharClasses kClasses;

inline bool Is(char c, int classes) {
    return (kClasses.of[static_cast<uint8_t>(c)] & classes) != 0;
}

// First character at or after p in one of the classes, or stop; '>' ends
// every scan. Names and values are short: a character at a time, four to a
// round, so that the loop runs ahead on predicted branches instead of waiting
// for a vector compare.
template <int Classes, bool Bounded = true>
inline const char* Skip(const char* p, const char* stop) {
    const int classes = Classes & ~BLANK;
    while (!Bounded || stop - p >= 4) {
        if (Is(p[0], classes)) {
            return p;
        }
        if (Is(p[1], classes)) {
            return p + 1;
        }
        if (Is(p[2], classes)) {
            return p + 2;
        }
        if (Is(p[3], classes)) {
            return p + 3;
        }
        p += 4;
    }
    while (p < stop && !Is(*p, classes)) {
        ++p;
    }
    return p;
}

// Copies n bytes, reading and writing no others; names and values are
// mostly short.
inline void CopyBytes(char* out, const char* from, size_t n) {
    if (n > 16 && n <= 32) {
        char a[16], b[16];
        memcpy(a, from, 16);
        memcpy(b, from + n - 16, 16);
        memcpy(out, a, 16);
        memcpy(out + n - 16, b, 16);
    } else if (n >= 8 && n <= 16) {
        uint64_t a, b;
        memcpy(&a, from, 8);
        memcpy(&b, from + n - 8, 8);
        memcpy(out, &a, 8);
        memcpy(out + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        memcpy(&a, from, 4);
        memcpy(&b, from + n - 4, 4);
        memcpy(out, &a, 4);
        memcpy(out + n - 4, &b, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) {
            out[i] = from[i];
        }
    } else {
        memcpy(out, from, n);
    }
}

// First C or D in [from, end), or null; sixteen bytes at a time where SSE2
// is there, never reading outside [from, end).
template <char C, char D = C>
inline const char* Find(const char* from, const char* end) {
#ifdef __SSE2__
    const __m128i c = _mm_set1_epi8(C);
    const __m128i d = _mm_set1_epi8(D);
    while (end - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i hits =
            C == D ? _mm_cmpeq_epi8(v, c) : _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d));
        const int mask = _mm_movemask_epi8(hits);
        if (mask) {
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        }
        from += 16;
    }
#endif
    for (; from < end; ++from) {
        if (*from == C || *from == D) {
            return from;
        }
    }
    return nullptr;
}

// The last c in [from, end), or null.
inline const char* LastOf(const char* from, const char* end, char c) {
    return static_cast<const char*>(end > from ? memrchr(from, c, static_cast<size_t>(end - from)) : nullptr);
}

// Padded to sixteen bytes for the copy of short names.
const char kOrigData[16] = "$ORIG_DATA";
const size_t kOrigDataLength = 10;

// Nodes live in pages of their block, each page beginning with the block's
// address, so that a node finds its block from its own address. Texts fill
// the block from its start upwards; nodes take it from its end downwards,
// each page from its top: two streams, each in one direction.
const size_t kPage = 2048;
const size_t kPageHeader = 16;
// The count of a block's nodes while the reader fills it, above any count of nodes it can hold.
const size_t kFilling = ~size_t(0) / 2;
const size_t kBlockBytes = 64 * 1024;

#ifdef TARROW_XML_ASAN
// Under the address checker free space is poisoned and every node and text
// is followed by a poisoned gap, so that an overrun of a node or its texts
// is caught as it would be between separate allocations.
const size_t kGap = 16;
inline void Poison(void* at, size_t n) { ASAN_POISON_MEMORY_REGION(at, n); }
inline void Unpoison(void* at, size_t n) { ASAN_UNPOISON_MEMORY_REGION(at, n); }
#else
const size_t kGap = 0;
inline void Poison(void*, size_t) {}
inline void Unpoison(void*, size_t) {}
#endif

const size_t kNodeStride = sizeof(CTarrowXMLDataNode) + kGap;

// Free bytes kept after the texts of a block, so that a short text can be
// copied sixteen bytes at once (not under the address checker, which sees
// every text byte by byte).
const size_t kSlack = kGap ? 0 : 16;

// Bytes taken by a text of n bytes: under the address checker it starts on a
// fresh 8-byte granule and is followed by a gap.
inline size_t TextBytes(size_t n) {
    return kGap ? ((n + 7) & ~size_t(7)) + kGap : n;
}

static_assert(alignof(std::max_align_t) >= 16, "four flags live in the low bits of the link to a node");
static_assert(kNodeStride % 16 == 0 && kPageHeader % 16 == 0, "nodes in pages stay 16-byte aligned");

// The block of a node deleted last on this thread, for operator delete to
// release (null: the node was allocated on its own).
thread_local void* tDeletedFrom = nullptr;

}  // namespace

// The blocks of the nodes made by one Parse, linked both ways. While the
// group is whole (first is set) its nodes are exactly the subtrees of the
// top-level nodes first to last as they were read, and deleting first frees
// every block at once. Otherwise each node is deleted on its own and a block
// goes with its last node; the group goes with its last block.
struct CTarrowXMLDataNode::Group {
    NodeBlock* blocks;
    CTarrowXMLDataNode* first;
    CTarrowXMLDataNode* last;
};

// A block of nodes and texts of one group. live counts the block's nodes;
// while the reader fills it, kFilling less those deleted since.
struct CTarrowXMLDataNode::NodeBlock {
    size_t live;
    NodeBlock* previous;
    NodeBlock* next;
    Group* group;
};

CTarrowXMLDataNode::NodeBlock* CTarrowXMLDataNode::BlockOf(const CTarrowXMLDataNode* node) {
    return *reinterpret_cast<NodeBlock**>(reinterpret_cast<uintptr_t>(node) & ~uintptr_t(kPage - 1));
}

void CTarrowXMLDataNode::ReleaseBlock(NodeBlock* block) {
    if (--block->live > 0) {
        return;
    }
    Group* group = block->group;
    if (block->previous) {
        block->previous->next = block->next;
    } else {
        group->blocks = block->next;
    }
    if (block->next) {
        block->next->previous = block->previous;
    }
    ::operator delete(block);
    if (!group->blocks) {
        delete group;
    }
}

void CTarrowXMLDataNode::Loosen(const CTarrowXMLDataNode* node) {
    if (node && (node->link & IN_BLOCK)) {
        BlockOf(node)->group->first = nullptr;
    }
}

bool CTarrowXMLDataNode::DeleteWholeGroup(CTarrowXMLDataNode*& list) {
    if (!(list->link & IN_BLOCK)) {
        return false;
    }
    Group* group = BlockOf(list)->group;
    if (group->first != list) {
        return false;
    }
    list = group->last->Next();
    for (NodeBlock* block = group->blocks; block;) {
        NodeBlock* next = block->next;
        ::operator delete(block);
        block = next;
    }
    delete group;
    return true;
}

CTarrowXMLDataNode::CTarrowXMLDataNode(char* nodeName, uintptr_t flags)
    : name(nodeName), firstChild(nullptr), link(flags) {}

CTarrowXMLDataNode::~CTarrowXMLDataNode() {
    DropContent();
    if (link & OWN_NAME) {
        delete[] name;
    }
    tDeletedFrom = (link & IN_BLOCK) ? BlockOf(this) : nullptr;
}

void* CTarrowXMLDataNode::operator new(size_t size) {
    return ::operator new(size);
}

void CTarrowXMLDataNode::operator delete(void* node) {
    if (!node) {
        return;
    }
    // The destructor just run said where the node lives.
    if (void* block = tDeletedFrom) {
        tDeletedFrom = nullptr;
        ReleaseBlock(static_cast<NodeBlock*>(block));
    } else {
        ::operator delete(node);
    }
}

struct CTarrowXMLDataNode::Reader {
    const char* text;
    const char* stop;
    // The last '>' of the text, or null.
    const char* lastClose;
    bool tooDeep;
    // A block could not be had: the nodes read so far are to be discarded.
    bool outOfMemory;
    Group* group;
    NodeBlock* block;
    // Free text bytes of the block, up to the lowest node page.
    char* textAt;
    char* textLimit;
    // The lowest node page, the place of its next node and the lowest place
    // a node may take in it; the place of its first node, and the nodes of
    // the block's pages above it.
    char* page;
    char* nodeAt;
    char* nodeLimit;
    char* firstNode;
    size_t nodesAbove;
    // Where reading began and where it is, and the bytes of the blocks so far.
    const char* begin;
    const char* scan;
    size_t blockTotal;
    // The elements whose children are being read, outermost first.
    struct Open {
        CTarrowXMLDataNode* element;
        CTarrowXMLDataNode* lastChild;
        const char* textStart;
        const char* textEnd;
        bool hasChildElements;
        bool valueNode;
    };
    Open opened[TARROW_XML_MAX_DEPTH];

    Reader(const char* bytes, int end, int position)
        : text(bytes),
          stop(bytes + end),
          lastClose(LastOf(bytes + position, bytes + end, '>')),
          tooDeep(false),
          outOfMemory(false),
          group(nullptr),
          block(nullptr),
          textAt(nullptr),
          textLimit(nullptr),
          page(nullptr),
          nodeAt(nullptr),
          nodeLimit(nullptr),
          firstNode(nullptr),
          nodesAbove(0),
          begin(bytes + position),
          scan(bytes + position),
          blockTotal(0) {}
    ~Reader() { LetGo(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Makes the group whole with the top-level nodes first to last (null: none).
    void Keep(CTarrowXMLDataNode* first, CTarrowXMLDataNode* last) {
        if (group) {
            group->first = first;
            group->last = last;
        }
    }

    // Frees every block of this reader and the nodes in them, whatever links
    // them; nothing outside holds a node read here.
    void Discard() {
        if (!group) {
            return;
        }
        for (NodeBlock* at = group->blocks; at;) {
            NodeBlock* next = at->next;
            ::operator delete(at);
            at = next;
        }
        delete group;
        group = nullptr;
        block = nullptr;
    }

    // The nodes placed in the page so far.
    size_t NodesInPage() const { return static_cast<size_t>(firstNode - nodeAt) / kNodeStride; }

    // Gives the block its count of nodes, and frees it when none is left.
    void LetGo() {
        if (block) {
            block->live = block->live - kFilling + nodesAbove + NodesInPage() + 1;
            ReleaseBlock(block);
            block = nullptr;
        }
    }

    // Makes room for a node and textBytes of its text in the block.
    bool Room(size_t textBytes) {
        if (nodeAt < nodeLimit) {
            if (!block) {
                return false;
            }
            const uintptr_t below = reinterpret_cast<uintptr_t>(page) - kPage;
            if (below < reinterpret_cast<uintptr_t>(textAt) + textBytes + kSlack ||
                below < reinterpret_cast<uintptr_t>(block + 1)) {
                return false;
            }
            OpenPage(reinterpret_cast<char*>(below), reinterpret_cast<char*>(below) + kPage);
        }
        return static_cast<size_t>(textLimit - textAt) >= textBytes + kSlack;
    }

    void OpenPage(char* at, char* end) {
        nodesAbove += NodesInPage();
        page = at;
        Unpoison(page, kPageHeader);
        *reinterpret_cast<NodeBlock**>(page) = block;
        nodeAt = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) - kNodeStride) & ~uintptr_t(15));
        nodeLimit = page + kPageHeader;
        firstNode = nodeAt;
        textLimit = page;
    }

    // Bytes for the next block: what the rest of the text needs at the rate
    // of the text read so far (at first three bytes per byte), with
    // an eighth to spare, at least three node pages and at most 64 KB.
    size_t NextBlockBytes() const {
        const size_t consumed = static_cast<size_t>(scan - begin);
        const size_t remaining = static_cast<size_t>(stop - scan);
        size_t want = blockTotal && consumed > kPage ? blockTotal / consumed * remaining +
                                                           blockTotal % consumed * remaining / consumed
                                                     : remaining * 3;
        want += want / 8 + kPage;
        return want < 3 * kPage ? 3 * kPage : (want > kBlockBytes ? kBlockBytes : want);
    }

    // A block for the next nodes, with room for textBytes; the one before
    // keeps its nodes. False, with outOfMemory set, when memory runs out.
    bool NewBlock(size_t textBytes) {
        const size_t least = sizeof(NodeBlock) + textBytes + kSlack + kPage + kPageHeader + kNodeStride;
        const size_t wanted = NextBlockBytes();
        const size_t size = least > wanted ? least : wanted;
        NodeBlock* fresh = static_cast<NodeBlock*>(::operator new(size, std::nothrow));
        if (fresh && !group) {
            group = new (std::nothrow) Group();
            if (!group) {
                ::operator delete(fresh);
                fresh = nullptr;
            }
        }
        if (!fresh) {
            outOfMemory = true;
            return false;
        }
        blockTotal += size;
        fresh->live = kFilling;
        fresh->previous = nullptr;
        fresh->next = group->blocks;
        fresh->group = group;
        if (group->blocks) {
            group->blocks->previous = fresh;
        }
        group->blocks = fresh;
        LetGo();
        block = fresh;
        nodeAt = firstNode = nullptr;
        nodesAbove = 0;
        char* end = reinterpret_cast<char*>(fresh) + size;
        textAt = reinterpret_cast<char*>(fresh + 1);
        Poison(textAt, static_cast<size_t>(end - textAt));
        // The highest page with room for one node.
        char* top = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) - kPageHeader - kNodeStride) &
                                            ~uintptr_t(kPage - 1));
        OpenPage(top, end - top > static_cast<ptrdiff_t>(kPage) ? top + kPage : end);
        return true;
    }

    // Copies n bytes of text before fromEnd to out and ends them with a 0;
    // sixteen at once when they are short and sixteen bytes lie before
    // fromEnd: what lies past them in the block is free space (kSlack).
    static void PutText(char* out, const char* from, const char* fromEnd, size_t n) {
        if (!kGap && n < 16 && fromEnd - from >= 16) {
            memcpy(out, from, 16);
        } else {
            CopyBytes(out, from, n);
        }
        out[n] = 0;
    }

    // Room for a node and textBytes of its texts: the node's place, and the
    // texts' in out. False when memory runs out.
    bool Place(size_t textBytes, char*& at, char*& out) {
        if (!Room(textBytes) && !NewBlock(textBytes)) {
            return false;
        }
        at = nodeAt;
        nodeAt -= kNodeStride;
        Unpoison(at, sizeof(CTarrowXMLDataNode));
        out = textAt;
        textAt += textBytes;
        return true;
    }

    // A node whose name ("$" + name when dollar; the text's own bytes, or
    // kOrigData) and value (when given) live beside it; null when memory
    // runs out.
    CTarrowXMLDataNode* NewNode(const char* nameText, size_t nameLength, bool dollar, const char* valueText,
                                size_t valueLength) {
        const size_t nameBytes = TextBytes(nameLength + (dollar ? 2 : 1));
        const size_t textBytes = nameBytes + (valueText ? TextBytes(valueLength + 1) : 0);
        char* at;
        char* out;
        if (!Place(textBytes, at, out)) {
            return nullptr;
        }
        Unpoison(out, nameLength + (dollar ? 2 : 1));
        CTarrowXMLDataNode* node = ::new (at) CTarrowXMLDataNode(out, IN_BLOCK);
        if (dollar) {
            *out++ = '$';
        }
        PutText(out, nameText, nameText == kOrigData ? kOrigData + sizeof(kOrigData) : stop, nameLength);
        if (valueText) {
            char* v = node->name + nameBytes;
            Unpoison(v, valueLength + 1);
            PutText(v, valueText, stop, valueLength);
            node->value = v;
            node->link |= HOLDS_VALUE;
        }
        return node;
    }

    // The attribute child "$" + name, holding valueLength bytes of text at
    // valueText (none when 0), where the value follows the name in the text.
    // Null when memory runs out. The name, what stands between it and the
    // value, and the value are copied as one piece, then the name's end and
    // the value's end set to 0.
    CTarrowXMLDataNode* NewAttribute(const char* nameText, size_t nameLength, const char* valueText,
                                     size_t valueLength) {
        if (kGap || valueLength == 0) {
            return NewNode(nameText, nameLength, true, valueLength ? valueText : nullptr, valueLength);
        }
        const size_t span = static_cast<size_t>(valueText - nameText) + valueLength;
        char* at;
        char* out;
        if (!Place(span + 2, at, out)) {
            return nullptr;
        }
        out[0] = '$';
        PutText(out + 1, nameText, stop, span);
        out[1 + nameLength] = 0;
        CTarrowXMLDataNode* node = ::new (at) CTarrowXMLDataNode(out, IN_BLOCK);
        node->value = out + 1 + (valueText - nameText);
        node->link |= HOLDS_VALUE;
        return node;
    }
};

TarrowResult CTarrowXMLDataNode::Parse(const char* text, int length) {
    if (length <= 0) {
        return TARROW_OK;
    }
    if (!text) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowXMLDataNode* last = nullptr;
    if (!IsValue()) {
        for (CTarrowXMLDataNode* c = *ChildLink(); c; c = c->Next()) {
            last = c;
        }
    }
    CTarrowXMLDataNode* const before = last;
    int position = 0;
    Reader reader(text, length, 0);
    CTarrowXMLDataNode* first = nullptr;
    while (CTarrowXMLDataNode* element = ReadElement(reader, position)) {
        if (IsValue()) {
            delete element;
            continue;
        }
        LinkChild(this, last, element);
        first = first ? first : element;
    }
    if (reader.outOfMemory) {
        // The children this node had before, and nothing else.
        if (first) {
            if (before) {
                before->SetNext(nullptr);
            } else {
                firstChild = nullptr;
            }
        }
        reader.Discard();
        return TARROW_ERR_MEMORY;
    }
    // The new nodes make a group of their own; the tree this node is in is no
    // longer as it was read.
    Loosen(this);
    reader.Keep(first, first ? last : nullptr);
    return reader.tooDeep ? TARROW_ERR_FORMAT : TARROW_OK;
}

CTarrowXMLDataNode* CTarrowXMLDataNode::ParseElement(const char* text, int end, int& position) {
    if (!text || position < 0 || position >= end) {
        position = end > 0 ? end : 0;
        return nullptr;
    }
    Reader reader(text, end, position);
    CTarrowXMLDataNode* element = ReadElement(reader, position);
    if (reader.outOfMemory) {
        reader.Discard();
        return nullptr;
    }
    reader.Keep(element, element);
    return element;
}

// Reads the start tag whose name begins at q: the new element (null when the
// text ends in its name) with its attributes, the last of them in lastChild.
// Returns the tag's '>', or null when the text ends first (or memory runs
// out: reader.outOfMemory). Every scan stops
// at the tag's first '>'; Bounded: also at the end of the text, which
// unbounded scans never reach because a '>' follows.
template <bool Bounded>
const char* CTarrowXMLDataNode::ReadStartTag(Reader& reader, const char* q, CTarrowXMLDataNode*& element,
                                             CTarrowXMLDataNode*& lastChild) {
    const char* const stop = reader.stop;
    const char* nameStart = q;
    q = Skip<END_NAME | BLANK, Bounded>(q, stop);
    if (Bounded && q == stop) {
        element = nullptr;
        return nullptr;
    }
    element = reader.NewNode(nameStart, static_cast<size_t>(q - nameStart), false, nullptr, 0);
    lastChild = nullptr;
    if (!element) {
        return nullptr;
    }
    const bool valueNode = element->IsValue();
    if (*q == '>') {
        return q;
    }
    if (IsBlank(*q)) {
        for (;;) {
            while ((!Bounded || q < stop) && Is(*q, BLANK)) {
                ++q;
            }
            if (Bounded && q == stop) {
                return nullptr;
            }
            if (*q == '>') {
                return q;
            }
            if (*q == '/') {
                break;
            }
            const char* attrName = q;
            q = Skip<END_ATTRIBUTE | BLANK, Bounded>(q, stop);
            size_t nameLength = static_cast<size_t>(q - attrName);
            if (nameLength > TARROW_XML_MAX_ATTRIBUTE_NAME) {
                nameLength = TARROW_XML_MAX_ATTRIBUTE_NAME;
            }
            if ((!Bounded || stop - q >= 2) && q[0] == '=' && q[1] == '"') {
                q += 2;
            } else {
                while ((!Bounded || q < stop) && Is(*q, SKIP_EQUALS)) {
                    ++q;
                }
                if ((!Bounded || q < stop) && *q == '"') {
                    ++q;
                }
            }
            // The value ends at the next quote, or is cut at the tag's end.
            const char* valueEnd = Find<'"', '>'>(q, stop);
            if (!valueEnd) {
                return nullptr;
            }
            if (!valueNode) {
                CTarrowXMLDataNode* attribute =
                    reader.NewAttribute(attrName, nameLength, q, static_cast<size_t>(valueEnd - q));
                if (!attribute) {
                    return nullptr;
                }
                LinkChild(element, lastChild, attribute);
            }
            if (*valueEnd == '>') {
                return valueEnd;
            }
            q = valueEnd + 1;
        }
    }
    return q < stop ? Find<'>'>(q, stop) : nullptr;
}

// Reads one element and its subtree at position. One pass over the text, without recursion: the elements whose
// children are being read are on the reader's stack. Every scan of a tag
// stops at the tag's first '>', and nothing runs past the end of the input;
// a start tag that the input cuts off yields no element.
CTarrowXMLDataNode* CTarrowXMLDataNode::ReadElement(Reader& reader, int& position) {
    const char* const text = reader.text;
    const char* const stop = reader.stop;
    Reader::Open* const opened = reader.opened;
    int openCount = 0;
    // The next scan is the first inside the element on top of the stack.
    bool firstScan = false;
    const char* p = text + position;
    for (;;) {
        CTarrowXMLDataNode* result = nullptr;
        reader.scan = p;
        const char* open = Find<'<'>(p, stop);
        if (firstScan) {
            // The text of an element without child elements ends here.
            opened[openCount - 1].textEnd = open ? open : stop;
            firstScan = false;
        }
        const char* q = nullptr;
        const char* close = nullptr;
        CTarrowXMLDataNode* element = nullptr;
        CTarrowXMLDataNode* lastChild = nullptr;
        for (;;) {
            if (!open) {
                break;
            }
            q = open + 1;
            while (q < stop && IsBlank(*q)) {
                ++q;
            }
            if (q == stop || (*q != '!' && *q != '?')) {
                break;
            }
            // Comment, declaration or processing instruction, up to its first '>'.
            const char* skipped = Find<'>'>(q, stop);
            open = skipped ? Find<'<'>(skipped + 1, stop) : nullptr;
        }
        if (!open || q == stop) {
            p = stop;
        } else if (*q == '/') {
            close = Find<'>'>(q, stop);
            p = close ? close + 1 : stop;
        } else if (openCount >= TARROW_XML_MAX_DEPTH) {
            // A start tag that is cut off ends reading as it would at any depth.
            reader.tooDeep = Find<'>'>(q, stop) != nullptr;
            p = stop;
        } else {
            // While a '>' follows, the scans of the tag need not watch the end.
            close = reader.lastClose && q <= reader.lastClose ? ReadStartTag<false>(reader, q, element, lastChild)
                                          : ReadStartTag<true>(reader, q, element, lastChild);
            if (reader.outOfMemory) {
                return nullptr;
            }
            if (!element) {
                p = stop;
            }
        }

        if (element) {
            if (!close) {
                delete element;
                p = stop;
            } else {
                p = close + 1;
                if (close[-1] == '/') {
                    result = element;
                } else {
                    // Its children come next.
                    Reader::Open& top = opened[openCount++];
                    top.element = element;
                    top.lastChild = lastChild;
                    top.textStart = close + 1;
                    top.textEnd = stop;
                    top.hasChildElements = false;
                    top.valueNode = element->IsValue();
                    firstScan = true;
                    continue;
                }
            }
        }

        // result (an element, or null at a closing tag or the end) goes to
        // the element on top of the stack; a null ends that element, which
        // goes on to the one below it in turn.
        for (;;) {
            if (openCount == 0) {
                position = static_cast<int>(p - text);
                return result;
            }
            Reader::Open& top = opened[openCount - 1];
            const bool valueNode = top.valueNode;
            if (result) {
                top.hasChildElements = true;
                if (valueNode) {
                    delete result;   // children of a value node are dropped
                } else {
                    LinkChild(top.element, top.lastChild, result);
                }
                break;
            }
            --openCount;
            if (reader.tooDeep) {
                delete top.element;
                continue;
            }
            // No child elements: the text runs from the start tag to the next
            // '<'. The position stays past the closing tag that ended the
            // element, so a '>' inside the text does not shift the rest of the
            // document.
            if (!top.hasChildElements && top.textEnd > top.textStart && top.lastChild && !valueNode) {
                CTarrowXMLDataNode* text = reader.NewNode(kOrigData, kOrigDataLength, false, top.textStart,
                                                          static_cast<size_t>(top.textEnd - top.textStart));
                if (!text) {
                    return nullptr;
                }
                top.lastChild->SetNext(text);
            }
            result = top.element;
        }
    }
}

CTarrowXMLDataNode::CTarrowXMLDataNode(const char* text, CTarrowFile* stream)
    : name(nullptr), firstChild(nullptr), link(0) {
    SetName(text);
    Read(stream, 0);
}

TarrowResult CTarrowXMLDataNode::Read(CTarrowFile* stream, int size) {
    if (!stream) {
        return TARROW_ERR_ARGUMENT;
    }
    if (size == 0) {
        size = stream->GetSize();
    }
    if (size <= 0) {
        return TARROW_ERR_EMPTY;
    }
    char* bytes = new (std::nothrow) char[size];
    if (!bytes) {
        return TARROW_ERR_MEMORY;
    }
    const int count = stream->Read(bytes, size);
    const TarrowResult result = Parse(bytes, count);
    delete[] bytes;
    return result;
}

TarrowResult CTarrowXMLDataNode::Load(const CTarrowString& path) {
    CTarrowFile file;
    if (file.Open(path, 1) != TARROW_OK) {
        return TARROW_ERR_OPEN;
    }
    const TarrowResult result = Read(&file, 0);
    file.Close();
    // An empty file is an empty document, not a failure.
    return result == TARROW_ERR_EMPTY ? TARROW_OK : result;
}

int CTarrowXMLDataNode::ReadBraceToken(CTarrowFile* stream, char* buffer, int maximum) {
    if (!stream || !buffer || maximum < 0) {
        return 0;
    }
    int length = 0;
    char c = 0;
    for (;;) {
        if (length == maximum) {
            buffer[length] = 0;
            return length;
        }
        if (stream->Read(&c, 1) != 1 || c == '}') {
            return 0;
        }
        if (c == ';') {
            do {
                if (stream->Read(&c, 1) != 1) {
                    return 0;
                }
            } while (c != '\r' && c != '\n');
            continue;
        }
        if (c == '\t' || c == ' ' || c == '\n' || c == '\r' || c == '"' || c == '=' || c == '{') {
            if (length > 0) {
                break;
            }
            continue;
        }
        buffer[length++] = c;
    }
    // c ended the token and counts as passed.
    if (buffer[0] == '$') {
        while (c != '=') {
            if (stream->Read(&c, 1) != 1) {
                return 0;
            }
        }
        do {
            if (stream->Read(&c, 1) != 1) {
                return 0;
            }
        } while (c != '"');
    } else {
        while (c != '{') {
            if (stream->Read(&c, 1) != 1) {
                return 0;
            }
        }
    }
    buffer[length] = 0;
    return length;
}
