/*
 * Runs the login and registration screens: it builds a set of pages from layout files, sends
 * frames and input to the one shown, and binds the pages' actions to calls on the state. A login
 * goes from StartLogin through the link's status to a salt request, then OnSalt sends the digest,
 * and OnLoggedIn or OnLoginFailed ends it. A registration first has its e-mail checked on a new
 * session, then sends name and digest over that same session with the salt the check returned.
 * Both paths depend on the current page and the pending flags, which the status handler reads to
 * decide what to ask. Widget pointers are good only between BuildPages and ReleasePages, so a
 * resize copies the texts out and back. Update also drives the automatic login, the repeated login
 * and the time limits on replies.
 */
#include "client/VorlLoginState.h"

#include <new>

#include "app/TarrowKeyCode.h"
#include "client/IVorlGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlDevice.h"
#include "client/VorlLoginRules.h"
#include "client/VorlSettings.h"
#include "client/VorlSimpleNotification.h"
#include "client/VorlTitleState.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurface.h"
#include "net/VorlServerSettings.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/LayoutDocument.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

namespace {

// The position in this table is the page number that kLoadOrder and kActions use, so a page put in
// the middle shifts the numbers in both.
const char* const kPageFiles[CVorlLoginState::PAGE_COUNT] = {
    "vorl-login-page-01.xml",   "vorl-login-page-02.xml",   "vorl-login-page-02-1.xml", "vorl-login-page-02-2.xml",
    "vorl-login-page-10-1.xml", "vorl-login-page-10-2.xml", "vorl-client-about-menu.xml", "vorl-client-about.xml",
    "vorl-login-page-03.xml",   "vorl-login-page-03-1.xml", "vorl-login-page-04-2.xml",
};
// The order in which the pages are loaded.
const int kLoadOrder[CVorlLoginState::PAGE_COUNT] = { 0, 1, 2, 3, 8, 9, 10, 4, 5, 6, 7 };

// Names are tried from left to right until one gives a surface; two spellings are covered, each as
// jpg and png.
const char* const kLandscape[] = { "background-horizontal.jpg", "background-horizontal.png",
                                   "background-horizonal.jpg", "background-horizonal.png" };
const char* const kPortrait[] = { "background-vertical.jpg", "background-vertical.png" };

// Both periods are in the unit of the dt that Update receives.
const float kReloginPeriod = 15.0f;
const float kAnimationStep = 0.5f;
// The session's own text for a login that got no reply.
const wchar_t kLoginLost[] = L"Could not log in.";
const wchar_t kNetworkError[] =
    L"Network error, could not connect to server. Please check your internet connection settings.";

// The context has to be the very CVorlLoginState pointer that BuildPages puts into the callbacks.
// A void pointer carries no type, so a pointer to a base or another object would be misread here.
CVorlLoginState* Self(void* context)
{
    return (CVorlLoginState*)context;
}

int ToPage(CVorlLoginState* s, int page)
{
    s->SetPageByIndex(page);
    return 1;
}

int About(CWidget*, void* c) { Self(c)->ShowAbout(); return 1; }
int Quit(CWidget*, void* c);
int LoginVorl(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_LOGIN); }
int LoginFacebook(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_FACEBOOK); }
int CreateAccount(CWidget*, void* c) { Self(c)->StartRegistration(); return 1; }
int ToStart(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_START); }
int ToLogin(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_LOGIN); }
int ToAboutMenu(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_ABOUT_MENU); }
int ToAbout(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_ABOUT); }
int ToEmail(CWidget*, void* c) { return ToPage(Self(c), CVorlLoginState::PAGE_EMAIL); }
int Login(CWidget*, void* c) { Self(c)->StartLogin(); return 1; }
int Remember(CWidget*, void* c) { Self(c)->ToggleRemember(); return 1; }
int Cancel(CWidget*, void* c) { return Self(c)->CancelLogin(); }
int Forgot(CWidget*, void* c) { Self(c)->OpenForgotPassword(); return 1; }
int UpdateClient(CWidget*, void* c) { Self(c)->OpenUpdate(); return 1; }
int Sounds(CWidget*, void* c) { Self(c)->ToggleSounds(); return 1; }
int Vibrations(CWidget*, void* c) { Self(c)->ToggleVibrations(); return 1; }
int CloseMenu(CWidget*, void* c) { Self(c)->CloseAbout(); return 1; }
int Register(CWidget*, void* c) { Self(c)->StartEmailCheck(); return 1; }
int Agree(CWidget*, void* c) { Self(c)->ToggleAgree(); return 1; }
int Terms(CWidget*, void* c) { Self(c)->OpenTerms(); return 1; }
int Finish(CWidget*, void* c) { Self(c)->SendRegistration(); return 1; }
int Done(CWidget*, void* c);

struct SPageAction {
    int page;
    const char* name;
    TActionFunction fn;
};

