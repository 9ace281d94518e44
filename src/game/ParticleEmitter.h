#ifndef TARROW_GAME_PARTICLEEMITTER_H
#define TARROW_GAME_PARTICLEEMITTER_H

#include "core/TarrowPtrList.h"
#include "core/TarrowVector2.h"

class CGameView;
class CTarrowString;
class CTarrowSurface;

// One sparkle: pixels, pixels per second, and the frame it shows (fractional).
class CParticle {
public:
    CTarrowVector2 position;
    CTarrowVector2 velocity;
    float frame;
};

/*
 * Bursts of sparkles from a sprite sheet: each particle starts at the
 * emitter's position, flies up and sideways, falls under gravity and plays
 * the sheet's frames once, then is removed. The emitter owns its particles
 * and holds the sheet from the resource manager; call Unload before deleting it.
 */
class CParticleEmitter {
public:
    CParticleEmitter();
    // Frees the list's storage (not the particles).
    ~CParticleEmitter();

    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;

    // Keeps the view, takes the sheet and splits it in columns x rows tiles;
    // gravity (0, 1000), 32 frames per second. 1, also when the sheet is
    // missing (nothing is drawn then).
    int Load(CGameView* view, const CTarrowString& image, int columns, int rows);

    void SetPosition(const CTarrowVector2& p) { position = p; }
    const CTarrowVector2& GetPosition() const { return position; }
    void SetFrameRate(float fps) { framesPerSecond = fps; }
    float GetFrameRate() const { return framesPerSecond; }

    // Adds count particles at the position: velocity x in [-200, 200), y in [-400, 0).
    void Emit(int count);
    // Moves every particle, then removes those past the last frame.
    void Update(float dt);
    // Each particle's tile centred on its position, premultiplied alpha.
    void Draw();
    // Deletes every particle.
    void DeleteParticles();
    // Deletes every particle and releases the sheet.
    void Unload();

    int GetParticleCount() const { return particles.count; }
    CParticle* GetParticle(int index) const { return (CParticle*)particles.items[index]; }

private:
    CGameView* view;           // not owned
    CTarrowVector2 position;
    CTarrowSurface* sheet;     // held from the resource manager, or null
    int frameCount;
    int columns;
    int rows;
    float framesPerSecond;
    CTarrowVector2 gravity;
    CTarrowPtrList particles;  // CParticle*, owned
};

#endif
