/*
 * Brings the engine up on libobs and takes it down again: profile, audio, video, modules, outputs,
 * service and a first scene, in the order Init needs. The start and stop slots pass work to the
 * current outputs object; a start asked while libobs still releases the last output is kept
 * pending and retried from a timer. Relays called on libobs's threads turn its signals into Qt
 * signals that carry references of their own. Connections to single scenes are kept by source
 * under a mutex, as those threads add and drop them.
 */
#include "engine/obsbasic.h"

#include "engine/remotetextthread.h"

#include "engine/qtdisplay.h"
#include "engine/advancedoutput.h"
#include "engine/simpleoutput.h"

#include <api/sharedholders.h>
#include <obs-ext/obs-ext.h>
#include <platform/configfiles.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>
#include <shell/errorbox.h>
#include <shell/obsapp.h>
#include <shell/platformhelpers.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <util/dstr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace {

constexpr int CpuSampleIntervalMs = 3000;
// A start asked while libobs still releases the previous output polls for the output's release
// this often, and gives up after the limit.
constexpr int ReleasePollMs = 50;
constexpr qint64 ReleaseWaitLimitMs = 15000;
// The same number as FirstCheckedVersion of the update check, so the value stored at exit does not
// count as older than it.
constexpr int LastVersion = 720899;   // 0.11.3 as major << 24 | minor << 16 | patch

// The pointer is borrowed and good only during the signal; a relay that passes it on wraps it in a
// holder first.
obs_source_t *SourceParam(calldata_t *params, const char *name = "source")
{
    return static_cast<obs_source_t *>(calldata_ptr(params, name));
}

// Modules staged with the program that the client never uses: the camera source opens its devices
// itself, and scenes switch without transitions.
const char *const UnusedModules[] = {"linux-v4l2", "obs-transitions"};
// Modules only one setting needs, loaded when it is first chosen: FFmpeg's output serves only the
// advanced output's FFmpeg recording, and loading it pulls in some sixty libraries (a tenth of a
// second and more of the start).
const char *const OnDemandModules[] = {"obs-ffmpeg"};

// The array's length is deduced, so a name added to either list needs no other change.
template <size_t N> bool Listed(const char *const (&names)[N], const char *name)
{
    return std::any_of(std::begin(names), std::end(names), [name](const char *listed) { return strcmp(listed, name) == 0; });
}

// Where the on-demand modules were found, by name; libobs's module list is process-wide, so is this.
std::map<std::string, std::pair<std::string, std::string>> &OnDemandModulePaths()
{
    static std::map<std::string, std::pair<std::string, std::string>> paths;
    return paths;
}

// Opening loads the library and initializing lets it register its types; a module counts as loaded
// only when both succeed.
bool OpenAndInitModule(const char *name, const char *binPath, const char *dataPath)
{
    obs_module_t *module = nullptr;
    const int result = obs_open_module(&module, binPath, dataPath);
    if (result != MODULE_SUCCESS) {
        blog(LOG_WARNING, "Failed to load module '%s' (%d)", binPath, result);
        return false;
    }
    if (!obs_init_module(module)) {
        blog(LOG_WARNING, "Failed to initialize module '%s'", name);
        return false;
    }
    return true;
}

// Loads an on-demand module found by the last LoadModules; true when it is loaded (already or now).
bool LoadModuleOnDemand(const char *name)
{
    if (obs_get_module(name))
        return true;
    // Empty until LoadModules has scanned the folders, so asking earlier finds nothing and returns
    // false.
    const auto found = OnDemandModulePaths().find(name);
    if (found == OnDemandModulePaths().end())
        return false;
    const bool loaded = OpenAndInitModule(name, found->second.first.c_str(), found->second.second.c_str());
    if (loaded)
        blog(LOG_INFO, "Module '%s' loaded on first use", name);
    return loaded;
}

} // namespace

