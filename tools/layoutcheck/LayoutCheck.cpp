/*
 * Checks a layout XML file without showing it, and appends one line of text per problem to the
 * caller's vector. The file is parsed into a tree of nodes, its raw bytes and its values are
 * scanned for constructs the layout reader takes differently than written, and its elements,
 * actions and imports are held against tables of known names. Within an area, a first walk gathers
 * the names of elements and actions, following imports, and a second walk judges each node against
 * them, so the first must be complete before the second starts. Parsed files stay in memory for
 * the whole run because the gathered names point into their trees. A file with areas is finally
 * built by the engine's own layout classes, once per indexed area.
 */
#include "LayoutCheck.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"
#include "core/TarrowXMLDocument.h"
#include "ui/OfflineWidgetHost.h"
#include "ui/LayoutDocument.h"
#include "ui/Widget.h"
#include "ui/WidgetInitializers.h"

namespace {

// Gives false when the file can't be opened, and then leaves out as it was. An empty file is a
// success with an empty string, so callers that need content must test for that themselves.
bool ReadWhole(const std::string& path, std::string& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return true;
}

// A folder or a missing path gives false. stat follows symbolic links, so a link to a regular file
// counts as a file.
bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Chars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// Files by name under a folder.
class DiskFiles : public ITarrowResourceReader {
public:
    // Names are joined to this folder with a slash. Run sets it before the builder is set up, so
    // lookups through the host use the same folder as the checks.
    std::string root;
    // Returns the byte count, or 0 for an empty name, an unreadable file or an empty one; in those
    // cases *data is left unset. On success the buffer comes from new[] and passes to the caller,
    // as nothing here keeps or frees it.
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        std::string bytes;
        if (name.IsEmpty() || !ReadWhole(root + "/" + Chars(name), bytes) || bytes.empty()) return 0;
        *data = new uint8_t[bytes.size()];
        memcpy(*data, bytes.data(), bytes.size());
        return (int)bytes.size();
    }
};

// What each element type reads besides the attributes and children every
// element has.
struct SType {
    // An empty string here marks the end of the table, which FindType relies on to stop.
    const char* type;
    const char* attributes;   // space separated
    // Space separated too. CheckElement accepts a child found either here or in kCommonChildren.
    const char* children;
};
// For an element with a missing or unknown type these are the only attributes accepted, since
// there is no table entry to add more.
const char* const kCommonAttributes = "name type display";
const char* const kCommonChildren = "position size align flags events element import";
const char* const kButtonChildren = "image hitarea center animation";
// Add new types above the empty last entry: the search ends there and would not see anything below
// it.
const SType kTypes[] = {
    { "button", "keep_aspect", kButtonChildren },
    { "toggle_button", "keep_aspect", kButtonChildren },
    { "web_button", "keep_aspect", "image hitarea center animation target" },
    { "page_button", "keep_aspect", "image hitarea center animation target" },
    { "image", "keep_aspect", "image skip_clipped_draw skip_animation skip_clipping animation_frame" },
    { "text", "", "text input" },
    { "frame", "", "background_image mask_image border_image" },
    { "progressbar", "", "background progress progresslow progresslowlimit side" },
    { "slider", "min-value max-value value", "background-image slider-image slide-speed" },
    { "expand_layout", "", "width height transition-time" },
    { "slidearea", "", "scroll" },
    { "grid_layout", "num_columns num_rows layout_mode", "item-spacing scroll border-size" },
    { "infinite_list", "", "item-spacing border-size scroll page-size min-item-index max-item-index item-index" },
    { "page_layout", "", "" },
    { "anchor_layout", "vertical horizontal", "border-size" },
    { "aspect_layout", "aspect positioning", "" },
    { "divider_layout", "orientation aspect max_item_width max_item_height", "" },
    { "ratio_layout", "orientation ratio min_first_item_size max_first_item_size", "" },
    { "", "", "" },
};
// Attributes of the children that elements read.
const struct {
    // Name of the child, whatever the type of the element around it. The "target" child has no
    // entry because its attributes depend on the kind of button, so CheckElement picks them
    // itself.
    const char* child;
    const char* attributes;
} kChildAttributes[] = {
    { "position", "x y" },
    { "size", "w h" },
    { "align", "v h" },
    { "flags", "enabled transparent visible" },
    { "image", "path frames_x frames_y animation_duration" },
    { "background_image", "path frames_x frames_y animation_duration" },
    { "mask_image", "path frames_x frames_y animation_duration" },
    { "border_image", "path frames_x frames_y animation_duration" },
    { "background", "path frames_x frames_y animation_duration" },
    { "progress", "path frames_x frames_y animation_duration" },
    { "progresslow", "path frames_x frames_y animation_duration" },
    { "background-image", "path frames_x frames_y animation_duration" },
    { "slider-image", "path frames_x frames_y animation_duration" },
    { "hitarea", "size" },
    { "center", "x y" },
    { "animation", "time_scale time" },
    { "text", "value font color type align multiline" },
    { "input", "title" },
    { "scroll", "enabled threshold_x threshold_y" },
    { "border-size", "width height left right top bottom" },
    { "item-spacing", "horizontal vertical" },
};
// Children that carry a single "value" attribute. They are looked up here after kChildAttributes
// and "target" have given no attribute list.
const char* const kValueChildren = "skip_clipped_draw skip_animation skip_clipping animation_frame progresslowlimit side "
                                   "slide-speed width height transition-time page-size min-item-index max-item-index "
                                   "item-index";
