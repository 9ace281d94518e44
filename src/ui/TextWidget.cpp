/*
 * Shows text in a bitmap font and, when editable, runs a text entry that is opened by a tap. The
 * value in text and the string on screen in displayText are kept apart, so a hint or a mask never
 * alters the value. Typed characters go to the entry first, and TakeInputText then brings its text
 * back; OnUpdate does the same once more when the entry is done and then deletes it. Typing,
 * updates and the caret work only while the field is editable and hovered.
 */
#include "ui/TextWidget.h"

#include "app/TarrowApplication.h"
#include "app/TarrowTextInput.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsContext.h"
#include "ui/IWidgetHost.h"
#include "ui/WidgetShares.h"

WIDGET_DEFINE_TYPE(CTextWidget, CWidget, "text_widget")

static const int kMaxInputLength = 255;

CTextWidget::CTextWidget()
    : editable(0), password(0), hovered(0), font(nullptr), background(0), colour(0xFFFFFFFFu), pressedPointers(0),
      input(nullptr), drawFlags(0), caretClock(-0.5f)
{
}

int CTextWidget::CreateWithFont(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r, CTarrowBitmapFont* f)
{
    const int result = CWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    background = 0;
    font = nullptr;
    colour = 0xFFFFFFFFu;
    // Plain assignments are used instead of SetText, so creation does not run the change callback.
    text = displayText = title = CTarrowString();
    drawFlags = 0;
    hovered = 0;
    password = 0;
    editable = 0;
    caretClock = -0.5f;
    SetFont(f);
    return TARROW_OK;
}

void CTextWidget::Release()
{
    // The font goes back through resources, so this comes before the base releases.
    CWidgetShares::FreeFont(resources, &font);
    EndInput();
    CWidget::Release();
}

// Masks a copy and leaves t as it is: "abc" is shown as "***".
CTarrowString CTextWidget::Shown(const CTarrowString& t) const
{
    if (!password) return t;
    CTarrowString masked(t);
    for (int i = 0; i < masked.GetLength(); i++) masked.SetAt(i, (TarrowChar)'*');
    return masked;
}

void CTextWidget::SetText(const CTarrowString& t)
{
    // Refreshed even when the value is the same, so that a hint set by SetDisplayText gives way to
    // the real text.
    displayText = Shown(t);
    if (t == text) return;
    text = t;
    // Last, so the callback finds both strings already updated.
    onChanged.Call(this);
}

void CTextWidget::SetDisplayText(const CTarrowString& t) { displayText = Shown(t); }

void CTextWidget::SetPassword(int p)
{
    const int changed = p != password;
    password = p;
    // Rebuilt from the value, because a masked string cannot be turned back into its text. A hint
    // on display is lost here.
    if (changed) displayText = Shown(text);
}

void CTextWidget::SetEditable(int e)
{
    editable = e;
    SetTransparent(e ? 0 : 1);
    // A field that is no longer editable ignores characters and updates, so its entry is closed at
    // once.
    if (!e) EndInput();
}

void CTextWidget::SetFont(CTarrowBitmapFont* f) { CWidgetShares::SetFont(resources, &font, f); }

// Does nothing without an entry, so callers need not check first. References obtained from the
// entry's GetText end here.
void CTextWidget::EndInput()
{
    if (!input) return;
    input->ClearDone();
    delete input;
    input = nullptr;
}

void CTextWidget::OnPointerEnter(CWidget* previousHover)
{
    hovered = 1;
    CWidget::OnPointerEnter(previousHover);
}

void CTextWidget::OnPointerLeave(CWidget* newHover)
{
    hovered = 0;
    CWidget::OnPointerLeave(newHover);
}

void CTextWidget::OnPointerDown(int button, int, int)
{
    // One bit per button, so button 2 sets the value 4. The range check keeps the shift within the
    // 32 bits.
    if (editable && button >= 0 && button < 32) pressedPointers |= 1u << button;
}

