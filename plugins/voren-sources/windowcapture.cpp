// "window_capture": the picture of one X11 window. The window is redirected off-screen with
// XComposite (where the server has it), so covered parts still show, and copied each frame into a
// shared-memory segment with one XShm request; the segment is reused until the window's size
// changes. Without XShm the copy goes through the connection. Setting "window": the window id as
// text, from the list property "window" (the desktop's client list).
#include "voren-sources.h"

#include "capturetype.h"

#include <obs-module.h>
#include <util/dstr.h>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct WindowCapture {
    obs_source_t *self = nullptr;
    xcb_connection_t *connection = nullptr;   // our own, used on the graphics thread only
    bool shm = false;
    bool composite = false;

    std::mutex mutex;              // guards window, redirected
    xcb_window_t window = 0;
    xcb_window_t redirected = 0;   // the window we asked the server to redirect

    // Graphics thread only (tick and render):
    xcb_shm_seg_t segment = 0;
    int shmId = -1;
    uint8_t *shmData = nullptr;
    size_t shmSize = 0;
    gs_texture_t *texture = nullptr;
    uint8_t depth = 0;
    xcb_window_t chosen = 0;           // the window of the last tick
    xcb_window_t errorsNoted = 0;      // the window whose X errors have been logged once
    std::atomic<uint32_t> width{0};    // read by libobs from any thread
    std::atomic<uint32_t> height{0};
};

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

std::string StringProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    std::string value;
    if (reply && xcb_get_property_value_length(reply) > 0)
        value.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return value;
}

std::vector<xcb_window_t> ClientWindows(xcb_connection_t *connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    const xcb_atom_t clientList = Atom(connection, "_NET_CLIENT_LIST");
    if (clientList == XCB_ATOM_NONE)
        return windows;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return windows;
}

std::string WindowTitle(xcb_connection_t *connection, xcb_window_t window)
{
    std::string title = StringProperty(connection, window, Atom(connection, "_NET_WM_NAME"),
                                       Atom(connection, "UTF8_STRING"));
    if (title.empty())
        title = StringProperty(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    return title;
}

// Logs the first X error met while capturing a window; later ones of the same window are only read.
// A window error names its window: after a switch, the old window's last errors are its own.
void NoteError(WindowCapture *capture, xcb_window_t window, const xcb_generic_error_t *error)
{
    if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE)
        window = error->resource_id;
    if (capture->errorsNoted == window)
        return;
    capture->errorsNoted = window;
    if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE)
        blog(LOG_INFO, "window_capture: window 0x%x is gone (X error %u)", window, unsigned(error->error_code));
    else
        blog(LOG_WARNING, "window_capture: X error %u (request %u.%u) capturing window 0x%x",
             unsigned(error->error_code), unsigned(error->major_code), unsigned(error->minor_code), window);
}

// Errors of requests without a reply arrive as events, and this connection asks for no events:
// read them back every tick, so a window that went away cannot pile them up in the queue.
void ClearErrors(WindowCapture *capture, xcb_window_t window)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(capture->connection)) {
        if (event->response_type == 0)
            NoteError(capture, window, reinterpret_cast<xcb_generic_error_t *>(event));
        free(event);
    }
}

// Takes a reply's error (instead of leaving it in the event queue) and frees it.
void TakeError(WindowCapture *capture, xcb_window_t window, xcb_generic_error_t *error)
{
    if (!error)
        return;
    NoteError(capture, window, error);
    free(error);
}

void FreeSegment(WindowCapture *capture)
{
    if (capture->segment)
        xcb_shm_detach(capture->connection, capture->segment);
    if (capture->shmData)
        shmdt(capture->shmData);
    capture->segment = 0;
    capture->shmData = nullptr;
    capture->shmId = -1;
    capture->shmSize = 0;
}

