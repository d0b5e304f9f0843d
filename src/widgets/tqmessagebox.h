#pragma once
// Notices and questions in the look of the client's own dialogs. The static operations build a
// box, run it modally and return the pressed button. Texts translate in the context "TQDialog".
// Texts that come from outside (server messages, names) must be plain or escaped
// (QString::toHtmlEscaped) before they are put into rich text. GUI thread only.

#include "widgets/tqdialog.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class TQMessageBox : public TQDialog {
public:
    enum TQStandarBtn {
        Ok = 0x00000400,
        Cancel = 0x00400000,
    };
    Q_DECLARE_FLAGS(TQStandarBtns, TQStandarBtn)

    explicit TQMessageBox(QWidget *parent = nullptr);

    // Logged at warning level; links in the text open in the browser (http and https only).
    static TQStandarBtn warning(QWidget *parent, const QString &title, const QString &text,
                                TQStandarBtns buttons = Ok, TQStandarBtn defaultButton = Ok);
    static TQStandarBtn critical(QWidget *parent, const QString &title, const QString &text,
                                 TQStandarBtns buttons = Ok, TQStandarBtn defaultButton = Ok);
    // Not logged; links are not opened.
    static TQStandarBtn information(QWidget *parent, const QString &title, const QString &text,
                                    TQStandarBtns buttons = Ok, TQStandarBtn defaultButton = Ok);
    static TQStandarBtn question(QWidget *parent, const QString &title, const QString &text,
                                 TQStandarBtns buttons = Ok, TQStandarBtn defaultButton = Ok);
    // Shows a box with a centred OK button and returns at once; the box deletes itself on close.
    static void showNonBlocking(QWidget *parent, const QString &title, const QString &text, bool modal);

    // Opens an http or https link in the system browser; other schemes are refused (false).
    static bool OpenWebLink(const QString &link);

    // The widest a line of the text may be on a screen of that free width: a longer text wraps.
    static int TextWidthLimit(int freeWidth) { return freeWidth * 3 / 5; }

    void setVisible(bool visible) override;

private:
    void WrapLongText();
    void SetTexts(const QString &title, const QString &text);
    void AddButtons(TQStandarBtns buttons);
    static TQStandarBtn Run(TQMessageBox &box);

    QLabel *m_titleLabel;
    QVBoxLayout *m_contentLayout;
    QLabel *m_contentLabel;
    QHBoxLayout *m_buttonRow;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TQMessageBox::TQStandarBtns)