// The whole set for an import; an attribute outside it is reported, whatever the import contains.
const char* const kImportAttributes = "path device_os platform_id renderer use_parent use_root_coordinates aspect";
// Spelling is all this list decides. Whether a known event has an effect on a given type is found
// by trying it on a real widget in CheckElement.
const char* const kEvents = "onclick onvaluechanged onloaditem onforgetitem onbeginexpand onendexpand onbeginscroll "
                            "onendscroll onchanged onshow onhide onclone oncloned onstartup onshutdown";
// Layouts that give their children their rectangles.
const char* const kSizingLayouts = "page_layout aspect_layout divider_layout ratio_layout grid_layout expand_layout "
                                   "anchor_layout";
// Children that must have a path. With options.media set, the path must also lead to a file under
// the root folder.
const char* const kImageChildren = "image background_image mask_image border_image background progress progresslow "
                                   "background-image slider-image";

// Does nothing of its own; it gives SetEvent a callback to attach when CheckElement tries out an
// event.
int Probe(CWidget*, void*) { return 1; }

// Finds a whole word in a space separated list. strstr also hits parts of longer words, so both
// neighbours are tested: "size" inside "border-size" fails on the '-' before it, and "progress"
// inside "progresslow" fails on the 'l' after it.
bool InList(const char* list, const std::string& word)
{
    // strstr finds an empty word at once and the step below would then be 0 bytes, so without this
    // test the loop might not end.
    if (word.empty()) return false;
    const char* p = list;
    const size_t n = word.size();
    while ((p = strstr(p, word.c_str())) != nullptr) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == 0 || p[n] == ' ';
        if (startOk && endOk) return true;
        // A real match begins at the list's start or after a blank, and the words looked up hold
        // no blank, so none can begin inside the bytes skipped here.
        p += n;
    }
    return false;
}

// Null for an unknown type and also for an empty one, because the loop stops at the empty last
// entry before comparing it. Callers use HasAttr to tell a missing type from a wrong one.
const SType* FindType(const std::string& type)
{
    for (const SType* t = kTypes; t->type[0]; t++)
        if (type == t->type) return t;
    return nullptr;
}

// Attributes are values in the tree under their name with a leading '$'. An absent attribute and
// one without a value both give "", so use HasAttr where the difference matters.
std::string Attr(const CTarrowXMLDataNode* n, const char* name)
{
    std::string path = std::string("$") + name;
    const char* v = n->GetString(path.c_str(), nullptr);
    return v ? v : "";
}
// Looks for the node itself and not its text, so an attribute that is present but empty still
// counts. The cast drops const for the lookup; the node is not changed here.
bool HasAttr(const CTarrowXMLDataNode* n, const char* name)
{
    std::string path = std::string("$") + name;
    return const_cast<CTarrowXMLDataNode*>(n)->FindPath(path.c_str()) != nullptr;
}

// Describes a node for a report: an element with name "logo" and type "image" becomes "element
// 'logo' (image)". The type is added for elements only; the name is added to any node that has
// one.
std::string Where(const CTarrowXMLDataNode* n)
{
    std::string s = n->GetName() ? n->GetName() : "";
    const std::string name = Attr(n, "name");
    if (!name.empty()) s += " '" + name + "'";
    const std::string type = Attr(n, "type");
    if (!type.empty() && strcmp(n->GetName(), "element") == 0) s += " (" + type + ")";
    return s;
}

int Line(const std::string& text, size_t at)
{
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); i++)
        if (text[i] == '\n') line++;
    return line;
}

// Holds the state of one run. Options and problems are kept as references, so both must outlive
// the object.
class Checker {
public:
    Checker(const LayoutCheckOptions& o, std::vector<std::string>& out) : options(o), problems(out) {}

    int Run(const std::string& path);

private:
    // The names visible in one area, including those its imports bring in. Each area gets a new
    // one, so names do not carry over from one area to the next.
    struct SArea {
        // The first element with a name keeps the entry; later ones with the same name are not
        // recorded. The pointers lead into the trees held by documents.
        std::map<std::string, const CTarrowXMLDataNode*> elements;   // by name
        std::set<std::string> actions;                               // every action of the area
        // Grows while CheckActions walks the file. Comparing it with actions tells a trigger that
        // points forward from one whose target does not exist.
        std::set<std::string> actionsSoFar;                          // read before the current point
        // Lets an import's use_parent refer to the area itself; "rootwidget" when the area has no
        // name.
        std::string name;
    };

