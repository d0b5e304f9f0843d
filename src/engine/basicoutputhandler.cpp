/*
 * Creates libobs outputs, reserves recording files and turns the outputs' start and stop signals
 * into slot calls on the engine. The stop callbacks lower activeCount but the start callbacks do
 * not raise it, so the code that starts an output has to count it. Both outputs must exist before
 * their signals are connected.
 */
#include "engine/basicoutputhandler.h"

#include "engine/obsbasic.h"
#include "engine/simpleoutput.h"

#include <obs-ext/obs-ext.h>
#include <platform/newfile.h>
#include <shell/obsapp.h>

#include <QMessageBox>
#include <QMetaObject>
#include <QString>

#include <util/platform.h>

obs_output_t *BasicOutputHandler::CreateOutput(const char *id, const char *name)
{
    if (!obs_output_type_exists(id)) {
        blog(LOG_ERROR, "Output type '%s' is not registered", id);
        return nullptr;
    }
    // The caller takes over the returned reference; null settings leave the output on its
    // defaults.
    return obs_output_create(id, name, nullptr, nullptr);
}

std::string BasicOutputHandler::RecordingFilePath(const char *folder, const char *extension) const
{
    os_dir_t *dir = folder ? os_opendir(folder) : nullptr;
    // The folder is opened only to see that it exists. After the close, dir serves just as a flag
    // and must not be read from.
    if (dir)
        os_closedir(dir);
    // Made at once: a recording started in the same second as the last one gets a name of its own.
    const std::string path = dir ? platform::CreateDatedFile(SimpleOutput::RecordingPath(folder, ""), extension) : std::string();
    if (path.empty()) {
        // Logged only for a folder that opened but took no file; a null or missing folder gets the
        // box alone.
        if (dir)
            blog(LOG_WARNING, "Cannot create a recording file in '%s'", folder);
        QMessageBox::information(engine->GetMainWidget(), QString::fromUtf8(LocaleText("Output.BadPath.Title")),
                                 QString::fromUtf8(LocaleText("Output.BadPath.Text")));
    }
    return path;
}

// A missing file has size -1, not 0, so nothing is unlinked for it.
void BasicOutputHandler::DropUnusedRecordingFile(const std::string &path)
{
    // Only the still empty file reserved for a start that failed; anything written stays.
    if (os_get_file_size(path.c_str()) == 0)
        os_unlink(path.c_str());
}

void BasicOutputHandler::ConnectOutputSignals()
{
    signal_handler_t *streamSignals = obs_output_get_signal_handler(streamOutput);
    signal_handler_t *recordSignals = obs_output_get_signal_handler(recordOutput);
    // OBSSignal drops its earlier connection when connected again, so a repeated call does not
    // double the callbacks.
    startStreaming.Connect(streamSignals, "start", OBSStreamStarting, this);
    stopStreaming.Connect(streamSignals, "stop", OBSStreamStopping, this);
    startRecording.Connect(recordSignals, "start", OBSRecordStarting, this);
    stopRecording.Connect(recordSignals, "stop", OBSRecordStopping, this);
}

void BasicOutputHandler::DisconnectOutputSignals()
{
    startRecording.Disconnect();
    stopRecording.Disconnect();
    startStreaming.Disconnect();
    stopStreaming.Disconnect();
}

void BasicOutputHandler::OBSStreamStarting(void *data, calldata_t *)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    // The slot is found by its name at run time, so renaming it in the engine breaks this call
    // without a compile error.
    QMetaObject::invokeMethod(handler->engine, "StreamingStart", Qt::QueuedConnection);
}

void BasicOutputHandler::OBSStreamStopping(void *data, calldata_t *params)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    const int code = int(calldata_int(params, "code"));
    QMetaObject::invokeMethod(handler->engine, "StreamingStop", Qt::QueuedConnection, Q_ARG(int, code));
    handler->activeCount--;
}

void BasicOutputHandler::OBSRecordStarting(void *data, calldata_t *)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    // Runs the slot directly when the signal comes on the engine's own thread and queues it
    // otherwise; the stream slots are queued in both cases.
    QMetaObject::invokeMethod(handler->engine, "RecordingStart", Qt::AutoConnection);
}

void BasicOutputHandler::OBSRecordStopping(void *data, calldata_t *params)
{
    auto *handler = static_cast<BasicOutputHandler *>(data);
    // Stored before the slot call, because RecordingStop gets no argument and the code can only be
    // read through LastRecordStopCode.
    handler->lastRecordStopCode = int(calldata_int(params, "code"));
    QMetaObject::invokeMethod(handler->engine, "RecordingStop", Qt::AutoConnection);
    handler->activeCount--;
}
