// tarrow-layoutcheck: reports what the engine's XML reader and widget builder
// would silently get wrong in layout files.
//
//   tarrow-layoutcheck [--root DIR] [--media] [--handlers a,b,...] [--layouts-only] FILE...
//
// Imports ($path) and, with --media, images, sounds and fonts are looked up by
// name under DIR (default: each file's folder). --handlers names the actions
// the screen registers from code; with it, every event and trigger must name
// an action that exists. --layouts-only passes over XML files that hold no
// area, element, import or actions (pack metadata, fonts). Exit status: 0 clean, 1 problems found, 2 usage or
// unreadable input.
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "LayoutCheck.h"

int main(int argc, char** argv)
{
    LayoutCheckOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            options.root = argv[++i];
        } else if (a == "--layouts-only") {
            options.layoutsOnly = true;
        } else if (a == "--media") {
            options.media = true;
        } else if (a == "--handlers" && i + 1 < argc) {
            options.checkActions = true;
            std::string list = argv[++i];
            size_t start = 0;
            while (start <= list.size()) {
                size_t end = list.find(',', start);
                if (end == std::string::npos) end = list.size();
                if (end > start) options.handlers.insert(list.substr(start, end - start));
                start = end + 1;
            }
        } else if (a == "-h" || a == "--help" || (!a.empty() && a[0] == '-')) {
            fprintf(stderr, "usage: %s [--root DIR] [--media] [--handlers a,b,...] FILE...\n", argv[0]);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        fprintf(stderr, "usage: %s [--root DIR] [--media] [--handlers a,b,...] FILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (const std::string& f : files) {
        std::vector<std::string> problems;
        const int r = CheckLayoutFile(f, options, problems);
        for (const std::string& p : problems) printf("%s\n", p.c_str());
        if (r == 2) status = 2;
        else if (r == 1 && status == 0) status = 1;
    }
    return status;
}