OBSBasic::OBSBasic(QObject *parent) : QObject(parent)
{
    // Signals emitted on libobs's threads reach the GUI thread through Qt's queue, which can copy
    // only argument types registered by name.
    qRegisterMetaType<OBSSource>("OBSSource");
    qRegisterMetaType<OBSScene>("OBSScene");
    qRegisterMetaType<OBSSceneItem>("OBSSceneItem");
    cpuInfo = os_cpu_usage_info_start();
    cpuTimer = new QTimer(this);
    connect(cpuTimer, &QTimer::timeout, this, &OBSBasic::UpdateCPUUsage);
    cpuTimer->start(CpuSampleIntervalMs);
}

// Order matters here: relays are cut off before the members they use go, and the outputs go before
// the graphics buffers. Events still queued are delivered while the object is whole.
OBSBasic::~OBSBasic()
{
    // Text transfers are children: they end before they are deleted.
    AbortTransfers();
    // The global connections go first, as SourceCreated could otherwise add scene connections
    // after the map was emptied.
    coreSignalHandles.clear();
    {
        std::lock_guard<std::mutex> lock(sceneSignalMutex);
        sceneSignalHandles.clear();
    }
    // Read now and stored further down, once the drawing has been taken apart.
    obs_display_t *display = previewDisplay ? previewDisplay->GetDisplay() : nullptr;
    const bool previewEnabled = display && obs_display_enabled(display);

    delete cpuTimer;
    os_cpu_usage_info_destroy(cpuInfo);
    cpuInfo = nullptr;
    service = nullptr;
    outputs.reset();

    // Removed before the buffers are destroyed, so that no frame is drawn with them afterwards.
    if (display)
        obs_display_remove_draw_callback(display, RenderPreview, this);
    renderTarget = nullptr;
    // Without a running libobs there is no graphics context to enter; the pointers are then only
    // cleared.
    if (obs_initialized()) {
        obs_enter_graphics();
        gs_vertexbuffer_destroy(unitSquare);
        gs_vertexbuffer_destroy(unitCircle);
        gs_vertexbuffer_destroy(markerTriangle);
        obs_leave_graphics();
    }
    unitSquare = unitCircle = markerTriangle = nullptr;

    QCoreApplication::sendPostedEvents(this);
    if (config_t *global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr) {
        config_set_int(global, "General", "LastVersion", LastVersion);
        config_set_bool(global, "BasicWindow", "PreviewEnabled", previewEnabled);
        platform::SaveConfigFile(global);   // holds the token: owner-only like every save of it
    }
    // 0x602 is Windows 8, from which on desktop composition can no longer be switched off. On
    // older versions this undoes what Init did for DisableAero.
    const uint32_t version = GetWindowsVersionCode();
    if (version && version < 0x602 && profileConfig && config_get_bool(Config(), "Video", "DisableAero"))
        EnableAeroComposition(true);
    // Another profile may have been published since; only this object's own is withdrawn, before
    // its memory goes.
    if (GetBasicConfig() == profileConfig.get())
        SetBasicConfig(nullptr);
}

// To be set before Init, which connects to the display. A widget that is no OBSQTDisplay leaves
// previewDisplay null, and then no draw callback is hooked.
void OBSBasic::SetPreview(QWidget *widget)
{
    preview = widget;
    previewDisplay = qobject_cast<OBSQTDisplay *>(widget);
}

// The filter lets eventFilter see the window's close event; the former widget loses it, so only
// one window is watched.
void OBSBasic::SetMainWidget(QWidget *widget)
{
    if (mainWidget)
        mainWidget->removeEventFilter(this);
    mainWidget = widget;
    if (mainWidget)
        mainWidget->installEventFilter(this);
}

// Returns null on success and otherwise a literal, which Init can throw and nobody has to free.
const char *OBSBasic::VideoResetErrorText(int code)
{
    // libobs's codes: -5 graphics module not found, -3 invalid parameters, -2 not supported.
    switch (code) {
    case OBS_VIDEO_SUCCESS:
        return nullptr;
    case OBS_VIDEO_MODULE_NOT_FOUND:
        return "图形模块加载失败，请安装或更新支持OpenGL的显卡驱动";
    case OBS_VIDEO_INVALID_PARAM:
        return "OpenGL运行环境出错，请更新显卡驱动";
    case OBS_VIDEO_NOT_SUPPORTED:
        return "硬件不支持，请更换硬件或者更新显卡驱动（需要OpenGL 3.3）";
    default:
        return "Failed to initialize video:  Unspecified error";
    }
}

