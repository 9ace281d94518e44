#include "core/TarrowXMLDataNode.h"

#include "core/TarrowFile.h"

#include <string.h>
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
enum { BLANK = 1, END_NAME = 2, END_ATTRIBUTE = 4, END_VALUE = 8, SKIP_EQUALS = 16 };

struct CharClasses {
    uint8_t of[256];
    constexpr CharClasses() : of() {
        of[static_cast<uint8_t>(' ')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('\r')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('\n')] = BLANK | END_NAME | END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('/')] = END_NAME;
        of[static_cast<uint8_t>('=')] = END_ATTRIBUTE | SKIP_EQUALS;
        of[static_cast<uint8_t>('"')] = END_VALUE;
        of[static_cast<uint8_t>('>')] = END_NAME | END_ATTRIBUTE | END_VALUE;
    }
};

constexpr CharClasses kClasses;

inline bool Is(char c, int classes) {
    return (kClasses.of[static_cast<uint8_t>(c)] & classes) != 0;
}

// First character at or after p in one of the classes; the tag's '>' ends
// every scan that includes its class. Sixteen bytes at a time while they lie
// before stop.
template <int Classes>
inline const char* Skip(const char* p, const char* stop) {
#ifdef __SSE2__
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8('>'));
        if (Classes & BLANK) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        }
        if (Classes & END_NAME) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
        }
        if (Classes & END_ATTRIBUTE) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
        }
        if (Classes & END_VALUE) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        }
        const int mask = _mm_movemask_epi8(hit);
        if (mask) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#else
    (void)stop;
#endif
    while (!Is(*p, Classes & ~BLANK)) {
        ++p;
    }
    return p;
}

// Copies n bytes; names and values are mostly short.
inline void CopyBytes(char* out, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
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

// First c in [from, end), or null; sixteen bytes at a time where SSE2 is there.
inline const char* Find(const char* from, const char* end, char c) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    while (end - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted));
        if (mask) {
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        }
        from += 16;
    }
#endif
    for (; from < end; ++from) {
        if (*from == c) {
            return from;
        }
    }
    return nullptr;
}

const char kOrigData[] = "$ORIG_DATA";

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

// A block of nodes of one group. Each node is preceded by the block it lives
// in (null for a node allocated on its own). live counts the block's nodes,
// and one more while the reader fills it.
struct CTarrowXMLDataNode::NodeBlock {
    size_t live;
    NodeBlock* previous;
    NodeBlock* next;
    Group* group;
};

namespace {

const size_t kSlot = sizeof(void*);

const size_t kBlockBytes = 64 * 1024;

#ifdef TARROW_XML_ASAN
// Under the address checker a block's free space is poisoned and every node
// is followed by a poisoned gap, so that an overrun of a node's texts is
// caught as it would be between separate allocations.
const size_t kGap = 16;
inline void Poison(void* at, size_t n) { ASAN_POISON_MEMORY_REGION(at, n); }
inline void Unpoison(void* at, size_t n) { ASAN_UNPOISON_MEMORY_REGION(at, n); }
#else
const size_t kGap = 0;
inline void Poison(void*, size_t) {}
inline void Unpoison(void*, size_t) {}
#endif

}  // namespace

CTarrowXMLDataNode::NodeBlock*& CTarrowXMLDataNode::BlockOf(const CTarrowXMLDataNode* node) {
    char* at = reinterpret_cast<char*>(const_cast<CTarrowXMLDataNode*>(node));
    return *reinterpret_cast<NodeBlock**>(at - kSlot);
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
    if (node && (node->inlineText & IN_BLOCK)) {
        BlockOf(node)->group->first = nullptr;
    }
}

bool CTarrowXMLDataNode::DeleteWholeGroup(CTarrowXMLDataNode*& list) {
    if (!(list->inlineText & IN_BLOCK)) {
        return false;
    }
    Group* group = BlockOf(list)->group;
    if (group->first != list) {
        return false;
    }
    list = group->last->next;
    for (NodeBlock* block = group->blocks; block;) {
        NodeBlock* next = block->next;
        ::operator delete(block);
        block = next;
    }
    delete group;
    return true;
}

void* CTarrowXMLDataNode::operator new(size_t size) {
    void* slot = ::operator new(size + kSlot);
    *static_cast<NodeBlock**>(slot) = nullptr;
    return static_cast<char*>(slot) + kSlot;
}

