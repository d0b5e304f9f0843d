/*
 * Fills the base dialog with a text label above a button row and offers static calls that show it.
 * Texts and buttons go in before the box is shown, because long text is measured and wrapped just
 * ahead of the first showing. The blocking calls keep the box on the stack and wait in exec() for
 * the answer; showNonBlocking puts it on the heap, to be deleted on closing.
 */
#include "widgets/tqmessagebox.h"

#include "widgets/screenfit.h"
#include "widgets/widgetslog.h"

#include "ui_tqdialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TQMessageBox::TQMessageBox(QWidget *parent) : TQDialog(parent)
{
    m_titleLabel = ui->label_Title;
    m_contentLabel = new QLabel(this);
    m_contentLabel->setAlignment(Qt::AlignCenter);
    m_contentLayout = new QVBoxLayout(ui->widget_Container);
    m_contentLayout->setContentsMargins(5, 25, 5, 2);
    m_contentLayout->addWidget(m_contentLabel);
    m_buttonRow = new QHBoxLayout;
    // The row joins the content layout before it holds a button, so those added later get their
    // parent at once.
    m_contentLayout->addLayout(m_buttonRow);
    m_buttonRow->setContentsMargins(5, 2, 5, 20);
}

void TQMessageBox::SetTexts(const QString &title, const QString &text)
{
    m_titleLabel->setText(title);
    m_contentLabel->setText(text);
}

void TQMessageBox::setVisible(bool visible)
{
    // exec() and show() both arrive here. Wrapping has to precede the base call, which sizes the
    // window to its content; once the native window exists, later texts are not measured again.
    if (visible && !testAttribute(Qt::WA_WState_Created))
        WrapLongText();
    TQDialog::setVisible(visible);
}

// A text on one line sets the box's width: a long one (a server's message, a failure with its
// advice) would make the box wider than a laptop's screen. Such a text wraps at a width the
// screen has room for; shorter ones keep their one line.
void TQMessageBox::WrapLongText()
{
    // Polishing first applies the style sheet's font, which the width measured below depends on.
    ensurePolished();
    m_contentLabel->ensurePolished();
    const QRect area = FreeAreaOf(parentWidget());
    if (!area.isValid())
        return;
    const int limit = TextWidthLimit(area.width());
    m_contentLabel->setWordWrap(false);
    if (m_contentLabel->sizeHint().width() <= limit)
        return;
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setFixedWidth(limit);
    // Reserves the height of all wrapped lines at that width, so the layout cannot squeeze them.
    m_contentLabel->setMinimumHeight(m_contentLabel->heightForWidth(limit));
}

// Ok alone gets a stretch only before it and sits at the right; Ok with Cancel gets stretches
// before, between and after.
void TQMessageBox::AddButtons(TQStandarBtns buttons)
{
    if (buttons & Ok) {
        QPushButton *ok = CreateOkButton();
        m_buttonRow->addStretch();
        m_buttonRow->addWidget(ok);
    }
    if (buttons & Cancel) {
        QPushButton *cancel = CreateCancelButton();
        m_buttonRow->addStretch();
        m_buttonRow->addWidget(cancel);
        m_buttonRow->addStretch();
    }
}

// The close button and Escape count as Cancel, also in a box that shows only Ok.
TQMessageBox::TQStandarBtn TQMessageBox::Run(TQMessageBox &box)
{
    return box.exec() == QDialog::Accepted ? Ok : Cancel;
}

bool TQMessageBox::OpenWebLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A file: or mailto: link fails the scheme test, and an http link without a host is refused as
    // well.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        qCWarning(lcWidgets) << "refused to open a link that is not http(s):" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

TQMessageBox::TQStandarBtn TQMessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                  TQStandarBtns buttons, TQStandarBtn defaultButton)
{
    Q_UNUSED(defaultButton)
    qCWarning(lcWidgets) << title << "message:" << text;
    TQMessageBox box(parent);
    box.SetTexts(title, text);
    // Texts here may carry a server's message: only web links are followed, never file: or
    // other schemes a crafted text could name.
    connect(box.m_contentLabel, &QLabel::linkActivated, &box, [](const QString &link) { OpenWebLink(link); });
    box.activateWindow();
    box.raise();
    box.AddButtons(buttons);
    return Run(box);
}

TQMessageBox::TQStandarBtn TQMessageBox::critical(QWidget *parent, const QString &title, const QString &text,
                                                   TQStandarBtns buttons, TQStandarBtn defaultButton)
{
    return warning(parent, title, text, buttons, defaultButton);
}

// Unlike warning(), this writes no log entry and connects no handler for links in the text.
TQMessageBox::TQStandarBtn TQMessageBox::information(QWidget *parent, const QString &title, const QString &text,
                                                      TQStandarBtns buttons, TQStandarBtn defaultButton)
{
    Q_UNUSED(defaultButton)
    TQMessageBox box(parent);
    box.SetTexts(title, text);
    box.AddButtons(buttons);
    return Run(box);
}

TQMessageBox::TQStandarBtn TQMessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                   TQStandarBtns buttons, TQStandarBtn defaultButton)
{
    return information(parent, title, text, buttons, defaultButton);
}

void TQMessageBox::showNonBlocking(QWidget *parent, const QString &title, const QString &text, bool modal)
{
    auto *box = new TQMessageBox(parent);
    box->SetTexts(title, text);
    box->AddButtons(Ok);
    // AddButtons puts a stretch only before a lone Ok; this second one centres it.
    box->m_buttonRow->addStretch();
    box->setModal(modal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    // Gives the box a chance to appear before a busy caller goes on. Other pending events run here
    // too, so unrelated slots may be called before this returns.
    QCoreApplication::processEvents();
}