    void Report(const std::string& file, const std::string& text) { problems.push_back(file + ": " + text); }
    void RawScan(const std::string& file, const std::string& text);
    void ValueScan(const std::string& file, const CTarrowXMLDataNode* node);
    // chain lists the files being read at this moment, outermost first. Each import is pushed
    // before its file is entered and popped afterwards, so a path already in it means a cycle,
    // while the same file imported twice side by side is fine.
    void Collect(const std::string& file, const CTarrowXMLDataNode* node, SArea& area, std::vector<std::string>& chain);
    void CheckBlock(const std::string& file, const CTarrowXMLDataNode* node, SArea& area,
                    std::vector<std::string>& chain, const std::string& parentType);
    void CheckActions(const std::string& file, const CTarrowXMLDataNode* actions, SArea& area);
    void CheckElement(const std::string& file, const CTarrowXMLDataNode* el, SArea& area,
                      std::vector<std::string>& chain, const std::string& parentType);
    void CheckImport(const std::string& file, const CTarrowXMLDataNode* im, SArea& area,
                     std::vector<std::string>& chain, const std::string& parentType);
    void CheckAttributes(const std::string& file, const CTarrowXMLDataNode* n, const std::string& where,
                         const char* known, const char* known2);
    // A name is known if code handles it or the area defines it. The "app:" prefix names a handler
    // directly: "app:quit" is known when "quit" is among the handlers.
    bool ActionKnown(const SArea& area, const std::string& name) const
    {
        if (options.handlers.count(name)) return true;
        if (name.compare(0, 4, "app:") == 0 && options.handlers.count(name.substr(4))) return true;
        return area.actions.count(name) > 0;
    }
    // A parsed file, kept for the run (imports point into it).
    CTarrowXMLDocument* Open(const std::string& name, std::string* fileName);
    // Folder that import, image, sound and font paths are resolved against.
    std::string RootFor(const std::string& path) const;

    const LayoutCheckOptions& options;
    std::vector<std::string>& problems;
    std::string root;
    // Declared before host, which holds its address: members are destroyed in reverse order, so
    // this one is still there when host goes.
    DiskFiles files;
    COfflineWidgetHost host{ &files };
    CWidgetInitializers builder;
    // Owns the documents, keyed by file path. They must not be freed before the run ends, as SArea
    // keeps pointers to their nodes.
    std::map<std::string, CTarrowXMLDocument*> documents;
    // Files whose bytes and values were already looked at, so a file imported in several areas
    // gets those reports once.
    std::set<std::string> scanned;
    // Holds the full text of each reported cycle, because several areas can lead into the same
    // one.
    std::set<std::string> reportedCycles;

public:
    ~Checker()
    {
        // The map holds plain pointers, so each tree is cleared and its document deleted by hand.
        for (auto& d : documents) {
            d.second->Clear();
            delete d.second;
        }
        // Done in the destructor's body, while host and files still exist; members are destroyed
        // after it.
        builder.Finish();
    }
};

