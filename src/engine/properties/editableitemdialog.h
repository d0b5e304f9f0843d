#pragma once
// The small entry dialog of an editable list: one line of text, with a Browse button for lists that
// take files. Run modally on the stack. GUI thread.

#include <QDialog>

class QLineEdit;

class EditableItemDialog : public QDialog {
    Q_OBJECT
public:
    EditableItemDialog(QWidget *parent, const QString &text, bool browse, const char *filter = nullptr,
                       const char *defaultPath = nullptr);

    QString GetText() const;

private:
    void BrowseClicked();

    QLineEdit *edit;
    QString filter;
    QString default_path;
};
