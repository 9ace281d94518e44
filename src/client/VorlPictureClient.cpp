/*
 * Forwards each picture call to the attached decoder with this object as the key, so the decoder
 * can tell one client's pictures from another's. Without a decoder, Put reports an error and the
 * other calls do nothing or give 0.
 */
#include "client/VorlPictureClient.h"

CVorlPictureClient::CVorlPictureClient(int kind) : decoder(nullptr), room(kind == SINGLE ? SINGLE : SHARED) {}

CVorlPictureClient::~CVorlPictureClient()
{
    Cancel();
}

void CVorlPictureClient::Attach(CVorlPictureDecoder* to)
{
    // Attaching the same decoder again must not cancel pictures still on their way.
    if (to == decoder) return;
    Cancel();
    decoder = to;
}

TarrowResult CVorlPictureClient::Put(int playerId, int kind, const void* bytes, int size, int fitWidth,
                                     int fitHeight)
{
    if (!decoder) return TARROW_ERR_EMPTY;
    return decoder->Put(this, playerId, kind, bytes, size, fitWidth, fitHeight);
}

int CVorlPictureClient::Take(CVorlPictureDecoder::SFinished& out)
{
    return decoder ? decoder->Take(this, out) : 0;
}

void CVorlPictureClient::Cancel()
{
    if (decoder) decoder->Cancel(this);
}

int CVorlPictureClient::GetCount() const
{
    return decoder ? decoder->GetCount(this) : 0;
}
