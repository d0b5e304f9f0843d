#pragma once
// The emotion picker: the first 25 emotions, animated while the pointer is over them; a press
// hands the emotion's picture markup to InsertEmoiton. GUI thread only.

#include <QLabel>
#include <QTableWidget>

#include <memory>

class QMovie;

class TQEmotionTable : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int Shown = 25;
    static constexpr int Columns = 5;

    explicit TQEmotionTable(QWidget *parent = nullptr);

Q_SIGNALS:
    void InsertEmoiton(QString html);
};

// One emotion of the picker; the table's cell widget. Its movie goes with it.
class TQEmotionLabel : public QLabel {
    Q_OBJECT
public:
    TQEmotionLabel(const QString &moviePath, TQEmotionTable *table, QWidget *parent = nullptr);
    ~TQEmotionLabel() override;

    QString Html() const;   // "<img src='qrc:/emoiton/emotion/<code>.gif' />"

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<QMovie> movie;
    TQEmotionTable *table;   // not owned: the label ends with it
};