bool EnsureSegment(WindowCapture *capture, size_t size)
{
    if (capture->shmData && capture->shmSize >= size)
        return true;
    FreeSegment(capture);
    capture->shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (capture->shmId < 0)
        return false;
    void *address = shmat(capture->shmId, nullptr, 0);
    // Marked for removal now: it goes when both sides have detached, even if we crash.
    shmctl(capture->shmId, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void *>(-1)) {
        capture->shmId = -1;
        return false;
    }
    capture->shmData = static_cast<uint8_t *>(address);
    capture->shmSize = size;
    capture->segment = xcb_generate_id(capture->connection);
    xcb_shm_attach(capture->connection, capture->segment, uint32_t(capture->shmId), 0);
    return true;
}

void Redirect(WindowCapture *capture, xcb_window_t window)
{
    if (!capture->composite || capture->redirected == window)
        return;
    // The window let go of may be gone already: that error is expected and read here.
    if (capture->redirected)
        free(xcb_request_check(capture->connection,
                               xcb_composite_unredirect_window_checked(capture->connection, capture->redirected,
                                                                       XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (window)
        xcb_composite_redirect_window(capture->connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    capture->redirected = window;
    xcb_flush(capture->connection);
}

const char *WindowName(void *) { return obs_module_text("WindowCapture"); }

void WindowUpdate(void *data, obs_data_t *settings)
{
    auto *capture = static_cast<WindowCapture *>(data);
    const char *text = obs_data_get_string(settings, "window");
    const xcb_window_t window = text && *text ? xcb_window_t(strtoul(text, nullptr, 0)) : 0;
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->window = window;
}

void *WindowCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *capture = new WindowCapture;
    capture->self = source;
    capture->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(capture->connection)) {
        blog(LOG_WARNING, "window_capture: cannot connect to the X server");
    } else {
        const xcb_query_extension_reply_t *shm = xcb_get_extension_data(capture->connection, &xcb_shm_id);
        capture->shm = shm && shm->present;
        xcb_composite_query_version_reply_t *version = xcb_composite_query_version_reply(
            capture->connection, xcb_composite_query_version(capture->connection, 0, 2), nullptr);
        capture->composite = version && (version->major_version > 0 || version->minor_version >= 2);
        free(version);
    }
    WindowUpdate(capture, settings);
    return capture;
}

void WindowDestroy(void *data)
{
    auto *capture = static_cast<WindowCapture *>(data);
    obs_enter_graphics();
    gs_texture_destroy(capture->texture);
    obs_leave_graphics();
    if (!xcb_connection_has_error(capture->connection)) {
        Redirect(capture, 0);
        FreeSegment(capture);
    }
    xcb_disconnect(capture->connection);
    delete capture;
}

void WindowDefaults(obs_data_t *settings) { obs_data_set_default_string(settings, "window", ""); }

obs_properties_t *WindowProperties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_property_t *list = obs_properties_add_list(props, "window", obs_module_text("Window"), OBS_COMBO_TYPE_LIST,
                                                   OBS_COMBO_FORMAT_STRING);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t classAtom = XCB_ATOM_WM_CLASS;
        for (xcb_window_t window : ClientWindows(connection, root)) {
            std::string title = WindowTitle(connection, window);
            if (title.empty()) {
                // WM_CLASS holds "instance\0class\0": show the class.
                const std::string classes = StringProperty(connection, window, classAtom, XCB_ATOM_STRING);
                const size_t split = classes.find('\0');
                title = split == std::string::npos ? classes : classes.substr(split + 1);
                while (!title.empty() && title.back() == '\0')
                    title.pop_back();
            }
            if (title.empty())
                continue;
            char id[32];
            snprintf(id, sizeof(id), "0x%x", window);
            obs_property_list_add_string(list, title.c_str(), id);
        }
    }
    xcb_disconnect(connection);
    return props;
}

