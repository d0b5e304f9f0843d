/*
 * Builds the panel from its Designer form, then sets the caption and style sheet; the list itself
 * stays empty until the owner fills it through comboBox().
 */
#include "scenes/modes/monitorpropertypan.h"

#include "ui_monitorpropertypan.h"

#include <widgets/stylesheet.h>

MonitorPropertyPan::MonitorPropertyPan(QWidget *parent) : QWidget(parent), ui(new Ui::MonitorPropertyPan)
{
    ui->setupUi(this);
    ui->label->setText(QStringLiteral("屏幕列表"));
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/multiple-modes-select/MonitorPropertyPan.qss"));
}

// Deletes only the form object; Qt deletes the widgets as children of the panel.
MonitorPropertyPan::~MonitorPropertyPan() { delete ui; }

QComboBox *MonitorPropertyPan::comboBox() const { return ui->comboBox; }
