#include "lecture/pushbuttonrecess.h"

PushButtonRecess::PushButtonRecess(QWidget *parent) : QPushButton(parent) { setMouseTracking(true); }
