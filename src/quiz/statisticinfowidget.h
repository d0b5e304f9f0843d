#pragma once
// The statistic list of a quiz page: one row per answer option with its label, the number of
// students who chose it and their names (which fold away), and for rows that allow it a
// thumbs-up button. GUI thread only.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

class StatisticInfoPair : public QWidget {
    Q_OBJECT
public:
    explicit StatisticInfoPair(QWidget *parent = nullptr);

    static constexpr int ThumbUpPauseMs = 10;

    void SetOption(const QString &option);
    void SetThumbUpEnabled(bool enabled);
    void ShowThumbUp(bool show);
    // `names` is rich text; whoever builds it escapes what came from students.
    void SetAnswerInfo(const QString &names, int count);
    QString Option() const { return m_option; }

    QPushButton *pushButton_collapse;
    QLabel *label_option;
    QLabel *label_count;
    QPushButton *pushButton_zan;
    QLabel *label_line;
    QLabel *label_names;

Q_SIGNALS:
    void ZanButtonClicked(QString option);

public Q_SLOTS:
    void on_pushButton_collapse_clicked();
    void on_pushButton_zan_clicked();
    void enableThumbupBtn();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_option;
};

class StatisticInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit StatisticInfoWidget(QWidget *parent = nullptr);

    void Clear();
    void SetOptions(const QStringList &options, const QList<bool> &thumbUpEnabled);
    void ShowThumbUp(bool show);
    void UpdateAnswerInfo(const QString &option, const QString &names, int count);
    StatisticInfoPair *Row(const QString &option) const { return m_rows.value(option); }
    int RowCount() const { return m_rows.size(); }

Q_SIGNALS:
    void ZanButtonClicked(QString option);

private:
    QMap<QString, StatisticInfoPair *> m_rows;
};
