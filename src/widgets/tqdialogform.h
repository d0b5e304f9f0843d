#pragma once
// The form of TQDialog (Ui_TQDialog: title bar, label_Title, btnMenu_Close, widget_Container), for
// subclasses that build on its content area. Include this rather than the generated header, which
// only this library's build knows how to make.

#include "ui_tqdialog.h"
