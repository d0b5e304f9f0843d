#pragma once
// The one object through which the client drives libobs: opens the profile configuration, resets
// audio and video, loads the plug-in modules, owns the streaming service and the output handler,
// relays libobs's global and per-scene signals as Qt signals, draws the lecture preview, and starts
// and stops streaming and recording. GUI thread, except the signal relays and the draw callback,
// which run on libobs threads and only emit or read the preview layout.

#include <platform/configfiles.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <obs.hpp>
#include <util/config-file.h>
#include <util/platform.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BasicOutputHandler;
class RemoteTextThread;
class OBSQTDisplay;
class QThread;
class QTimer;

Q_DECLARE_METATYPE(OBSSource)
Q_DECLARE_METATYPE(OBSScene)
Q_DECLARE_METATYPE(OBSSceneItem)

class OBSBasic : public QObject {
    Q_OBJECT
public:
    explicit OBSBasic(QObject *parent = nullptr);
    ~OBSBasic() override;

    // Wiring by the main frame, before Init.
    void SetPreviewWinId(WId id) { previewWinId = id; }
    WId GetPreviewWinId() const { return previewWinId; }
    void SetPreview(QWidget *widget);
    QWidget *GetPreview() const { return preview; }
    void SetMainWidget(QWidget *widget);   // also installs the engine as its event filter
    QWidget *GetMainWidget() const { return mainWidget; }

    // Starts the engine; throws a const char* text for the user on failure.
    void Init();

    config_t *Config() const { return profileConfig.get(); }
    bool StreamingActive() const;
    bool RecordingActive() const;
    int LastRecordingStopCode() const;   // as the recording output's last "stop" reported it
    BasicOutputHandler *Outputs() const { return outputs.get(); }

    // Profile configuration and media reset.
    bool OpenProfileConfig();
    bool SetProfileDefaults();
    bool ResetAudio();
    virtual int ResetVideo();   // libobs's reset code, 0 on success
    void GetConfiguredFPS(uint32_t &num, uint32_t &den) const;
    void GetFPSCommon(uint32_t &num, uint32_t &den) const;
    void GetFPSFraction(uint32_t &num, uint32_t &den) const;
    void GetFPSInteger(uint32_t &num, uint32_t &den) const;
    void ResetAudioDevice(const char *sourceId, const char *deviceId, const char *deviceDesc, int channel);

    // The start-up text for a failed video reset, null for success.
    static const char *VideoResetErrorText(int code);

    void ResizePreview(uint32_t baseWidth, uint32_t baseHeight);
    int GetRealRenderRate() const;

    obs_service_t *GetService();
    void SetService(obs_service_t *newService);
    void SaveService();
    bool LoadService();
    bool InitService();

    // The update check against the configured feed and the log upload (over TLS only); their
    // outcome is only reported through CheckForUpdatesFinish and UploadLogFinish. GUI thread; they
    // never wait for a transfer.
    void CheckUpdatesIfDue();
    void StartUpdateCheck();
    void UploadLogFile(const char *file);
    // Whether a check is due: more than four days since the last, or a check by an older libobs.
    static bool UpdateCheckDue(uint32_t lastVersion, int64_t lastCheck, int64_t now);

    void CreateBasicScene();
    void AddModulePaths();
    // Loads the modules found in the folders AddModulePaths added, and nothing from libobs's own
    // default folders; modules the client never uses stay unloaded, and FFmpeg's waits for the
    // advanced output (ResetOutputs loads it). Returns the names of the modules loaded.
    std::vector<std::string> LoadModules();
    void ResetOutputs();

    // Preview drawing; RenderPreview runs on the graphics thread.
    static void RenderPreview(void *data, uint32_t cx, uint32_t cy);
    void CreatePrimitives();
    void DrawBlackBox(float width, float height);