// A name may stand here once per page, since BuildPages gives each page a registry of its own:
// "back" leads to the start from page 1 but cancels the login on page 2. The "about" action is not
// in the table because it is registered for all pages.
const SPageAction kActions[] = {
    { 0, "loginfacebook", LoginFacebook }, { 0, "loginvorlarcade", LoginVorl }, { 0, "createaccount", CreateAccount },
    { 0, "close", Quit },                  { 1, "login", Login },               { 1, "back", ToStart },
    { 1, "autologin", Remember },          { 2, "back", Cancel },               { 3, "back", ToLogin },
    { 3, "forgot", Forgot },               { 4, "back", ToStart },              { 5, "back", ToLogin },
    { 5, "updateclient", UpdateClient },   { 6, "sounds", Sounds },             { 6, "vibrations", Vibrations },
    { 6, "aboutbox", ToAbout },            { 6, "close", CloseMenu },           { 7, "back", ToAboutMenu },
    { 8, "back", ToStart },                { 8, "register", Register },         { 8, "agree", Agree },
    { 8, "terms", Terms },                 { 9, "back", ToEmail },              { 9, "finish", Finish },
    { 10, "back", Done },                  { 10, "finish", Done },
};

int Quit(CWidget*, void* c)
{
    CVorlLoginState* s = Self(c);
    if (s->application) s->application->Quit();
    return 1;
}

int Done(CWidget*, void* c)
{
    Self(c)->FinishRegistration();
    return 1;
}

// Null is accepted, so a FindChild result can be passed straight in. The kind is tested before the
// cast, so a layout that uses the name for another sort of widget yields null instead of a wrong
// cast.
CTextWidget* AsText(CWidget* w)
{
    return w && w->IsKindOf(CTextWidget::GetClassType()) ? (CTextWidget*)w : nullptr;
}


}

// The countdown starts at 2 for the first showing; Activate does not refill it, so coming back
// after an automatic login fills the fields without starting another. The animation step starts at
// 3, the last one, so that the first advance wraps to 0.
CVorlLoginState::CVorlLoginState()
    : application(nullptr), background(nullptr), autoLoginCountdown(2), reloginArmed(0), loggedIn(0),
      loginCancelled(0), emailCheckPending(0), registrationPending(0), emailCheckWait(0.0f),
      registrationWait(0.0f), currentPage(nullptr), savedPageIndex(0),
      usernameField(nullptr), passwordField(nullptr), rememberTick(nullptr), soundsTick(nullptr),
      vibrationsTick(nullptr), agreeTick(nullptr), agreeFlag(0), animationElapsed(0.0f), animationStep(3),
      connectingOverlay(nullptr), reloginTimer(kReloginPeriod), refusedCharShown(0),
      serverHost(VorlLobbyHost()), serverPort(VORL_LOBBY_PORT)
{
    for (int i = 0; i < PAGE_COUNT; i++) {
        pages[i] = nullptr;
        actionLists[i] = nullptr;
    }
}

CVorlLoginState::~CVorlLoginState() {}

// The new address is read at the next Connect; a link already up is left as it is.
void CVorlLoginState::SetServer(const CTarrowString& host, int port)
{
    serverHost = host;
    serverPort = port;
}

// Null until Init has accepted an application. The session is asked for anew on each use, because
// StartLogin and StartEmailCheck have it recreated and a kept pointer could be stale.
CVorlNetworkSession* CVorlLoginState::Session() const
{
    return application ? application->GetSession() : nullptr;
}

int CVorlLoginState::IsValidAccountName(const CTarrowString& text)
{
    return CVorlLoginRules::IsValidAccountName(text);
}

// --- life ---

TarrowResult CVorlLoginState::Init(CVorlApplication* app)
{
    // The cast gives null for a null application as well as for one of another type, and Init then
    // stops before anything else is set up.
    application = dynamic_cast<CVorlArcadeApplication*>(app);
    if (!application) return TARROW_ERR_ARGUMENT;
    CTarrowString keyFile;
    application->GetUserDataPath(keyFile, CTarrowString("login.key"));
    // The key file has to be known before Activate reads the remembered login.
    remembered.SetKeyFile(keyFile);
    return application->AddMediaPackForScreen(CTarrowString("vorllogin"));
}

void CVorlLoginState::Exit()
{
    ReleasePages();
}

int CVorlLoginState::Activate()
{
    // Flags of an earlier showing are cleared, or a leftover loggedIn would make the first Update
    // ask for the hand-over at once. The digests and the remembered user are kept for a repeated
    // login.
    loggedIn = 0;
    loginCancelled = 0;
    emailCheckPending = 0;
    registrationPending = 0;
    animationElapsed = 0.0f;
    animationStep = 3;
    if (CVorlNetworkSession* session = Session()) session->AddStatusObserver(this);
    ITarrowGraphicsContext* target = application ? application->GetDrawingTarget() : nullptr;
    // Without a drawing target the pages are laid out for 800 by 480. BuildPages also refuses a
    // missing application, so the code after the result check can use it unguarded.
    const TarrowResult built = BuildPages(target ? target->GetWidth() : 800, target ? target->GetHeight() : 480);
    if (built != TARROW_OK) return built;

    CVorlSettings* settings = application->GetSettings();
    if (!CVorlRememberedLogin::IsAutoLogin(settings)) {
        // With automatic login off, the countdown must not reach the step in Update that starts a
        // login.
        autoLoginCountdown = 0;
    } else {
        CTarrowString name, stored;
        remembered.Read(settings, name, stored);
        if (usernameField) usernameField->SetText(name);
        if (name.GetLength() > 0 && stored.GetLength() > 0) {
            if (passwordField) passwordField->SetText(CTarrowString(CVorlLoginRules::kMaskedPassword));
            digest = stored;
            digestUser = name;
            if (autoLoginCountdown > 0) SetPageByIndex(PAGE_LOGGING_IN);
        }
    }
    // Comes last, so that the user of a repeated login replaces the name just read from the
    // settings.
    ReloginIfArmed();
    return 1;
}

