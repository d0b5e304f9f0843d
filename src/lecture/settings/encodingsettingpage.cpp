/*
 * Lets the stream's encoding values be edited and copies them into the engine's profile
 * configuration after a pause. The constructor loads the boxes from that configuration; from then
 * on a typed change passes through OnTextChanged, which validates it, remembers it for undo and
 * restarts one shared timer. When the timer fires, TimerEncodeChange_timeout reads the boxes
 * again, writes the values, updates the outputs and hands a changed frame rate to ApplyFrameRate.
 * The three typed boxes share their logic through Field records, which must be filled before the
 * boxes' signals are connected.
 */
#include "lecture/settings/encodingsettingpage.h"

#include "lecture/settings/settingform_p.h"
#include "lecture/settings/settingpagestyle_p.h"

#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <platform/testhooks.h>
#include <shell/obsapp.h>
#include <widgets/tqbubbletip.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <util/config-file.h>

using settingform::Placed;

namespace {

// These texts are only marked for translation here; ShowMessage looks them up with tr() when a tip
// is shown. The context must stay the page's class name, and the text is the lookup key, so
// rewording one loses its translation.
constexpr const char *VideoBitrateMessage = QT_TRANSLATE_NOOP("EncodingSettingPage", "Video bitrat 50Kpbs ~ 2500Kpbs !");
constexpr const char *FpsMessage = QT_TRANSLATE_NOOP("EncodingSettingPage", "Video FPS 0 ~ 30 !");
constexpr const char *FpsIntermediateMessage = QT_TRANSLATE_NOOP("EncodingSettingPage", "Video FPS 0 ~ 30  !");
constexpr const char *KeyintMessage = QT_TRANSLATE_NOOP("EncodingSettingPage", "Video Keyint Sec 0 ~ 9 !");

// Qt's validator calls a number above the top Intermediate while it has no more digits than the
// top; no further typing can make it acceptable, so here it is Invalid and its keystroke undone.
class RangeValidator : public QIntValidator {
public:
    RangeValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}
    State validate(QString &input, int &pos) const override
    {
        // With a top of 30, "45" may come back Intermediate from Qt and is turned into Invalid
        // here. Empty text does not convert to a number, so it stays Intermediate, as does "3"
        // where the bottom is 50: more digits can still make it valid.
        const State state = QIntValidator::validate(input, pos);
        bool ok = false;
        const qlonglong value = input.toLongLong(&ok);
        return state == Intermediate && ok && value > top() ? Invalid : state;
    }
};

} // namespace

// Holds plain pointers to the page's controls and builds them at fixed positions; it has no
// destructor, so deleting it leaves the controls alone.
class Ui_EncodingSettingPage {
public:
    QCheckBox *checkBox_VRate;
    QLabel *label_VBitrate;
    QComboBox *comboBox_VBitRate;
    QLabel *label;
    QLabel *label_ABitrate;
    QComboBox *comboBox_ABitRate;
    QLabel *label_2;
    QLabel *label_ABitrate_3;
    QComboBox *comboBox_Keyint;
    QLabel *label_FPS;
    QComboBox *comboBox_FPS;
    QPushButton *pushButton_Restore;

    // In an editable box the items are only suggestions, and the page's validators bound what is
    // typed. A box that is not editable can only ever show one of its items, which is why the
    // audio bitrate needs no validator.
    static QComboBox *Combo(QWidget *page, const char *name, const QRect &geometry, bool editable, const QStringList &items)
    {
        auto *combo = Placed<QComboBox>(page, name, geometry);
        combo->setMinimumSize(125, 35);
        combo->setEditable(editable);
        combo->addItems(items);
        if (editable) {
            QFont font(QString::fromUtf8("微软雅黑"), 10);
            font.setWeight(9);
            font.setBold(false);
            font.setItalic(false);
            combo->setFont(font);
        }
        return combo;
    }

