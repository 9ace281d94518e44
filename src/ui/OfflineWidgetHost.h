#ifndef TARROW_UI_OFFLINEWIDGETHOST_H
#define TARROW_UI_OFFLINEWIDGETHOST_H

#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"

// The application for building layouts away from a screen (tools, benchmarks,
// fuzzing): no window, no sound, no network session; files from a reader of
// the caller's; no surfaces, fonts, sounds or shaders; a device that names the
// handset's system (so device conditions of imports hold) and ignores
// vibrations and links.
class COfflineWidgetHost : public IWidgetHost {
public:
    // Files only; every media look-up gives none.
    class CResources : public IWidgetResources {
    public:
        ITarrowResourceReader* files = nullptr;   // not owned; null: no files
        int ReadFile(const CTarrowString& name, uint8_t** data) override;
        CTarrowSurface* GetSurface(const CTarrowString&, CTarrowRect*) override { return nullptr; }
        int AddRefSurface(CTarrowSurface* s) override { return s ? 0 : 1; }
        int ReleaseSurface(CTarrowSurface* s) override { return s ? 0 : 1; }
        CTarrowBitmapFont* GetFont(const CTarrowString&) override { return nullptr; }
        int AddRefFont(CTarrowBitmapFont* f) override { return f ? 0 : 1; }
        int ReleaseFont(CTarrowBitmapFont* f) override { return f ? 0 : 1; }
        ITarrowSoundSource* GetSound(const CTarrowString&) override { return nullptr; }
        int ReleaseSound(ITarrowSoundSource* s) override { return s ? 0 : 1; }
        CTarrowShaderProgram* GetShader(const CTarrowString&) override { return nullptr; }
        void AddShader(const CTarrowString&, CTarrowShaderProgram*) override {}
        int ReleaseShader(CTarrowShaderProgram* p) override { return p ? 0 : 1; }
    };
    class CDevice : public IWidgetDevice {
    public:
        void Vibrate(int) override {}
        void OpenUrl(const CTarrowString&) override {}
        void GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei, CTarrowString& osName,
                           CTarrowString& osVersion, CTarrowString& extra) override;
    };

    explicit COfflineWidgetHost(ITarrowResourceReader* files = nullptr) { resources.files = files; }
    void SetFiles(ITarrowResourceReader* files) { resources.files = files; }
    // Resources of the caller's in place of the file-only ones (not owned; null: back to those).
    void SetResources(IWidgetResources* r) { other = r; }

    ITarrowApplication* GetEngineApplication() override { return nullptr; }
    IWidgetResources* GetResources() override { return other ? other : &resources; }
    IWidgetDevice* GetDevice() override { return &device; }
    CTarrowSoundEngine* GetSoundEngine() override { return nullptr; }
    int GetGameId() override { return 0; }
    int GetReleaseId() override { return 0; }
    CTarrowString GetResellerId() override;
    CTarrowString GetApplicationToken() override;
    CTarrowString GetApplicationCheck() override;
    int HasNetworkSession() override { return 0; }

private:
    CResources resources;
    CDevice device;
    IWidgetResources* other = nullptr;
};

#endif