// Runs the start in a fixed order, each step leaning on earlier ones, and throws a plain text
// pointer when one fails; a caller has to catch const char *. The profile comes first because
// audio and video take their settings from it.
void OBSBasic::Init()
{
    char path[512];
    // Only tests that the path can be built; the file itself is not read here.
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/scenes.json") <= 0)
        throw "Failed to get scenes.json file path";
    if (!mainWidget)
        throw "mainWidget is NULL";
    if (!OpenProfileConfig())
        throw "Failed to load basic.ini";
    if (!ResetAudio())
        throw "Failed to initialize audio";
    if (const char *text = VideoResetErrorText(ResetVideo()))
        throw text;

    // Connected before the first scene is created, so that "default" also passes through
    // SourceCreated and gets its item signals.
    ConnectCoreSignals();
    obs_ext_register_types();
    // LoadModules accepts only modules from the folders noted here, and InitService needs the
    // service type that a module registers, so these steps cannot change places.
    AddModulePaths();
    LoadModules();
    ResetOutputs();
    if (!InitService())
        throw "Failed to initialize service";
    CreatePrimitives();

    SceneManage::Instance()->CreateScene("default", "default");
    SceneManage::Instance()->SetCurrentScene("default");

    const uint32_t version = GetWindowsVersionCode();
    if (version && version < 0x602)
        EnableAeroComposition(!config_get_bool(Config(), "Video", "DisableAero"));

    if (previewDisplay) {
        connect(previewDisplay, &OBSQTDisplay::DisplayCreated, this, &OBSBasic::OnDisplayCreated);
        // The frame may have been shown before the engine started: hook a display made already.
        if (previewDisplay->GetDisplay())
            OnDisplayCreated(previewDisplay);
    }
    // Shown last, when a failed step can no longer leave an empty window behind.
    mainWidget->show();
    emit Initialized();
}

// False as well before ResetOutputs has made an outputs object.
bool OBSBasic::StreamingActive() const { return outputs && outputs->StreamingActive(); }
bool OBSBasic::RecordingActive() const { return outputs && outputs->RecordingActive(); }
int OBSBasic::LastRecordingStopCode() const { return outputs ? outputs->LastRecordStopCode() : OBS_OUTPUT_SUCCESS; }

int OBSBasic::GetRealRenderRate() const { return get_video_real_render_rate(); }

// Creates a service on first need. The caller gets a borrowed pointer: the member keeps the
// reference, and the one from the creation is given up at once.
obs_service_t *OBSBasic::GetService()
{
    if (!service) {
        obs_service_t *created = obs_service_create("rtmp_common", nullptr, nullptr, nullptr);
        service = created;
        obs_service_release(created);
    }
    return service;
}

// Null is ignored, so the service in use cannot be cleared this way.
void OBSBasic::SetService(obs_service_t *newService)
{
    if (newService)
        service = newService;
}

void OBSBasic::SaveService()
{
    if (!service)
        return;
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/service.json") <= 0)
        return;
    obs_data_t *data = obs_data_create();
    obs_data_t *settings = obs_service_get_settings(service);
    obs_data_set_string(data, "type", obs_service_get_type(service));
    obs_data_set_obj(data, "settings", settings);
    // Copied, because the JSON text belongs to data, which is released next.
    const QByteArray json(obs_data_get_json(data));
    obs_data_release(settings);
    obs_data_release(data);

    // The settings hold the stream key: written whole or not at all, readable by the user only.
    if (platform::WriteConfigFile(path, json) == platform::FileAccess::Refused)
        ConfigFileErrorBox(path);
}