    static QLabel *Caption(QWidget *page, const char *name, const QRect &geometry)
    {
        auto *caption = Placed<QLabel>(page, name, geometry);
        caption->setMinimumWidth(100);
        return caption;
    }

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("EncodingSettingPage"));
        page->setStyleSheet(SettingPageStyle());
        checkBox_VRate = Placed<QCheckBox>(page, "checkBox_VRate", QRect(90, 50, 111, 21));
        label_VBitrate = Caption(page, "label_VBitrate", QRect(80, 105, 100, 21));
        comboBox_VBitRate = Combo(page, "comboBox_VBitRate", QRect(200, 100, 261, 35), true, {"2000", "1500", "1000", "500"});
        label = Placed<QLabel>(page, "label", QRect(470, 100, 61, 31));
        label_ABitrate = Caption(page, "label_ABitrate", QRect(80, 170, 100, 21));
        comboBox_ABitRate = Combo(page, "comboBox_ABitRate", QRect(200, 160, 261, 35), false, {"128", "96", "64", "48"});
        label_2 = Placed<QLabel>(page, "label_2", QRect(470, 160, 61, 31));
        label_ABitrate_3 = Placed<QLabel>(page, "label_ABitrate_3", QRect(70, 230, 131, 21));
        label_ABitrate_3->setMinimumWidth(100);
        comboBox_Keyint = Combo(page, "comboBox_Keyint", QRect(200, 220, 261, 35), true, {"9", "3", "2", "1"});
        label_FPS = Caption(page, "label_FPS", QRect(80, 290, 100, 21));
        comboBox_FPS = Combo(page, "comboBox_FPS", QRect(200, 280, 261, 35), true, {"5", "10", "15", "20", "25", "30"});
        comboBox_FPS->setCurrentText(QStringLiteral("25"));
        comboBox_FPS->setCurrentIndex(1);
        pushButton_Restore = Placed<QPushButton>(page, "pushButton_Restore", QRect(450, 360, 131, 41));

        // This class has no tr() of its own, so the page's translation context is named by hand.
        auto tr = [](const char *text) { return QCoreApplication::translate("EncodingSettingPage", text); };
        page->setWindowTitle(tr("Form"));
        checkBox_VRate->setText(tr("Variable Rate"));
        label_VBitrate->setText(tr("Video bitrate"));
        label->setText(tr("Kbps"));
        label_ABitrate->setText(tr("Audio bitrate"));
        label_2->setText(tr("Kbps"));
        label_ABitrate_3->setText(tr("关键帧（Keyint/sec）"));
        label_FPS->setText(tr("帧率(FPS)"));
        pushButton_Restore->setText(tr("Restore settings "));
        // Connects the page's on_<object>_<signal> slots by object name, so the controls must
        // exist and be named by now. Renaming one of them without its slot drops the connection
        // with no compile error.
        QMetaObject::connectSlotsByName(page);
    }
};

