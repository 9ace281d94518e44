#ifndef TARROW_CORE_TARROWDEBUG_H
#define TARROW_CORE_TARROWDEBUG_H

#include <stddef.h>

class CTarrowString;

// Debug hooks. Their bodies are empty in this build; they mark the places
// where a debugging build would record or report something.

// Right after an engine object is allocated: the object, its size in bytes,
// the source file and the line of the allocation.
void TE_TrackAllocation(const void* object, size_t size, const char* sourceFile, int line);
// Right before an engine object is freed.
void TE_TrackRelease(const void* object);
// When the program leaves main, after the application has been deleted.
void TE_OnExit();
// Marks a value or an object for inspection.
void TE_DebugValue(int value);
void TE_DebugObject(const void* object);
// A printf-style trace line.
void TE_DebugPrint(const char* format, ...);
// 1 when the engine's consistency checks pass.
int TE_DebugCheck();
// 0: no debugger attached, no allocations tracked.
int TE_DebuggerAttached();
int TE_TrackedAllocationCount();

// Writes two lines to standard output: openUrl("url") and "  -> " with the
// url's spaces replaced by '_'. Uses wide output when standard output is
// already wide-oriented, 8-bit output otherwise.
void TE_PrintOpenUrl(const CTarrowString& url);

#endif