// An explicit root wins. Otherwise it is the file's own folder: "ui/main.xml" gives "ui" and
// "main.xml" gives ".". A file directly under "/" gives an empty string, which still works because
// a slash is added when names are joined.
std::string Checker::RootFor(const std::string& path) const
{
    if (!options.root.empty()) return options.root;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Returns the cached document or reads, parses and scans the file; null when it can't be read. The
// name is taken from the root folder, also for an import inside an imported file. A failure is not
// cached, and fileName is set even then so that callers can report it.
CTarrowXMLDocument* Checker::Open(const std::string& name, std::string* fileName)
{
    const std::string file = root + "/" + name;
    *fileName = file;
    auto it = documents.find(file);
    if (it != documents.end()) return it->second;
    std::string text;
    if (!ReadWhole(file, text)) return nullptr;
    CTarrowXMLDocument* doc = new CTarrowXMLDocument();
    // A failed parse is reported but does not end the check: whatever tree was built is kept and
    // walked like any other.
    if (doc->Parse(text.data(), (int)text.size()) != 1) Report(file, "nesting too deep: the reader drops the element");
    documents[file] = doc;
    if (!scanned.count(file)) {
        scanned.insert(file);
        RawScan(file, text);
        // A file can parse without yielding a root, so each user of a document has to test for
        // one.
        if (doc->GetRoot()) ValueScan(file, doc->GetRoot());
    }
    return doc;
}

// Traps of the reader's text rules, found in the bytes.
void Checker::RawScan(const std::string& file, const std::string& t)
{
    size_t i = 0;
    // Each branch moves i past the markup it dealt with; the text between tags is skipped by this
    // search.
    while ((i = t.find('<', i)) != std::string::npos) {
        const size_t close = t.find('>', i + 1);
        // With no '>' left in the rest of the text there is no point to resume from, so the scan
        // ends instead of moving on.
        if (close == std::string::npos) {
            problems.push_back(file + ":" + std::to_string(Line(t, i)) + ": tag never ends: the reader stops here");
            return;
        }
        const std::string at = file + ":" + std::to_string(Line(t, i)) + ": ";
        if (t.compare(i, 4, "<!--") == 0) {
            // The comment's real end is compared with the first '>' after its start. In "<!-- a >
            // b -->" the first '>' is at 7 while "-->" starts at 11 and ends at 13, so the two
            // differ and it is reported.
            const size_t end = t.find("-->", i + 4);
            if (end == std::string::npos || end + 2 != close)
                problems.push_back(at + "comment holds a '>': the reader ends it there and reads the rest as markup");
            // Resumes after the real end, so markup that is commented out is not scanned as tags.
            // Without an end mark it resumes at the first '>'.
            i = (end == std::string::npos ? close : end + 3);
            continue;
        }
        if (t[i + 1] == '?' || t[i + 1] == '!') {
            i = close + 1;
            continue;
        }
        const std::string tag = t.substr(i, close - i);
        if (tag.find('\t') != std::string::npos)
            problems.push_back(at + "tab inside a tag: the reader does not take it as a blank");
        // Quotes: a value that runs past the tag's first '>'.
        bool inValue = false;
        // Each double quote flips inValue, so '=' is looked at outside values only. If it is still
        // set at the first '>', that '>' lies inside a value, as in <text value="a > b">.
        for (size_t k = i + 1; k < close; k++) {
            if (t[k] == '"') inValue = !inValue;
            if (!inValue && t[k] == '=') {
                // Blanks and line breaks may stand between '=' and the value, so they are stepped
                // over before the quote is looked at.
                size_t q = k + 1;
                while (q < close && (t[q] == ' ' || t[q] == '\r' || t[q] == '\n')) q++;
                if (q < close && t[q] == '\'')
                    problems.push_back(at + "single-quoted value: the reader takes only double quotes");
            }
        }
        if (inValue) {
            problems.push_back(at + "'>' inside a value: the reader ends the tag there");
            // Go on after the value's closing quote.
            const size_t q = t.find('"', close);
            // The tag's own '>' need not be found: the outer loop looks for the next '<' only. If
            // no closing quote follows, the scan goes on right after the '>'.
            i = q == std::string::npos ? close + 1 : q + 1;
            continue;
        }
        i = close + 1;
    }
}

// Traps of the reader's values, found in the tree.
void Checker::ValueScan(const std::string& file, const CTarrowXMLDataNode* node)
{
    // Attributes and child nodes share one list of children; IsValue tells them apart. Nodes are
    // walked recursively, and the checks below apply to values.
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsValue()) {
            ValueScan(file, c);
            continue;
        }
        // Steps over the '$' that starts an attribute's name in the tree.
        const std::string attr = c->GetName() + 1;
        if (attr == "ORIG_DATA") continue;
        const std::string where = Where(node) + ": " + attr;
        const char* v = c->GetValue();
        // Must come before the string is built, since a std::string can't be made from a null
        // pointer.
        if (!v) {
            Report(file, where + " is empty: read as 0 or nothing, not as its default");
            continue;
        }
        const std::string value = v;
        // d steps over a sign, so ".5" and "-.5" are both noticed. Reading value[0] is defined for
        // an empty string as well: it gives the terminating zero.
        size_t d = value[0] == '-' || value[0] == '+' ? 1 : 0;
        if (d < value.size() && value[d] == '.' && d + 1 < value.size() && isdigit((unsigned char)value[d + 1]))
            Report(file, where + " = \"" + value + "\": a float without a leading digit reads wrong (write 0" +
                             value.substr(d) + ")");
        bool number = !value.empty();
        for (char ch : value)
            if (!isdigit((unsigned char)ch) && !strchr("+-.eE", ch)) number = false;
        if (number && value.find_first_of("eE") != std::string::npos)
            Report(file, where + " = \"" + value + "\": the reader takes no exponent");
        for (size_t amp = value.find('&'); amp != std::string::npos; amp = value.find('&', amp + 1)) {
            const size_t semi = value.find(';', amp);
            // An entity needs at least one character between '&' and ';', and the ';' at most 8
            // places after the '&'. "&amp;" has it 4 places on and counts; "&;" does not and is
            // reported as a plain '&'.
            const bool entity = semi != std::string::npos && semi - amp <= 8 && semi > amp + 1;
            if (entity && attr == "url" && value.compare(amp, 5, "&amp;") == 0) continue;   // the web button decodes it
            Report(file, where + (entity ? ": entity " + value.substr(amp, semi - amp + 1) + " is not decoded"
                                         : ": '&' in a value is kept as written"));
        }
        if (attr == "color") {
            bool hex = value.size() == 6 || value.size() == 8;
            for (char ch : value)
                if (!isxdigit((unsigned char)ch)) hex = false;
            if (!hex)
                Report(file, where + " = \"" + value + "\": colours are 6 (RRGGBB) or 8 (AARRGGBB) hexadecimal digits");
        }
    }
}

