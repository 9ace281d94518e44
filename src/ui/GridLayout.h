#ifndef TARROW_UI_GRIDLAYOUT_H
#define TARROW_UI_GRIDLAYOUT_H

#include "ui/SlideArea.h"

// A scrolling layout that places its visible children in rows and columns:
// "grid" divides the area into equal cells (rows or columns derived from the
// child count when 0; filled row by row when columns are set, else column by
// column), "list" flows rows of the children's own sizes, "uniform_list" flows
// cells as large as the largest child. A grid with neither rows nor columns
// places nothing. Hidden children keep their rectangles.
class CGridLayout : public CSlideArea {
public:
    enum { MODE_GRID = 0, MODE_LIST = 1, MODE_UNIFORM_LIST = 2 };
    enum { BORDER_LEFT = 0, BORDER_TOP = 1, BORDER_RIGHT = 2, BORDER_BOTTOM = 3 };

    CGridLayout();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CGridLayout(); }
    void CopyFrom(CWidget* source) override;
    void DoLayout() override;

    int GetMode() const { return mode; }
    void SetMode(int m) { mode = m; }
    int GetRows() const { return rows; }
    void SetRows(int n);
    int GetColumns() const { return columns; }
    void SetColumns(int n);
    // side: BORDER_LEFT .. BORDER_BOTTOM; 0 for any other index.
    int GetBorder(int side) const { return side >= 0 && side < 4 ? borders[side] : 0; }
    void SetBorder(int side, int value);
    int GetSpacingX() const { return spacingX; }
    void SetSpacingX(int s) { spacingX = s; }
    int GetSpacingY() const { return spacingY; }
    void SetSpacingY(int s) { spacingY = s; }
    // The "grid" cell size for the current children; 0 when there is none.
    int GetCellWidth();
    int GetCellHeight();

protected:
    // Columns and rows of the "grid" mode; 0 when it places nothing.
    int GridColumns();
    int GridRows();
    void LayoutGrid();
    void LayoutList(int uniform);

    int mode;
    int rows;
    int columns;
    int borders[4];
    int spacingX;
    int spacingY;
};

#endif
