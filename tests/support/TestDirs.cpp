/*
 * Makes one scratch folder under /tmp on first use and builds paths inside it; the exit handler
 * deletes it with its contents unless TARROW_KEEP_SCRATCH is set.
 */
#include "support/TestDirs.h"

#include <stdlib.h>
#include <string>

namespace {
std::string g_dir;
void RemoveAtExit() {
    if (!g_dir.empty() && getenv("TARROW_KEEP_SCRATCH") == nullptr) {
        std::string cmd = "rm -rf '" + g_dir + "'";
        if (system(cmd.c_str()) != 0) {}
    }
}
}

namespace TestDirs {
const std::string& Scratch() {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/tarrow-test-XXXXXX";
        if (mkdtemp(tmpl)) {
            g_dir = tmpl;
            atexit(RemoveAtExit);
        }
    }
    return g_dir;
}
std::string Path(const std::string& name) { return Scratch() + "/" + name; }
}