// Reports each attribute found in neither list. known2 may be null when there is no second list,
// and an empty known accepts no attribute at all.
void Checker::CheckAttributes(const std::string& file, const CTarrowXMLDataNode* n, const std::string& where,
                              const char* known, const char* known2)
{
    for (const CTarrowXMLDataNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsValue()) continue;
        const std::string attr = c->GetName() + 1;
        if (attr == "ORIG_DATA") continue;
        if (!InList(known, attr) && !(known2 && InList(known2, attr)))
            Report(file, where + ": unknown attribute '" + attr + "'");
    }
}

// Names of elements and actions of an area, imports followed.
void Checker::Collect(const std::string& file, const CTarrowXMLDataNode* node, SArea& area,
                      std::vector<std::string>& chain)
{
    // Recurses through nested elements and imports into one flat set of names, so depth plays no
    // part in later lookups.
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        const char* n = c->GetName();
        if (c->IsValue() || !n) continue;
        if (!strcmp(n, "element")) {
            const std::string name = Attr(c, "name");
            // Keeps the first of several elements with the same name, so lookups by name do not
            // depend on later duplicates.
            if (!name.empty() && !area.elements.count(name)) area.elements[name] = c;
            Collect(file, c, area, chain);
        } else if (!strcmp(n, "actions") && strcmp(node->GetName(), "element") != 0) {
            // Reached only when the actions do not stand inside an element, which matches
            // CheckBlock, where an element's own actions are passed over.
            for (const CTarrowXMLDataNode* a = c->GetFirstChild(); a; a = a->GetNextSibling())
                if (a->GetName() && !strcmp(a->GetName(), "action") && HasAttr(a, "name"))
                    area.actions.insert(Attr(a, "name"));
        } else if (!strcmp(n, "import")) {
            const std::string path = Attr(c, "path");
            // Stops the recursion when files import each other. Nothing is reported here, because
            // CheckImport meets the same cycle in the second walk.
            bool open = false;
            for (const std::string& f : chain) open = open || f == path;
            if (!path.empty() && !open) {
                std::string fileName;
                // Opening a file for the first time also scans it, so the reports on an imported
                // file's bytes and values come before those on the area's structure.
                CTarrowXMLDocument* doc = Open(path, &fileName);
                if (doc && doc->GetRoot()) {
                    chain.push_back(path);
                    Collect(fileName, doc->GetRoot(), area, chain);
                    chain.pop_back();
                }
            }
            // An import may have children of its own besides the file it names; their names belong
            // to the same area.
            Collect(file, c, area, chain);
        }
    }
}

// Goes through the actions in file order, because a trigger can use only those read before it.
// Names read from other nodes and imports of the area count as well, in the order of the walk.
void Checker::CheckActions(const std::string& file, const CTarrowXMLDataNode* actions, SArea& area)
{
    CheckAttributes(file, actions, "actions", "", nullptr);
    for (const CTarrowXMLDataNode* a = actions->GetFirstChild(); a; a = a->GetNextSibling()) {
        if (a->IsValue()) continue;
        if (strcmp(a->GetName(), "action") != 0) {
            Report(file, "actions: unknown child '" + std::string(a->GetName()) + "'");
            continue;
        }
        CheckAttributes(file, a, Where(a), "name", nullptr);
        const std::string name = Attr(a, "name");
        if (!HasAttr(a, "name")) Report(file, "action without a name: skipped by the reader");
        if (name.compare(0, 4, "app:") == 0)
            Report(file, Where(a) + ": names beginning \"app:\" are never registered: nothing can start it");
        for (const CTarrowXMLDataNode* s = a->GetFirstChild(); s; s = s->GetNextSibling()) {
            if (s->IsValue()) continue;
            const std::string kind = s->GetName();
            const std::string where = Where(a) + ": " + kind;
            if (kind == "trigger") {
                CheckAttributes(file, s, where, "time action", nullptr);
                std::string target = Attr(s, "action");
                // An action that triggers its own name means the handler in code, not itself: in
                // action "play", a trigger "play" becomes "app:play" and is then looked for as
                // handler "play".
                if (target == name) target = "app:" + name;
                const bool code = options.handlers.count(target) ||
                                  (target.compare(0, 4, "app:") == 0 && options.handlers.count(target.substr(4)));
                // Handlers and actions already read are fine. A target defined further on is
                // reported in any case; one not found at all is reported when options.checkActions
                // is set or the attribute is missing, since handler names may not be at hand.
                if (!code && !area.actionsSoFar.count(target)) {
                    if (area.actions.count(target))
                        Report(file, where + " '" + target + "': defined later in the file, so the trigger adds nothing");
                    else if (options.checkActions || !HasAttr(s, "action"))
                        Report(file, where + " '" + target + "': names no action");
                }
            } else if (kind == "sound") {
                CheckAttributes(file, s, where, "time path", nullptr);
                const std::string path = Attr(s, "path");
                if (path.empty())
                    Report(file, where + ": no path");
                else if (options.media && !IsFile(root + "/" + path))
                    Report(file, where + " '" + path + "': no such sound");
            } else if (kind == "vibrate") {
                CheckAttributes(file, s, where, "time", nullptr);
            } else {
                Report(file, Where(a) + ": unknown child '" + kind + "'");
            }
        }
        // Added after the children were checked, so an action does not count as already read for
        // the triggers inside it.
        if (HasAttr(a, "name")) area.actionsSoFar.insert(name);
    }
}