void CVorlLoginState::Deactivate()
{
    ReleasePages();
    if (CVorlNetworkSession* session = Session()) session->RemoveStatusObserver(this);
}

// --- pages ---

TarrowResult CVorlLoginState::BuildPages(int width, int height)
{
    if (!application) return TARROW_ERR_EMPTY;
    // A square screen counts as landscape. Once a surface is found the remaining names are
    // skipped, and ReleasePages sets the pointer back to null so that the next build chooses
    // again.
    if (width < height) {
        for (const char* name : kPortrait)
            if (!background) background = application->GetSurface(CTarrowString(name));
    } else {
        for (const char* name : kLandscape)
            if (!background) background = application->GetSurface(CTarrowString(name));
    }
    ITarrowGraphicsContext* target = application->GetDrawingTarget();
    const int screenHeight = target ? target->GetHeight() : height;

    for (int order = 0; order < PAGE_COUNT; order++) {
        const int page = kLoadOrder[order];
        CActionSequenceList* list = new (std::nothrow) CActionSequenceList();
        if (!list) return TARROW_ERR_MEMORY;
        // Stored before the layout is loaded, so that ReleasePages can delete the list even if
        // this page fails. The registry is local to the round, while the list stays and is updated
        // with its page.
        actionLists[page] = list;
        CActionRegistry registry;
        registry.SetSequenceList(list);
        registry.Register(CTarrowString("about"), CActionCallback(About, this), 1);
        for (const SPageAction& a : kActions)
            if (a.page == page) registry.Register(CTarrowString(a.name), CActionCallback(a.fn, this), 1);
        CLayoutDocument document;
        document.Init(application, &registry, nullptr);
        const int loaded = document.Load(CTarrowString(kPageFiles[page]));
        if (loaded == TARROW_OK) pages[page] = document.Build(width, height);
        // Unloaded before the result is looked at, so a failed load passes through here too. Pages
        // built in earlier rounds stay in the array until ReleasePages.
        document.Unload();
        if (loaded != TARROW_OK) return loaded;
        CWidget* root = pages[page];
        // A page that loaded but built no tree stays null; choosing it later leaves no current
        // page.
        if (!root) continue;

        if (page == PAGE_LOGIN) {
            usernameField = AsText(root->FindChild(CTarrowString("username-textbox"), -1));
            passwordField = AsText(root->FindChild(CTarrowString("password-textbox"), -1));
            rememberTick = root->FindChild(CTarrowString("icon-remember"), -1);
        } else if (page == PAGE_ABOUT_MENU) {
            soundsTick = root->FindChild(CTarrowString("sounds-tick"), -1);
            vibrationsTick = root->FindChild(CTarrowString("vibrations-tick"), -1);
        } else if (page == PAGE_ABOUT) {
            if (CTextWidget* info = AsText(root->FindChild(CTarrowString("app-info"), -1))) {
                IVorlGameState* game = application->GetGameState();
                CTarrowString text;
                // Without a game the text stays empty and replaces whatever the layout had there.
                if (game) text.Format(L"%s %s", game->GetName(), game->GetVersion());
                info->SetText(text);
            }
        } else if (page == PAGE_EMAIL) {
            agreeTick = root->FindChild(CTarrowString("agree-tick"), -1);
            // The flag outlives the widget, so an agreement given before a resize shows again on
            // the rebuilt page.
            if (agreeTick) agreeTick->SetVisible(agreeFlag);
        }
        // The button menu is moved to the bottom edge of the drawing target: with a height of 480
        // and a menu of 60 it lands at 420. The about menu page keeps the place its layout gives.
        if (page != PAGE_ABOUT_MENU)
            if (CWidget* menu = root->FindChild(CTarrowString("kl-button-menu"), -1))
                menu->MoveTo(0, screenHeight - menu->GetHeight());
    }
    // A build ends on the start page, so OnResize has to choose its former page again afterwards.
    currentPage = pages[PAGE_START];

    CVorlSettings* settings = application->GetSettings();
    // Defaults go in before the tick below reads the automatic login setting.
    CVorlRememberedLogin::AddDefaults(settings);
    if (rememberTick) rememberTick->SetVisible(CVorlRememberedLogin::IsAutoLogin(settings));
    // The tick disappears only when sounds and music are both muted; with one of them still on it
    // stays.
    if (soundsTick) soundsTick->SetVisible(!(application->AreSoundsMuted() && application->IsMusicMuted()));
    if (vibrationsTick) vibrationsTick->SetVisible(application->AreVibrationsEnabled());
    return TARROW_OK;
}

// Takes down what BuildPages made, including a build that stopped halfway, because null entries
// are skipped. Pointers are nulled as it goes, so Exit may call it again after Deactivate. The
// background goes back through the application instead of being deleted.
void CVorlLoginState::ReleasePages()
{
    if (application && background) application->ReleaseSurface(background);
    background = nullptr;
    for (int i = 0; i < PAGE_COUNT; i++) {
        if (pages[i]) {
            pages[i]->Release();
            delete pages[i];
            pages[i] = nullptr;
        }
        if (actionLists[i]) {
            actionLists[i]->DeleteAll();
            delete actionLists[i];
            actionLists[i] = nullptr;
        }
    }
    // These pointers lead into the trees deleted above and would dangle; the code that uses them
    // tests for null.
    currentPage = nullptr;
    usernameField = nullptr;
    passwordField = nullptr;
    rememberTick = nullptr;
    soundsTick = nullptr;
    vibrationsTick = nullptr;
    agreeTick = nullptr;
}

