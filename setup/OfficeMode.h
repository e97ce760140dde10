#pragma once
// Office mode and its marker file HQ.TXT in the program folder: start-up sets HQMODE when the
// file exists (only its presence is read); switching the mode on writes it, switching it off
// deletes it. The file holds the moment of the switch-on as the date in 8 digits followed at
// once by the time of day, hh:mm:ss on the 24-hour clock: 16 characters, no line end.

#include <QDateTime>
#include <QString>

#include <functional>

namespace tarven {

struct Globals;

// "HQ.TXT"
QString officeMarkerName();
// WHEREAMI + "HQ.TXT"
QString officeMarkerPath(const Globals& g);
// The marker's content for the moment `when`: "20240131" + "17:05:09".
QByteArray officeMarkerContent(const QDateTime& when);

// Puts office mode `on` into force: writes the marker (replacing a file of that name, whatever
// its letter case) or deletes every file of that name, then sets HQMODE. A failure to write or
// delete raises RunTimeError (the fatal path) and leaves HQMODE as it was.
void setOfficeMode(Globals& g, bool on, const QDateTime& now = QDateTime::currentDateTime());

// "Set Office Mode On/Off": asks the administrator gate (`gate` returns OKFLG); a refused or
// quit gate changes nothing and shows nothing. Otherwise inverts HQMODE together with the
// marker file, without a message. Returns true when the mode was switched.
bool switchOfficeMode(Globals& g, const std::function<bool()>& gate,
                      const QDateTime& now = QDateTime::currentDateTime());

}  // namespace tarven