// False for a missing, empty or unparsable file and for an unknown type; InitService then makes a
// default service, so a damaged file does not stop the start.
bool OBSBasic::LoadService()
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/service.json") < 1)
        return false;
    const platform::FileContent file = platform::ReadConfigFile(path);
    if (file.access == platform::FileAccess::Refused)
        ConfigFileErrorBox(path);
    const QByteArray &text = file.content;
    if (text.isEmpty())
        return false;
    obs_data_t *data = obs_data_create_from_json(text.constData());
    if (!data)
        return false;
    obs_data_set_default_string(data, "type", "rtmp_common");
    // A copy, as the string would go with data, while the warning and the creation still need it.
    const std::string type = obs_data_get_string(data, "type");
    obs_data_t *settings = obs_data_get_obj(data, "settings");
    // SaveService writes no such member, so for its own files this is null, which the creation and
    // the release both accept.
    obs_data_t *hotkeys = obs_data_get_obj(data, "hotkeys");
    obs_service_t *created = nullptr;
    if (obs_service_type_exists(type.c_str()))
        created = obs_service_create(type.c_str(), "default_service", settings, hotkeys);
    else
        blog(LOG_WARNING, "service.json names service type '%s', which is not registered", type.c_str());
    obs_data_release(hotkeys);
    obs_data_release(settings);
    obs_data_release(data);
    if (!created)
        return false;
    service = created;
    obs_service_release(created);
    return true;
}

// Prefers the saved service. False only when neither it nor the default could be made, which ends
// Init.
bool OBSBasic::InitService()
{
    if (LoadService())
        return true;
    if (obs_service_type_exists("rtmp_common")) {
        obs_service_t *created = obs_service_create("rtmp_common", "default_service", nullptr, nullptr);
        service = created;
        obs_service_release(created);
    } else {
        blog(LOG_ERROR, "Service type 'rtmp_common' is not registered");
    }
    return service != nullptr;
}

void OBSBasic::CreateBasicScene()
{
    obs_scene_t *scene = obs_scene_create(LocaleText("Basic.Scene"));
    obs_set_output_source(0, obs_scene_get_source(scene));
    obs_scene_release(scene);   // channel 0 keeps it
}

// Gives libobs two search paths and notes the same folders for LoadModules to compare with. libobs
// replaces %module% by each module's name. The user's folder comes first, so a module there wins
// over one of the same name staged with the program.
void OBSBasic::AddModulePaths()
{
    moduleBinaryFolders.clear();
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/plugins/%module%") > 0) {
        const std::string base = path;
        obs_add_module_path((base + "/bin/32bit").c_str(), (base + "/data").c_str());
        // Keeps what stands before the placeholder: ".../plugins/%module%" is noted as
        // ".../plugins/".
        moduleBinaryFolders.push_back(base.substr(0, base.find("%module%")));
    }
    // The modules built and staged with the program: <program folder>/../obs-plugins.
    const QString programDir = QCoreApplication::applicationDirPath();
    const std::string bin = QDir::cleanPath(programDir + "/../obs-plugins").toStdString();
    const std::string data = QDir::cleanPath(programDir + "/../data/obs-plugins").toStdString() + "/%module%";
    obs_add_module_path(bin.c_str(), data.c_str());
    // The closing slash keeps a neighbour such as "obs-plugins-old" from matching as a prefix.
    moduleBinaryFolders.push_back(bin + "/");
}

