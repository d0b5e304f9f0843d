#pragma once
// LibreOffice, run headless, as the converter of office documents into PDF. Starting it (and setting
// up its profile) costs far more than converting a few slides, so one office is started at the first
// conversion and kept for the session, holding a small document open so that it does not quit when
// a conversion is done. The first conversion runs beside it on a profile of its own (the kept office
// takes longer to be ready than a conversion alone). Each later conversion starts LibreOffice's
// launcher with the kept office's profile; the launcher hands the job to the kept office through its
// single-instance pipe and returns when the PDF is written. A kept office that has not written it in
// half the time limit is ended, and the conversion runs on a profile of its own.

#include <QString>

#include <memory>

class QTemporaryDir;

// One conversion's turn with the office kept for the session: conversions take turns, as they share
// it. Used on a conversion thread; the constructor and ToPdf block.
class OfficeConverter {
public:
    OfficeConverter();    // waits for the turn; gives up when the conversion is cancelled
    ~OfficeConverter();   // without Keep(), ends the kept office: a failure may have left it stuck in the document
    OfficeConverter(const OfficeConverter &) = delete;
    OfficeConverter &operator=(const OfficeConverter &) = delete;

    bool HasTurn() const { return m_hasTurn; }
    // Converts a copy of the document (without links that leave it) into a PDF; the PDF's path, in a
    // folder that lives as long as this object. Empty on failure, at the time limit or on cancel; a
    // document whose copy is refused is refused before the office is reached, and the kept office stays.
    QString ToPdf(const QString &document);
    // The conversion succeeded: the office stays for the next one.
    void Keep() { m_keep = true; }

    // The office program: VOREN_SOFFICE when set, else soffice on the PATH; empty when there is none.
    static QString Program();
    // Whether Program() names an executable file.
    static bool Installed();
    // How long one conversion may take, the wait for a kept office's start included; past it the
    // conversion is ended and fails. VOREN_SOFFICE_TIMEOUT_MS shortens it.
    static int TimeLimitMs();

    // The kept office works in a folder of ours named by this prefix, marked like a page folder.
    static constexpr const char *FolderPrefix = "voren-converter-";
    // Marks a converter folder as this process's (never over an existing marker); whether it was written.
    static bool MarkFolder(const QString &folder);
    // LibreOffice's single-instance pipe for the profile at a URL; the kept office's profile is its
    // folder's "profile".
    static QString PipePath(const QString &profileUrl);
    // The lock file the kept office in `folder` writes once it holds its document.
    static QString HeldDocumentLock(const QString &folder);
    // After a crash: for each converter folder under the temporary folder whose run has ended, ends
    // this user's processes whose command line names it, removes the pipe it left and the folder.
    static void SweepLeftovers();

private:
    bool m_hasTurn = false;
    bool m_keep = false;
    std::unique_ptr<QTemporaryDir> m_work;   // the copy, the PDF, and the profile of a conversion not handed over
};
