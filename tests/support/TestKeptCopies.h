#ifndef TARROW_TESTS_TESTKEPTCOPIES_H
#define TARROW_TESTS_TESTKEPTCOPIES_H

#include <string>

// The copies kept beside a saved file that was damaged or cut to fit, for the
// tests that check none is ever written over.

// The n-th name for a copy of the file: "<path>.damaged", then "<path>.damaged.2" on.
std::string TestCopyName(const std::string& path, int n);
// What each of the first `names` copy names holds, one line each: nothing, a
// folder, a FIFO, a link and its target, or a regular file's inode, size and
// bytes (the first 64 KiB of a larger one).
std::string TestCopiesBeside(const std::string& path, int names);
// Removes whatever takes the first `names` copy names and their temporaries.
void TestRemoveCopies(const std::string& path, int names);

#endif