EncodingSettingPage::EncodingSettingPage(QWidget *parent)
    : QWidget(parent), ui(new Ui_EncodingSettingPage), timerEncodeChange(new QTimer(this)),
      engine(GetApp() ? GetApp()->GetBasic() : nullptr)
{
    ui->setupUi(this);
    timerEncodeChange->setObjectName(QStringLiteral("timerEncodeChange"));
    timerEncodeChange->setSingleShot(true);

    // Without an engine or a configuration the boxes keep the values setupUi gave them, and a
    // later apply returns at once.
    config_t *config = engine ? engine->Config() : nullptr;
    const bool streaming = engine && engine->StreamingActive();
    if (config)
        ui->checkBox_VRate->setChecked(!config_get_bool(config, "SimpleOutput", "UseCBR"));
    ui->checkBox_VRate->setEnabled(!streaming);

    // An editable combo box completes typed text from its list by default. That would turn a typed
    // "1" into a longer list entry and send the completed text through the checks as if the
    // teacher had entered it.
    ui->comboBox_VBitRate->setCompleter(nullptr);
    ui->comboBox_VBitRate->lineEdit()->setObjectName(QStringLiteral("comboBox_VBitRate_lineEdit"));
    if (config)
        ui->comboBox_VBitRate->setCurrentText(QString::number(config_get_uint(config, "SimpleOutput", "VBitrate")));

    if (config) {
        // A bitrate the list lacks joins it, so that opening the page never turns it into another.
        const QString audioBitrate = QString::number(config_get_uint(config, "SimpleOutput", "ABitrate"));
        // setCurrentText ignores text that a non-editable box does not list: with 160 configured
        // the box would stay on its first item, 128, and the next apply would write 128.
        if (ui->comboBox_ABitRate->findText(audioBitrate) < 0)
            ui->comboBox_ABitRate->addItem(audioBitrate);
        ui->comboBox_ABitRate->setCurrentText(audioBitrate);
    }

    ui->comboBox_FPS->setCompleter(nullptr);
    ui->comboBox_FPS->lineEdit()->setObjectName(QStringLiteral("comboBox_FPS_lineEdit"));
    if (config)
        ui->comboBox_FPS->setCurrentText(QString::number(config_get_uint(config, "Video", "FPSInt")));
    ui->comboBox_FPS->setEnabled(!streaming);

    ui->comboBox_Keyint->setCompleter(nullptr);
    ui->comboBox_Keyint->lineEdit()->setObjectName(QStringLiteral("comboBox_Keyint_lineEdit"));
    if (config)
        ui->comboBox_Keyint->setCurrentText(QString::number(config_get_uint(config, "SimpleOutput", "KeyInt_Sec")));

    // The validators are not set on the line edits; the page calls them itself. A line edit with
    // its own validator would block bad keystrokes silently and hold back editingFinished for
    // unacceptable text, and then neither the tips nor the undo on leaving the box would work.
    videoBitrate = {ui->comboBox_VBitRate->lineEdit(), new RangeValidator(MinVideoBitrate, MaxVideoBitrate, this),
                    VideoBitrateMessage, VideoBitrateMessage, ui->comboBox_VBitRate->currentText(), QString()};
    frameRate = {ui->comboBox_FPS->lineEdit(), new RangeValidator(MinFps, MaxFps, this), FpsMessage, FpsIntermediateMessage,
                 ui->comboBox_FPS->currentText(), QString()};
    keyint = {ui->comboBox_Keyint->lineEdit(), new RangeValidator(MinKeyint, MaxKeyint, this), KeyintMessage, KeyintMessage,
              ui->comboBox_Keyint->currentText(), QString()};
    // Before the first edit, an undo leads back to the loaded value.
    for (Field *field : {&videoBitrate, &frameRate, &keyint})
        field->previousText = field->text;

    // Connected only after the boxes are loaded and the fields filled, so that loading these three
    // boxes does not count as typing and OnTextChanged never sees an empty Field.
    connect(timerEncodeChange, &QTimer::timeout, this, &EncodingSettingPage::TimerEncodeChange_timeout);
    connect(videoBitrate.edit, &QLineEdit::textChanged, this, &EncodingSettingPage::ComboBox_VBitRate_lineEdit_textChanged);
    connect(videoBitrate.edit, &QLineEdit::editingFinished, this,
            &EncodingSettingPage::ComboBox_VBitRate_lineEdit_editingFinished);
    connect(frameRate.edit, &QLineEdit::textChanged, this, &EncodingSettingPage::ComboBox_FPS_lineEdit_textChanged);
    connect(frameRate.edit, &QLineEdit::editingFinished, this, &EncodingSettingPage::ComboBox_FPS_lineEdit_editingFinished);
    connect(keyint.edit, &QLineEdit::textChanged, this, &EncodingSettingPage::ComboBox_Keyint_lineEdit_textChanged);
    connect(keyint.edit, &QLineEdit::editingFinished, this, &EncodingSettingPage::ComboBox_Keyint_lineEdit_editingFinished);
}

EncodingSettingPage::~EncodingSettingPage()
{
    // A change still waiting is applied now rather than lost with the timer. This has to come
    // before the ui object is deleted, because the apply reads the boxes through it.
    if (timerEncodeChange->isActive()) {
        timerEncodeChange->stop();
        TimerEncodeChange_timeout();
    }
    delete ui;
}