// An index out of range leaves the page as it is. A valid index whose page was not built sets
// null, and then nothing is drawn and input is ignored.
void CVorlLoginState::SetPageByIndex(int index)
{
    if (index < 0 || index >= PAGE_COUNT) return;
    currentPage = pages[index];
}

int CVorlLoginState::GetPageIndex() const
{
    // Testing currentPage first keeps a null current page from matching an unbuilt one. The result
    // is then 0, the same as for the first page, so callers that care test currentPage themselves.
    for (int i = 0; i < PAGE_COUNT; i++)
        if (currentPage && pages[i] == currentPage) return i;
    return 0;
}

CTextWidget* CVorlLoginState::FindText(int page, const char* name) const
{
    CWidget* root = GetPage(page);
    return root ? AsText(root->FindChild(CTarrowString(name), -1)) : nullptr;
}

// A missing page or field reads as an empty text, which the checks then treat like an unfilled
// field.
CTarrowString CVorlLoginState::FieldText(int page, const char* name) const
{
    CTextWidget* field = FindText(page, name);
    return field ? field->GetText() : CTarrowString();
}

void CVorlLoginState::SetFieldText(int page, const char* name, const CTarrowString& text)
{
    if (CTextWidget* field = FindText(page, name)) field->SetText(text);
}

void CVorlLoginState::EnableField(int page, const char* name, int on)
{
    if (CTextWidget* field = FindText(page, name)) field->SetEnabled(on);
}

void CVorlLoginState::SetFieldsEnabled(int on)
{
    if (usernameField) usernameField->SetEnabled(on);
    if (passwordField) passwordField->SetEnabled(on);
}

void CVorlLoginState::SetLoginError(const CTarrowString& message)
{
    // The message goes in as display text, and OnResize reads it back with the matching
    // GetDisplayText.
    if (CTextWidget* text = FindText(PAGE_FAILED, "error-text")) text->SetDisplayText(message);
}

void CVorlLoginState::ShowWelcome(const CTarrowString& playerName)
{
    if (!application) return;
    CTarrowString text;
    text.Format(L"Welcome, %s!\n\nTap the Vorl to access Lobby and game stats.", playerName);
    application->ShowToast(nullptr, text, 6.0f);
}

void CVorlLoginState::ShowMessage(const CTarrowString& text)
{
    if (!application) return;
    CVorlSimpleNotification* box = new (std::nothrow) CVorlSimpleNotification();
    if (!box) return;
    box->Setup(application, text);
    application->ShowModalNotification(box);
}

void CVorlLoginState::ShowMessage(const wchar_t* text)
{
    ShowMessage(CTarrowString(text));
}

// Returns 1 when a text was refused. It stops at the first one, so that two bad fields bring up a
// single box.
int CVorlLoginState::RefuseUncarried(const CTarrowString* texts, int count)
{
    for (int i = 0; i < count; i++)
        if (const wchar_t* message = CVorlLoginRules::CheckTypedText(texts[i])) {
            ShowMessage(message);
            return 1;
        }
    return 0;
}

// --- frame and input ---

void CVorlLoginState::SetAnimationText()
{
    static const wchar_t* const kSteps[] = { L"Logging in", L"Logging in .", L"Logging in ..", L"Logging in ..." };
    // "Logging in ..." is the widget's name in the layout, not its text, so the lookup keeps
    // working after the text has changed. The step must stay within 0 to 3, the size of the table.
    if (CTextWidget* text = FindText(PAGE_LOGGING_IN, "Logging in ...")) text->SetText(CTarrowString(kSteps[animationStep]));
}

int CVorlLoginState::Update(float dt)
{
    // After a login the screen does nothing but ask for the hand-over, frame after frame, until it
    // is left or OnLoginFailed clears the flag.
    if (loggedIn) {
        RequestSuspend();
        return 1;
    }
    if (currentPage && currentPage == pages[PAGE_LOGGING_IN]) {
        animationElapsed += dt;
        if (animationElapsed >= kAnimationStep) {
            // Runs 3, 0, 1, 2, 3: the first change, after 0.5, shows the text without dots, and
            // each later one adds a dot until it wraps.
            animationStep = animationStep >= 3 ? 0 : animationStep + 1;
            SetAnimationText();
            animationElapsed = 0.0f;
        }
    }
    if (currentPage) {
        // Taken before the page is updated, so that the action list belongs to the page that was
        // updated even if that update switches to another.
        const int index = GetPageIndex();
        currentPage->Update(dt);
        if (actionLists[index]) actionLists[index]->Update(dt);
    }
    UpdateReplyWaits(dt);
    // From 2, one frame only counts down to 1 and the next starts the login, which lets the
    // logging-in page appear before the connection is made.
    if (autoLoginCountdown > 1) {
        autoLoginCountdown--;
    } else if (autoLoginCountdown == 1) {
        if (usernameField && usernameField->GetText().GetLength() > 0 && digest.GetLength() > 0) {
            // Cleared before StartLogin, so a login that fails at once is not started again by the
            // next frame.
            autoLoginCountdown = 0;
            StartLogin();
        }
    }
    // While armed, a new login is set up each time the period of 15 runs out. OnPointerDown and
    // OnLoggedIn disarm it.
    if (reloginArmed && reloginTimer > 0.0f) {
        reloginTimer -= dt;
        if (reloginTimer <= 0.0f) {
            ReloginIfArmed();
            reloginTimer = kReloginPeriod;
        }
    }
    return 1;
}

