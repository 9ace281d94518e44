/*
 * Simulates short-lived sprites in a list of owned pointers. Load sets the sheet, tile grid,
 * gravity and frame rate; Emit then adds particles, Update moves and ages them, and Draw blits the
 * tile each has reached. Positions are in pixels and go to Blit without the play area's
 * conversion.
 */
#include "game/ParticleEmitter.h"

#include <new>

#include "core/TarrowString.h"
#include "game/GameView.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetResources.h"

CParticleEmitter::CParticleEmitter()
    : view(nullptr), position(0.0f, 0.0f), sheet(nullptr), frameCount(0), columns(0), rows(0),
      framesPerSecond(0.0f), gravity(0.0f, 0.0f)
{
}

CParticleEmitter::~CParticleEmitter() {}

int CParticleEmitter::Load(CGameView* gameView, const CTarrowString& image, int sheetColumns, int sheetRows)
{
    view = gameView;
    // At least one column and row, because the sheet size is divided by both here and in Draw.
    if (sheetColumns < 1) sheetColumns = 1;
    if (sheetRows < 1) sheetRows = 1;
    if (sheet && view && view->resources) view->resources->ReleaseSurface(sheet);
    sheet = view && view->resources ? view->resources->GetSurface(image, (CTarrowRect*)nullptr) : nullptr;
    if (sheet) sheet->SetTileSize(sheet->GetWidth() / sheetColumns, sheet->GetHeight() / sheetRows);
    columns = sheetColumns;
    rows = sheetRows;
    frameCount = sheetColumns * sheetRows;
    gravity.Set(0.0f, 1000.0f);
    framesPerSecond = 32.0f;
    return 1;
}

void CParticleEmitter::Emit(int count)
{
    for (int i = 0; i < count; i++) {
        CParticle* p = new (std::nothrow) CParticle();
        // Particles added before a failed allocation stay in the list.
        if (!p) return;
        p->position = position;
        p->velocity.x = view ? view->RandomFloat(-200.0f, 200.0f) : 0.0f;
        p->velocity.y = view ? view->RandomFloat(-400.0f, 0.0f) : 0.0f;
        p->frame = 0.0f;
        const int before = particles.count;
        // A return equal to the old count is taken as a failed add; the list does not hold the
        // particle then, so it is deleted here.
        if (particles.Add(p) == before) {
            delete p;
            return;
        }
    }
}

void CParticleEmitter::Update(float dt)
{
    // Age is measured in frames: a 4 x 4 sheet at 32 frames per second has last = 15, so a
    // particle goes once it is older than 15 / 32, about 0.47 seconds.
    const float last = (float)(frameCount - 1);
    for (int i = 0; i < particles.count;) {
        CParticle* p = (CParticle*)particles.items[i];
        // The position moves with the old velocity before gravity changes it.
        p->position.x += dt * p->velocity.x;
        p->position.y += dt * p->velocity.y;
        p->velocity.x += dt * gravity.x;
        p->velocity.y += dt * gravity.y;
        p->frame += dt * framesPerSecond;
        if (p->frame > last) {
            // The index stays put after a removal, so that the particle that follows is not
            // skipped.
            particles.RemoveAt(i);
            delete p;
        } else {
            i++;
        }
    }
}

void CParticleEmitter::Draw()
{
    if (!sheet || !view || !view->target) return;
    const int halfW = sheet->GetWidth() / columns / 2, halfH = sheet->GetHeight() / rows / 2;
    for (int i = 0; i < particles.count; i++) {
        CParticle* p = (CParticle*)particles.items[i];
        CTarrowRect tile;
        sheet->GetTileRect((int)p->frame, &tile);
        view->target->Blit((int)p->position.x - halfW, (int)p->position.y - halfH, sheet, &tile, 0x80);
    }
}

void CParticleEmitter::DeleteParticles()
{
    // The list stores plain pointers, so the particles are deleted before their entries are
    // dropped.
    for (int i = 0; i < particles.count; i++) delete (CParticle*)particles.items[i];
    particles.RemoveAll();
}

void CParticleEmitter::Unload()
{
    DeleteParticles();
    if (sheet && view && view->resources) view->resources->ReleaseSurface(sheet);
    sheet = nullptr;
}