// Scans all search paths and sorts each module found: foreign, unused or already loaded ones are
// skipped, on-demand ones are noted, the rest are loaded. Returns the names loaded by this call.
std::vector<std::string> OBSBasic::LoadModules()
{
    // The callback is a plain C function pointer and can capture nothing, so what it needs travels
    // through the void pointer.
    struct Context {
        const std::vector<std::string> *folders;
        std::vector<std::string> loaded;
    } context{&moduleBinaryFolders, {}};

    OnDemandModulePaths().clear();
    obs_find_modules2(
        [](void *param, const struct obs_module_info2 *info) {
            auto *context = static_cast<Context *>(param);
            const std::string bin = info->bin_path;
            bool ours = false;
            for (const std::string &folder : *context->folders)
                ours = ours || bin.compare(0, folder.size(), folder) == 0;
            // libobs also searches default paths of its own, where another installation's modules
            // may lie.
            if (!ours) {
                blog(LOG_INFO, "Module '%s' at '%s' is outside the program's folders; not loaded", info->name,
                     info->bin_path);
                return;
            }
            if (obs_get_module(info->name) || Listed(UnusedModules, info->name))
                return;   // a module of that name is loaded already, or one never used
            if (Listed(OnDemandModules, info->name)) {
                // The first folder that has it, as for the modules loaded now.
                OnDemandModulePaths().emplace(info->name, std::make_pair(std::string(info->bin_path),
                                                                         std::string(info->data_path)));
                return;
            }
            if (OpenAndInitModule(info->name, info->bin_path, info->data_path))
                context->loaded.push_back(info->name);
        },
        &context);
    // Called once the scan is done, so a module's late setup can count on the others being there.
    obs_post_load_modules();
    return context.loaded;
}

// Chooses the outputs object by the profile's mode; anything but "Advanced", a missing value
// included, means the simple one.
void OBSBasic::ResetOutputs()
{
    const char *mode = config_get_string(Config(), "Output", "Mode");
    const bool advanced = mode && astrcmpi(mode, "Advanced") == 0;
    // A running output is not replaced, only told to reread its settings. A changed mode therefore
    // takes effect at the first call made while nothing is active.
    if (outputs && outputs->Active()) {
        outputs->Update();
        return;
    }
    outputs.reset();
    if (advanced) {
        // It may record through FFmpeg's output or name one of FFmpeg's encoders.
        LoadModuleOnDemand("obs-ffmpeg");
        outputs.reset(new AdvancedOutput(this));
    } else {
        outputs.reset(new SimpleOutput(this));
    }
}

// ---- slots ---------------------------------------------------------------------------------------

// libobs reports an output's stop before it has released the output, and refuses a start until
// then: a start asked in between is made from a timer once the output is free, never by waiting here.
void OBSBasic::StartStreaming()
{
    SaveProject();
    if (!outputs)
        return;
    if (outputs->StreamingActive()) {
        // Active covers both a running stream and one being released; streamReleasing tells them
        // apart. The pending flag keeps a second request from restarting the clock.
        if (streamReleasing && !streamStartPending) {
            streamStartPending = true;
            WaitForRelease(streamReleaseClock);
            // Announced when the wait begins, so StartReleasedOutputs does not announce it again.
            emit StreamingInitialize();
        }
        return;   // otherwise a running stream: nothing to start
    }
    if (outputs->StartStreaming(service)) {
        streamReleasing = false;
        emit StreamingInitialize();
    }
}

// A start that is still waiting is simply withdrawn; a running stream is marked as releasing
// before it is asked to stop. With neither, nothing happens.
void OBSBasic::StopStreaming()
{
    SaveProject();
    if (streamStartPending) {   // the start never reached libobs: its stop is told here
        streamStartPending = false;
        emit StreamingStoped(OBS_OUTPUT_SUCCESS);
        return;
    }
    if (outputs && outputs->StreamingActive()) {
        streamReleasing = true;
        outputs->StopStreaming();
    }
}

// Follows StartStreaming with flags and a clock of its own, so one output can wait while the other
// runs. No signal announces the wait.
void OBSBasic::StartRecording()
{
    SaveProject();
    if (!outputs)
        return;
    if (outputs->RecordingActive()) {
        if (recordReleasing && !recordStartPending) {
            recordStartPending = true;
            WaitForRelease(recordReleaseClock);
        }
        return;
    }
    if (outputs->StartRecording())
        recordReleasing = false;
}

void OBSBasic::StopRecording()
{
    SaveProject();
    // Only the waiting start is withdrawn. The earlier recording is already stopping, so it is not
    // told to stop again.
    if (recordStartPending) {
        recordStartPending = false;
        emit RecordingStoped();
        return;
    }
    if (outputs && outputs->RecordingActive()) {
        recordReleasing = true;
        outputs->StopRecording();
    }
}

