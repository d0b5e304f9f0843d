/*
 * Collects a contact and a description, compares a typed code with the one drawn on the button,
 * and hands two text lines to a replaceable sender. The constructor draws the first code and a
 * click on the picture draws another. A wrong code leaves the dialog open with the same picture;
 * after a right one the dialog ends accepted if the sender returned true, else rejected.
 */
#include "frame/signin/submitlogdialog.h"

#include "frame/signin/signinlog.h"

#include "ui_submitlogdialog.h"

#include <api/sharedholders.h>
#include <shell/logfiles.h>
#include <widgets/stylesheet.h>
#include <widgets/tqdialogform.h>
#include <widgets/tqmessagebox.h>

#include <QIcon>

namespace {

constexpr int CodeLength = 5;

SubmitLogDialog::ReportSender &reportSender()
{
    // Built on first use, so a sender can be installed at any time, whatever the order of static
    // initialisation.
    static SubmitLogDialog::ReportSender sender;
    return sender;
}

bool sendReport(const QStringList &lines, bool automatic)
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (reportSender())
        return reportSender()(lines, automatic);
    // The shell's report step starts no report program in this build: nothing goes out.
    StartCrashReporter(lines, automatic);
    return false;
}

} // namespace

void SubmitLogDialog::SetReportSender(ReportSender sender) { reportSender() = std::move(sender); }

SubmitLogDialog::SubmitLogDialog(QWidget *parent) : TQDialog(parent), m_form(new Ui_SubmitLogDialog)
{
    setWindowTitle(QString::fromUtf8("提交运新日志"));
    m_form->setupUi(ui->widget_Container);
    // The form's own size (489 x 326) is the content area's, below the title bar.
    resize(ui->widget_Container->width(), ui->widget_Container->height() + ui->widget_menu->minimumHeight());
    m_form->pushButton_code->setIconSize(m_form->pushButton_code->size());
    LoadStyleSheet(ui->widget_Container, QStringLiteral(":/qss/qss/SubmitLogDialog.qss"));
    SetTitle(tr("Submit log"));
    // setupUi() was given the container, which lacks these slots, so the dialog's own
    // on_..._clicked slots are connected here, once the buttons exist.
    QMetaObject::connectSlotsByName(this);
    ChangeVerficationCode();
}

SubmitLogDialog::~SubmitLogDialog() { delete m_form; }

void SubmitLogDialog::ChangeVerficationCode()
{
    // Code and picture change together, as submit compares the typed text with m_code alone.
    m_code = GetRandomCode(CodeLength);
    m_form->pushButton_code->setIcon(QIcon(MakeVerifyCodePixmap(m_code, m_form->pushButton_code->size())));
}

void SubmitLogDialog::on_pushButton_code_clicked() { ChangeVerficationCode(); }

void SubmitLogDialog::on_pushButton_submit_clicked()
{
    // Blanks around the typed code are ignored, but case counts: "ab1cd" does not match "AB1CD".
    if (m_form->lineEdit_code->text().trimmed() != m_code) {
        TQMessageBox::critical(nullptr, tr("Error"), tr("VerifiedCodeError"), TQMessageBox::Ok);
        return;
    }
    const QStringList lines{QString::fromUtf8("用户联系方式：%1").arg(m_form->lineEdit_contact->text()),
                            QString::fromUtf8("描述：%1").arg(m_form->textEdit_brief->toHtml())};
    if (sendReport(lines, false)) {
        accept();
        return;
    }
    // Telling the teacher it was sent would be a lie; say so and leave nothing pending.
    qCWarning(lcSignin) << "problem report not sent: no report service in this build";
    TQMessageBox::information(nullptr, tr("Submit log"),
                              tr("Problem reports cannot be sent from this version of the client. "
                                 "Please describe the problem to your support contact directly."),
                              TQMessageBox::Ok);
    reject();
}
