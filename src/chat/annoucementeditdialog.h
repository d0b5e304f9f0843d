#pragma once
// The announcement editor: a small frameless tool window under the button that opened it, which
// stays disabled while the editor exists. The counter shows GB18030 bytes / 2 out of 100; Save
// needs a text of 1 to 200 bytes that is not only white space. GUI thread only.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class AnnoucementEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int ByteLimit = 200;

    // locked: the button that opened the editor (not owned).
    AnnoucementEditDialog(QWidget *locked, QWidget *parent = nullptr);
    ~AnnoucementEditDialog() override;

    void SetPlainText(const QString &text);
    QString ToPlainText() const;

public Q_SLOTS:
    void on_plainTextEdit_textChanged();
    void on_pushButton_cancel_clicked();
    void on_pushButton_save_clicked();

private:
    QPlainTextEdit *plainTextEdit;
    QLabel *label_count;
    QPushButton *pushButton_cancel;
    QPushButton *pushButton_save;
    QPointer<QWidget> locked;
};
