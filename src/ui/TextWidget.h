#ifndef TARROW_UI_TEXTWIDGET_H
#define TARROW_UI_TEXTWIDGET_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "ui/Widget.h"

class CTarrowBitmapFont;
class CTarrowTextInput;

// A label, or an editable text field. A label draws its display text in one
// bitmap font and colour with the draw flags of CTarrowBitmapFont::DrawText; it
// is transparent. An editable field opens the on-screen keyboard (a
// CTarrowTextInput on the application's window) when tapped, shows what is
// typed with a blinking caret, keeps the end of an overflowing text in view
// (right-aligned), masks a password with one '*' per unit, and calls onchanged
// after every change of its value. Everything is drawn inside the field's
// rectangle within the current clip.
class CTextWidget : public CWidget {
public:
    CTextWidget();

    WIDGET_DECLARE_TYPE()
    virtual int CreateWithFont(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect,
                               CTarrowBitmapFont* font);

    void Release() override;
    CWidget* NewInstance() override { return new CTextWidget(); }
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void OnChar(int character) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    int OnUpdate(float dt) override;
    void CopyFrom(CWidget* source) override;
    void OnPointerEnter(CWidget* previousHover) override;
    void OnPointerLeave(CWidget* newHover) override;

    // Display text = t (masked); onchanged when the value changed.
    void SetText(const CTarrowString& t);
    const CTarrowString& GetText() const { return text; }
    // A hint: only what is shown changes.
    void SetDisplayText(const CTarrowString& t);
    const CTarrowString& GetDisplayText() const { return displayText; }
    void SetEditable(int e);
    int IsEditable() const { return editable; }
    void SetPassword(int p);
    int IsPassword() const { return password; }
    void SetFont(CTarrowBitmapFont* f);
    CTarrowBitmapFont* GetFont() const { return font; }
    void SetColor(uint32_t c) { colour = c; }
    uint32_t GetColor() const { return colour; }
    // Filled only when the alpha byte is not 0.
    void SetBackground(uint32_t c) { background = c; }
    uint32_t GetBackground() const { return background; }
    void SetDrawFlags(int f) { drawFlags = f; }
    int GetDrawFlags() const { return drawFlags; }
    void SetTitle(const CTarrowString& t) { title = t; }
    const CTarrowString* GetTitle() const { return &title; }
    void SetOnChanged(CActionCallback cb) { onChanged = cb; }
    CActionCallback* GetOnChanged() { return &onChanged; }

    int IsHovered() const { return hovered; }
    CTarrowTextInput* GetTextInput() const { return input; }
    float GetCaretClock() const { return caretClock; }

protected:
    CTarrowString Shown(const CTarrowString& t) const;
    void EndInput();
    // Takes the entry's text; 1 when the value changed (onchanged still to run).
    int TakeInputText();

    int editable;
    int password;
    int hovered;
    CTarrowString text;
    CTarrowString displayText;
    CTarrowString title;
    CTarrowBitmapFont* font;
    uint32_t background;
    uint32_t colour;
    uint32_t pressedPointers;
    CTarrowTextInput* input;
    CActionCallback onChanged;
    int drawFlags;
    float caretClock;
};

#endif
