#pragma once
// Moving and sizing a top-level window so that the window system gets what was asked, whatever
// Qt's records of the window say. GUI thread only.

class QRect;
class QWidget;

// Puts a top-level window at rect (screen coordinates): its place and its size both.
void PlaceWindow(QWidget *window, const QRect &rect);
