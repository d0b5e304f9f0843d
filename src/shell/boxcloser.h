#pragma once
// For the test suite only (the VOREN_TEST_CLOSE_BOXES_MS hook of platform/testhooks.h): every modal
// window (message boxes, dialogs) is logged with its title and text on stderr and closed after
// that many ms, so tests of whole start-ups never wait for a person.

class QApplication;

void InstallTestBoxCloser(QApplication *app);
