#pragma once
// The body of the instant settings dialog: a column of tab buttons on the left and the stack of
// pages on the right; the first tab added starts checked. GUI thread.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class Ui_SettingPanel;

class SettingPanel : public QWidget {
    Q_OBJECT
public:
    explicit SettingPanel(QWidget *parent);
    ~SettingPanel() override;

    // The panel takes the page.
    void AddPage(const QString &title, QWidget *page);
    Ui_SettingPanel *Form() const { return ui; }

Q_SIGNALS:
    void CurrentPageChanged(QWidget *page);

public Q_SLOTS:
    void TabButtonToggled(QAbstractButton *button, bool checked);
    void CurrentIndexChagned();

private:
    Ui_SettingPanel *ui;
    QButtonGroup *group;
};