// Checks what stands inside an area, an element, an import or an imported file's root. parentType
// is the type of the nearest enclosing element, or empty at the top; it decides whether the
// elements found here need a size.
void Checker::CheckBlock(const std::string& file, const CTarrowXMLDataNode* node, SArea& area,
                         std::vector<std::string>& chain, const std::string& parentType)
{
    // All actions of a node are read before its elements; an element's own
    // "actions" are never read (reported as an unknown child).
    const bool isElement = strcmp(node->GetName(), "element") == 0;
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c && !isElement; c = c->GetNextSibling())
        if (!c->IsValue() && !strcmp(c->GetName(), "actions")) CheckActions(file, c, area);
    // Unknown children of an element are left out here, because CheckElement has already held them
    // against the lists for its type.
    for (const CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsValue()) continue;
        const std::string n = c->GetName();
        if (n == "element")
            CheckElement(file, c, area, chain, parentType);
        else if (n == "import")
            CheckImport(file, c, area, chain, parentType);
        else if (n != "actions" && strcmp(node->GetName(), "element") != 0)
            Report(file, Where(node) + ": unknown child '" + n + "'");
    }
}

// Checks one element in the order attributes, size, simple children, events, and then hands its
// nested elements and imports to CheckBlock.
void Checker::CheckElement(const std::string& file, const CTarrowXMLDataNode* el, SArea& area,
                           std::vector<std::string>& chain, const std::string& parentType)
{
    const std::string type = Attr(el, "type");
    const std::string where = Where(el);
    const SType* t = FindType(type);
    if (!t && HasAttr(el, "type"))
        Report(file, where + ": unknown type '" + type + "': built as a plain transparent widget");
    CheckAttributes(file, el, where, kCommonAttributes, t ? t->attributes : nullptr);

    // A parent that lays out its children sets their rectangles, so a missing size matters only
    // under other parents or at the top of an area.
    const CTarrowXMLDataNode* size = el->FindChild("size");
    if (!InList(kSizingLayouts, parentType)) {
        if (!size)
            Report(file, where + ": no size: built 0 x 0");
        else if (!HasAttr(size, "w") || !HasAttr(size, "h"))
            Report(file, where + ": size without " + std::string(HasAttr(size, "w") ? "h" : "w") + ": 0 on that axis");
    }

    for (const CTarrowXMLDataNode* c = el->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsValue()) continue;
        const std::string child = c->GetName();
        const std::string cw = where + ": " + child;
        if (!InList(kCommonChildren, child) && !(t && InList(t->children, child))) {
            Report(file, where + ": unknown child '" + child + "' for this type");
            continue;
        }
        // These are not simple children: nested elements and imports go through CheckBlock at the
        // end, and events are tried on a widget below.
        if (child == "element" || child == "import" || child == "events") continue;
        const char* attrs = nullptr;
        for (const auto& ca : kChildAttributes)
            if (child == ca.child) attrs = ca.attributes;
        // A web button's target is a url, while a page button's names a page view and one of its
        // pages.
        if (child == "target") attrs = type == "web_button" ? "url" : "name page";
        if (!attrs && InList(kValueChildren, child)) attrs = "value";
        if (attrs) CheckAttributes(file, c, cw, attrs, nullptr);
        if (InList(kImageChildren, child)) {
            const std::string path = Attr(c, "path");
            if (path.empty())
                Report(file, cw + ": no path: no image");
            else if (options.media && !IsFile(root + "/" + path))
                Report(file, cw + " '" + path + "': no such image");
        }
        // The font attribute has no extension: "fonts/main" is looked for as "fonts/main.fnt"
        // under the root.
        if (child == "text" && options.media && HasAttr(c, "font") &&
            !IsFile(root + "/" + Attr(c, "font") + ".fnt"))
            Report(file, cw + ": font '" + Attr(c, "font") + ".fnt' not found: the default font is used");
        if (child == "target" && type == "page_button") {
            const std::string view = Attr(c, "name"), page = Attr(c, "page");
            // The view may stand anywhere in the area, even after the button or in an imported
            // file, because Collect has already gathered all names. It must be a page_layout.
            auto v = area.elements.find(view);
            if (v == area.elements.end() || Attr(v->second, "type") != "page_layout") {
                Report(file, cw + ": no page view named '" + view + "'");
            } else {
                bool found = false;
                // Pages are the elements directly under the view; deeper ones are not searched.
                for (const CTarrowXMLDataNode* p = v->second->GetFirstChild(); p; p = p->GetNextSibling())
                    if (!p->IsValue() && !strcmp(p->GetName(), "element") && Attr(p, "name") == page) found = true;
                if (!found) Report(file, cw + ": page view '" + view + "' has no page named '" + page + "'");
            }
        }
    }

    // Events, tried on the widget the builder makes for this element.
    if (const CTarrowXMLDataNode* events = el->FindChild("events")) {
        // Stands in as the parent for the widget built below. It is declared first and the widget
        // is deleted before the block ends, so the parent outlives it.
        CWidget scratchParent;
        CWidget* widget = nullptr;
        if (TWidgetFactory f = builder.FindFactory(CTarrowString(type.c_str())))
            widget = f(&builder, const_cast<CTarrowXMLDataNode*>(el), &scratchParent);
        if (!widget) {
            // With no factory for the type, or when the factory yields nothing, a plain widget
            // takes the events, so that they are still tried.
            widget = new CWidget();
            widget->Create(&host, nullptr, nullptr);
        }
        for (const CTarrowXMLDataNode* e = events->GetFirstChild(); e; e = e->GetNextSibling()) {
            if (e->IsValue()) continue;
            const std::string ev = e->GetName();
            const std::string ew = where + ": " + ev;
            CheckAttributes(file, e, ew, "action", nullptr);
            if (!InList(kEvents, ev)) {
                Report(file, ew + ": unknown event");
                continue;
            }
            if (!HasAttr(e, "action")) {
                Report(file, ew + ": no action: skipped");
                continue;
            }
            const std::string action = Attr(e, "action");
            if (options.checkActions && !ActionKnown(area, action))
                Report(file, ew + " '" + action + "': names no action");
            // The outcome of SetEvent is the test itself: when it refuses the callback, the event
            // has no effect on this type of widget.
            CActionCallback probe(&Probe, nullptr);
            if (!CWidgetInitializers::SetEvent(ev.c_str(), widget, probe))
                Report(file, ew + ": does nothing on a " + (type.empty() ? std::string("plain widget") : type));
        }
        widget->Release();
        delete widget;
    }
    // The element's own type goes along as the parent type, so its children are judged by the
    // layout that holds them.
    CheckBlock(file, el, area, chain, type);
}

