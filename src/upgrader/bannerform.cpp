/*
 * Builds the widgets of a frameless dialog made of a picture area above a white panel, and the
 * contents that can fill that panel. BuildBannerForm comes first, since its result supplies the
 * panel; BuildProgressRows or AddNotesBrowser can then populate it. Styling works through object
 * names: the style sheets select widgets by the names set here, so a renamed widget loses its look
 * without any error.
 */
#include "upgrader/bannerform.h"
#include "upgrader/localtextbrowser.h"

#include "upgrader/progressbar.h"

#include <widgets/tqframelesshelper.h>
#include <widgets/translucency.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Two expanding spacers share the spare width equally: a 358 pixel bar in a 458 pixel row gets
// about 50 on each side. The row is returned without a parent, and the caller's addLayout takes
// ownership. A negative spacing keeps the style's default, while 0 is a real value.
static QHBoxLayout *centredRow(QWidget *widget, int spacing = -1)
{
    auto *row = new QHBoxLayout;
    if (spacing >= 0)
        row->setSpacing(spacing);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(widget);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

// The dialog must not have a layout yet, because Qt refuses a second one. The widgets belong to
// the dialog's object tree, so the returned form holds plain pointers that are valid only while
// the dialog lives.
BannerForm BuildBannerForm(QDialog *dialog, const BannerOptions &options, const QString &extraStyle)
{
    BannerForm form;
    auto *layout = new QVBoxLayout(dialog);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, 1);

    form.widget_image = new QWidget(dialog);
    form.widget_image->setObjectName(QStringLiteral("widget_image"));
    // A plain QWidget needs this attribute to paint the border and background given by a style
    // sheet.
    form.widget_image->setAttribute(Qt::WA_StyledBackground);
    // A height of 0 or less sets no fixed height and leaves the size to the layout.
    if (options.imageHeight > 0)
        form.widget_image->setFixedHeight(options.imageHeight);
    auto *imageLayout = new QVBoxLayout(form.widget_image);
    imageLayout->setContentsMargins(options.imageMargins);
    auto *closeRow = new QHBoxLayout;
    closeRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    form.pushButton_close = new QPushButton(form.widget_image);
    form.pushButton_close->setObjectName(QStringLiteral("pushButton_close"));
    form.pushButton_close->setFixedSize(14, 13);
    form.pushButton_close->setFocusPolicy(Qt::NoFocus);
    closeRow->addWidget(form.pushButton_close);
    imageLayout->addLayout(closeRow);
    // The height is only a preferred one: both variants expand, which keeps the close button at
    // the top and pushes a version label to the bottom.
    imageLayout->addItem(options.spacerHeight > 0
                             ? new QSpacerItem(20, options.spacerHeight, QSizePolicy::Minimum, QSizePolicy::Expanding)
                             : new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Without a version text no label is created, so label_version is not assigned here.
    if (!options.versionText.isEmpty()) {
        form.label_version = new QLabel(options.versionText, form.widget_image);
        form.label_version->setObjectName(QStringLiteral("label_version"));
        form.label_version->setAlignment(Qt::AlignCenter);
        // Plain text keeps Qt from reading characters such as < in the version as markup.
        form.label_version->setTextFormat(Qt::PlainText);
        imageLayout->addWidget(form.label_version);
    }
    layout->addWidget(form.widget_image);

    form.widget_panel = new QWidget(dialog);
    form.widget_panel->setObjectName(QStringLiteral("widget_panel"));
    form.widget_panel->setAttribute(Qt::WA_StyledBackground);
    if (options.panelHeight > 0)
        form.widget_panel->setFixedHeight(options.panelHeight);
    layout->addWidget(form.widget_panel);

    // The panel's rounded lower corners let the dialog's background show through, so it turns
    // white where translucent windows are not shown.
    const QString transparent = TranslucentWindowsShown() ? QStringLiteral("transparent") : QStringLiteral("white");
    // extraStyle is appended after arg() has run, so a percent sign in it is not taken for a
    // placeholder. Coming last, its rules also win over the ones here when both are equally
    // specific.
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background: %1; }\n"
                       "#widget_image { border-image: url(%2); }\n"
                       "#widget_panel { background: white; border: 1px solid #44888888; border-top: none;"
                       " border-radius: 4px; border-top-left-radius: 0px; border-top-right-radius: 0px; }\n"
                       "#label_version { color: white; font-size: 12px; }\n"
                       "#pushButton_close { background: transparent; border: none;"
                       " image: url(:/upgrade/images/upgrader/close.png); }\n")
            .arg(transparent, options.background) +
        extraStyle);

    QObject::connect(form.pushButton_close, &QPushButton::clicked, dialog, &QDialog::reject);
    new TQFramelessHelper(dialog);
    // Changing the window flags hides a window that is already visible, so the form has to be
    // built before the dialog is shown.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    if (TranslucentWindowsShown())
        dialog->setAttribute(Qt::WA_TranslucentBackground);
    return form;
}