void CVorlLoginState::Draw()
{
    ITarrowGraphicsContext* target = application ? application->GetDrawingTarget() : nullptr;
    if (!target) return;
    // The whole target is cleared to opaque black first, since there may be no background and it
    // need not cover the screen.
    target->Clear(0xFF000000u, nullptr);
    // A surface without width or height is not handed to Fit, which works from these sizes.
    if (background && background->GetWidth() > 0 && background->GetHeight() > 0) {
        const CTarrowRect r = CVorlTitleState::Fit(target->GetWidth(), target->GetHeight(), background->GetWidth(),
                                                   background->GetHeight(), 0);
        target->StretchBlit(&r, background, nullptr, 0);
    }
    if (currentPage) currentPage->DrawRoot(target);
}

int CVorlLoginState::OnResize(int width, int height)
{
    if (!currentPage) return 1;
    const int index = GetPageIndex();
    // The texts are copied out now because ReleasePages deletes the widgets that hold them. The
    // page is kept as an index for the same reason: its pointer will not survive.
    const CTarrowString name = usernameField ? usernameField->GetText() : CTarrowString();
    const CTarrowString password = passwordField ? passwordField->GetText() : CTarrowString();
    const CTarrowString email = FieldText(PAGE_EMAIL, "email-textbox");
    const CTarrowString newName = FieldText(PAGE_ACCOUNT, "username-textbox");
    const CTarrowString newPassword = FieldText(PAGE_ACCOUNT, "password-textbox");
    const CTarrowString error = FindText(PAGE_FAILED, "error-text") ? FindText(PAGE_FAILED, "error-text")->GetDisplayText()
                                                                    : CTarrowString();
    ReleasePages();
    BuildPages(width, height);
    SetPageByIndex(index);
    if (usernameField) usernameField->SetText(name);
    if (passwordField && password.GetLength() > 0) passwordField->SetText(password);
    SetFieldText(PAGE_EMAIL, "email-textbox", email);
    SetFieldText(PAGE_ACCOUNT, "username-textbox", newName);
    SetFieldText(PAGE_ACCOUNT, "password-textbox", newPassword);
    // The failure page keeps its message, the logging-in page its step.
    if (error.GetLength() > 0) SetLoginError(error);
    if (animationStep != 3) SetAnimationText();
    return 1;
}

int CVorlLoginState::OnPointerDown(int button, int x, int y)
{
    // Any press means the player has taken over, so the repeated login is called off, even if no
    // page is there to receive the press.
    reloginArmed = 0;
    if (!currentPage) return 1;
    // Changes x and y in place from screen to page coordinates, so it has to come before the
    // routing, here and in the two handlers below.
    currentPage->ParentToLocal(&x, &y);
    currentPage->RoutePointerDown(button, x, y);
    return 1;
}

int CVorlLoginState::OnPointerMove(int button, int x, int y)
{
    if (!currentPage) return 1;
    currentPage->ParentToLocal(&x, &y);
    currentPage->RoutePointerMove(button, x, y);
    return 1;
}

int CVorlLoginState::OnPointerUp(int button, int x, int y)
{
    if (!currentPage) return 1;
    currentPage->ParentToLocal(&x, &y);
    currentPage->RoutePointerUp(button, x, y);
    return 1;
}

int CVorlLoginState::OnKeyDown(int keysym)
{
    // No keysym gives the engine's Back code; the handset's back key sends Escape.
    const TarrowKeyCode code = TE_KeysymToKeyCode((unsigned)keysym);
    if (code != TARROW_KEY_BACK && code != TARROW_KEY_ESCAPE) return 1;
    if (!currentPage) return 1;
    bool known = false;
    // The loop starts at 1, so page 0 is not found and the back key quits the application there.
    // On the other pages it goes through AbortLogin, which also ends a connection still running.
    for (int i = 1; i < PAGE_COUNT; i++) known = known || currentPage == pages[i];
    if (!known) {
        if (application) application->Quit();
        return 1;
    }
    AbortLogin(PAGE_START);
    return 1;
}

int CVorlLoginState::OnChar(int character)
{
    if (!currentPage) return 1;
    if (character > 0xFF) {
        // The wire carries units up to U+00FF only: refused here, once per run of them.
        if (!refusedCharShown) {
            refusedCharShown = 1;
            const TarrowChar units[2] = { (TarrowChar)character, 0 };
            ShowMessage(CVorlLoginRules::CheckTypedText(CTarrowString(units)));
        }
        return 1;
    }
    // An accepted character ends the run, so the next refused one brings up the message again.
    refusedCharShown = 0;
    currentPage->RouteChar(character);
    return 1;
}

// --- login ---

