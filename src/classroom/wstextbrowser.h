#pragma once
// A debug window that prints every JSON array the lesson's message channel client delivers to its
// listeners, one indented document per delivery. At most one is open (OnlyOne); it deletes itself
// when closed. GUI thread only.

#include <QJsonArray>
#include <QWidget>

class QPushButton;
class QTextBrowser;

class WsTextBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WsTextBrowser(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~WsTextBrowser() override;

    static WsTextBrowser *OnlyOne();   // the open window, or null
    QString Text() const;

public Q_SLOTS:
    void OnReceiveTextMsg(QJsonArray jsonArray);
    void OnReceiveSignalMsg(QJsonArray jsonArray);
    void OnReceiveGoodMsg(QJsonArray jsonArray);
    void OnReceiveQuestionMsg(QJsonArray jsonArray);
    void OnClear();

private:
    void Append(const QJsonArray &jsonArray);

    QTextBrowser *browser;
    QPushButton *clearButton;
};

// A new window listening to the held channel client; null while no client exists. Not sized or
// shown; the caller owns it until it is closed.
WsTextBrowser *CreateWsTextBrowser();
