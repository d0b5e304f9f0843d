#include "platform/testhooks.h"

int TestIntervalMs(const char *variable, int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : defaultMs;
}

QByteArray TestStage() { return qgetenv("VOREN_TEST_STAGE"); }
