#pragma once
// The teacher's panel for one question of an answer sheet: the question (text or cached picture)
// with a badge per option, then three pages (distribute; follow the answers; praise). It reports
// the teacher's actions with the index its host gave it; the host does the server work and says
// when to change page. GUI thread only.

#include <quiz/questionrecords.h>

#include <QStringList>
#include <QTextBrowser>
#include <QWidget>

class AnswerStatistics;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

// Renders question HTML but loads only the program's resources and files of the picture cache.
class QuestionTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit QuestionTextBrowser(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    static bool IsLoadable(const QUrl &name);
};

class QuestionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetry = 10;   // the retry after count 10 is the last

    QuestionWidget(int index, QWidget *parent = nullptr);

    void SetQuestion(Question question);
    void ShowAnsweringPage();
    void ShowFinishedPage();
    bool IsIdle() const;
    void SetTimeText(const QString &text);
    void SetStatisticsText(const QString &text);
    void SetAnswerDetail(const QString &option, const QStringList &names);
    void SetSendEnabled(bool enabled);
    void SetPublishEnabled(bool enabled);
    void SetCorrectStudents(const QStringList &uids) { m_correctStudents = uids; }
    void FitToSize(const QSize &area);

    // The option badge keys ("a", "b_selected"...) of a question, in option order.
    static QStringList BadgeKeys(const Question &question);

Q_SIGNALS:
    void postQuestion(int index);
    void publishAnswer(int index);
    void takebackAnswerSheet(int index);

public Q_SLOTS:
    void on_pushButton_send_answer_sheet_clicked();
    void on_pushButton_publish_answer_clicked();
    void on_pushButton_take_back_clicked();
    void on_pushButton_thumb_up_clicked();
    void UpdateImagePage();

private:
    void BuildForm();
    QString CachedPicturePath() const;
    void ShowPicture(const QString &path);
    void AppendOptionRows();

    Question m_question;
    int m_index;
    QStringList m_correctStudents;

    QuestionTextBrowser *textBrowser_question = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QPushButton *pushButton_send_answer_sheet = nullptr;
    QPushButton *pushButton_publish_answer = nullptr;
    QPushButton *pushButton_take_back = nullptr;
    QPushButton *pushButton_thumb_up = nullptr;
    QLabel *label_time = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    AnswerStatistics *treeWidget_answer_detail = nullptr;
    AnswerStatistics *treeWidget_answer_detail_2 = nullptr;
};
