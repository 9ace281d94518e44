#ifndef TARROW_CLIENT_VORLACHIEVEMENTSTATION_H
#define TARROW_CLIENT_VORLACHIEVEMENTSTATION_H

#include <stdint.h>

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

class CTarrowMediaPack;
class ITarrowApplication;
class CVorlAchievementSet;

// A part the station can carry beside its sets. Nothing provides one.
class IVorlAchievementComponent {
public:
    virtual void Release() = 0;
    virtual const CTarrowString& GetName() = 0;
    virtual void OnNotify(int value) = 0;
    virtual void OnNotifyOther(int value) = 0;

protected:
    ~IVorlAchievementComponent() {}
};

/*
 * The game's achievements: names, descriptions and icon names from the UTF-16
 * text "ach_EN.txt" in the achievements pack, and the player's unlocks in
 * "ach.dat" in the user-data folder.
 *
 * "ach_EN.txt": whitespace-separated tokens; at the top level
 *     achievement <id> { name "..." description "..." surfaceName "..." }
 * adds one achievement (blocks without a name add nothing); other blocks in
 * braces are skipped whole, nested blocks inside an achievement too.
 *
 * "ach.dat", little-endian: u32 version (1), u32 count n, then n entries of
 * 16 bytes: u32 id, u16 year, month (0-11), day, hour, minute, second.
 * Saving writes a temporary file and renames it over the old one. A file of
 * another version is left alone and the station starts with no unlocks; it
 * is replaced only once something new is unlocked. A file that ends inside
 * its header or an entry, whose count disagrees with the entries it holds,
 * or is far larger than any the program writes (CVorlFileWriter::READ_LIMIT),
 * is damaged: the unlocks of every whole entry before the damage (or the
 * limit) count, those past the count too, and a copy of the file is kept
 * beside it before anything is saved over it: "ach.dat.damaged", or
 * "ach.dat.damaged.2" and on when earlier copies are there, none of which is
 * ever written over (CVorlFileWriter::PutAside; when all are taken, the
 * saves go on without one).
 *
 * Main thread only.
 */
class CVorlAchievementStation {
public:
    CVorlAchievementStation();
    // Frees the lists only; call Clear first.
    virtual ~CVorlAchievementStation();

    CVorlAchievementStation(const CVorlAchievementStation&) = delete;
    CVorlAchievementStation& operator=(const CVorlAchievementStation&) = delete;

    // Creates the game's set and reads the texts (their result when not 1)
    // and the unlocks (a missing or foreign "ach.dat" gives none, a damaged
    // one those before the damage).
    // Without an application "ach.dat" is the file given to SetUnlockPath.
    virtual TarrowResult Init(ITarrowApplication* app, int game, const CTarrowString& path);
    virtual void Clear();

    void SetUnlockPath(const CTarrowString& path) { unlockPath = path; }
    const CTarrowString& GetUnlockPath() const { return unlockPath; }

    CVorlAchievementSet* FindSet(int game) const;
    ITarrowApplication* GetApplication() const { return application; }
    // Opens the achievements pack; its open result.
    TarrowResult OpenPack(CTarrowMediaPack* pack);
    // 1; the pack's open result; 8 without "ach_EN.txt"; 7 out of memory.
    TarrowResult LoadDescriptions();
    // Parses the text (units, count) into the game's set; 1.
    TarrowResult ParseDescriptions(const TarrowChar* text, int count);
    // 1; 10 when "ach.dat" cannot be opened or is not a regular file, 11 for
    // another version (nothing changed then); 4 for a damaged file: the
    // entries before the damage are applied and the file was put aside
    // (CVorlFileWriter::PutAside; when it was moved there itself, the
    // unlocks are saved in its place at once; when no copy could be made
    // while a name for one was free, SaveUnlocks leaves it alone until one
    // can be).
    TarrowResult LoadUnlocks();
    // 1; 10 when "ach.dat" cannot be written, or is a damaged one whose copy
    // still cannot be made (tried again each time; the old file stays); 8
    // without the game's set.
    TarrowResult SaveUnlocks();

    // Reader of the text: the next token ("" at the end), the text between
    // the next two double quotes, one achievement block.
    CTarrowString ReadToken(const TarrowChar* text, int count, int* position);
    CTarrowString ReadQuotedString(const TarrowChar* text, int count, int* position);
    void ParseAchievement(const TarrowChar* text, int count, int* position, CVorlAchievementSet* set);

    void AddComponent(IVorlAchievementComponent* component);
    int GetSetCount() const { return sets.GetCount(); }
    int GetComponentCount() const { return components.GetCount(); }
    CVorlAchievementSet* GetSet(int index) const;
    IVorlAchievementComponent* GetComponent(int index) const;
    IVorlAchievementComponent* FindComponent(const CTarrowString& name) const;
    void NotifyComponents(int value);
    void NotifyComponentsOther(int value);

    ITarrowApplication* application;
    int32_t gameId;
    CTarrowString packPath;
    CTarrowString unlockPath;
    CTarrowPtrList sets;          // CVorlAchievementSet*, owned
    CTarrowPtrList components;    // IVorlAchievementComponent*, owned
    // "ach.dat" could not be read as ours: keep it until there is something to save.
    int32_t keepUnreadFile;
    // A damaged "ach.dat" could not be copied: it is not written over until
    // a save can copy it.
    int32_t keepDamagedFile;
};

#endif
