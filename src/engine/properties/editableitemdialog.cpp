/*
 * Edits one line of text in a dialog, optionally filled from a file picker. The caller reads
 * GetText once the dialog closes and must check the dialog result, since Cancel leaves the edited
 * text in place.
 */
#include "engine/properties/editableitemdialog.h"

#include <shell/obsapp.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A null filter or defaultPath becomes an empty string. Both are copied, so the caller's buffers
// need not outlive the constructor.
EditableItemDialog::EditableItemDialog(QWidget *parent, const QString &text, bool browse, const char *filter,
                                       const char *defaultPath)
    : QDialog(parent), filter(QString::fromUtf8(filter ? filter : "")),
      default_path(QString::fromUtf8(defaultPath ? defaultPath : ""))
{
    auto *topLayout = new QHBoxLayout;
    auto *mainLayout = new QVBoxLayout;

    edit = new QLineEdit;
    edit->setText(text);
    topLayout->addWidget(edit);
    topLayout->setAlignment(edit, Qt::AlignVCenter);

    if (browse) {
        auto *browseButton = new QPushButton(QString::fromUtf8(LocaleText("Browse")));
        topLayout->addWidget(browseButton);
        topLayout->setAlignment(browseButton, Qt::AlignVCenter);
        connect(browseButton, &QPushButton::clicked, this, &EditableItemDialog::BrowseClicked);
    }

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setCenterButtons(true);

    mainLayout->addLayout(topLayout);
    mainLayout->addWidget(buttonBox);
    // Installing the layout makes the dialog the parent of the widgets created above without one,
    // so they are deleted with it.
    setLayout(mainLayout);
    resize(QSize(400, 80));

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString EditableItemDialog::GetText() const { return edit->text(); }

void EditableItemDialog::BrowseClicked()
{
    // The picker opens in the folder of the current text: /media/a.png gives /media, and a
    // relative path is resolved against the working directory.
    QString startDir = QFileInfo(edit->text()).absoluteDir().path();
    if (startDir.isEmpty())
        startDir = default_path;
    const QString path = QFileDialog::getOpenFileName(GetApp() ? GetApp()->GetMainWindow() : nullptr,
                                                      QString::fromUtf8(LocaleText("Browse")), startDir, filter);
    // A cancelled picker returns an empty path, and the text stays as it was.
    if (!path.isEmpty())
        edit->setText(path);
}
