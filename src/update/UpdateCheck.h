#pragma once
// The update check without a window: the request address, the answer of the service, the
// installation identifiers, the same-day mark and the service addresses of the preferences.
// Pure functions and file reads; any thread.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace clivora {

// The build's version number the service compares with.
inline constexpr int kBuildVersion = 20150119;
// Parts the download uses when the answer names none, and the most it ever uses.
inline constexpr int kDefaultUpdateParts = 5;
inline constexpr int kMaxUpdateParts = 10;

// Three identifiers of this installation. None is personal: each is the start of a SHA-256 of
// the machine id (/etc/machine-id, stable across boots, not derived from hardware serials or the
// user's name) salted with what it stands for: m the machine, m1 the user on it (the numeric
// user id), m2 this copy of the program (its folder). sn is empty: there are no serial numbers.
struct TInstallIds {
    QString m, m1, m2, sn;
};
TInstallIds MakeInstallIds(const QByteArray& machineId, unsigned userId, const QString& programFolder);
// The machine id of the system (empty when none can be read).
QByteArray ReadMachineId();

// server + "/quarn/conv/update/index.php?id=1&aid=0&m=..&m1=..&m2=..&sn=..&ver=..&os=..&tid=..";
// the values are percent-encoded.
QString BuildCheckUrl(const QString& server, const TInstallIds& ids, const QString& os, int tid);

// What the service answered.
struct TCheckResponse {
    bool Valid = false; // characters 3 to 10 hold a version number
    int Version = 0;
    int ThreadCount = kDefaultUpdateParts; // "&tc=", kept within 1 .. kMaxUpdateParts
    QString Url;                           // "&u=" up to "&s="
    qint64 Size = 0;                       // "&s="
    QString Sha256; // "&h=", 64 lower-case hex digits, or empty when the answer has none
    // A newer build whose download the answer describes completely (address, size, hash).
    bool Downloadable() const { return Valid && !Url.isEmpty() && Size > 0; }
};
// An "&h=" that is not 64 hex digits makes the answer invalid: a hash that cannot be checked
// must not be ignored.
TCheckResponse ParseCheckResponse(const QString& body);

// Days since 30 December 1899 (the day numbering of the mark).
int DayNumber(const QDate& date);

// The same-day mark, kept in the preferences file as "LastStartDay": 1 when it already holds
// today's day number, otherwise today's number is written and the result is 0.
int CheckSameDayMark(const QString& preferencesFile, const QDate& today);

// The service addresses and the product's web page, read from the preferences file. All are
// empty unless the user sets them, and nothing is contacted until then.
struct TUpdateSettings {
    QString Primary;  // "UpdateServer"
    QString Fallback; // "UpdateServerFallback"
    QString HomePage; // "HomePage"
};
TUpdateSettings LoadUpdateSettings(const QString& preferencesFile);

} // namespace clivora
