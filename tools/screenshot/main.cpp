// tarrow-screenshot OUT.png
//     saves what $DISPLAY shows once.
// tarrow-screenshot --every MS --pid PID FOLDER
//     saves a numbered PNG (screen-0001.png ...) whenever the picture changed,
//     checking every MS milliseconds until process PID ends; prints each file.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "XScreenshot.h"

int main(int argc, char** argv)
{
    const char* display = getenv("DISPLAY");
    if (argc == 2) {
        XScreenshot shot;
        if (!shot.Capture(display) || !shot.Save(argv[1])) {
            fprintf(stderr, "tarrow-screenshot: could not save %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    if (argc != 6 || strcmp(argv[1], "--every") || strcmp(argv[3], "--pid")) {
        fprintf(stderr, "usage: tarrow-screenshot OUT.png | --every MS --pid PID FOLDER\n");
        return 2;
    }
    const int every = atoi(argv[2]) > 0 ? atoi(argv[2]) : 250;
    const pid_t pid = (pid_t)atoi(argv[4]);
    const char* folder = argv[5];
    XScreenshot last;
    int count = 0;
    while (pid > 0 && kill(pid, 0) == 0) {
        XScreenshot shot;
        if (shot.Capture(display) && shot.rgb != last.rgb) {
            char path[4096];
            snprintf(path, sizeof path, "%s/screen-%04d.png", folder, ++count);
            if (shot.Save(path)) printf("screenshot %s\n", path);
            fflush(stdout);
            last = shot;
        }
        usleep((useconds_t)every * 1000);
    }
    return 0;
}