// Tests shorten the wait, or hold the apply back for as long as they need an edit to stay pending.
void EncodingSettingPage::StartTimer(int ms)
{
    // Starting a running timer restarts it, so edits close together end in one apply. With the
    // normal delays, a bitrate typed at 0 ms and an audio choice made at 1000 ms are applied
    // together at 2500 ms.
    timerEncodeChange->start(testhooks::SettingsApplyMs(ms));
}

bool EncodingSettingPage::IsAcceptable(const Field &field) const
{
    // validate() takes its text by non-const reference, so it gets a copy and the box is left as
    // it is.
    QString text = field.edit->text();
    int pos = 0;
    return field.validator->validate(text, pos) == QValidator::Acceptable;
}

void EncodingSettingPage::ShowMessage(const Field &field, const char *message)
{
    auto *tip = new TQBubbleTip(tr(message), MessageMs, field.edit, Qt::AlignBottom);
    tip->show();
}

// The line edit's own undo history merges a run of typed characters into one step, so the page
// keeps the text before each edit itself.
void EncodingSettingPage::UndoLastEdit(const Field &field, const QString &text)
{
    // The edit is also the context object of the queued call, so the call is dropped if the edit
    // is destroyed first. The text is captured by value because the field's own strings may change
    // before the call runs.
    QLineEdit *edit = field.edit;
    QMetaObject::invokeMethod(
        edit, [edit, text] { edit->setText(text); }, Qt::QueuedConnection);
}

void EncodingSettingPage::OnTextChanged(Field &field, const QString &text)
{
    QString candidate = text;
    int pos = 0;
    const QValidator::State state = field.validator->validate(candidate, pos);
    // Invalid text is never remembered, so field.text stays the last text worth going back to.
    // Typing "45" as a frame rate records "4", rejects "45" and queues "4" again; when that
    // arrives it equals field.text, so the second test keeps previousText from being overwritten
    // with the same value.
    if (state != QValidator::Invalid && text != field.text) {
        field.previousText = field.text;
        field.text = text;
    }
    switch (state) {
    case QValidator::Invalid:
        ShowMessage(field, field.message);
        UndoLastEdit(field, field.text);
        break;
    case QValidator::Intermediate:
        ShowMessage(field, field.intermediateMessage);
        // Text such as "2" on the way to "2000" must not be applied. The timer is shared, so this
        // also holds back changes waiting in the other boxes until something starts it again.
        timerEncodeChange->stop();
        break;
    case QValidator::Acceptable:
        StartTimer(TypingDelayMs);
        break;
    }
}

void EncodingSettingPage::OnEditingFinished(Field &field)
{
    // Reached on Return or when the box loses focus. If the whole frame rate "25" was deleted in
    // one edit, text is "" and previousText is "25", so "25" comes back; setting it runs
    // OnTextChanged, which starts the timer again.
    if (IsAcceptable(field))
        return;
    ShowMessage(field, field.intermediateMessage);
    UndoLastEdit(field, field.previousText);
}

void EncodingSettingPage::ComboBox_VBitRate_lineEdit_textChanged(QString text) { OnTextChanged(videoBitrate, text); }
void EncodingSettingPage::ComboBox_VBitRate_lineEdit_editingFinished() { OnEditingFinished(videoBitrate); }
void EncodingSettingPage::ComboBox_FPS_lineEdit_textChanged(QString text) { OnTextChanged(frameRate, text); }
void EncodingSettingPage::ComboBox_FPS_lineEdit_editingFinished() { OnEditingFinished(frameRate); }
void EncodingSettingPage::ComboBox_Keyint_lineEdit_textChanged(QString text) { OnTextChanged(keyint, text); }
void EncodingSettingPage::ComboBox_Keyint_lineEdit_editingFinished() { OnEditingFinished(keyint); }

// clicked() comes from the user only, not from setChecked(), so filling the box in code starts no
// timer.
void EncodingSettingPage::on_checkBox_VRate_clicked(bool) { StartTimer(ChoiceDelayMs); }
void EncodingSettingPage::on_comboBox_ABitRate_currentIndexChanged(int) { StartTimer(ChoiceDelayMs); }