// Copies the window into the texture. Graphics thread, outside the graphics context.
void CaptureWindow(WindowCapture *capture, xcb_window_t window)
{
    Redirect(capture, window);
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *geometry =
        window ? xcb_get_geometry_reply(capture->connection, xcb_get_geometry(capture->connection, window), &error)
               : nullptr;
    TakeError(capture, window, error);
    if (!geometry || !geometry->width || !geometry->height) {
        free(geometry);
        capture->width = capture->height = 0;   // gone or not chosen: nothing to show
        return;
    }
    const uint32_t width = geometry->width, height = geometry->height;
    const uint8_t depth = geometry->depth;
    free(geometry);

    // The window may go between the two requests: the image's error is taken as well.
    const uint8_t *pixels = nullptr;
    xcb_get_image_reply_t *plain = nullptr;
    if (capture->shm && EnsureSegment(capture, size_t(width) * height * 4)) {
        error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(
            capture->connection,
            xcb_shm_get_image(capture->connection, window, 0, 0, uint16_t(width), uint16_t(height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, capture->segment, 0),
            &error);
        TakeError(capture, window, error);
        if (reply)
            pixels = capture->shmData;
        free(reply);
    } else {
        error = nullptr;
        plain = xcb_get_image_reply(capture->connection,
                                    xcb_get_image(capture->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                  uint16_t(width), uint16_t(height), ~0u),
                                    &error);
        TakeError(capture, window, error);
        if (plain && size_t(xcb_get_image_data_length(plain)) >= size_t(width) * height * 4)
            pixels = xcb_get_image_data(plain);
    }
    if (!pixels) {
        free(plain);
        return;
    }

    obs_enter_graphics();
    if (!capture->texture || capture->width != width || capture->height != height || capture->depth != depth) {
        gs_texture_destroy(capture->texture);
        capture->texture = gs_texture_create(width, height, depth == 32 ? GS_BGRA : GS_BGRX, 1, nullptr, GS_DYNAMIC);
    }
    if (capture->texture)
        gs_texture_set_image(capture->texture, pixels, width * 4, false);
    obs_leave_graphics();
    capture->width = capture->texture ? width : 0;
    capture->height = capture->texture ? height : 0;
    capture->depth = depth;
    free(plain);
}

void WindowTick(void *data, float)
{
    auto *capture = static_cast<WindowCapture *>(data);
    if (!obs_source_showing(capture->self) || xcb_connection_has_error(capture->connection))
        return;
    xcb_window_t window;
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        window = capture->window;
    }
    if (window != capture->chosen) {
        capture->chosen = window;
        capture->errorsNoted = 0;
    }
    CaptureWindow(capture, window);
    ClearErrors(capture, window);
}

void WindowRender(void *data, gs_effect_t *)
{
    auto *capture = static_cast<WindowCapture *>(data);
    if (!capture->texture || !capture->width)
        return;
    // Depth-24 windows leave the fourth byte undefined: draw them opaque.
    gs_effect_t *effect = obs_get_base_effect(capture->depth == 32 ? OBS_EFFECT_DEFAULT : OBS_EFFECT_OPAQUE);
    gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
    while (gs_effect_loop(effect, "Draw")) {
        gs_effect_set_texture(image, capture->texture);
        gs_draw_sprite(capture->texture, 0, 0, 0);
    }
}

uint32_t WindowWidth(void *data) { return static_cast<WindowCapture *>(data)->width; }
uint32_t WindowHeight(void *data) { return static_cast<WindowCapture *>(data)->height; }

} // namespace

void RegisterWindowCapture()
{
    CaptureCallbacks callbacks{WindowName,       WindowCreate, WindowDestroy, WindowUpdate, WindowDefaults,
                               WindowProperties, WindowWidth,  WindowHeight,  WindowRender};
    callbacks.tick = WindowTick;
    RegisterCaptureType(WindowCaptureId, OBS_ICON_TYPE_WINDOW_CAPTURE, callbacks);
}
