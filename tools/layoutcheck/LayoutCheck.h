#ifndef TARROW_TOOLS_LAYOUTCHECK_H
#define TARROW_TOOLS_LAYOUTCHECK_H

#include <set>
#include <string>
#include <vector>

struct LayoutCheckOptions {
    std::string root;                  // where imports and media are looked up; "" = the file's folder
    bool media = false;                // images, sounds and fonts must exist under root
    bool checkActions = false;         // event and trigger names must resolve
    std::set<std::string> handlers;    // actions registered from code
    bool layoutsOnly = false;          // XML files that are not layouts are passed over
};

// Checks one layout file (and the files it imports); each problem is one line
// of `problems`. 0 clean, 1 problems found, 2 the file cannot be read.
int CheckLayoutFile(const std::string& path, const LayoutCheckOptions& options, std::vector<std::string>& problems);

#endif
