/*
 * Works out who is calling from the phone book (TELS) and the customer data, registers numbers not
 * yet known, and builds the call-log rows. Every number that is looked up or stored passes through
 * StoredNumber first: CP932-safe and cut to the 30-byte TEL_NO column. Names the caller gives
 * about itself wait in FOfferedNames until a lookup takes them. FindOrRegister is the writing
 * path, ReadCaller the read-only one, and OfflineCaller the one used without the database.
 * Exceptions from the data module propagate except where a method catches them.
 */
#include "tel_receive_u.h"

#include "cp932_u.h"
#include "errors_u.h"
#include "log_u.h"
#include "settings_u.h"

TTelReceive::TTelReceive(TdmCmn& dm, const TSettings& settings) : FDm(dm), FSettings(settings) {}

QString TTelReceive::LookupNumber(const QString& telNo)
{
    // An empty (withheld) number becomes one space, so the lookup and the stored row still have a
    // non-empty key.
    return telNo.isEmpty() ? QStringLiteral(" ") : telNo;
}

QString TTelReceive::FitColumn(const QString& text, int maxBytes)
{
    // A negative length means some character has no CP932 form; in that case the text is measured
    // one character at a time.
    const qsizetype whole = Cp932::ByteLength(text);
    if (whole >= 0 && whole <= maxBytes) return text;
    QString fitted;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so a cut never splits it.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        // A character without a CP932 form stays: the write then names it.
        qsizetype size = Cp932::ByteLength(ch);
        if (size < 0) size = 2;
        // The loop stops at the first character that no longer fits. Example: sixteen 2-byte
        // characters against 30 bytes keep the first fifteen, which is 30 bytes.
        if (bytes + size > maxBytes) break;
        fitted += ch;
        bytes += static_cast<int>(size);
    }
    return fitted;
}

QString TTelReceive::Cp932Safe(const QString& text)
{
    // If the whole text encodes, it is returned as it is; otherwise the text is rebuilt character
    // by character.
    if (Cp932::ByteLength(text) >= 0) return text;
    QString safe;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        safe += Cp932::ByteLength(ch) < 0 ? QStringLiteral("?") : ch;
    }
    return safe;
}

QString TTelReceive::StoredNumber(const QString& number, bool logCut)
{
    // Replacing comes before cutting, so FitColumn here only ever measures characters that encode.
    const QString safe = Cp932Safe(number);
    if (logCut && safe != number)
        Log::Always(QStringLiteral("TTelReceive: データベースに入らない文字を「?」に置き換えて記録します TelNo=%1 記録=%2")
                        .arg(number, safe));
    const QString fitted = FitColumn(safe, kTelNoBytes);
    if (logCut && fitted != safe)
        Log::Always(QStringLiteral("TTelReceive: 電話番号を %1 バイトに切り詰めて記録します TelNo=%2 記録=%3")
                        .arg(kTelNoBytes)
                        .arg(safe, fitted));
    return fitted;
}

void TTelReceive::OfferCallerName(const QString& telNo, const QString& name)
{
    // Names not taken (a client copy registers nothing) are not kept long.
    constexpr int kKept = 32;
    // A number offered again replaces its older entry, so each number holds at most one name and
    // moves to the newest end.
    for (qsizetype i = 0; i < FOfferedNames.size(); ++i)
        if (FOfferedNames[i].first == telNo) {
            FOfferedNames.removeAt(i);
            break;
        }
    // A name is only shown and stored: what CP932 cannot hold becomes "?".
    FOfferedNames.append({telNo, FitColumn(Cp932Safe(name), kCallerBytes)});
    while (FOfferedNames.size() > kKept) FOfferedNames.removeFirst();
}

QString TTelReceive::OfferedName(const QString& telNo) const
{
    for (const auto& offered : FOfferedNames)
        if (offered.first == telNo) return offered.second;
    return {};
}

TTels TTelReceive::OfflineCaller(const QString& telNo) const
{
    TTels row;
    row.TEL_NO = LookupNumber(telNo);
    // An offered name has no known reading, so READ_NAME stays empty. The unknown caller gets both
    // the name and the kana from the settings.
    row.CALLER = OfferedName(telNo);
    if (row.CALLER.isEmpty()) {
        row.CALLER = FSettings.UnknownName;
        row.READ_NAME = FSettings.UnknownKana;
    }
    return row;
}

QString TTelReceive::TakeOfferedName(const QString& telNo)
{
    for (qsizetype i = 0; i < FOfferedNames.size(); ++i)
        if (FOfferedNames[i].first == telNo) return FOfferedNames.takeAt(i).second;
    return {};
}

QString TTelReceive::ZeroTerm()
{
    return QStringLiteral("0:00:00");
}

bool TTelReceive::GetTelsRetry(const QString& number, TTels& row)
{
    try {
        // Only EKuruten starts a reconnection. Any other exception, and any failure on the second
        // try, reaches the caller.
        return FDm.GetTels(number, row);
    } catch (const EKuruten& e) {
        FDm.ReDBConnect(e.Message);
    }
    return FDm.GetTels(number, row);
}