void CTextWidget::OnPointerUp(int button, int x, int y)
{
    // Only a release whose press was recorded here counts as a tap.
    if (!editable || !hovered || button < 0 || button >= 32 || !(pressedPointers & (1u << button))) return;
    pressedPointers &= ~(1u << button);
    // An entry that is still open is closed first, even if the release then misses the field;
    // otherwise the new one would overwrite its pointer.
    EndInput();
    if (!HitTest(x, y)) return;
    // Opening the entry replaces a hint with the current value.
    displayText = Shown(text);
    ITarrowApplication* engine = application ? application->GetEngineApplication() : nullptr;
    input = new CTarrowTextInput();
    input->Init(engine ? engine->GetWindow() : 0, text, title, kMaxInputLength);
    input->SetPasswordMode(password);
    input->Show();
    // From 0 the caret shows after the next update that adds time, instead of half a unit later.
    caretClock = 0.0f;
}

// Needs an open entry. The text is copied into the value, so the entry may be deleted afterwards.
int CTextWidget::TakeInputText()
{
    const CTarrowString& typed = input->GetText();
    displayText = Shown(typed);
    if (typed == text) return 0;
    text = typed;
    return 1;
}

void CTextWidget::OnChar(int character)
{
    if (!editable || !hovered || !input) return;
    input->OnChar((unsigned)character);
    if (TakeInputText()) onChanged.Call(this);
}

int CTextWidget::OnUpdate(float dt)
{
    if (!editable || !hovered) return TARROW_OK;
    if (input && input->IsDone()) {
        // The text is taken before EndInput deletes its owner, and the callback waits until the
        // entry and the clock are settled.
        const int changed = TakeInputText();
        EndInput();
        caretClock = -0.5f;
        if (changed) onChanged.Call(this);
        return TARROW_OK;
    }
    // The clock climbs from -0.5 to 0.5 and starts over; the caret is drawn in the positive half.
    if (caretClock < 0.5f) caretClock += dt;
    else caretClock = -0.5f;
    return TARROW_OK;
}

int CTextWidget::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    const CTarrowRect saved = gc->clip;
    // Limited to what the caller already allowed, so the field cannot draw outside its parent's
    // clip.
    CTarrowRect clip = saved.Intersect(*screen);
    gc->SetClip(&clip);
    const CTarrowRect textRect = { screen->left + 3, screen->top, screen->right - 3, screen->bottom };
    if (background >> 24) {
        gc->Clear(background, &clip);
        // A clear with a rectangle may leave the renderer's scissor off.
        gc->SetClip(&clip);
    }
    if (font) {
        if (editable && hovered) {
            // The caret is appended to a copy and never becomes part of the displayed string.
            CTarrowString s = displayText;
            int reserve = 0;
            if (caretClock > 0.0f) s.Append(CTarrowString("|"));
            else reserve = font->GetTextWidth(CTarrowString("|"));
            int flags = drawFlags;
            if (!(flags & TARROW_TEXT_RIGHT) && reserve + font->GetTextWidth(s) > (clip.right - reserve) - clip.left)
                flags |= TARROW_TEXT_RIGHT;
            font->DrawText(textRect, gc, s, colour, flags | TARROW_BLIT_PREMULTIPLIED);
        } else {
            font->DrawText(textRect, gc, displayText, colour, drawFlags | TARROW_BLIT_PREMULTIPLIED);
        }
    }
    gc->SetClip(&saved);
    return TARROW_OK;
}

void CTextWidget::CopyFrom(CWidget* source)
{
    CWidget::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    CTextWidget* other = (CTextWidget*)source;
    SetFont(other->font);
    colour = other->colour;
    background = other->background;
    text = other->text;
    // Already masked in the source if needed, so it is copied as it stands.
    displayText = other->displayText;
    onChanged = other->onChanged;
    editable = other->editable;
    password = other->password;
    drawFlags = other->drawFlags;
    // An entry open in the source is not carried over, so the caret starts hidden.
    caretClock = -0.5f;
}
