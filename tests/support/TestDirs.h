#ifndef TARROW_TESTS_TESTDIRS_H
#define TARROW_TESTS_TESTDIRS_H

#include <string>

// A fresh scratch folder for one test program, removed when it exits.
namespace TestDirs {
const std::string& Scratch();
// Path of a file inside the scratch folder.
std::string Path(const std::string& name);
}

#endif
