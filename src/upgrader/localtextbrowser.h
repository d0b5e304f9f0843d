#pragma once
// A text browser for HTML that comes from the update server: it renders the markup but fetches
// nothing for it (no files, no network), only the program's own resources, and follows no link
// by itself. GUI thread only.

#include <QTextBrowser>

class LocalTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit LocalTextBrowser(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;
};