int CVorlLoginState::StartLogin()
{
    if (!application) return 0;
    const CTarrowString name = usernameField ? usernameField->GetText() : CTarrowString();
    const CTarrowString password = passwordField ? passwordField->GetText() : CTarrowString();
    // With automatic login on, empty fields are let through, because OnSalt may still have a held
    // digest to send.
    if (!CVorlRememberedLogin::IsAutoLogin(application->GetSettings())) {
        if (const wchar_t* message = CVorlLoginRules::CheckLoginFields(name, password)) {
            ShowMessage(message);
            return 0;
        }
    }
    const CTarrowString typed[2] = { name, password };
    // Done before the session is replaced, so a text that cannot be sent leaves the present
    // connection alone.
    if (RefuseUncarried(typed, 2)) return 0;
    application->RecreateSession();
    if (CVorlNetworkSession* session = Session()) {
        // The observer has to be added again after RecreateSession; without it no status would
        // arrive and the salt would not be asked for.
        session->AddStatusObserver(this);
        if (session->Connect(serverHost, serverPort, this) != 1) {
            SetPageByIndex(PAGE_START);
            application->OnServerNotice(session, -1, 0, CTarrowString(kNetworkError));
            return 0;
        }
        // OnLobbyStatus asks for a salt only while this page is shown, so the page choice is part
        // of the login and not mere display.
        SetPageByIndex(PAGE_LOGGING_IN);
    }
    loginCancelled = 0;
    return 1;
}

// Returns to the login page rather than the start, so the player can correct the fields and try
// again.
int CVorlLoginState::CancelLogin()
{
    AbortLogin(PAGE_LOGIN);
    return 1;
}

void CVorlLoginState::AbortLogin(int page)
{
    // Cancelled before the link goes down, so its end is not taken for a failure.
    loginCancelled = 1;
    if (CVorlNetworkSession* session = Session()) {
        // The logout needs the link, so it is sent before the link is closed.
        session->SendLogout();
        session->Disconnect();
    }
    SetPageByIndex(page);
    // An automatic login not yet started is cancelled with it.
    autoLoginCountdown = 0;
    SetFieldsEnabled(1);
}

// Arming starts no login by itself: the next Activate sets one up at once, and on a screen already
// shown Update does so after a full period.
void CVorlLoginState::ArmRelogin(int on)
{
    reloginArmed = on ? 1 : 0;
    reloginTimer = kReloginPeriod;
}

void CVorlLoginState::ReloginIfArmed()
{
    // User and digest come from an earlier successful login on this object; without both there is
    // nothing to repeat. The flag stays set, so a failed attempt is followed by another after the
    // period.
    if (!reloginArmed || rememberedUser.GetLength() == 0 || rememberedDigest.GetLength() == 0) return;
    digest = rememberedDigest;
    digestUser = rememberedUser;
    autoLoginCountdown = 2;
    if (usernameField) usernameField->SetText(rememberedUser);
    if (passwordField) passwordField->SetText(CTarrowString(CVorlLoginRules::kMaskedPassword));
    SetPageByIndex(PAGE_LOGGING_IN);
}

void CVorlLoginState::OnLobbyStatus(CVorlNetworkSession* session, int state)
{
    // Only the low byte tells the state, so 0x103 is handled like 3.
    const int low = state & 0xFF;
    if (low == 1) {
        if (connectingOverlay) {
            connectingOverlay->Close();
            connectingOverlay = nullptr;
        }
    } else if (low == 3) {
        // The page shown tells what the new link was opened for: a login needs the salt first, an
        // e-mail check sends its address. On other pages nothing is asked.
        if (currentPage && currentPage == pages[PAGE_LOGGING_IN]) {
            session->RequestSalt(usernameField ? usernameField->GetText() : CTarrowString(), this);
        } else if (currentPage && currentPage == pages[PAGE_EMAIL] && emailCheckPending) {
            session->CheckEmail(FieldText(PAGE_EMAIL, "email-textbox"), CTarrowString(), this);
        }
    } else if (low == 0) {
        // The link went down: a check or registration waiting for it can be asked again.
        if (emailCheckPending) DropEmailCheck();
        if (registrationPending) DropRegistration();
        // A login waiting on this link (or made on it and not yet handed to
        // the lobby) gets no reply now: it failed, instead of animating until
        // a time-out that only a sent login starts.
        if (!loginCancelled && currentPage && currentPage == pages[PAGE_LOGGING_IN])
            OnLoginFailed(session, CTarrowString(kLoginLost));
    }
}

void CVorlLoginState::OnUpdateRequired(CVorlNetworkSession*, const CTarrowString& link)
{
    // Kept for OpenUpdate, which the update page's action calls later.
    updateLink = link;
    SetPageByIndex(PAGE_UPDATE);
}

void CVorlLoginState::OnLoginFailed(CVorlNetworkSession*, const CTarrowString& message)
{
    // A login that did not hold also takes back the hand-over it asked for.
    loggedIn = 0;
    ClearSuspendRequest();
    // The message is in place before its page is shown, and the fields are enabled again for
    // another try.
    SetLoginError(message);
    SetPageByIndex(PAGE_FAILED);
    SetFieldsEnabled(1);
}

