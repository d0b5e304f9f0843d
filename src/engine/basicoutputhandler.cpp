#include "engine/basicoutputhandler.h"

#include "engine/obsbasic.h"

#include <QMetaObject>

void BasicOutputHandler::OBSStreamStarting(void *data, calldata_t *)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    QMetaObject::invokeMethod(handler->engine, "StreamingStart", Qt::QueuedConnection);
}

void BasicOutputHandler::OBSStreamStopping(void *data, calldata_t *params)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    const int code = int(calldata_int(params, "code"));
    handler->streamStopReported = true;
    QMetaObject::invokeMethod(handler->engine, "StreamingStop", Qt::QueuedConnection, Q_ARG(int, code));
    handler->activeCount--;
}

void BasicOutputHandler::OBSRecordStarting(void *data, calldata_t *)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    QMetaObject::invokeMethod(handler->engine, "RecordingStart", Qt::AutoConnection);
}

void BasicOutputHandler::OBSRecordStopping(void *data, calldata_t *)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    handler->recordStopReported = true;
    QMetaObject::invokeMethod(handler->engine, "RecordingStop", Qt::AutoConnection);
    handler->activeCount--;
}
