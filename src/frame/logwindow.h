#pragma once
// The diagnostic log window: shows this run's log file and follows it as it grows.
// The log is read through the configuration folder's guard, as it lies in that folder: what is no
// file in its place (a FIFO, whose open() would hold the GUI thread for good, a folder, a device)
// is not opened; the window then says so and stops following. Only what is new is read, and of a
// large stretch of new lines (a long day's log, opened late) only the last ones. GUI thread only.

#include <QPlainTextEdit>

class QTimer;

class QtLogTextBrows : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QtLogTextBrows(QWidget *parent = nullptr);   // this run's log
    explicit QtLogTextBrows(const QString &path, QWidget *parent = nullptr);
    ~QtLogTextBrows() override;
    static QtLogTextBrows *onlyOne;   // the one open log window, or null

    static constexpr int MaxShownBytes = 64 * 1024;   // of more new text, its end is read and shown

    bool following() const;   // false once the log could not be read

private:
    void readMore();
    void stopFollowing(const QString &why);
    QString m_path;
    qint64 m_offset = 0;
    QTimer *m_timer = nullptr;
};

// Creates the log window (deleted when closed).
QtLogTextBrows *GreateTextBrows();