TTels TTelReceive::ReadCaller(const QString& lookupNo)
{
    TTels row;
    // On a miss the offered name is still consumed. The row is otherwise empty, which is how a
    // client copy tells that the number is unknown.
    if (!GetTelsRetry(StoredNumber(lookupNo, false), row)) {
        row = TTels();
        row.CALLER = TakeOfferedName(lookupNo);
    }
    return row;
}

TTels TTelReceive::IdentifyCaller(const QString& telNo, const QString& lookupNo, bool retryLookup)
{
    const TTels row = FindOrRegister(telNo, lookupNo, retryLookup);
    Log::Detail(QStringLiteral("CustTelNon=") + row.CUST_TEL_NON + QStringLiteral(", Caller=") + row.CALLER +
                QStringLiteral(", ReadName=") + row.READ_NAME);
    return row;
}

TTels TTelReceive::FindOrRegister(const QString& telNo, const QString& submittedNo, bool retryLookup)
{
    // The offered name is taken at the start, so it is consumed whichever branch follows.
    const QString offered = TakeOfferedName(telNo);
    const QString lookupNo = StoredNumber(submittedNo, false);
    TTels row;
    const bool found = retryLookup ? GetTelsRetry(lookupNo, row) : FDm.GetTels(lookupNo, row);
    if (found) {
        // The offered name is used only when no customer has the number. When one does, the row is
        // left alone here and the next block upgrades it with the customer's name instead.
        if (row.CALLER == FSettings.UnknownName && !offered.isEmpty()) {
            // Known so far only as unknown: the caller said who it is.
            try {
                QString name, kana;
                if (!FDm.GetCustInfo(telNo, name, kana)) {
                    row.CALLER = offered;
                    row.READ_NAME.clear();
                    FDm.UpdateTels(row);
                }
            } catch (const std::exception&) {
                // The row stays as it was; the call goes on.
            }
        }
        // This runs only while the row still shows the unknown name. The upgraded row takes telNo,
        // not lookupNo, as both TEL_NO and CUST_TEL_NON.
        if (row.CALLER == FSettings.UnknownName) {
            try {
                QString name, kana;
                if (FDm.GetCustInfo(telNo, name, kana)) {
                    TTels upgraded = row;
                    upgraded.TEL_NO = telNo;
                    upgraded.CUST_TEL_NON = telNo;
                    upgraded.CALLER = name;
                    upgraded.READ_NAME = kana;
                    FDm.UpdateTels(upgraded);
                    row = upgraded;
                }
            } catch (const std::exception&) {
                // The row stays as it was; the call goes on.
            }
        }
        return row;
    }

    Log::Detail(QStringLiteral("not found tel"));
    QString name, kana;
    bool known = false;
    try {
        // A failed customer lookup counts as no customer, so registering still goes ahead. The
        // order of preference is customer name, then offered name, then unknown.
        known = FDm.GetCustInfo(lookupNo, name, kana);
    } catch (const std::exception&) {
        known = false;
    }
    if (!known && !offered.isEmpty()) {
        // The caller's own name; its reading is not known.
        name = offered;
        kana.clear();
    } else if (!known) {
        name = FSettings.UnknownName;
        kana = FSettings.UnknownKana;
    }
    row.TEL_NO = lookupNo;
    row.CUST_TEL_NON = lookupNo;
    row.CALLER = name;
    row.READ_NAME = kana;
    // Another copy may have registered the number a moment ago: take its row.
    if (!FDm.InsertTels(row)) {
        TTels existing;
        // If the re-read finds nothing either, the row built here is returned unsaved.
        if (FDm.GetTels(lookupNo, existing)) row = existing;
    }
    return row;
}

TdmCmn::TLog TTelReceive::CallLogRow(const QDateTime& start, const QString& number, const QString& telType,
                                     int portNo) const
{
    TdmCmn::TLog log;
    log.DT_FROM = start;
    // This is the only lookup that passes true to StoredNumber, so only call-log numbers log their
    // replacements and cuts.
    log.TEL_NO = StoredNumber(number, true);
    log.TEL_TYPE = telType;
    log.TEL_TERM = ZeroTerm();
    log.TEL_TIME = 0;
    log.PORT_NO = portNo;
    return log;
}

void TTelReceive::InsertCallLogAs(int logNo, const QDateTime& start, const QString& number, const QString& telType,
                                  int portNo)
{
    TdmCmn::TLog log = CallLogRow(start, number, telType, portNo);
    log.LOG_NO = logNo;
    FDm.InsertLogAs(log);
}

int TTelReceive::InsertCallLog(const QDateTime& start, const QString& number, const QString& telType, int portNo)
{
    // The value returned is whatever FDm.InsertLog returns for the row.
    return FDm.InsertLog(CallLogRow(start, number, telType, portNo));
}

QString TTelReceive::GetCallerName(const QString& number)
{
    Log::Detail(QStringLiteral("GetCallerName TelNo=") + number);
    // An empty number gives an empty name, not the unknown one.
    if (number.isEmpty()) return {};
    TTels row;
    if (FDm.GetTels(StoredNumber(number, false), row)) return row.CALLER;
    QString name, kana;
    // The customer lookup uses the number as given, not the stored form. There is no retry here,
    // so exceptions propagate.
    if (FDm.GetCustInfo(number, name, kana)) return name;
    return FSettings.UnknownName;
}
