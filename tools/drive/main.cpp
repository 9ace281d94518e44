// tarrow-drive --shots FOLDER [--display :N] [--name NAME] [--password WORD]
//              [--email ADDRESS] [--timeout SECONDS] [--slow FACTOR] [--all]
//     plays one match of the program on the display ($DISPLAY by default)
//     against whoever the server pairs it with, through XTest, and saves a
//     picture of each screen in FOLDER. A line per step; exit status 0 once
//     the match was played and the program closed, 1 with the reason
//     otherwise, 2 for a wrong command line. The password may come from
//     $TARROW_DRIVE_PASSWORD instead, out of sight of other users' ps.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "DriveMatch.h"

namespace {
int Usage()
{
    fprintf(stderr,
            "usage: tarrow-drive --shots FOLDER [--display :N] [--name NAME] [--password WORD]\n"
            "                    [--email ADDRESS] [--timeout SECONDS] [--slow FACTOR] [--all]\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    DriveMatch::Options options;
    if (getenv("DISPLAY")) options.display = getenv("DISPLAY");
    if (getenv("TARROW_DRIVE_PASSWORD")) options.password = getenv("TARROW_DRIVE_PASSWORD");
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--all") { options.all = true; continue; }
        if (!value) return Usage();
        i++;
        if (a == "--shots") options.folder = value;
        else if (a == "--display") options.display = value;
        else if (a == "--name") options.name = value;
        else if (a == "--password") options.password = value;
        else if (a == "--email") options.email = value;
        else if (a == "--timeout") options.timeoutSeconds = atoi(value);
        else if (a == "--slow") options.slow = atoi(value);
        else return Usage();
    }
    if (options.folder.empty() || options.display.empty() || options.timeoutSeconds <= 0) return Usage();
    DriveMatch match(options);
    return match.Run();
}
