#pragma once
// Closing modal windows no one will answer.

class QApplication;

// For the test suite only (the VOREN_TEST_CLOSE_BOXES_MS hook of platform/testhooks.h): every modal
// window (message boxes, dialogs) is logged with its title and text on stderr and closed after
// that many ms, so tests of whole start-ups never wait for a person.
void InstallTestBoxCloser(QApplication *app);

// For a client on its way out by a termination signal: every pop-up and modal box open now is
// closed, and so is each one that opens later (a question on closing), since no one is there to
// answer it. Once the main loop has returned, Qt no longer ends a box's own loop by itself.
void CloseBoxesFromNowOn(QApplication *app);
