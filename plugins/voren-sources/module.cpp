/*
 * Registers the plugin's types with libobs as the module loads; libobs can create one by its id
 * only after that.
 */
#include "voren-sources.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("voren-sources", "en-US")

MODULE_EXPORT const char *obs_module_description(void)
{
    return "Sources, encoders and outputs of the Voren client";
}

bool obs_module_load(void)
{
    RegisterAacEncoder();
    RegisterMp4Output();
    RegisterMonitorCapture();
    RegisterWindowCapture();
    RegisterCameraCapture();
    RegisterDrawingTool();
    RegisterPulseCaptures();
    RegisterRtmpPull();
    RegisterListenFilter();
    RegisterRtmpServices();
    // Returning false would tell libobs that the module failed to load.
    return true;
}
