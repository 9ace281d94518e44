#ifndef TARROW_CLIENT_VORLSETTINGS_H
#define TARROW_CLIENT_VORLSETTINGS_H

#include <stdint.h>

#include "client/VorlSettingsEntry.h"
#include "core/TarrowArray.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

class ITarrowApplication;

/*
 * The program's persistent key/value store, saved as "stats.dat" in the
 * user-data folder. Entries keep their insertion order; names are not
 * unique, and lookups take the first entry of a name (case-sensitive).
 *
 * "stats.dat", little-endian: u32 version (1), u32 entry count, then per
 * entry u32 name length L, L UTF-16 units, u16 type, and the value: i32 for
 * int and bool, the float's 32 bits, or u32 length M and M units for a
 * string. Entries with an empty name are not written.
 *
 * An entry of a type other than 0 to 3 is added as an int of value 0, and no
 * value bytes are read for it. A file that ends inside an entry, or whose
 * lengths run past its end, whose count disagrees with the entries it holds,
 * whose bytes go on past its last whole entry, or that is larger than any
 * the program writes (CVorlFileWriter::READ_LIMIT; only that much is read),
 * is damaged: every entry that reads whole before the damage is kept (those
 * past the count too), and Load keeps a copy of the file beside it before
 * any Save can write over it: "stats.dat.damaged", or "stats.dat.damaged.2"
 * and on when earlier copies are there, none of which is ever written over
 * (CVorlFileWriter::PutAside; when all are taken, the saves go on without
 * one). Reading takes time linear in the file. Save never writes more than READ_LIMIT bytes,
 * so that what it writes reads back whole: entries the program does not
 * write are left out before any of its own (see FitReadLimit), and the file
 * as it was is kept beside it first in the same way. Save writes a temporary
 * file beside the store and renames it over the old one, so a crash or a
 * full disk leaves the previous file whole.
 */
class CVorlSettings {
public:
    CVorlSettings();
    // Frees the list; call DeleteEntries first.
    ~CVorlSettings();

    CVorlSettings(const CVorlSettings&) = delete;
    CVorlSettings& operator=(const CVorlSettings&) = delete;

    // Keeps the application, takes the path of "stats.dat" in its user-data
    // folder and runs Load; 1 whatever Load returned.
    int Attach(ITarrowApplication* application);
    // The file Load and Save use (Attach sets it).
    void SetPath(const CTarrowString& file) { path = file; }
    const CTarrowString& GetPath() const { return path; }

    // 1; the file's open result (10 when missing or not a regular file) or 11
    // for a version other than 1, and the entries stay as they were; 4 for a
    // damaged file (cut, a count that disagrees with the entries, bytes past
    // the last entry, or larger than CVorlFileWriter::READ_LIMIT, of which
    // only that much is read): the entries are those read whole before the damage, and
    // the file was put aside (CVorlFileWriter::PutAside; when it was moved
    // there itself, the entries are saved in its place at once; when no copy
    // could be made while a name for one was free, Save leaves it alone until
    // one can be, trying again each time); 7 out of memory, entries unchanged.
    TarrowResult Load();
    // 1; 10 when the file cannot be written, or is a damaged one whose copy
    // still cannot be made (the old file stays); 7 out of memory. Runs FitReadLimit
    // first, and writes nothing when it fails.
    TarrowResult Save();
    // Makes the file image fit in CVorlFileWriter::READ_LIMIT bytes. When it
    // does not, entries are left out (deleted) in this order: first those the
    // program does not write (a name IsProgramKey does not know, or a later
    // entry of a name an earlier entry has), until the image fits with 4 KiB
    // to spare for the program's own entries to grow into; then, only if the
    // image still does not fit, the program's own; within each, largest first
    // and, among equal sizes, in list order. Before anything is left out the
    // file as it is on disk is put aside (CVorlFileWriter::PutAside: a copy
    // of its own, or the one that holds it already; with no file there is
    // nothing to keep), and one line on standard error says how many entries
    // were left out and names the copy. 1 (fits, or fitted; also when every
    // name for a copy is taken: the line then says that the file as it was
    // is not kept); 10 when the file could not be put aside while a name was
    // free (Kept::MayWriteOver): nothing is left out, the line says why and
    // that the file is left as it is, and Save leaves it alone from now on;
    // 7 out of memory, nothing left out.
    TarrowResult FitReadLimit();
    // Counts the name among those the program writes (the hosted game's own,
    // such as its statistics), besides the platform's preferences, counters
    // and remembered login, which are always counted. The text is kept, not
    // copied: it must outlive the store (a string literal). 1 (also when
    // already counted); 2 for a null or empty name; 7 out of memory.
    TarrowResult AddProgramKey(const char* name);
    // 1 for a name the program writes: the platform's, or one added.
    int IsProgramKey(const CTarrowString& name) const;

    // Parses a file image. 1, 4 (the entries are replaced by those that read
    // whole, none when the header is cut), 11 and 7 (entries unchanged: no
    // allocation of the read can throw) as Load.
    TarrowResult Read(const uint8_t* data, int size);
    // The file image of the entries in a new[] buffer (the caller frees it); its size.
    int Write(uint8_t** data) const;

    // The first entry with that name, or null.
    CVorlSettingsEntry* FindEntry(const CTarrowString& name) const;
    // Appends a new int entry of value 0 under the name; null without memory.
    CVorlSettingsEntry* AddEntry(const CTarrowString& name);
    // Removal deletes the entry; 1, or 0 when there is no such entry.
    int RemoveEntry(const CTarrowString& name);
    int RemoveEntryAt(int index);
    int RemoveEntry(CVorlSettingsEntry* entry);
    CVorlSettingsEntry* GetEntry(int index) const;
    int GetEntryCount() const { return entries.count; }
    // Deletes every entry.
    void DeleteEntries();

    // The value of the first entry of that name, or def when there is none.
    int GetInt(const CTarrowString& name, int def) const;
    int GetBool(const CTarrowString& name, int def) const;
    CTarrowString GetString(const CTarrowString& name, const CTarrowString& def) const;
    float GetFloat(const CTarrowString& name, float def) const;
    // The first entry of that name, added when missing (null without memory).
    CVorlSettingsEntry* GetOrAddEntry(const CTarrowString& name);

    // Adds the platform's preferences that are missing, with their defaults:
    // sounds and music unmuted at -2000, vibrations on.
    void AddPlatformDefaults();
    // "__Vorl_TimesLaunched": 1 when missing, else one more; the new count.
    int CountLaunch();

private:
    // The place of the name among the program's keys (the platform's, then
    // those added), or -1.
    int ProgramKey(const CTarrowString& name) const;

    ITarrowApplication* application;
    CTarrowPtrList entries;   // CVorlSettingsEntry*, owned
    CTarrowString path;       // of "stats.dat"
    int32_t keepDamaged;      // a file to keep could not be copied: Save leaves it alone until it can be
    CTarrowArray<const char*> addedKeys;   // the game's keys (AddProgramKey), not owned
};

#endif
