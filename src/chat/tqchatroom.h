#pragma once
// The lecture window's chat panel for the running lesson: the lesson's chat on a local web page
// (rows gathered from the message channel and appended by script calls in paced updates), the
// teacher's input with emotion pictures, the class's chat-mode buttons, the announcement bar and
// editor, and notices of students' flowers. Everything from the channel is escaped before it reaches the page, and the
// page's action links ("voren://chat?cmd=…") are acted on only when they come from this page.
// GUI thread only.

#include <classroom/lessoncontext.h>
#include <classroom/rosterrecords.h>

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVector>
#include <QWidget>

class PopMenu;
class QTimer;
class QWebPage;
class Ui_TQChatRoom;

class TQChatRoom : public QWidget {
    Q_OBJECT
public:
    static constexpr int InputByteLimit = 200;   // the server's limit, in GB18030 bytes
    static constexpr int TimeRowGapSeconds = 180;
    static constexpr int TrimAbove = 200;
    static constexpr int TrimTo = 190;
    // Waiting rows go to the page in updates of at most MaxRowsPerUpdate rows, each one
    // PageUpdateGapFactor times as long after the previous one as that one took (at most
    // MaxPageUpdateGapMs): a flood of entries costs the GUI thread at most a fifth of its time and
    // never one long update, and rows the trim would take off before being shown never go in.
    static constexpr int PageUpdateGapFactor = 4;
    static constexpr int MaxPageUpdateGapMs = 1000;
    static constexpr int MaxRowsPerUpdate = 50;
    // The most of a sender's name a chat row shows (and so lays out); longer ones end in "…".
    static constexpr int ShownNameChars = 64;
    // A name as a row shows it: cut to ShownNameChars, escaped for the page.
    static QString ShownName(const QString &name);

    // lesson: the class API, the roster store and tree model and the emotion table the room uses.
    explicit TQChatRoom(const LessonContext &lesson, QWidget *parent = nullptr);
    ~TQChatRoom() override;

    // Hooks the held message channel client (texts, reloads, flowers); nothing when none is held.
    // Calling it again adds no second connection.
    void ConnectWebsocketClient();
    bool IsEmotionMenuShown() const { return emotionMenuShown; }
    // Lesson set-up: the announcement is emptied and read again from the server.
    void RefreshAnnoucement();
    QString Annoucement() const { return annoucement; }

    // Read-only views for tests and the tray mode.
    int MessageCount() const { return messageCount; }
    QWebPage *Page() const;
    PopMenu *StudentMenu() const { return studentMenu; }

Q_SIGNALS:
    void Collapsed(bool collapse);

public Q_SLOTS:
    void ShowAnnouncementEditor();
    void on_pushButton_clicked();
    void on_pushButton_Emotion_clicked();
    void on_pushButton_group_talk_clicked();
    void on_pushButton_teacher_only_clicked();
    void OnIntoNotalkMode();
    void OnIntoReplyMode();
    void OnIntoNormalMode();
    void on_textEdit_textChanged();
    void ClearAll();
    void ModelDataChanged();
    // Rows are made at once (MessageCount counts them); they reach the page with its next update.
    void AddMessage(QVector<MessageRecord> messages);
    QString FormateHTML(MessageRecord message);
    QString CreateUrl(QString cmd, MessageRecord message);
    QString ResolveUrl(QUrl url, MessageRecord &token);
    void LinkHovered(QString link, QString title, QString textContent);
    void LinkClicked(QUrl url);
    void InsertEmotion(QString html);
    void AnnoucementEdited();
    void DelAnnoucement();
    void UpdateAnnoucement();
    void GetAnnoucement();
    void receivedFlower(QList<QPair<QString, int> > flowers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetModeStatus(const QString &groupTalk, const QString &teacherOnly);
    // Calls the page's function after the waiting rows went in.
    void CallPage(const QString &function, const QVariant &argument);
    void SchedulePageUpdate();
    void UpdatePage();
    bool InputWithinLimit() const;
    void NotifyNotSent();
    void OnSendFailed(const QByteArray &frame);
    void ShowRequestError(const QString &pattern, const QString &error);

    const LessonContext lesson;
    Ui_TQChatRoom *ui;
    bool emotionMenuShown = false;
    PopMenu *studentMenu;
    int messageCount = 0;
    QStringList pendingRows;       // markup of rows not on the page yet, one node each, oldest first
    bool pendingTrim = false;      // the page keeps only its last messageCount nodes after them
    QTimer *pageUpdate;
    QElapsedTimer sinceUpdate;     // since the page was last updated
    qint64 lastUpdateMs = 0;       // how long that update took
    int lastTimeRow = 0;   // seconds since 1970-01-01 UTC of the last message that got a time row
    QString annoucement;
    QMap<int, QString> platformIcons;
};
