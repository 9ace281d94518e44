#ifndef TARROW_CLIENT_VORLPICTURECLIENT_H
#define TARROW_CLIENT_VORLPICTURECLIENT_H

#include "client/VorlPictureDecoder.h"
#include "core/TarrowTypes.h"

/*
 * One client's hold on the picture decoder: the list, screen or advert that
 * owns it puts its pictures through it and takes its finished ones back
 * through it, and its end cancels whatever it still has there, so nothing
 * comes back to a client that is gone. A SHARED client's pictures share the
 * decoder's budgets; a SINGLE client (the advert) has one picture at a time
 * in room of its own: each Put drops the pictures it had not taken yet, and
 * the avatars' budget never refuses it. The decoder outlives its clients.
 * Main thread only.
 */
class CVorlPictureClient {
public:
    enum { SHARED = 0, SINGLE = 1 };

    explicit CVorlPictureClient(int room = SHARED);
    // Cancel.
    ~CVorlPictureClient();

    // The decoder its pictures go to (null: none); pictures left at the
    // decoder it had are cancelled.
    void Attach(CVorlPictureDecoder* decoder);
    CVorlPictureDecoder* GetDecoder() const { return decoder; }
    int GetRoom() const { return room; }

    // Queues a copy of the picture for a player (see CVorlPictureDecoder::Put):
    // 1 queued; 3 no decoder or no thread; 2 no bytes, or too many; 7 no room
    // in the budget yet.
    TarrowResult Put(int playerId, int kind, const void* bytes, int size, int fitWidth = 0, int fitHeight = 0);
    // The oldest finished picture; 1 when one was taken (its surface is then the caller's).
    int Take(CVorlPictureDecoder::SFinished& out);
    // Drops the queued and finished pictures; the one under way is dropped when done.
    void Cancel();
    // Pictures queued, under way and finished but not taken.
    int GetCount() const;

private:
    CVorlPictureClient(const CVorlPictureClient&) = delete;
    CVorlPictureClient& operator=(const CVorlPictureClient&) = delete;

    CVorlPictureDecoder* decoder;
    int room;
};

#endif
