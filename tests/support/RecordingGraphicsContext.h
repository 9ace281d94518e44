#ifndef TARROW_TESTS_RECORDINGGRAPHICSCONTEXT_H
#define TARROW_TESTS_RECORDINGGRAPHICSCONTEXT_H

#include <stdint.h>
#include <string>
#include <vector>

#include "graphics/TarrowSurface.h"

// A software surface that records every clear, blit, stretched blit and clip
// change made through the drawing interface (with the clip in force at the
// time) and then draws it. Text drawn by bitmap fonts goes straight into the
// pixels (fonts draw into surfaces themselves), so it shows in the pixels but
// not in the record. With clearDropsClip a clear with a rectangle leaves the
// clip at the whole target, as a renderer whose clear turns its scissor off.
class RecordingGraphicsContext : public CTarrowSurface {
public:
    struct Op {
        std::string kind;   // "clear", "blit", "stretch", "clip"
        CTarrowRect dst;    // target rectangle (blit: at its position, source size)
        CTarrowRect src;    // source rectangle
        CTarrowSurface* surface;
        int flags;
        uint32_t color;
        CTarrowRect clip;   // the clip in force (for "clip": the new one)
    };

    std::vector<Op> ops;
    bool clearDropsClip = false;

    // A format-7 target of the size, cleared to transparent black.
    bool Init(int w, int h)
    {
        CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
        if (Create(nullptr, &d) != 1) return false;
        CTarrowSurface::Clear(0, nullptr);
        CTarrowSurface::SetClip(nullptr);
        ops.clear();
        return true;
    }
    ~RecordingGraphicsContext() override { Release(); }

    // The recorded operations of one kind.
    std::vector<Op> Of(const std::string& kind) const
    {
        std::vector<Op> out;
        for (const Op& o : ops)
            if (o.kind == kind) out.push_back(o);
        return out;
    }
    uint32_t Pixel(int x, int y) { return GetPixel(x, y); }

    int Clear(uint32_t color, CTarrowRect* rect) override
    {
        ops.push_back({ "clear", rect ? *rect : Whole(), Whole(), nullptr, 0, color, clip });
        const int r = CTarrowSurface::Clear(color, rect);
        if (clearDropsClip && rect) CTarrowSurface::SetClip(nullptr);
        return r;
    }
    int Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags) override
    {
        const CTarrowRect s = srcRect ? *srcRect : SourceRect(src);
        ops.push_back({ "blit", { x, y, x + s.right - s.left, y + s.bottom - s.top }, s, src, flags, 0, clip });
        return CTarrowSurface::Blit(x, y, src, srcRect, flags);
    }
    int StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect, int flags) override
    {
        ops.push_back({ "stretch", dst ? *dst : Whole(), srcRect ? *srcRect : SourceRect(src), src, flags, 0, clip });
        return CTarrowSurface::StretchBlit(dst, src, srcRect, flags);
    }
    void SetClip(const CTarrowRect* rect) override
    {
        CTarrowSurface::SetClip(rect);
        ops.push_back({ "clip", clip, clip, nullptr, 0, 0, clip });
    }

private:
    CTarrowRect Whole() const { return { 0, 0, desc.width, desc.height }; }
    static CTarrowRect SourceRect(CTarrowSurface* s)
    {
        return s ? CTarrowRect{ 0, 0, s->GetWidth(), s->GetHeight() } : CTarrowRect{ 0, 0, 0, 0 };
    }
};

#endif
