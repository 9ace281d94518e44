#ifndef TARROW_APP_TARROWPATHS_H
#define TARROW_APP_TARROWPATHS_H

#include "core/TarrowString.h"

// The folder of the running executable with a trailing "/"; out is left
// unchanged when the executable's link cannot be read.
void TE_GetExecutableDir(CTarrowString& out);
// The executable's folder followed by the name (a leading backslash dropped).
void TE_GetResourcePath(CTarrowString& out, const CTarrowString& name);

// The user-data folder's name for a title: "." and the title with every unit
// but the ASCII letters and digits replaced by "_" ("Rock & Roll" -> ".Rock___Roll").
void TE_GetUserFolderName(CTarrowString& out, const CTarrowString& title);
// home + "/" + folder name + "/" + fileName, creating the folder and its
// parents. A null home is the real user's home folder from the password
// database; without a password entry the folder is relative to the working folder.
void TE_GetUserDataPathIn(CTarrowString& out, const char* home, const CTarrowString& title,
                          const CTarrowString& fileName);

// "Error: %d" with the code.
void TE_GetErrorText(int code, CTarrowString& out);

#endif
