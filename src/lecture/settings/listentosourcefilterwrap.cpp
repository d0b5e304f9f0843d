/*
 * Turns four slots without arguments into boolean writes on one property control; listening and
 * recording are separate properties, and each slot writes just one of them.
 */
#include "lecture/settings/listentosourcefilterwrap.h"

ListenToSourceFilterWrap::ListenToSourceFilterWrap(OBSSource filter, QObject *parent) : QObject(parent), control(filter) {}

void ListenToSourceFilterWrap::OpenListen() { control.setValue(LISTEN_TO_SOURCE_PEOPERTY, true); }
void ListenToSourceFilterWrap::CloseListen() { control.setValue(LISTEN_TO_SOURCE_PEOPERTY, false); }
void ListenToSourceFilterWrap::OpenRecord() { control.setValue(RECORDING_PEOPERTY, true); }
void ListenToSourceFilterWrap::CloseRecord() { control.setValue(RECORDING_PEOPERTY, false); }
