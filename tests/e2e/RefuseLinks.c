/* Preloaded into the program by the saved-file runs: the file system it
 * saves on refuses what some do. Hard links (link, linkat) fail with the
 * errno named by TARROW_REFUSE_LINK (e.g. "EPERM", as on FAT, exFAT and some
 * network and FUSE file systems), and renames that replace nothing
 * (renameat2 with RENAME_NOREPLACE) with that of TARROW_REFUSE_NOREPLACE
 * (e.g. "EINVAL", as on NFS). Unset: the real calls. The first refusal of
 * each kind is said on standard error ("refused: link (EPERM)"), so that a
 * run shows the calls were made and refused. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The errno the variable names, 0 when unset or unknown. */
static int Refusal(const char* variable, const char* call)
{
    static const struct {
        const char* name;
        int error;
    } known[] = { { "EPERM", EPERM }, { "EINVAL", EINVAL }, { "ENOSYS", ENOSYS }, { "EXDEV", EXDEV },
                  { "ENOTSUP", ENOTSUP }, { "EACCES", EACCES } };
    const char* value = getenv(variable);
    if (!value) return 0;
    for (size_t i = 0; i < sizeof known / sizeof known[0]; i++) {
        if (strcmp(value, known[i].name) != 0) continue;
        static const char* said[4];
        size_t n = 0;
        while (n < 4 && said[n] && strcmp(said[n], call) != 0) n++;
        if (n < 4 && !said[n]) {
            said[n] = call;
            fprintf(stderr, "refused: %s (%s)\n", call, value);
        }
        return known[i].error;
    }
    return 0;
}

int link(const char* from, const char* to)
{
    typedef int (*Link)(const char*, const char*);
    const int refused = Refusal("TARROW_REFUSE_LINK", "link");
    if (refused) {
        errno = refused;
        return -1;
    }
    return ((Link)dlsym(RTLD_NEXT, "link"))(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    typedef int (*LinkAt)(int, const char*, int, const char*, int);
    const int refused = Refusal("TARROW_REFUSE_LINK", "linkat");
    if (refused) {
        errno = refused;
        return -1;
    }
    return ((LinkAt)dlsym(RTLD_NEXT, "linkat"))(fromDir, from, toDir, to, flags);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    typedef int (*RenameAt2)(int, const char*, int, const char*, unsigned int);
    const int refused = (flags & RENAME_NOREPLACE) ? Refusal("TARROW_REFUSE_NOREPLACE", "renameat2") : 0;
    if (refused) {
        errno = refused;
        return -1;
    }
    return ((RenameAt2)dlsym(RTLD_NEXT, "renameat2"))(fromDir, from, toDir, to, flags);
}
