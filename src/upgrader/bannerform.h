#pragma once
// The look the upgrader's dialogs share: a frameless, fixed window of a banner picture
// (`widget_image`, with a close button at its top right and optionally the version label at its
// bottom) above a white panel (`widget_panel`). GUI thread only.

#include <QMargins>
#include <QString>

class LocalTextBrowser;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ProgressBar;

struct BannerForm {
    QWidget *widget_image = nullptr;
    QPushButton *pushButton_close = nullptr;
    QLabel *label_version = nullptr;   // null when the banner has none
    QWidget *widget_panel = nullptr;
};

struct BannerOptions {
    QString background;          // resource path of the banner picture
    int imageHeight = -1;        // fixed height, or -1
    QMargins imageMargins;       // of the banner's inner layout
    int spacerHeight = -1;       // height hint of the banner's spacer, or -1 for an expanding one
    QString versionText;         // empty: no version label
    int panelHeight = -1;        // fixed height of the panel, or -1
};

// Builds the banner and the panel into the dialog's vertical layout (spacing 0, margins 1) and
// makes it frameless with a moving helper; the panel gets no layout. extraStyle is appended to
// the shared sheet.
BannerForm BuildBannerForm(QDialog *dialog, const BannerOptions &options, const QString &extraStyle);

// The panel's release-notes view ("textBrowser") with the form's placeholder notes, added to the
// panel's layout; the panel owns it.
LocalTextBrowser *AddNotesBrowser(QWidget *panel, QVBoxLayout *panelLayout);

// The rows of the download and the installation panels: a centred title, the number and "%",
// the bar; speedLabel (may be null) goes at the right of the last row.
struct ProgressRows {
    QLabel *label = nullptr;
    QLabel *label_progress = nullptr;
    QLabel *label_percent = nullptr;
    ProgressBar *progressBar = nullptr;
};
ProgressRows BuildProgressRows(QWidget *panel, const QString &title, QLabel *speedLabel);
QString ProgressRowsStyle();
