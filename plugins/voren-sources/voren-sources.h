#pragma once
// Registration of the module's types. Each unit registers its own.

// "libfdk_aac": AAC over FFmpeg's native encoder (libavcodec).
void RegisterAacEncoder();
// "voren_mp4_output": MP4 file written in-process from the shared encoders (libavformat).
void RegisterMp4Output();

constexpr const char *Mp4OutputId = "voren_mp4_output";

// "monitor_capture": one screen of the X display through the stock "xshm_input"; setting and list
// property "monitor" (int, -1 for none).
void RegisterMonitorCapture();
// "window_capture": one X11 window; setting and list property "window" (the window id as text).
void RegisterWindowCapture();

constexpr const char *MonitorCaptureId = "monitor_capture";
constexpr const char *WindowCaptureId = "window_capture";

// "tq_dshow": a camera through the client's capture path, driven by run-time properties.
void RegisterCameraCapture();
constexpr const char *CameraCaptureId = "tq_dshow";

// "drawing_tool": the whiteboard (keys and modes in obs-ext/drawingtool.h).
void RegisterDrawingTool();

// "wasapi_input_capture" / "wasapi_output_capture": a PulseAudio source / the monitor of a sink.
// List property "device_id" ("default" first), settings "level_db_enable" and "level_db" (the
// device volume, 100 % reading 28 dB), signals "wasapi_device_active", "wasapi_device_deactive",
// "wasapi_device_init_false" (string "deviceId") and "wasapi_volume_level_changed" (float
// "volumelevel").
void RegisterPulseCaptures();

constexpr const char *MicrophoneCaptureId = "wasapi_input_capture";
constexpr const char *SpeakerCaptureId = "wasapi_output_capture";

// "tq_ffmpeg_rtmp": the speaking student's RTMP stream (settings "input", "enable_conneted",
// "vedio_opened", "icon", "av_log_set_level"; signal "rtmpClosed" with int "code").
void RegisterRtmpPull();

constexpr const char *RtmpPullId = "tq_ffmpeg_rtmp";

// "listen_to_source_filter": a pass-through audio filter; while its bool setting "listen" is on,
// its source is also played on libobs's monitoring device. Bool setting "recording" is kept only.
void RegisterListenFilter();

constexpr const char *ListenFilterId = "listen_to_source_filter";
constexpr const char *ListenSetting = "listen";
constexpr const char *RecordingSetting = "recording";

// "rtmp_custom" and "rtmp_common": the RTMP server address and stream key the output streams to
// (settings "server", "key", and "username" / "password" when "use_auth" is on).
void RegisterRtmpServices();

constexpr const char *RtmpCustomServiceId = "rtmp_custom";
constexpr const char *RtmpCommonServiceId = "rtmp_common";
