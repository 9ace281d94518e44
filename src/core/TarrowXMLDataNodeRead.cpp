#include "core/TarrowXMLDataNode.h"

#include "core/TarrowFile.h"

#include <string.h>
#include <new>

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

inline const char* Find(const char* from, const char* end, char c) {
    return from < end ? static_cast<const char*>(memchr(from, c, end - from)) : nullptr;
}

const char kOrigData[] = "$ORIG_DATA";

}  // namespace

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
    int position = 0;
    bool tooDeep = false;
    while (CTarrowXMLDataNode* element = ReadElement(text, length, position, 1, tooDeep)) {
        if (IsValue()) {
            delete element;
        } else {
            *tail = element;
            tail = &element->next;
        }
    }
    return tooDeep ? TARROW_ERR_FORMAT : TARROW_OK;
}

CTarrowXMLDataNode* CTarrowXMLDataNode::ParseElement(const char* text, int end, int& position) {
    if (!text || position < 0 || position >= end) {
        position = end > 0 ? end : 0;
        return nullptr;
    }
    bool tooDeep = false;
    return ReadElement(text, end, position, 1, tooDeep);
}

// Reads one element at position; depth counts from 1 at the top level.
// Everything stays within text[0..end): tags end at their first '>', and no
// name, value or text runs past a tag's end or the end of the input.
CTarrowXMLDataNode* CTarrowXMLDataNode::ReadElement(const char* text, int end, int& position,
                                                    int depth, bool& tooDeep) {
    const char* const stop = text + end;
    const char* p = text + position;
    const char* open;
    const char* close;
    const char* q;
    for (;;) {
        open = Find(p, stop, '<');
        close = open ? Find(open + 1, stop, '>') : nullptr;
        if (!close) {
            position = end;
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
        tooDeep = true;
        position = end;
        return nullptr;
    }

    const char* nameStart = q;
    while (q < close && !IsBlank(*q) && *q != '/') {
        ++q;
    }
    CTarrowXMLDataNode* element =
        NewNode(nameStart, static_cast<int>(q - nameStart), false, nullptr, 0);
    const bool valueNode = element->IsValue();
    CTarrowXMLDataNode** tail = &element->firstChild;

    if (IsBlank(*q)) {
        for (;;) {
            while (q < close && IsBlank(*q)) {
                ++q;
            }
            if (q >= close || *q == '/') {
                break;
            }
            const char* attrName = q;
            while (q < close && !IsBlank(*q) && *q != '=') {
                ++q;
            }
            int nameLength = static_cast<int>(q - attrName);
            if (nameLength > TARROW_XML_MAX_ATTRIBUTE_NAME) {
                nameLength = TARROW_XML_MAX_ATTRIBUTE_NAME;
            }
            while (q < close && (IsBlank(*q) || *q == '=')) {
                ++q;
            }
            if (q < close && *q == '"') {
                ++q;
            }
            // The value ends at the next quote, or is cut at the tag's end.
            const char* valueEnd = Find(q, close, '"');
            if (!valueEnd) {
                valueEnd = close;
            }
            if (!valueNode) {
                CTarrowXMLDataNode* attribute =
                    NewNode(attrName, nameLength, true, valueEnd > q ? q : nullptr,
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
    while (CTarrowXMLDataNode* child = ReadElement(text, end, position, depth + 1, tooDeep)) {
        hasChildElements = true;
        if (valueNode) {
            delete child;
        } else {
            *tail = child;
            tail = &child->next;
        }
    }
    if (tooDeep) {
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
        *tail = NewNode(kOrigData, sizeof(kOrigData) - 1, false, textStart,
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