// Fills a panel that has no layout yet with a title, a number, a bar and a last row for the speed.
// The number and the bar are separate widgets that both start at 0, and nothing here links them,
// so the caller has to update both.
ProgressRows BuildProgressRows(QWidget *panel, const QString &title, QLabel *speedLabel)
{
    ProgressRows rows;
    auto *layout = new QVBoxLayout(panel);
    layout->setObjectName(QStringLiteral("verticalLayout_3"));
    layout->setContentsMargins(9, 22, 9, 9);
    rows.label = new QLabel(title, panel);
    rows.label->setObjectName(QStringLiteral("label"));
    layout->addLayout(centredRow(rows.label));

    auto *numberRow = new QHBoxLayout;
    numberRow->setSpacing(1);
    numberRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rows.label_progress = new QLabel(QStringLiteral("0"), panel);
    rows.label_progress->setObjectName(QStringLiteral("label_progress"));
    // The sign has its own label, so progress updates set only the digits.
    rows.label_percent = new QLabel(QStringLiteral("%"), panel);
    rows.label_percent->setObjectName(QStringLiteral("label_percent"));
    numberRow->addWidget(rows.label_progress);
    numberRow->addWidget(rows.label_percent);
    numberRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(numberRow);

    rows.progressBar = new ProgressBar(panel);
    rows.progressBar->setObjectName(QStringLiteral("progressBar"));
    rows.progressBar->setFixedSize(358, 24);
    rows.progressBar->setValue(0);
    rows.progressBar->setTextVisible(false);
    rows.progressBar->setAlignment(Qt::AlignCenter);
    layout->addLayout(centredRow(rows.progressBar));

    auto *lastRow = new QHBoxLayout;
    lastRow->setContentsMargins(0, 0, 25, 0);
    lastRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // A null label is accepted and leaves the last row empty. Otherwise the label is moved under
    // the panel, which then deletes it along with its other children.
    if (speedLabel) {
        speedLabel->setParent(panel);
        lastRow->addWidget(speedLabel);
    }
    layout->addLayout(lastRow);
    return rows;
}

// These rules match the object names set by BuildProgressRows and take effect only on the panel or
// a widget above it, for instance when passed to BuildBannerForm as extraStyle.
QString ProgressRowsStyle()
{
    return QStringLiteral("#label { color: #333333; font-size: 14px; }\n"
                          "#label_progress, #label_percent { color: #666666; font-size: 14px; }\n");
}

// The panel owns the browser, while panelLayout only places it, so the layout should be the
// panel's own or one nested in it.
LocalTextBrowser *AddNotesBrowser(QWidget *panel, QVBoxLayout *panelLayout)
{
    auto *browser = new LocalTextBrowser(panel);
    browser->setObjectName(QStringLiteral("textBrowser"));
    browser->setLineWidth(1);
    // This is the initial text; a later setHtml on the returned browser replaces all of it.
    browser->setHtml(QString::fromUtf8("<p style=\"font-family:'SimSun'; font-size:16px;\">新增功能： </p>"
                                       "<p style=\"font-family:'SimSun'; font-size:14px;\">1.自动升级</p>"));
    panelLayout->addWidget(browser);
    return browser;
}
