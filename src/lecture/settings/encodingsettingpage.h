#pragma once
// The "编码" page of the instant settings: the stream's rate mode, video and audio bitrates, key
// frame interval and frame rate, edited in the engine's profile configuration. Edits are checked
// as they are typed and applied together by one single-shot timer a moment after the last change;
// the bitrates reach a running stream, a new frame rate resets the engine's video (not possible
// while outputs run, so the rate mode and frame rate are locked when the page opens during a
// stream). A pending change is applied when the page goes, if the engine still stands. GUI thread.

#include <QPointer>
#include <QWidget>

class OBSBasic;
class QIntValidator;
class QLineEdit;
class QTimer;
class Ui_EncodingSettingPage;

class EncodingSettingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int TypingDelayMs = 2000;
    static constexpr int ChoiceDelayMs = 1500;
    static constexpr int RestoreDelayMs = 100;
    static constexpr int MessageMs = 3000;
    static constexpr int MinVideoBitrate = 50, MaxVideoBitrate = 2500;
    // Zero frames a second would reset the video into a stopped clock, so the bottom is 1.
    static constexpr int MinFps = 1, MaxFps = 30;
    static constexpr int MinKeyint = 0, MaxKeyint = 9;

    explicit EncodingSettingPage(QWidget *parent);
    ~EncodingSettingPage() override;

Q_SIGNALS:
    void RenderRateChanged(QString value);   // "25/s"

public Q_SLOTS:
    void TimerEncodeChange_timeout();
    void ComboBox_VBitRate_lineEdit_textChanged(QString text);
    void ComboBox_VBitRate_lineEdit_editingFinished();
    void ComboBox_FPS_lineEdit_textChanged(QString text);
    void ComboBox_FPS_lineEdit_editingFinished();
    void ComboBox_Keyint_lineEdit_textChanged(QString text);
    void ComboBox_Keyint_lineEdit_editingFinished();
    void on_checkBox_VRate_clicked(bool checked);
    void on_comboBox_ABitRate_currentIndexChanged(int index);
    void on_pushButton_Restore_clicked();

private:
    struct Field {
        QLineEdit *edit;
        QIntValidator *validator;
        const char *message;              // invalid text while typing, and the apply's check
        const char *intermediateMessage;  // incomplete text while typing, and leaving the box
        QString text;                     // the text now, and before the last edit
        QString previousText;
    };
    void StartTimer(int ms);
    void OnTextChanged(Field &field, const QString &text);
    void OnEditingFinished(Field &field);
    // Puts the text back to what it was before the last edit, once the edit's own signals are done.
    void UndoLastEdit(const Field &field, const QString &text);
    bool IsAcceptable(const Field &field) const;
    void ShowMessage(const Field &field, const char *message);
    bool ApplyFrameRate(int fps);

    Ui_EncodingSettingPage *ui;
    QTimer *timerEncodeChange;
    QPointer<OBSBasic> engine;   // null once the engine is gone: nothing is applied then
    Field videoBitrate;
    Field frameRate;
    Field keyint;
};
