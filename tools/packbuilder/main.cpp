// tarrow-pack: writes, lists and extracts "TPK2" media packs.
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "TarrowPackWriter.h"

namespace {

// Static text that only Usage prints; a change to the options parsed in Create has to be repeated
// here by hand.
const char* USAGE =
    "usage:\n"
    "  tarrow-pack create OUT.tpk [--root DIR] [--list FILE] [FILE...]\n"
    "      without files: every file under DIR, named \"/\" + its path in DIR;\n"
    "      with files (paths relative to DIR or inside it; --list reads one per\n"
    "      line): those files in that order. DIR defaults to the current folder.\n"
    "  tarrow-pack list PACK\n"
    "  tarrow-pack extract PACK DIR\n";

// Returns 2, so that a caller can tell a wrong command line from the 1 that Fail returns for work
// that failed.
int Usage()
{
    fputs(USAGE, stderr);
    return 2;
}

int Fail(const std::string& message)
{
    fprintf(stderr, "tarrow-pack: %s\n", message.c_str());
    return 1;
}

// Appends to files rather than replacing it, so several lists and plain arguments keep their
// command-line order. Empty lines are dropped, and the '\r' of a CRLF line end is cut.
bool ReadList(const std::string& path, std::vector<std::string>& files)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    std::string line;
    // An int, so that EOF stays distinct from a 0xFF byte in a name.
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) files.push_back(line);
            line.clear();
        } else {
            line += (char)c;
        }
    }
    // The last name counts even when no newline follows it.
    if (!line.empty()) files.push_back(line);
    fclose(f);
    return true;
}

int Create(int argc, char** argv)
{
    if (argc < 3) return Usage();
    std::string out = argv[2];
    std::string root = ".";
    std::vector<std::string> files;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" || a == "--list") {
            if (i + 1 >= argc) return Usage();
            if (a == "--root") {
                root = argv[++i];
            } else if (!ReadList(argv[++i], files)) {
                // The ++i in the condition has already moved on, so argv[i] is the list's path.
                return Fail(std::string("cannot read list ") + argv[i]);
            }
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    CTarrowPackWriter writer;
    // An empty --list file also ends in the whole-folder case. AddFolder gets the output path to
    // skip, so that a pack written inside root does not take itself in.
    TarrowResult r = files.empty() ? writer.AddFolder(root, out) : writer.AddFiles(root, files);
    if (r == TARROW_OK) r = writer.Write(out);
    if (r != TARROW_OK) return Fail(writer.GetError());
    return 0;
}

int List(int argc, char** argv)
{
    if (argc != 3) return Usage();
    std::vector<std::pair<std::string, int>> entries;
    std::string error;
    if (TE_ListPack(argv[2], entries, error) != TARROW_OK) return Fail(error);
    // A name may hold a 0 byte, which would end the %s early.
    for (const auto& e : entries) printf("%10d  %s\n", e.second, TE_PrintableName(e.first).c_str());
    return 0;
}

int Extract(int argc, char** argv)
{
    if (argc != 4) return Usage();
    std::string error;
    if (TE_ExtractPack(argv[2], argv[3], error) != TARROW_OK) return Fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (!strcmp(argv[1], "create")) return Create(argc, argv);
    if (!strcmp(argv[1], "list")) return List(argc, argv);
    if (!strcmp(argv[1], "extract")) return Extract(argc, argv);
    return Usage();
}