void CTarrowXMLDataNode::operator delete(void* node) {
    if (!node) {
        return;
    }
    NodeBlock*& block = BlockOf(static_cast<CTarrowXMLDataNode*>(node));
    if (block) {
        ReleaseBlock(block);
    } else {
        ::operator delete(&block);
    }
}

struct CTarrowXMLDataNode::Reader {
    const char* text;
    const char* stop;
    bool tooDeep;
    Group* group;
    NodeBlock* block;
    char* at;
    char* limit;

    size_t blockBytes;

    // Blocks of about four bytes per byte of the text to read, at least 1 KB and at
    // most 64 KB.
    Reader(const char* bytes, int end, int toRead)
        : text(bytes), stop(bytes + end), tooDeep(false), group(nullptr), block(nullptr), at(nullptr),
          limit(nullptr),
          blockBytes(toRead < 256 ? 1024
                                  : (toRead > static_cast<int>(kBlockBytes / 4) ? kBlockBytes
                                                                                 : 4 * static_cast<size_t>(toRead))) {}
    ~Reader() {
        if (block) {
            ReleaseBlock(block);
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Makes the group whole with the top-level nodes first to last (null: none).
    void Keep(CTarrowXMLDataNode* first, CTarrowXMLDataNode* last) {
        if (group) {
            group->first = first;
            group->last = last;
        }
    }

    // A node whose name ("$" + name when dollar) and value (when given) live
    // behind it.
    CTarrowXMLDataNode* NewNode(const char* nameText, int nameLength, bool dollar,
                                const char* valueText, int valueLength) {
        const size_t nameSize = static_cast<size_t>(nameLength) + (dollar ? 2 : 1);
        const size_t valueSize = valueText ? static_cast<size_t>(valueLength) + 1 : 0;
        const size_t used = (kSlot + sizeof(CTarrowXMLDataNode) + nameSize + valueSize + 7) & ~size_t(7);
        const size_t bytes = used + kGap;
        if (static_cast<size_t>(limit - at) < bytes) {
            NewBlock(bytes);
        }
        Unpoison(at, used);
        *reinterpret_cast<NodeBlock**>(at) = block;
        ++block->live;
        CTarrowXMLDataNode* node = ::new (at + kSlot) CTarrowXMLDataNode();
        at += bytes;
        char* out = reinterpret_cast<char*>(node + 1);
        node->name = out;
        if (dollar) {
            *out++ = '$';
        }
        CopyBytes(out, nameText, static_cast<size_t>(nameLength));
        out[nameLength] = 0;
        node->inlineText = INLINE_NAME | IN_BLOCK;
        if (valueText) {
            node->value = out + nameLength + 1;
            CopyBytes(node->value, valueText, static_cast<size_t>(valueLength));
            node->value[valueLength] = 0;
            node->inlineText |= INLINE_VALUE;
        }
        return node;
    }

    // A block of at least bytes for the next nodes; the one before keeps its nodes.
    void NewBlock(size_t bytes) {
        const size_t size = bytes + sizeof(NodeBlock) > blockBytes ? bytes + sizeof(NodeBlock) : blockBytes;
        NodeBlock* fresh = static_cast<NodeBlock*>(::operator new(size));
        if (!group) {
            group = new Group();
        }
        fresh->live = 1;
        fresh->previous = nullptr;
        fresh->next = group->blocks;
        fresh->group = group;
        if (group->blocks) {
            group->blocks->previous = fresh;
        }
        group->blocks = fresh;
        if (block) {
            ReleaseBlock(block);
        }
        block = fresh;
        at = reinterpret_cast<char*>(block + 1);
        limit = reinterpret_cast<char*>(block) + size;
        Poison(at, static_cast<size_t>(limit - at));
    }
};

TarrowResult CTarrowXMLDataNode::Parse(const char* text, int length) {
    if (length <= 0) {
        return TARROW_OK;
    }
    if (!text) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowXMLDataNode** tail = &firstChild;
    while (*tail) {
        tail = &(*tail)->next;
    }
    // The new nodes make a group of their own; the tree this node is in is no
    // longer as it was read.
    Loosen(this);
    int position = 0;
    Reader reader(text, length, length);
    CTarrowXMLDataNode* first = nullptr;
    CTarrowXMLDataNode* last = nullptr;
    while (CTarrowXMLDataNode* element = ReadElement(reader, position, 1)) {
        if (IsValue()) {
            delete element;
        } else {
            *tail = element;
            tail = &element->next;
            first = first ? first : element;
            last = element;
        }
    }
    reader.Keep(first, last);
    return reader.tooDeep ? TARROW_ERR_FORMAT : TARROW_OK;
}

CTarrowXMLDataNode* CTarrowXMLDataNode::ParseElement(const char* text, int end, int& position) {
    if (!text || position < 0 || position >= end) {
        position = end > 0 ? end : 0;
        return nullptr;
    }
    Reader reader(text, end, end - position);
    CTarrowXMLDataNode* element = ReadElement(reader, position, 1);
    reader.Keep(element, element);
    return element;
}

// Reads one element at position; depth counts from 1 at the top level.
// Everything stays within text[0..end): tags end at their first '>', and no
// name, value or text runs past a tag's end or the end of the input.
CTarrowXMLDataNode* CTarrowXMLDataNode::ReadElement(Reader& reader, int& position, int depth) {
    const char* const text = reader.text;
    const char* const stop = reader.stop;
    const char* p = text + position;
    const char* open;
    const char* close;
    const char* q;
    for (;;) {
        open = Find(p, stop, '<');
        close = open ? Find(open + 1, stop, '>') : nullptr;
        if (!close) {
            position = static_cast<int>(stop - text);
            return nullptr;
        }
        q = open + 1;
        while (IsBlank(*q)) {
            ++q;
        }
        if (*q != '!' && *q != '?') {
            break;
        }
        p = close + 1;   // comment, declaration or processing instruction
    }
    if (*q == '/') {
        position = static_cast<int>(close + 1 - text);
        return nullptr;
    }
    if (depth > TARROW_XML_MAX_DEPTH) {
        reader.tooDeep = true;
        position = static_cast<int>(stop - text);
        return nullptr;
    }

    const char* nameStart = q;
    q = Skip<END_NAME | BLANK>(q, stop);
    CTarrowXMLDataNode* element =
        reader.NewNode(nameStart, static_cast<int>(q - nameStart), false, nullptr, 0);
    const bool valueNode = element->IsValue();
    CTarrowXMLDataNode** tail = &element->firstChild;

    if (IsBlank(*q)) {
        for (;;) {
            while (Is(*q, BLANK)) {
                ++q;
            }
            if (q >= close || *q == '/') {
                break;
            }
            const char* attrName = q;
            q = Skip<END_ATTRIBUTE | BLANK>(q, stop);
            int nameLength = static_cast<int>(q - attrName);
            if (nameLength > TARROW_XML_MAX_ATTRIBUTE_NAME) {
                nameLength = TARROW_XML_MAX_ATTRIBUTE_NAME;
            }
            while (Is(*q, SKIP_EQUALS)) {
                ++q;
            }
            if (*q == '"') {
                ++q;
            }
            // The value ends at the next quote, or is cut at the tag's end.
            const char* valueEnd = Skip<END_VALUE>(q, stop);
            if (!valueNode) {
                CTarrowXMLDataNode* attribute =
                    reader.NewNode(attrName, nameLength, true, valueEnd > q ? q : nullptr,
                                   static_cast<int>(valueEnd - q));
                *tail = attribute;
                tail = &attribute->next;
            }
            q = valueEnd < close ? valueEnd + 1 : close;
        }
    }

    position = static_cast<int>(close + 1 - text);
    if (close[-1] == '/') {
        return element;
    }

    bool hasChildElements = false;
    while (CTarrowXMLDataNode* child = ReadElement(reader, position, depth + 1)) {
        hasChildElements = true;
        if (valueNode) {
            delete child;
        } else {
            *tail = child;
            tail = &child->next;
        }
    }
    if (reader.tooDeep) {
        delete element;
        return nullptr;
    }
    if (hasChildElements) {
        return element;
    }

    // No child elements: the text runs from the start tag to the next '<'.
    // The position stays past the closing tag that ended the child loop, so
    // a '>' inside the text does not shift the rest of the document.
    const char* textStart = close + 1;
    const char* textEnd = Find(textStart, stop, '<');
    if (!textEnd) {
        textEnd = stop;
    }
    if (textEnd > textStart && element->firstChild && !valueNode) {
        *tail = reader.NewNode(kOrigData, sizeof(kOrigData) - 1, false, textStart,
                               static_cast<int>(textEnd - textStart));
    }
    return element;
}

CTarrowXMLDataNode::CTarrowXMLDataNode(const char* text, CTarrowFile* stream)
    : name(nullptr), value(nullptr), firstChild(nullptr), next(nullptr), inlineText(0) {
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
