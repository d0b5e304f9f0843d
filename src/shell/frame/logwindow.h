#pragma once
// The diagnostic log window: shows this run's log file and follows it as it grows.

#include <QPlainTextEdit>

class QtLogTextBrows : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QtLogTextBrows(QWidget *parent = nullptr);
    ~QtLogTextBrows() override;
    static QtLogTextBrows *onlyOne;   // the one open log window, or null

private:
    void readMore();
    QString m_path;
    qint64 m_offset = 0;
};

// Creates the log window (deleted when closed).
QtLogTextBrows *GreateTextBrows();
