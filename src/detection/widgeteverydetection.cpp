/*
 * Builds the start page once, in its constructor: a flat button above a line of text, held in the
 * middle of the page. It connects no signals itself; the button and label are public members for
 * the code that owns the page.
 */
#include "detection/widgeteverydetection.h"

#include <widgets/stylesheet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WidgetEveryDetection::WidgetEveryDetection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WidgetEveryDetection"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    resize(386, 166);
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // Stretches on both sides of the column, and above and below its contents, take up spare space
    // equally, so the block stays centred on resize.
    outer->addStretch();
    auto *centre = new QVBoxLayout;
    centre->addStretch();
    auto *inner = new QVBoxLayout;
    inner->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->addStretch();
    pushButtonEveryDetection = new QPushButton(tr("EveryDetection"), this);
    pushButtonEveryDetection->setObjectName(QStringLiteral("pushButtonEveryDetection"));
    pushButtonEveryDetection->setFlat(true);
    pushButtonEveryDetection->setMinimumSize(140, 45);
    row->addWidget(pushButtonEveryDetection);
    row->addStretch();
    inner->addLayout(row);
    labelDetectionDescription = new QLabel(tr("helping teacher to find some question"), this);
    labelDetectionDescription->setObjectName(QStringLiteral("labelDetectionDescription"));
    labelDetectionDescription->setMinimumHeight(30);
    inner->addWidget(labelDetectionDescription);
    centre->addLayout(inner);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch();
    // Loaded last, when the children exist and bear the object names a sheet can select by.
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetEveryDetection.qss"));
}
