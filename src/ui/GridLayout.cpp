/*
 * Places visible children in cells or in flowing rows, then lets the sliding base class do its own
 * layout. DoLayout picks the method by mode: LayoutGrid gives children a new rectangle of the cell
 * size, while LayoutList moves them and leaves their sizes alone. Positions are summed in 64 bits
 * and saturated to int, so large spacings or counts do not wrap around.
 */
#include "ui/GridLayout.h"

#include "ui/LayoutMath.h"

WIDGET_DEFINE_TYPE(CGridLayout, CSlideArea, "grid_layout")

CGridLayout::CGridLayout() : mode(MODE_GRID), rows(0), columns(0), borders{ 0, 0, 0, 0 }, spacingX(0), spacingY(0) {}

int CGridLayout::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CSlideArea::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    mode = MODE_GRID;
    rows = columns = 0;
    for (int& b : borders) b = 0;
    spacingX = spacingY = 0;
    return TARROW_OK;
}

void CGridLayout::Release()
{
    // With both counts at 0, DoLayout returns at once.
    rows = columns = 0;
    CSlideArea::Release();
}

void CGridLayout::CopyFrom(CWidget* source)
{
    CSlideArea::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    const CGridLayout* other = (const CGridLayout*)source;
    mode = other->mode;
    rows = other->rows;
    columns = other->columns;
    for (int i = 0; i < 4; i++) borders[i] = other->borders[i];
    spacingX = other->spacingX;
    spacingY = other->spacingY;
    needsLayout = 1;
}

void CGridLayout::SetRows(int n)
{
    rows = n;
    needsLayout = 1;
}

void CGridLayout::SetColumns(int n)
{
    columns = n;
    needsLayout = 1;
}

void CGridLayout::SetBorder(int side, int value)
{
    if (side >= 0 && side < 4) borders[side] = value;
}

int CGridLayout::GridColumns()
{
    if (columns) return columns;
    // Hidden children are counted as well, so hiding one does not change the cell size. Seven
    // children in 3 rows need (7 + 2) / 3 = 3 columns.
    const int n = children.GetCount();
    // ceiling(n / rows); a negative count places nothing.
    return rows > 0 ? (n + rows - 1) / rows : 0;
}

int CGridLayout::GridRows()
{
    if (rows) return rows;
    const int n = children.GetCount();
    return columns > 0 ? (n + columns - 1) / columns : 0;
}

int CGridLayout::GetCellWidth()
{
    const int c = GridColumns();
    if (c <= 0) return 0;
    // There is one gap fewer than there are columns. A width of 320 with borders of 10, spacing 5
    // and 4 columns leaves 285, so cells are 71 wide and the odd pixel stays unused.
    const int64_t room = (int64_t)GetWidth() - borders[BORDER_LEFT] - borders[BORDER_RIGHT] - (int64_t)spacingX * (c - 1);
    return LayoutMath::Saturate(room / c);
}

int CGridLayout::GetCellHeight()
{
    const int r = GridRows();
    if (r <= 0) return 0;
    const int64_t room = (int64_t)GetHeight() - borders[BORDER_TOP] - borders[BORDER_BOTTOM] - (int64_t)spacingY * (r - 1);
    return LayoutMath::Saturate(room / r);
}

void CGridLayout::LayoutGrid()
{
    // Also protects the divisions below: when columns is 0, this test passes only if rows is
    // positive.
    if (GridColumns() <= 0 || GridRows() <= 0) return;
    const int cw = GetCellWidth(), ch = GetCellHeight();
    CGuard guard(this);
    int k = 0;
    for (int i = 0; i < children.GetCount() && guard.Alive(); i++) {
        CWidget* c = children[i];
        if (!c || !c->IsVisible()) continue;
        // k counts visible children only, so a hidden one leaves no gap. With 3 columns, k = 4 is
        // row 1, column 1; with only rows set to 2, k = 5 is row 1, column 2.
        const int row = columns ? k / columns : k % rows;
        const int column = columns ? k % columns : k / rows;
        k++;
        const int left = LayoutMath::Saturate(borders[BORDER_LEFT] + (int64_t)column * ((int64_t)cw + spacingX));
        const int top = LayoutMath::Saturate(borders[BORDER_TOP] + (int64_t)row * ((int64_t)ch + spacingY));
        c->SetRect({ left, top, LayoutMath::Add(left, cw), LayoutMath::Add(top, ch) });
    }
}

void CGridLayout::LayoutList(int uniform)
{
    const int count = children.GetCount();
    // A first pass measures the visible children, because a uniform list needs the largest size
    // before it can place the first one.
    int visible = 0, widest = 0, tallest = 0;
    for (int i = 0; i < count; i++) {
        CWidget* c = children[i];
        if (!c || !c->IsVisible()) continue;
        visible++;
        if (c->GetWidth() > widest) widest = c->GetWidth();
        if (c->GetHeight() > tallest) tallest = c->GetHeight();
    }
    const int r = rows > 0 ? rows : columns > 0 ? visible / columns : 0;
    const int cs = columns > 0 ? columns : rows > 0 ? visible / rows : 0;
    // Index of the next child to place. It carries on from row to row and steps over hidden
    // children, which take up no cell.
    int next = 0;
    int64_t y = borders[BORDER_TOP];
    for (int row = 0; row < r && next < count; row++) {
        int64_t x = borders[BORDER_LEFT];
        int rowHeight = 0;
        for (int column = 0; column < cs; column++) {
            while (next < count && (!children[next] || !children[next]->IsVisible())) next++;
            if (next >= count) break;
            CWidget* c = children[next++];
            c->MoveTo(LayoutMath::Saturate(x), LayoutMath::Saturate(y));
            x += (uniform ? widest : c->GetWidth()) + (int64_t)spacingX;
            if (c->GetHeight() > rowHeight) rowHeight = c->GetHeight();
        }
        // A plain list advances by the tallest child of the row just placed: heights 20, 50 and 30
        // with spacing 5 put the next row 55 lower. A uniform list steps by the tallest child
        // overall.
        y += (uniform ? tallest : rowHeight) + (int64_t)spacingY;
    }
}

void CGridLayout::DoLayout()
{
    if (children.GetCount() == 0 || (rows == 0 && columns == 0)) return;
    CGuard guard(this);
    if (mode == MODE_GRID) LayoutGrid();
    else if (mode == MODE_LIST) LayoutList(0);
    else if (mode == MODE_UNIFORM_LIST) LayoutList(1);
    // Runs last, so the base class works with the children's new positions, and only if this
    // widget still exists after they were placed.
    if (guard.Alive()) CSlideArea::DoLayout();
}