// Starts the clock of the output that waits and makes sure the polling runs. Both outputs share
// the one timer, made on first need.
void OBSBasic::WaitForRelease(QElapsedTimer &startAsked)
{
    startAsked.start();
    if (!releaseTimer) {
        releaseTimer = new QTimer(this);
        releaseTimer->setInterval(ReleasePollMs);
        connect(releaseTimer, &QTimer::timeout, this, &OBSBasic::StartReleasedOutputs);
    }
    if (!releaseTimer->isActive())
        releaseTimer->start();
}

// One poll for both outputs. A start asked at 0 ms whose output is free after 120 ms goes out at
// about 150 ms, the third tick; one still blocked after 15 seconds is given up.
void OBSBasic::StartReleasedOutputs()
{
    // The pending flag is tested first because the clock has no meaning before WaitForRelease has
    // started it.
    const bool streamOverdue = streamStartPending && streamReleaseClock.elapsed() > ReleaseWaitLimitMs;
    if (streamStartPending && (!outputs || !outputs->StreamingActive() || streamOverdue)) {
        // Cleared before the attempt, so a listener that asks again on the stop signal makes a
        // fresh request instead of being ignored.
        streamStartPending = false;
        if (!streamOverdue && outputs && outputs->StartStreaming(service)) {
            streamReleasing = false;
        } else {
            blog(LOG_WARNING, "the stream output was not released in time or refused the start");
            // Listeners were told that the stream is initializing, so a failed start has to reach
            // them as a stop.
            emit StreamingStoped(OBS_OUTPUT_ERROR);
        }
    }
    const bool recordOverdue = recordStartPending && recordReleaseClock.elapsed() > ReleaseWaitLimitMs;
    if (recordStartPending && (!outputs || !outputs->RecordingActive() || recordOverdue)) {
        recordStartPending = false;
        if (!recordOverdue && outputs && outputs->StartRecording()) {
            recordReleasing = false;
        } else {
            blog(LOG_WARNING, "the recording output was not released in time or refused the start");
            emit RecordingStoped();
        }
    }
    // Tested last, as a request made during the signals above still needs the timer.
    if (!streamStartPending && !recordStartPending)
        releaseTimer->stop();
}

void OBSBasic::StreamingStart() { emit StreamingStarted(); }
void OBSBasic::StreamingStop(int errorcode)
{
    streamReleasing = true;   // lost or ended: libobs releases the output after this report
    emit StreamingStoped(errorcode);
}
void OBSBasic::RecordingStart() { emit RecordingStarted(); }
void OBSBasic::RecordingStop()
{
    // A recording can also end by itself, without StopRecording, and its output is then still to
    // be released.
    recordReleasing = true;
    emit RecordingStoped();
}
void OBSBasic::SaveProject() {}
// The query measures the use since the previous one, so the timer's interval is also the length of
// the sample.
void OBSBasic::UpdateCPUUsage() { emit CPUUsage(os_cpu_usage_info_query(cpuInfo)); }

// Finds the update check and log upload threads as children of this object. Afterwards none of
// them runs, which the destructor needs, since destroying a running QThread ends the program.
void OBSBasic::AbortTransfers()
{
    // The GUI thread never waits a transfer out: each is given up first, so each wait is short.
    const QList<RemoteTextThread *> transfers = findChildren<RemoteTextThread *>();
    for (RemoteTextThread *transfer : transfers)
        transfer->Abort();
    for (RemoteTextThread *transfer : transfers)
        transfer->wait();
}

// Ends transfers and global relays when the main window closes. Returning false lets the window
// handle the close itself, and with the filter removed a second close does not repeat this.
bool OBSBasic::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mainWidget || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    AbortTransfers();
    SaveProject();
    coreSignalHandles.clear();
    mainWidget->removeEventFilter(this);
    return false;
}

