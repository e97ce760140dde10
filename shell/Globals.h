#pragma once
// The program globals: one struct made at start-up and passed by reference to every form and
// procedure that reads or changes them. Folder values end with the native separator.

#include "platform/StoreLocation.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QString>

namespace tarven {

struct Globals {
    QString systemName = QStringLiteral("Tarven");   // SYSTEMNAME
    QString whereAmI;                                // WHEREAMI: program folder
    QString version = QStringLiteral("1.01      ");  // VERSION: 10 characters
    QString subVer = QStringLiteral("B");            // SUBVER
    bool hqMode = false;                             // HQMODE: office mode
    QString dataLocation;                            // DATALOCATION
    QString tempDir;                                 // TEMPDIR
    QString newSurveyDir;                            // NEWSURVEYDIR: import folder
    QString sendSurveyDir;                           // SENDSURVEYDIR: export folder
    QString updateFolder;                            // TARVENUPDATEFOLDER
    QString printerName;                             // PRINTERNAME: "", "DEFAULT" or a name
    QString incoming;                                // INCOMING
    QString docLocation;                             // DOCLOCATION
    QString smtpProg;                                // SMTPPROG
    QString smtpServer;                              // SMTPSERVER
    QString smtpName;                                // SMTPNAME
    QString smtpUserName;                            // SMTPUSERNAME
    QString smtpPassword;                            // SMTPPASSWORD: in memory only
    // Line 7 as read when it is sealed but cannot be opened here (another user's key, no key
    // file): written back as it is on every rewrite until a new password is typed.
    QString smtpPasswordUnreadable;
    bool smtpPasswordUnreadableSaid = false;  // the mail form has said so this run
    QString multiKey;                         // MULTIKEY
    QString survey;                           // SURVEY: survey being worked on
    bool warning = false;                     // WARNING
    QString iniFile;                          // INIFILE
    QString winDir;                           // WINDIR ("" where there is none)
    QString inhibitDays;                      // INHIBITDAYS
    bool inhibitHols = true;                  // INHIBITHOLS
    QString documentLocation;                 // DOCUMENTLOCATION
    QDate startDate;                          // the date the program started (F8)

    static constexpr const char* crlf = "\r\n";  // CRLF

    // The database the program works on: the one of DATALOCATION. Every screen and procedure
    // opens it through this value (TableStore::open(g.database())).
    StoreLocation database() const { return StoreLocation::dataFolder(dataLocation); }
};

// The fixed Windows paths the program names ("C:\TEMP\Tarven\") as paths of this system: on a
// system without drive letters "C:\" (any case) stands for the user's home folder; every "\"
// becomes the native separator. Other paths only have their separators made native.
QString fixedPath(const QString& windowsPath);

// Gives every global its start-up value: WHEREAMI is the folder of `programFilePath` with its
// trailing separator; TEMPDIR, NEWSURVEYDIR, SENDSURVEYDIR, INCOMING and DOCLOCATION their fixed
// defaults (fixedPath); INIFILE is WHEREAMI + SYSTEMNAME + ".INI"; WINDIR the environment's
// WINDIR + separator ("" when unset); HQMODE whether WHEREAMI + "HQ.TXT" exists; the start
// date `today` (the system clock's date unless given). Everything else as the struct's defaults.
void setStartupGlobals(Globals& g, const QString& programFilePath,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       QDate today = QDate::currentDate());

}  // namespace tarven