// Checks the import's attributes, then the file it names, then the children written inside it.
// parentType is passed on unchanged because an import is not an element: what it brings in counts
// as children of the surrounding one.
void Checker::CheckImport(const std::string& file, const CTarrowXMLDataNode* im, SArea& area,
                          std::vector<std::string>& chain, const std::string& parentType)
{
    CheckAttributes(file, im, "import", kImportAttributes, nullptr);
    const std::string where = "import" + (HasAttr(im, "path") ? " '" + Attr(im, "path") + "'" : std::string());
    if (HasAttr(im, "use_parent")) {
        const std::string target = Attr(im, "use_parent");
        if (target != area.name && !area.elements.count(target))
            Report(file, where + ": use_parent '" + target + "' names no widget: the import goes to its parent");
    }
    if (HasAttr(im, "path")) {
        const std::string path = Attr(im, "path");
        // Paths are compared as written. The chain starts with the name of the checked file, so an
        // import that leads back to it is noticed too.
        bool open = false;
        for (const std::string& f : chain) open = open || f == path;
        if (open) {
            // Builds the route for the report: with main.xml and a.xml open and main.xml imported
            // again, it reads "main.xml -> a.xml -> main.xml". The same text is the key that keeps
            // it from being reported twice.
            std::string cycle;
            for (const std::string& f : chain) cycle += f + " -> ";
            if (!reportedCycles.count(cycle + path)) {
                reportedCycles.insert(cycle + path);
                Report(file, where + ": import cycle " + cycle + path);
            }
        } else {
            std::string fileName;
            CTarrowXMLDocument* doc = Open(path, &fileName);
            if (!doc)
                Report(file, where + ": no such file");
            else if (!doc->GetRoot())
                Report(fileName, "no element: nothing to import");
            else {
                chain.push_back(path);
                // Passes the imported file's name, so that problems inside it are reported against
                // that file and not the one importing it.
                CheckBlock(fileName, doc->GetRoot(), area, chain, parentType);
                chain.pop_back();
            }
        }
    }
    // Reached also when the file is missing, forms a cycle or isn't named at all, so the import's
    // own children are checked in each case.
    CheckBlock(file, im, area, chain, parentType);
}