// ---- libobs signal relays (libobs threads) -------------------------------------------------------

void OBSBasic::ConnectCoreSignals()
{
    signal_handler_t *handler = obs_get_signal_handler();
    // Room for the seven connections below, so the vector does not move live handles as it grows.
    coreSignalHandles.reserve(coreSignalHandles.size() + 7);
    coreSignalHandles.emplace_back(handler, "source_create", SourceCreated, this);
    coreSignalHandles.emplace_back(handler, "source_remove", SourceRemovedRelay, this);
    coreSignalHandles.emplace_back(handler, "channel_change", ChannelChangedRelay, this);
    coreSignalHandles.emplace_back(handler, "source_activate", SourceActivatedRelay, this);
    coreSignalHandles.emplace_back(handler, "source_deactivate", SourceDeactivatedRelay, this);
    coreSignalHandles.emplace_back(handler, "source_rename", SourceRenamedRelay, this);
    // Not relayed: a scene freed without being removed must not leave connections to its handler.
    coreSignalHandles.emplace_back(handler, "source_destroy", SourceDestroyedRelay, this);
}

void OBSBasic::ConnectSceneSignals(obs_source_t *source)
{
    // The extra signals have to be declared on this scene first; libobs does not connect to a
    // signal its handler does not know.
    obs_scene_declare_ext_signals(obs_scene_from_source(source));
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    std::vector<std::shared_ptr<OBSSignal>> handles;
    handles.push_back(std::make_shared<OBSSignal>(handler, "item_add", SceneItemAddedRelay, this));
    handles.push_back(std::make_shared<OBSSignal>(handler, "item_settings_added", SceneItemSettingsAddedRelay, this));
    handles.push_back(std::make_shared<OBSSignal>(handler, "item_remove", SceneItemRemovedRelay, this));
    handles.push_back(std::make_shared<OBSSignal>(handler, "item_select", SceneItemSelectedRelay, this));
    handles.push_back(std::make_shared<OBSSignal>(handler, "item_deselect", SceneItemDeselectedRelay, this));
    handles.push_back(std::make_shared<OBSSignal>(handler, "reorder", SceneReorderedRelay, this));
    // The connecting is done by now, so the lock covers only the change to the map.
    std::lock_guard<std::mutex> lock(sceneSignalMutex);
    // The key is a bare address without a reference, so the entry must go with the source; a later
    // source could get the same address.
    sceneSignalHandles[source] = std::move(handles);
}

// Without an entry this does nothing, so removal and destruction of the same scene may both call
// it.
void OBSBasic::DropSceneSignals(obs_source_t *source)
{
    std::vector<std::shared_ptr<OBSSignal>> dropped;
    {
        std::lock_guard<std::mutex> lock(sceneSignalMutex);
        auto it = sceneSignalHandles.find(source);
        if (it == sceneSignalHandles.end())
            return;
        // Moved out so that disconnecting, which takes locks of libobs's own, does not happen
        // while sceneSignalMutex is held.
        dropped.swap(it->second);
        sceneSignalHandles.erase(it);
    }
    // dropped disconnects here, outside the lock.
}

// Fires for all kinds of sources, but only scenes pass. The item signals are connected before
// SourceAdded goes out, so items added by its listeners are reported.
void OBSBasic::SourceCreated(void *data, calldata_t *params)
{
    auto *basic = static_cast<OBSBasic *>(data);
    obs_source_t *source = SourceParam(params);
    if (!obs_scene_from_source(source))
        return;
    basic->ConnectSceneSignals(source);
    emit basic->SourceAdded(OBSSource(source));
}

void OBSBasic::SourceRemovedRelay(void *data, calldata_t *params)
{
    auto *basic = static_cast<OBSBasic *>(data);
    obs_source_t *source = SourceParam(params);
    // Dropped without asking whether it is a scene, as other sources have no entry.
    basic->DropSceneSignals(source);
    if (obs_scene_from_source(source))
        emit basic->SourceRemoved(OBSSource(source));
}

