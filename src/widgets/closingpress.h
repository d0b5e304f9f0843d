#pragma once
// A press outside an open pop-up menu closes it; passed on, the same press also reaches what lies
// under the pointer, as if no menu had been open: a tool picked from a pop-up and a stroke started
// on the board at once draws from its first point. A press on the menu's own opener is not passed
// on, so clicking the opener again only closes the menu. GUI thread only.

class QMenu;
class QWidget;

void PassOnClosingPress(QMenu *menu, QWidget *opener);
