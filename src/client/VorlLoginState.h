#ifndef TARROW_CLIENT_VORLLOGINSTATE_H
#define TARROW_CLIENT_VORLLOGINSTATE_H

#include <stdint.h>

#include "client/IVorlLoginScreen.h"
#include "client/VorlRememberedLogin.h"
#include "core/TarrowString.h"
#include "net/VorlNetworkSession.h"

class CActionSequenceList;
class CTarrowSurface;
class CTextWidget;
class CVorlArcadeApplication;
class CVorlNotification;
class CWidget;

/*
 * The sign-in screen before the lobby ("vorllogin" pack): eleven pages, each
 * a layout with its own action list. A login connects the lobby link, asks
 * for the account's salt on the accepted hello, sends the salted digest and,
 * on success, remembers the login when asked, shows the welcome toast and
 * suspends itself so the lobby comes to the front. Registration runs on
 * pages 8 to 10. The screen is the session's login observer for its
 * requests and a status observer while it is in front. Main thread only.
 *
 * Pages: 0 start, 1 login form, 2 logging in, 3 login failed, 4 Facebook,
 * 5 update required, 6 about menu, 7 about page, 8-10 registration.
 *
 * The remembered digest is stored sealed (CVorlRememberedLogin), and the
 * password field's "*****" stands for it only while the user name is the
 * one it belongs to.
 */
class CVorlLoginState : public IVorlLoginScreen,
                        public CVorlNetworkSession::StatusObserver,
                        public CVorlNetworkSession::LoginObserver {
public:
    enum { PAGE_COUNT = 11 };
    enum {
        PAGE_START = 0, PAGE_LOGIN = 1, PAGE_LOGGING_IN = 2, PAGE_FAILED = 3, PAGE_FACEBOOK = 4,
        PAGE_UPDATE = 5, PAGE_ABOUT_MENU = 6, PAGE_ABOUT = 7, PAGE_EMAIL = 8, PAGE_ACCOUNT = 9, PAGE_DONE = 10
    };

    CVorlLoginState();
    ~CVorlLoginState() override;

    // IVorlState.
    TarrowResult Init(CVorlApplication* app) override;
    void Exit() override;
    int Activate() override;
    void Deactivate() override;
    int Update(float dt) override;
    void Draw() override;
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    // Only Back acts: quits on page 0, else logs out and shows page 0.
    int OnKeyDown(int keysym) override;
    // To the focused field; a character the wire cannot carry is refused with a message.
    int OnChar(int character) override;

    // StatusObserver.
    void OnLobbyStatus(CVorlNetworkSession* session, int state) override;
    void OnGameStatus(CVorlNetworkSession*, int) override {}
    void OnServerNotice(CVorlNetworkSession*, int, int, const CTarrowString&) override {}

    // LoginObserver.
    void OnUpdateRequired(CVorlNetworkSession* session, const CTarrowString& link) override;
    void OnLoginFailed(CVorlNetworkSession* session, const CTarrowString& message) override;
    void OnSalt(CVorlNetworkSession* session, const CTarrowString& salt) override;
    void OnLoggedIn(CVorlNetworkSession* session, int playerId, const CTarrowString& name,
                    const CTarrowString& token, const CTarrowString& text2, const CTarrowString& text5,
                    int number4) override;
    void OnEmailChecked(CVorlNetworkSession* session, int code, const CTarrowString& salt) override;
    void OnRegistered(CVorlNetworkSession* session, int code, const CTarrowString& text) override;

    // IVorlLoginScreen: 1 arms the repeated login (every 15 s).
    void ArmRelogin(int on) override;
    int IsReloginArmed() const { return reloginArmed; }
    void OnLogoutRequested() {}

    // The lobby server the screen connects to (the build's host, port 5000).
    void SetServer(const CTarrowString& host, int port);

    // Pages.
    void SetPageByIndex(int index);
    int GetPageIndex() const;
    CWidget* GetPage(int index) const { return index >= 0 && index < PAGE_COUNT ? pages[index] : nullptr; }
    CWidget* GetCurrentPage() const { return currentPage; }
    void SetLoginError(const CTarrowString& message);
    void ShowWelcome(const CTarrowString& playerName);
    // Builds the eleven pages for the size; the first Load failure's result.
    TarrowResult BuildPages(int width, int height);
    void ReleasePages();

    // Flows.
    int StartLogin();
    int CancelLogin();
    void ReloginIfArmed();
    // "createaccount": page 8 with the agreement cleared.
    void StartRegistration();
    // "register" on page 8: the local checks, then connect; the check goes on the accepted hello.
    void StartEmailCheck();
    // "finish" on page 9.
    void SendRegistration();
    // The registration no longer waits for its reply: its fields are enabled.
    void DropRegistration();
    // Counts the replies' waits down; an ask whose wait ran out is dropped.
    void UpdateReplyWaits(float dt);
    // "back" or "finish" on page 10: the new account to the login form.
    void FinishRegistration();
    void ShowAbout();
    void CloseAbout();
    void ToggleRemember();
    void ToggleSounds();
    void ToggleVibrations();
    void ToggleAgree();
    void OpenForgotPassword();
    void OpenTerms();
    void OpenUpdate();
    void ShowMessage(const CTarrowString& text);
    void ShowMessage(const wchar_t* text);

    static int IsValidAccountName(const CTarrowString& text);

    CVorlArcadeApplication* application;
    CTarrowSurface* background;
    int32_t autoLoginCountdown;
    int32_t reloginArmed;
    int32_t loggedIn;
    int32_t loginCancelled;
    int32_t emailCheckPending;
    int32_t registrationPending;
    // Frame seconds left for the pending e-mail check's and registration's
    // replies: when one runs out, that ask is dropped (it can be made again)
    // and the network message is shown.
    float emailCheckWait;
    float registrationWait;
    CTarrowString registrationSalt;
    CTarrowString rememberedUser;
    // The digest of the last successful login, which a re-login sends.
    CTarrowString rememberedDigest;
    CTarrowString digest;
    // The user the digest belongs to; "*****" reuses it only for that user.
    CTarrowString digestUser;
    CTarrowString updateLink;
    CWidget* pages[PAGE_COUNT];
    CActionSequenceList* actionLists[PAGE_COUNT];
    CWidget* currentPage;
    int32_t savedPageIndex;
    CTextWidget* usernameField;
    CTextWidget* passwordField;
    CWidget* rememberTick;
    CWidget* soundsTick;
    CWidget* vibrationsTick;
    CWidget* agreeTick;
    int32_t agreeFlag;
    float animationElapsed;
    int32_t animationStep;
    CVorlNotification* connectingOverlay;
    float reloginTimer;
    int32_t refusedCharShown;
    CVorlRememberedLogin remembered;
    CTarrowString serverHost;
    int32_t serverPort;

private:
    CVorlNetworkSession* Session() const;
    CTextWidget* FindText(int page, const char* name) const;
    CTarrowString FieldText(int page, const char* name) const;
    void SetFieldText(int page, const char* name, const CTarrowString& text);
    void SetFieldsEnabled(int on);
    void EnableField(int page, const char* name, int on);
    void SetAnimationText();
    // The first typed text of the list that cannot travel; shows the message.
    int RefuseUncarried(const CTarrowString* texts, int count);
    // Log-out, disconnection, the page, login cancelled, the fields enabled.
    void AbortLogin(int page);
    // E-mail check given up (the link went down or never came up).
    void DropEmailCheck();
};

#endif
