// Frames of the scrolling layouts on an 800 x 480 software target.
//
// Images are 32 x 32 and drawn unscaled, so that the figures show the layouts'
// own work rather than the rasteriser's.
//
// BM_InfiniteListScrollFrame/N: an infinite list of N items (rows of 800 x 48,
// each an image widget with two image children) scrolled by 24 px a frame,
// back and forth over its whole range: scroll, Update (recycling included),
// DrawRoot. Its cost follows the visible items and the window of 5 pages, not
// N, so the figures for 100 and 100000 items should match.
//
// BM_SlideAreaFlingFrame: a slide area with 500 image children (800 x 40 rows,
// a 20000 px plane) in a running fling: Update and DrawRoot of one frame.

#include <benchmark/benchmark.h>

#include <stdint.h>

#include "graphics/TarrowSurface.h"
#include "ui/ImageWidget.h"
#include "ui/InfiniteList.h"
#include "ui/SlideArea.h"

namespace {

const int kWidth = 800, kHeight = 480;

CTarrowSurface* NewSurface(int w, int h, uint32_t colour)
{
    CTarrowSurface* s = new CTarrowSurface();
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    s->Create(nullptr, &d);
    s->Clear(colour, nullptr);
    return s;
}

template <class T> T* Add(CWidget* parent, CTarrowRect r)
{
    T* w = new T();
    w->Create(nullptr, nullptr, &r);
    if (parent) parent->AddChild(w);
    return w;
}

// An image widget drawing the image unscaled at its top-left corner.
CImageWidget* AddImage(CWidget* parent, CTarrowRect r, CTarrowSurface* image)
{
    CImageWidget* w = Add<CImageWidget>(parent, r);
    w->SetFlags(0);
    w->SetSurface(image);
    return w;
}

// The target, and an image that the widgets showing it share (and free).
struct Target {
    CTarrowSurface* gc = NewSurface(kWidth, kHeight, 0xFF000000);
    CTarrowSurface* image = NewSurface(32, 32, 0xFF3060C0);
    ~Target()
    {
        gc->Release();
        delete gc;
    }
};

void BM_InfiniteListScrollFrame(benchmark::State& state)
{
    Target t;
    const int items = (int)state.range(0);
    CTarrowRect screen = { 0, 0, kWidth, kHeight };
    CWidget* root = Add<CWidget>(nullptr, screen);
    CInfiniteList* list = Add<CInfiniteList>(root, screen);
    list->SetScrollEnabled(1);
    list->SetPageSize(-1);
    list->SetMinIndex(0);
    list->SetMaxIndex(items - 1);
    CImageWidget* row = AddImage(nullptr, { 0, 0, kWidth, 48 }, t.image);
    AddImage(row, { 8, 8, 40, 40 }, t.image);
    AddImage(row, { 700, 8, 732, 40 }, t.image);
    CWidget* wrapper = Add<CWidget>(nullptr, *row->GetRect());
    wrapper->SetName(CTarrowString("item_template"));
    wrapper->AddChild(row);
    list->AddChild(wrapper);
    root->Update(0.016f);
    root->Update(0.016f);

    int step = 24;
    int64_t frames = 0, peak = 0;
    for (auto _ : state) {
        const int before = list->GetDisplayedScrollY();
        list->ScrollTo(0, list->GetScrollY() + step, 0.0f);
        root->Update(0.016f);
        root->DrawRoot(t.gc);
        // At either end of the range the view stops: turn round.
        if (list->GetDisplayedScrollY() == before) step = -step;
        if (list->GetChildren()->GetCount() > peak) peak = list->GetChildren()->GetCount();
        frames++;
    }
    state.counters["items_held"] = (double)peak;
    state.counters["page_size"] = list->GetPageSize();
    root->Release();
    delete root;
}
BENCHMARK(BM_InfiniteListScrollFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SlideAreaFlingFrame(benchmark::State& state)
{
    Target t;
    CTarrowRect screen = { 0, 0, kWidth, kHeight };
    CWidget* root = Add<CWidget>(nullptr, screen);
    CSlideArea* area = Add<CSlideArea>(root, screen);
    area->SetScrollEnabled(1);
    const int children = 500, rowHeight = 40;
    for (int i = 0; i < children; i++)
        AddImage(area, { 0, rowHeight * i, kWidth, rowHeight * (i + 1) }, t.image);
    root->Update(0.016f);
    const int end = children * rowHeight - kHeight;
    int target = end;
    for (auto _ : state) {
        // A fling across the plane, one frame at a time; a new one when it ends.
        if (area->GetFlingTimeLeft() <= 0.0f) {
            area->ScrollTo(0, target, 1.0f);
            target = target == end ? 0 : end;
        }
        root->Update(0.016f);
        root->DrawRoot(t.gc);
    }
    root->Release();
    delete root;
}
BENCHMARK(BM_SlideAreaFlingFrame)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
