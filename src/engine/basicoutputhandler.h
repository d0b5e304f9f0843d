#pragma once
// The engine's outputs: a stream output and a recording output, how many of them run, and their
// start and stop signals forwarded to the engine as queued slot calls. Owned by the engine; its
// calls come from the GUI thread, the output signals from libobs's output threads.

#include <obs.hpp>

#include <atomic>
#include <string>

class OBSBasic;

class BasicOutputHandler {
public:
    explicit BasicOutputHandler(OBSBasic *engine) : engine(engine) {}
    virtual ~BasicOutputHandler() = default;

    virtual bool StartStreaming(obs_service_t *service) = 0;
    virtual bool StartRecording() = 0;
    virtual void StopStreaming() = 0;
    virtual void StopRecording() = 0;
    virtual bool StreamingActive() const = 0;
    virtual bool RecordingActive() const = 0;
    virtual void Update() = 0;

    bool Active() const { return activeCount.load() != 0; }
    int ActiveCount() const { return activeCount.load(); }
    obs_output_t *StreamOutput() const { return streamOutput; }
    obs_output_t *RecordOutput() const { return recordOutput; }
    // The code of the recording's last stop (OBS_OUTPUT_SUCCESS, or why the output gave up).
    int LastRecordStopCode() const { return lastRecordStopCode.load(); }

protected:
    // An output of a registered type only (an unknown id would give a placeholder); null otherwise.
    static obs_output_t *CreateOutput(const char *id, const char *name);
    // A new, empty dated file for a recording in folder, with one separator in between; a name
    // already taken gets " (2)" and so on, so no earlier recording is replaced. Empty, after the
    // bad-path box, when the folder is missing or no file can be created in it.
    std::string RecordingFilePath(const char *folder, const char *extension) const;
    // Removes the file RecordingFilePath made for a start that failed, if nothing was written to it.
    static void DropUnusedRecordingFile(const std::string &path);
    // Connects the four output signals above to this handler.
    void ConnectOutputSignals();
    void DisconnectOutputSignals();

    // libobs output signals; param is the handler.
    static void OBSStreamStarting(void *data, calldata_t *params);
    static void OBSStreamStopping(void *data, calldata_t *params);
    static void OBSRecordStarting(void *data, calldata_t *params);
    static void OBSRecordStopping(void *data, calldata_t *params);

    OBSOutput recordOutput;
    OBSOutput streamOutput;
    std::atomic<int> activeCount{0};   // started and not yet stopped; lowered on output threads
    std::atomic<int> lastRecordStopCode{0};
    OBSBasic *engine;

    OBSSignal startRecording;
    OBSSignal stopRecording;
    OBSSignal startStreaming;
    OBSSignal stopStreaming;
};
