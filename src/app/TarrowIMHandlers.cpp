#include "app/TarrowIMHandlers.h"

#include <stdio.h>
#include <string>

void TE_HandleIMCommit(GtkIMContext*, const char* text, void*)
{
    std::string masked;
    for (const char* p = text; p && *p; p++) {
        if (((unsigned char)*p & 0xC0) != 0x80) masked.push_back('*');   // one per UTF-8 character
    }
    printf("commit- %s\n", masked.c_str());
    fflush(stdout);
}

void TE_HandleIMPreeditStart(GtkIMContext*, void*)
{
    printf("TE_HandleIMPreeditStart\n");
    fflush(stdout);
}

void TE_HandleIMPreeditEnd(GtkIMContext*, void*)
{
    printf("TE_HandleIMPreeditEnd\n");
    fflush(stdout);
}

void TE_HandleIMPreeditChanged(GtkIMContext*, void*)
{
    printf("TE_HandleIMPreeditChanged\n");
    fflush(stdout);
}