void CVorlLoginState::OnSalt(CVorlNetworkSession* session, const CTarrowString& salt)
{
    const CTarrowString name = usernameField ? usernameField->GetText() : CTarrowString();
    const CTarrowString password = passwordField ? passwordField->GetText() : CTarrowString();
    // ChooseDigest gets the held digest as input and writes its result through a reference, so a
    // separate string keeps the two from being the same object.
    CTarrowString chosen;
    CVorlLoginRules::ChooseDigest(name, password, salt, digest, digestUser, chosen);
    digest = chosen;
    digestUser = name;
    session->Login(name, digest, this);
}

void CVorlLoginState::OnLoggedIn(CVorlNetworkSession*, int, const CTarrowString& playerName, const CTarrowString&,
                                 const CTarrowString&, const CTarrowString&, int)
{
    // A login the player cancelled is neither remembered nor welcomed.
    if (loginCancelled) return;
    loggedIn = 1;
    const CTarrowString name = usernameField ? usernameField->GetText() : digestUser;
    // Kept in memory whatever the automatic login setting says, since ReloginIfArmed works from
    // these two. The setting decides only what is written to the settings below.
    rememberedUser = name;
    rememberedDigest = digest;
    reloginArmed = 0;
    CVorlSettings* settings = application ? application->GetSettings() : nullptr;
    if (CVorlRememberedLogin::IsAutoLogin(settings)) remembered.Write(settings, name, digest);
    else CVorlRememberedLogin::Forget(settings);
    if (settings) {
        // The login is saved before the counter is touched, and a second save follows with the new
        // count.
        settings->Save();
        CVorlSettingsEntry* times = settings->FindEntry(CTarrowString("__Vorl_TimesLoggedIn"));
        // A first login finds no entry and adds one with 1; the next one turns 1 into 2.
        if (times) times->SetInt(times->GetInt() + 1);
        else if ((times = settings->AddEntry(CTarrowString("__Vorl_TimesLoggedIn")))) times->SetInt(1);
        settings->Save();
    }
    ShowWelcome(playerName);
}

// --- toggles, about, links ---

void CVorlLoginState::ShowAbout()
{
    // "about" can be pressed on the about pages too. Saving their index would make CloseAbout lead
    // back into them, so the page from before is kept: opened from page 1, it stays 1.
    if (currentPage != pages[PAGE_ABOUT_MENU] && currentPage != pages[PAGE_ABOUT]) savedPageIndex = GetPageIndex();
    SetPageByIndex(PAGE_ABOUT_MENU);
}

void CVorlLoginState::CloseAbout()
{
    SetPageByIndex(savedPageIndex);
}

void CVorlLoginState::ToggleRemember()
{
    if (!rememberTick || !application) return;
    // The tick is flipped first and the setting copies it. Switching it off also drops the stored
    // login, while the digest held in memory remains for this run.
    rememberTick->SetVisible(!rememberTick->IsVisible());
    CVorlSettings* settings = application->GetSettings();
    CVorlRememberedLogin::SetAutoLogin(settings, rememberTick->IsVisible());
    if (!rememberTick->IsVisible()) CVorlRememberedLogin::Forget(settings);
}

void CVorlLoginState::ToggleSounds()
{
    if (!soundsTick || !application) return;
    const int visible = soundsTick->IsVisible();
    // A visible tick means sound is on, so its old state is the new muted state: 1 mutes
    // everything and hides the tick, 0 does the reverse.
    application->SetAllMuted(visible);
    soundsTick->SetVisible(!visible);
}

void CVorlLoginState::ToggleVibrations()
{
    if (!application) return;
    application->SetVibrationsEnabled(!application->AreVibrationsEnabled());
    // Read back from the application rather than flipped, so the tick follows the real setting;
    // the switch also works without a tick.
    if (vibrationsTick) vibrationsTick->SetVisible(application->AreVibrationsEnabled());
}

void CVorlLoginState::OpenForgotPassword()
{
    CVorlNetworkSession* session = Session();
    CVorlDevice* device = application ? application->GetDevice() : nullptr;
    if (!device) return;
    // The path ends in '&' so that the session's query can follow directly. The path is copied as
    // it is, and without a session the query is empty.
    device->OpenUrl(CVorlLoginRules::MakeWebLink("/api/forward.php?link=forgot&",
                                                 session ? session->GetLinkQuery() : CTarrowString()));
}

void CVorlLoginState::OpenTerms()
{
    CVorlDevice* device = application ? application->GetDevice() : nullptr;
    if (device) device->OpenUrl(CVorlLoginRules::MakeWebLink("/info/terms", CTarrowString()));
}

void CVorlLoginState::OpenUpdate()
{
    CVorlDevice* device = application ? application->GetDevice() : nullptr;
    // Does nothing until OnUpdateRequired has delivered a link.
    if (device && Session() && updateLink.GetLength() > 0) device->OpenUrl(updateLink);
}

// --- registration ---

void CVorlLoginState::StartRegistration()
{
    // The agreement is asked for again with each new registration. Flag and tick are cleared
    // together, since a rebuilt page sets its tick from the flag.
    agreeFlag = 0;
    if (agreeTick) agreeTick->SetVisible(0);
    SetPageByIndex(PAGE_EMAIL);
}

void CVorlLoginState::ToggleAgree()
{
    agreeFlag = agreeFlag ? 0 : 1;
    if (agreeTick) agreeTick->SetVisible(agreeFlag);
}