// Only tidies the map. No signal goes out, because a source being destroyed can no longer be kept
// by a new reference.
void OBSBasic::SourceDestroyedRelay(void *data, calldata_t *params)
{
    static_cast<OBSBasic *>(data)->DropSceneSignals(SourceParam(params));
}

// Channel 0 carries the scene; changes on other channels, such as those ResetAudioDevice makes,
// are not passed on. An emptied channel is reported with an empty holder.
void OBSBasic::ChannelChangedRelay(void *data, calldata_t *params)
{
    if (calldata_int(params, "channel") != 0)
        return;
    emit static_cast<OBSBasic *>(data)->ChannelChanged(OBSSource(SourceParam(params)));
}

// Only sources that give audio are reported, here and in the counterpart below.
void OBSBasic::SourceActivatedRelay(void *data, calldata_t *params)
{
    obs_source_t *source = SourceParam(params);
    if (source && (obs_source_get_output_flags(source) & OBS_SOURCE_AUDIO))
        emit static_cast<OBSBasic *>(data)->SourceActivated(OBSSource(source));
}

void OBSBasic::SourceDeactivatedRelay(void *data, calldata_t *params)
{
    obs_source_t *source = SourceParam(params);
    if (source && (obs_source_get_output_flags(source) & OBS_SOURCE_AUDIO))
        emit static_cast<OBSBasic *>(data)->SourceDeactivated(OBSSource(source));
}

void OBSBasic::SourceRenamedRelay(void *data, calldata_t *params)
{
    const char *newName = calldata_string(params, "new_name");
    const char *prevName = calldata_string(params, "prev_name");
    // QString copies both names, as the originals last only as long as the signal.
    emit static_cast<OBSBasic *>(data)->SourceRenamed(QString::fromUtf8(newName), QString::fromUtf8(prevName));
}

// The holder adds a reference, so the item is still valid when the GUI thread gets to the signal.
// The other item relays work the same way.
void OBSBasic::SceneItemAddedRelay(void *data, calldata_t *params)
{
    auto *item = static_cast<obs_sceneitem_t *>(calldata_ptr(params, "item"));
    emit static_cast<OBSBasic *>(data)->SceneItemAdded(OBSSceneItem(item));
}

void OBSBasic::SceneItemSettingsAddedRelay(void *data, calldata_t *params)
{
    auto *item = static_cast<obs_sceneitem_t *>(calldata_ptr(params, "item"));
    emit static_cast<OBSBasic *>(data)->SceneItemSettingsAdded(OBSSceneItem(item));
}

void OBSBasic::SceneItemRemovedRelay(void *data, calldata_t *params)
{
    auto *item = static_cast<obs_sceneitem_t *>(calldata_ptr(params, "item"));
    emit static_cast<OBSBasic *>(data)->SceneItemRemoved(OBSSceneItem(item));
}

// The last argument is true here and false on deselection, so one slot can serve both signals.
void OBSBasic::SceneItemSelectedRelay(void *data, calldata_t *params)
{
    auto *scene = static_cast<obs_scene_t *>(calldata_ptr(params, "scene"));
    auto *item = static_cast<obs_sceneitem_t *>(calldata_ptr(params, "item"));
    emit static_cast<OBSBasic *>(data)->SceneItemSelected(OBSScene(scene), OBSSceneItem(item), true);
}

void OBSBasic::SceneItemDeselectedRelay(void *data, calldata_t *params)
{
    auto *scene = static_cast<obs_scene_t *>(calldata_ptr(params, "scene"));
    auto *item = static_cast<obs_sceneitem_t *>(calldata_ptr(params, "item"));
    emit static_cast<OBSBasic *>(data)->SceneItemDeselected(OBSScene(scene), OBSSceneItem(item), false);
}

void OBSBasic::SceneReorderedRelay(void *data, calldata_t *params)
{
    auto *scene = static_cast<obs_scene_t *>(calldata_ptr(params, "scene"));
    emit static_cast<OBSBasic *>(data)->SceneReordered(OBSScene(scene));
}
