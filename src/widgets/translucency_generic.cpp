#include "widgets/translucency.h"

#include <QtGlobal>

bool TranslucentWindowsShown()
{
    if (qEnvironmentVariableIsSet("VOREN_TEST_COMPOSITOR"))
        return qEnvironmentVariableIntValue("VOREN_TEST_COMPOSITOR") != 0;
    return true;
}
