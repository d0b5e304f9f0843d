#pragma once
// Every window takes its look from a style sheet in the resource bundle. GUI thread only.

#include <QString>

class QWidget;

// Sets the sheet at path on the widget, replacing the sheet it had. Without a path the sheet is
// ":/qss/qss/<class name>.qss", the class name being the widget's most derived meta-object class
// at the moment of the call. A sheet that cannot be read leaves the widget with an empty sheet.
// A sheet of the resource bundle is read from it once and kept for later calls.
void LoadStyleSheet(QWidget *widget, const QString &path = QString());