void CVorlLoginState::StartEmailCheck()
{
    // A second press while a check is running would replace the session that its reply is to come
    // through.
    if (emailCheckPending || !application) return;
    const CTarrowString email = FieldText(PAGE_EMAIL, "email-textbox");
    // The agreement is read from the tick, so a page without one counts as not agreed.
    if (const wchar_t* message = CVorlLoginRules::CheckEmail(email, agreeTick && agreeTick->IsVisible())) {
        ShowMessage(message);
        return;
    }
    application->RecreateSession();
    CVorlNetworkSession* session = Session();
    if (!session) return;
    session->AddStatusObserver(this);
    // Locked until the check ends, because the address is read from the field again once the link
    // is up, and it must still be the one checked here.
    EnableField(PAGE_EMAIL, "email-textbox", 0);
    // Set before Connect: OnLobbyStatus sends the address only for a pending check.
    emailCheckPending = 1;
    // As long as a login waits for its reply.
    emailCheckWait = CVorlNetworkSession::LOGIN_TIMEOUT;
    if (session->Connect(serverHost, serverPort, this) != 1) {
        // No link: the check can be asked again at once.
        DropEmailCheck();
        application->OnServerNotice(session, -1, 0, CTarrowString(kNetworkError));
    }
}

// The one way out of a pending check, used for a reply, a lost link, a failed connection and a
// time-out alike, so that the flag and the locked field cannot get out of step.
void CVorlLoginState::DropEmailCheck()
{
    emailCheckPending = 0;
    EnableField(PAGE_EMAIL, "email-textbox", 1);
}

void CVorlLoginState::OnEmailChecked(CVorlNetworkSession*, int code, const CTarrowString& salt)
{
    if (code == 1) {
        // SendRegistration hashes the new password with this salt, so it must be stored before the
        // account page can be used.
        registrationSalt = salt;
        SetPageByIndex(PAGE_ACCOUNT);
    } else if (const wchar_t* message = CVorlLoginRules::EmailCheckText(code)) {
        ShowMessage(message);
    }
    // Runs for each code, including those without a message; the player then stays on the e-mail
    // page and can ask again.
    DropEmailCheck();
}

void CVorlLoginState::SendRegistration()
{
    if (registrationPending) return;
    const CTarrowString name = FieldText(PAGE_ACCOUNT, "username-textbox");
    const CTarrowString password = FieldText(PAGE_ACCOUNT, "password-textbox");
    // The address is still in the field of the e-mail page, which is why that field is not emptied
    // before FinishRegistration.
    const CTarrowString email = FieldText(PAGE_EMAIL, "email-textbox");
    if (const wchar_t* message = CVorlLoginRules::CheckRegistration(name, password)) {
        ShowMessage(message);
        return;
    }
    registrationPending = 1;
    registrationWait = CVorlNetworkSession::LOGIN_TIMEOUT;
    // No connection is made here; the session opened for the e-mail check is used. If there is
    // none, nothing is sent and the wait set above runs out in UpdateReplyWaits.
    if (CVorlNetworkSession* session = Session()) {
        CTarrowString newDigest;
        CVorlNetworkSession::HashPassword(newDigest, password, registrationSalt);
        session->Register(name, email, newDigest, CTarrowString(), CTarrowString(), 0);
    }
}

void CVorlLoginState::DropRegistration()
{
    registrationPending = 0;
    EnableField(PAGE_ACCOUNT, "username-textbox", 1);
    EnableField(PAGE_ACCOUNT, "password-textbox", 1);
}

void CVorlLoginState::UpdateReplyWaits(float dt)
{
    // A reply that never comes on a live link would leave the ask pending
    // until the screen is shown anew: "register" and "finish" would do nothing.
    int ranOut = 0;
    // The wait shrinks only while its request is pending, because the subtraction stands behind
    // the flag. Should both run out in one frame, a single notice is shown.
    if (emailCheckPending && (emailCheckWait -= dt) <= 0.0f) {
        DropEmailCheck();
        ranOut = 1;
    }
    if (registrationPending && (registrationWait -= dt) <= 0.0f) {
        DropRegistration();
        ranOut = 1;
    }
    if (ranOut && application) application->OnServerNotice(Session(), -1, 0, CTarrowString(kNetworkError));
}

void CVorlLoginState::OnRegistered(CVorlNetworkSession*, int code, const CTarrowString&)
{
    // Dropped before the code is judged, so that after a name already in use the player can change
    // it and press "finish" again.
    DropRegistration();
    if (const wchar_t* message = CVorlLoginRules::RegistrationText(code)) ShowMessage(message);
    else SetPageByIndex(PAGE_DONE);
}

void CVorlLoginState::FinishRegistration()
{
    // Both texts are copied to the login page before their fields are emptied, so the player can
    // log in without typing them again. The next registration starts with blank fields.
    const CTarrowString name = FieldText(PAGE_ACCOUNT, "username-textbox");
    const CTarrowString password = FieldText(PAGE_ACCOUNT, "password-textbox");
    if (usernameField) usernameField->SetText(name);
    if (passwordField) passwordField->SetText(password);
    SetFieldText(PAGE_EMAIL, "email-textbox", CTarrowString());
    SetFieldText(PAGE_ACCOUNT, "username-textbox", CTarrowString());
    SetFieldText(PAGE_ACCOUNT, "password-textbox", CTarrowString());
    SetPageByIndex(PAGE_LOGIN);
}
