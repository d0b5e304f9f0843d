#pragma once
// Registration of the module's types. Each unit registers its own.

// "libfdk_aac": AAC over FFmpeg's native encoder (libavcodec).
void RegisterAacEncoder();
// "voren_mp4_output": MP4 file written in-process from the shared encoders (libavformat).
void RegisterMp4Output();

constexpr const char *Mp4OutputId = "voren_mp4_output";