// Returns 2 when the file can't be read, 1 when it has no root or problems were added, and 0
// otherwise.
int Checker::Run(const std::string& path)
{
    std::string text;
    if (!ReadWhole(path, text)) {
        problems.push_back(path + ": cannot be read");
        return 2;
    }
    root = RootFor(path);
    // Set before the builder gets the host, since widgets made by the builder may ask the host's
    // reader for files.
    files.root = root;
    builder.Setup(&host, nullptr, nullptr, nullptr, nullptr);
    // The vector may already hold problems from other files, so the result is judged by growth and
    // not by whether it is empty.
    const size_t before = problems.size();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file is kept under its name in root when it is there.
    std::string fileName;
    CTarrowXMLDocument* doc = IsFile(root + "/" + name) ? Open(name, &fileName) : nullptr;
    if (!doc) {
        // Takes the text already read instead of going through Open, which looks under the root
        // only. The document is stored in documents all the same, so the destructor frees it.
        fileName = path;
        doc = new CTarrowXMLDocument();
        doc->Parse(text.data(), (int)text.size());
        documents[path] = doc;
        scanned.insert(path);
        RawScan(path, text);
        if (doc->GetRoot()) ValueScan(path, doc->GetRoot());
    }
    const CTarrowXMLDataNode* top = doc->GetRoot();
    if (!top) {
        Report(fileName, "no element the reader can read");
        return 1;
    }
    bool hasAreas = false, hasContent = false;
    for (const CTarrowXMLDataNode* c = top->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsValue()) continue;
        if (!strcmp(c->GetName(), "area")) hasAreas = true;
        if (!strcmp(c->GetName(), "element") || !strcmp(c->GetName(), "import") || !strcmp(c->GetName(), "actions"))
            hasContent = true;
    }
    // Asked after the scans have run, so what they reported about a file of another kind has to be
    // taken back.
    if (!hasAreas && !hasContent && options.layoutsOnly) {
        problems.resize(before);   // not a layout (pack metadata, a font, a sub-image list)
        return 0;
    }
    if (!hasAreas) {
        // An imported block: its own elements and imports.
        SArea area;
        // Starting with the file's own name makes an import of itself count as a cycle.
        std::vector<std::string> chain{ name };
        Collect(fileName, top, area, chain);
        CheckBlock(fileName, top, area, chain, "");
        return problems.size() > before ? 1 : 0;
    }
    // Areas, as the layout document indexes them.
    std::set<std::pair<int, int>> sizes;
    for (const CTarrowXMLDataNode* c = top->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsValue()) continue;
        if (strcmp(c->GetName(), "area") != 0) {
            Report(fileName, "top level: '" + std::string(c->GetName()) + "' is not an area: ignored");
            continue;
        }
        // A missing side counts as 1: with height 480 alone the area is taken as 1x480. It is
        // reported, but its content is still checked.
        const int w = c->GetInt("$width", 1), h = c->GetInt("$height", 1);
        const std::string where = "area " + std::to_string(w) + "x" + std::to_string(h);
        CheckAttributes(fileName, c, where, "width height name", nullptr);
        if (!HasAttr(c, "width") || !HasAttr(c, "height"))
            Report(fileName, where + ": missing width or height (counts as 1)");
        if (w < 1 || h < 1) {
            Report(fileName, where + ": size below 1: refused");
            continue;
        }
        // The first area of a size stays. A later one is skipped before its content is looked at,
        // so problems inside it do not show up.
        if (sizes.count({ w, h })) {
            Report(fileName, where + ": duplicate area: dropped");
            continue;
        }
        sizes.insert({ w, h });
        SArea area;
        area.name = HasAttr(c, "name") ? Attr(c, "name") : "rootwidget";
        std::vector<std::string> chain{ name };
        // Must run before CheckBlock: page buttons, events and use_parent may refer to names that
        // come later in the area.
        Collect(fileName, c, area, chain);
        CheckBlock(fileName, c, area, chain, "");
    }
    // The engine's own document and builder must take it and end.
    CLayoutDocument layout;
    layout.Init(&host, nullptr, nullptr);
    if (layout.Parse(text.data(), (int)text.size()) == 1) {
        for (int i = 0; i < layout.GetAreaCount(); i++) {
            // Each area is built at its own size. The result is not turned into a report; the
            // point is that the engine gets through the file.
            CWidget* w = layout.Build(layout.GetArea(i)->width, layout.GetArea(i)->height);
            if (w) {
                // Each widget tree is released and deleted before the next is built, and all are
                // gone before the layout is unloaded.
                w->Release();
                delete w;
            }
        }
    }
    layout.Unload();
    return problems.size() > before ? 1 : 0;
}

}

// Each call makes a new Checker, so cached documents and reported cycles do not carry over between
// files. Problems are appended to those already in the vector, and the value is the one Run gives.
int CheckLayoutFile(const std::string& path, const LayoutCheckOptions& options, std::vector<std::string>& problems)
{
    Checker checker(options, problems);
    return checker.Run(path);
}