    // Preview layout in device pixels: written on the GUI thread when the preview is resized, read by
    // the graphics thread each frame (a frame may take the old and the new values, the next is whole).
    std::atomic<int> previewLeft{0};
    std::atomic<int> previewTop{0};
    std::atomic<int> previewWidth{0};
    std::atomic<int> previewHeight{0};
    std::atomic<float> previewScale{0.0f};
    gs_vertbuffer_t *unitSquare = nullptr;
    gs_vertbuffer_t *unitCircle = nullptr;
    gs_vertbuffer_t *markerTriangle = nullptr;

Q_SIGNALS:
    void StreamingInitialize();
    void StreamingStarted();
    void StreamingStoped(int errorcode);
    void RecordingStarted();
    void RecordingStoped();
    void CPUUsage(double d);
    void SourceAdded(OBSSource source);
    void SourceRemoved(OBSSource source);
    void SourceActivated(OBSSource source);
    void SourceDeactivated(OBSSource source);
    void SourceRenamed(QString newName, QString prevName);
    void ChannelChanged(OBSSource source);
    void SceneReordered(OBSScene scene);
    void SceneItemAdded(OBSSceneItem item);
    void SceneItemSettingsAdded(OBSSceneItem item);
    void SceneItemRemoved(OBSSceneItem item);
    void SceneItemSelected(OBSScene scene, OBSSceneItem item, bool enable);
    void SceneItemDeselected(OBSScene scene, OBSSceneItem item, bool enable);
    void CheckForUpdatesStart();
    void CheckForUpdatesFinish(QString text, QString error);
    void UploadLogStart();
    void UploadLogFinish(QString text, QString error);
    void Initialized();

public Q_SLOTS:
    void StartStreaming();
    void StopStreaming();
    void StreamingStart();
    void StreamingStop(int errorcode);
    void StartRecording();
    void StopRecording();
    void RecordingStart();
    void RecordingStop();
    void SaveProject();
    void UpdateCPUUsage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectCoreSignals();
    void ConnectSceneSignals(obs_source_t *source);
    void DropSceneSignals(obs_source_t *source);
    void OnDisplayCreated(OBSQTDisplay *display);
    // Starts the transfer; it sends once the previous one of its kind has ended. Never waits.
    void StartAfter(QPointer<QThread> &slot, RemoteTextThread *thread);
    // Gives up the update check and log uploads still running and lets their threads end.
    void AbortTransfers();
    void WaitForRelease(QElapsedTimer &startAsked);   // polls until the outputs with a start pending are free
    void StartReleasedOutputs();

    static void SourceCreated(void *data, calldata_t *params);
    static void SourceRemovedRelay(void *data, calldata_t *params);
    static void SourceDestroyedRelay(void *data, calldata_t *params);
    static void ChannelChangedRelay(void *data, calldata_t *params);
    static void SourceActivatedRelay(void *data, calldata_t *params);
    static void SourceDeactivatedRelay(void *data, calldata_t *params);
    static void SourceRenamedRelay(void *data, calldata_t *params);
    static void SceneItemAddedRelay(void *data, calldata_t *params);
    static void SceneItemSettingsAddedRelay(void *data, calldata_t *params);
    static void SceneItemRemovedRelay(void *data, calldata_t *params);
    static void SceneItemSelectedRelay(void *data, calldata_t *params);
    static void SceneItemDeselectedRelay(void *data, calldata_t *params);
    static void SceneReorderedRelay(void *data, calldata_t *params);

    struct ConfigClose {
        void operator()(config_t *config) const { platform::CloseConfigFile(config); }
    };

    std::vector<OBSSignal> coreSignalHandles;
    std::mutex sceneSignalMutex;   // guards sceneSignalHandles; relays run on libobs threads
    std::map<obs_source_t *, std::vector<std::shared_ptr<OBSSignal>>> sceneSignalHandles;
    std::unique_ptr<config_t, ConfigClose> profileConfig;
    OBSService service;
    std::unique_ptr<BasicOutputHandler> outputs;
    QPointer<QThread> updateThread;
    QPointer<QThread> uploadThread;
    QPointer<QTimer> cpuTimer;
    // A start asked after a stop, while libobs still releases that output, waits for the release.
    QTimer *releaseTimer = nullptr;
    QElapsedTimer streamReleaseClock;   // since its pending start was asked: each start waits its own turn
    QElapsedTimer recordReleaseClock;
    bool streamReleasing = false;   // a stop was asked or reported since the last start
    bool recordReleasing = false;
    bool streamStartPending = false;
    bool recordStartPending = false;
    os_cpu_usage_info_t *cpuInfo = nullptr;
    WId previewWinId = 0;
    QWidget *preview = nullptr;
    QPointer<OBSQTDisplay> previewDisplay;   // the preview as a display widget
    std::atomic<OBSQTDisplay *> renderTarget{nullptr};   // what RenderPreview draws the hooks of
    QWidget *mainWidget = nullptr;
    std::vector<std::string> moduleBinaryFolders;   // the only folders modules load from
};