void EncodingSettingPage::on_pushButton_Restore_clicked()
{
    config_t *config = engine ? engine->Config() : nullptr;
    if (!config)
        return;
    ui->checkBox_VRate->setChecked(!config_get_default_bool(config, "SimpleOutput", "UseCBR"));
    ui->comboBox_VBitRate->setCurrentText(QString::number(config_get_default_uint(config, "SimpleOutput", "VBitrate")));
    ui->comboBox_ABitRate->setCurrentText(QString::number(config_get_default_uint(config, "SimpleOutput", "ABitrate")));
    // Changing the boxes above may already have started the timer with the typing or choice delay;
    // this last start replaces that with the short one. It is also needed when only the check box
    // changed or nothing did, since neither case starts the timer. Key frame interval and frame
    // rate are not reset here, but the apply still writes what their boxes hold.
    StartTimer(RestoreDelayMs);
}

// Stops at the first value that fails its check; what was written before it stays.
void EncodingSettingPage::TimerEncodeChange_timeout()
{
    config_t *config = engine ? engine->Config() : nullptr;
    if (!config)
        return;
    // The box says "variable" while the setting says "constant", hence the negation here and
    // wherever the box is loaded.
    config_set_bool(config, "SimpleOutput", "UseCBR", !ui->checkBox_VRate->isChecked());
    if (!IsAcceptable(videoBitrate)) {
        ShowMessage(videoBitrate, videoBitrate.message);
        return;
    }
    config_set_int(config, "SimpleOutput", "VBitrate", videoBitrate.edit->text().toInt());
    if (!IsAcceptable(keyint)) {
        ShowMessage(keyint, keyint.message);
        return;
    }
    config_set_int(config, "SimpleOutput", "KeyInt_Sec", keyint.edit->text().toInt());
    config_set_int(config, "SimpleOutput", "ABitrate", ui->comboBox_ABitRate->currentText().toInt());
    // The outputs are updated before the frame rate is checked, so an unacceptable frame rate does
    // not keep the new bitrates from them. The engine is not null here, because a configuration
    // was obtained through it.
    if (BasicOutputHandler *outputs = engine->Outputs())
        outputs->Update();
    if (!IsAcceptable(frameRate)) {
        ShowMessage(frameRate, frameRate.message);
        return;
    }
    const int fps = frameRate.edit->text().toInt();
    // Most applies leave the frame rate alone, and comparing first spares them a video reset. The
    // signal goes out only after the reset succeeded, so its receivers never show a rate that was
    // refused.
    if (uint64_t(fps) != config_get_uint(config, "Video", "FPSInt") && ApplyFrameRate(fps))
        emit RenderRateChanged(QStringLiteral("%1/s").arg(fps));
}

// The video cannot be reset while an output runs: then the old rate stays, in the configuration
// and in the box, and the teacher is told.
bool EncodingSettingPage::ApplyFrameRate(int fps)
{
    config_t *config = engine ? engine->Config() : nullptr;
    if (!config)
        return false;
    // Kept so that a refused reset can be rolled back; any result other than 0 counts as refused.
    const uint64_t previous = config_get_uint(config, "Video", "FPSInt");
    config_set_int(config, "Video", "FPSInt", fps);
    if (engine->ResetVideo() == 0)
        return true;
    config_set_uint(config, "Video", "FPSInt", previous);
    {
        // Unblocked, this setText would run OnTextChanged, which would start the timer for a value
        // nobody entered and remember the refused rate as previousText.
        const QSignalBlocker block(frameRate.edit);
        frameRate.edit->setText(QString::number(previous));
    }
    // With the signals blocked, the field has to be brought in line by hand. After a refused
    // change from 25 to 30, the box, text and previousText all hold "25", so no later undo can
    // bring 30 back.
    frameRate.previousText = frameRate.text = frameRate.edit->text();
    auto *tip = new TQBubbleTip(tr("The frame rate could not be changed. Try again when no class or recording is running."),
                                MessageMs, frameRate.edit, Qt::AlignBottom);
    tip->show();
    return false;
}
