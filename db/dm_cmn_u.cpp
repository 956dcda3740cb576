/*
 * Wraps one Firebird database connection and an optional ODBC link to an external customer
 * database, and builds the SQL for the phone book, customers, call log, handling records, users,
 * the SIP account, prints and interfaces. Most methods share the single IBQueryFnc query on
 * IBTranFnc. Reads open it through a TSelect scoped to the method and copy the row into a record
 * struct. Writes go through ExecFnc, which logs the statement before running it. The constructor
 * must run before any attach, because it sets the engine lock folder, the connection parameters
 * and a BeforeConnect hook that builds a missing default database. Raw key values pass
 * CheckKeyValue before they are spliced into statements, and ReplaceAccount briefly moves
 * IBQueryFnc onto IBTranIF so its delete and insert commit or roll back together.
 */
#include "dm_cmn_u.h"

#include "clock_u.h"
#include "db_query_u.h"
#include "log_u.h"
#include "msg_u.h"
#include "settings_u.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {
// GetUserName returns this placeholder name when the user id is blank or matches no row.
const QString kUnknownUser = QStringLiteral("該当者なし");

// A wait that keeps the user interface alive.
void WaitMs(int ms)
{
    // Runs a nested event loop until the timer fires, so painting and input go on during the wait;
    // callers can be re-entered by those events before WaitMs returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

// ------------------------------------------------------------- data module

TdmCmn::TdmCmn(TSettings& settings)
    : IBTranFnc(IBDatabase1), IBTranWork(IBDatabase1), IBTranWork2(IBDatabase1), IBTranIF(IBDatabase1),
      IBQueryFnc(IBDatabase1, IBTranFnc), sqlWork(IBDatabase1, IBTranWork), sqlWork2(IBDatabase1, IBTranWork2),
      tblInterface(IBDatabase1, IBTranIF, QStringLiteral("INTERFACE"), QStringLiteral("IF_NO")),
      FSettings(settings)
{
    // The engine reads its lock folder once, before the first attach; the
    // shared /tmp/firebird is not writable for every user.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        // The lock folder lives under the data folder, and mkpath does nothing if it already
        // exists; a value already set in the environment is left alone.
        const QString lockDir = settings.DataFolder() + QStringLiteral("/fblock");
        QDir().mkpath(lockDir);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir));
    }
    // True when no explicit database path is configured; BeforeConnect creates a missing file only
    // in this case, never at a path the user chose.
    FDefaultDb = settings.GTelDbPath.isEmpty();
    IBDatabase1.DatabaseName = settings.DatabasePathInUse();
    Log::Detail(QStringLiteral("GTelDbPath=") + IBDatabase1.DatabaseName);
    // lc_ctype NONE, not ASCII: Firebird 3 refuses bytes above 127 in SQL text
    // under ASCII, and NONE passes the CP932 bytes through unchanged.
    IBDatabase1.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=fbkey2468"),
                          QStringLiteral("lc_ctype=NONE")};
    // The statements built in this file are written for dialect 1, in which double quotes delimit
    // strings rather than names and DATE carries a time part.
    IBDatabase1.SQLDialect = 1;
    // The hook runs before each connect, so a missing default database is created on the first
    // Open rather than in the constructor.
    IBDatabase1.BeforeConnect = [this] { BeforeConnect(); };
    sqlWork.SQL.clear();
    sqlWork2.SQL.clear();
    IBQueryFnc.SQL.clear();
    // Before anything else touches a database.
    if (settings.CustDbLink) InitCustDbLink();
}

TdmCmn::~TdmCmn()
{
    // CloseDatabase catches and logs std::exception from the close, so the usual close errors stay
    // inside the destructor.
    CloseDatabase();
}

void TdmCmn::BeforeConnect()
{
    const QString path = IBDatabase1.DatabaseName;
    // Returns at once for a configured path or an existing file; only a missing default file goes
    // on to be created.
    if (!FDefaultDb || QFileInfo::exists(path)) return;
    // The default file is made here with the base tables; the upgrade then
    // brings it up to date like any other database.
    Log::Always(QStringLiteral("TdmCmn.CreateDatabase ") + path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Creates the file with 8192-byte pages and attaches to it, so the base table statements below
    // run on the new database.
    IBDatabase1.CreateDatabase(8192);
    try {
        TFbTransaction tr(IBDatabase1);
        TFbQuery q(IBDatabase1, tr);
        // The base tables are created one statement at a time inside a local transaction; the
        // first statement that throws stops the loop and goes to the cleanup below.
        for (const QString& sql : BaseTableStatements()) {
            Log::Detail(QStringLiteral("strSql=") + sql);
            q.SQL = sql;
            q.ExecSQL();
        }
    } catch (...) {
        // Leave no half-made database behind.
        try {
            // Dropping removes the half-built file through the engine; only if that fails is the
            // connection closed and the file deleted directly.
            IBDatabase1.DropDatabase();
        } catch (...) {
            try {
                IBDatabase1.Close();
            } catch (...) {
            }
            QFile::remove(path);
        }
        // Rethrows so that the connect which triggered the hook fails too, instead of going on
        // with a database missing some tables.
        throw;
    }
}

// Reports failure as false instead of throwing, but only for std::exception; other exception types
// still propagate to the caller.
bool TdmCmn::OpenDatabase()
{
    try {
        IBDatabase1.Open();
        return true;
    } catch (const std::exception& e) {
        Log::Detail(QStringLiteral("TdmCmn.OpenDatabase error=") + ExceptionText(e));
        try {
            // Resets a connection left half open by the failed attempt; errors from the close are
            // ignored so the method still returns false.
            IBDatabase1.Close();
        } catch (...) {
        }
        return false;
    }
}

void TdmCmn::CloseDatabase()
{
    // The interface table is closed before the connection it reads through.
    tblInterface.Close();
    try {
        IBDatabase1.Close();
    } catch (const std::exception& e) {
        Log::Detail(QStringLiteral("dmCmn.IBDatabase1.Close error ") + ExceptionText(e));
    }
}

// Tries to recover after a lost connection and never reports whether it worked; callers learn that
// only from their next statement.
void TdmCmn::ReDBConnect(const QString& errorMsg)
{
    Log::Detail(QStringLiteral("TfrmMain.ReDBConnect ErrorMsg=") + errorMsg);
    // Acts only when the message contains both "Error" and "connection", case-sensitively: "Error
    // reading data from the connection" triggers a retry, "Connection lost" does not.
    if (errorMsg.contains(QLatin1String("Error")) && errorMsg.contains(QLatin1String("connection"))) {
        // Two rounds of close, a 200 ms wait, reopen, then about 500 ms of event pumping, so at
        // least 1.4 s pass; errors in each step are logged and swallowed.
        for (int round = 0; round < 2; ++round) {
            try {
                IBDatabase1.Close();
            } catch (...) {
                Log::Detail(QStringLiteral("dmCmn.IBDatabase1.Close error"));
            }
            WaitMs(200);
            try {
                IBDatabase1.Open();
            } catch (...) {
                Log::Detail(QStringLiteral("dmCmn.IBDatabase1.Connected error"));
            }
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                WaitMs(100);
            }
        }
    }
    Log::Detail(QStringLiteral("TfrmMain.ReDBConnect end"));
}

// Runs on whatever transaction IBQueryFnc holds at the moment, so inside ReplaceAccount these
// statements belong to IBTranIF.
void TdmCmn::ExecFnc(const QString& sql)
{
    Log::Detail(QStringLiteral("strSql=") + sql);
    IBQueryFnc.SQL = sql;
    IBQueryFnc.ExecSQL();
}

bool TdmCmn::Exists(const QString& sql)
{
    // The TSelect opens the query for the statement and closes it when the method returns; one row
    // is enough for true.
    TSelect sel(IBQueryFnc, sql);
    return !IBQueryFnc.Eof();
}

// Throws rather than returning false, so the statement that would have used the value is never
// built.
void TdmCmn::CheckKeyValue(const QString& keyValue) const
{
    // Key values arrive already in SQL form: an integer or a quoted text
    // with every inner quote doubled. Anything else would be SQL of its own.
    if (IsSqlInteger(keyValue)) return;
    // "'O''Neil'" passes: its inner text O''Neil has no quote left once the doubled pairs are
    // removed. "'a'b'" fails, and a lone "'" is too short to pass; "''" passes as an empty text.
    if (keyValue.size() >= 2 && keyValue.startsWith(u'\'') && keyValue.endsWith(u'\'')) {
        const QString inner = keyValue.mid(1, keyValue.size() - 2);
        if (!QString(inner).replace(QLatin1String("''"), QString()).contains(u'\'')) return;
    }
    throw EDbError(QStringLiteral("キーの値が正しくありません: %1").arg(keyValue));
}

// ---------------------------------------------------------------- generator

int TdmCmn::GetGenId(const QString& generator)
{
    Log::Detail(QStringLiteral("TdmCmn.GetGenId"));
    // gen_id adds one to the generator and returns the new value. The generator name is spliced
    // unquoted, and each caller here passes a fixed name. Numbers taken this way are not given
    // back if the insert that uses them fails, so gaps can appear.
    const QString sql = QStringLiteral("select gen_id(") + generator + QStringLiteral(",1) as GENID FROM RDB$DATABASE");
    TSelect sel(IBQueryFnc, sql);
    return IBQueryFnc.FieldByName(QStringLiteral("GENID")).AsInteger();
}

// --------------------------------------------------------------- phone book

bool TdmCmn::GetTels(const QString& telNo, TTels& tels)
{
    Log::Detail(QStringLiteral("TdmCmn.GetTels TelNo=") + telNo);
    // Reset first, so a caller that gets false holds an empty record, not the previous one.
    tels = TTels();
    const QString sql = QStringLiteral("select * from TELS where TEL_NO =") + SqlQuote(telNo);
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return false;
    tels.TEL_NO = IBQueryFnc.FieldByName(QStringLiteral("TEL_NO")).AsString();
    tels.CUST_TEL_NON = IBQueryFnc.FieldByName(QStringLiteral("CUST_TEL_NON")).AsString();
    tels.CALLER = IBQueryFnc.FieldByName(QStringLiteral("CALLER")).AsString();
    tels.READ_NAME = IBQueryFnc.FieldByName(QStringLiteral("READ_NAME")).AsString();
    return true;
}

bool TdmCmn::InsertTels(const TTels& tels)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertTels"));
    // UPDT takes the server's CURRENT_TIMESTAMP, not a client clock.
    const QString sql = QStringLiteral("insert into TELS ( TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) values (") +
                        SqlQuote(tels.TEL_NO) + QStringLiteral(", ") + SqlQuote(tels.CUST_TEL_NON) +
                        QStringLiteral(", ") + SqlQuote(tels.CALLER) + QStringLiteral(", ") +
                        SqlQuote(tels.READ_NAME) + QStringLiteral(", ") + QStringLiteral(" CURRENT_TIMESTAMP") +
                        QStringLiteral(" )");
    try {
        ExecFnc(sql);
    } catch (const EDbError& e) {
        // Another copy registered the same number after our lookup.
        if (!e.IsDuplicateKey()) throw;
        Log::Detail(QStringLiteral("TdmCmn.InsertTels already registered TelNo=") + tels.TEL_NO);
        return false;
    }
    return true;
}

void TdmCmn::UpdateTels(const TTels& tels)
{
    Log::Detail(QStringLiteral("TdmCmn.UpdateTels"));
    // TEL_NO is only the key here and is never changed; the other three fields and UPDT are
    // overwritten.
    ExecFnc(QStringLiteral("update TELS set CUST_TEL_NON = ") + SqlQuote(tels.CUST_TEL_NON) + QStringLiteral(", ") +
            QStringLiteral(" CALLER = ") + SqlQuote(tels.CALLER) + QStringLiteral(", ") +
            QStringLiteral(" READ_NAME = ") + SqlQuote(tels.READ_NAME) + QStringLiteral(", ") +
            QStringLiteral(" UPDT = CURRENT_TIMESTAMP ") + QStringLiteral(" where TEL_NO = ") + SqlQuote(tels.TEL_NO));
}

// ---------------------------------------------------------------- customers

bool TdmCmn::GetCustTelNon(const QString& telNo, QString& custTelNon)
{
    Log::Detail(QStringLiteral("TdmCmn.GetCustTelNon TelNo=") + telNo);
    custTelNon.clear();
    // The join gives true only when the phone book entry points at an existing customer and that
    // key is non-empty; a TELS row without a matching customer gives false.
    const QString sql = QStringLiteral("select c.CUST_TEL_NON from CUSTOMER c, TELS t where t.TEL_NO =") +
                        SqlQuote(telNo) + QStringLiteral(" and t.CUST_TEL_NON = c.CUST_TEL_NON");
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return false;
    custTelNon = IBQueryFnc.FieldByName(QStringLiteral("CUST_TEL_NON")).AsString();
    return !custTelNon.isEmpty();
}

namespace {
QString OptionCol(int i)
{
    // Pads to two digits: 3 gives OPTION_03, 12 gives OPTION_12.
    return QStringLiteral("OPTION_%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Column and value pairs of a customer, in the column order of the insert
// (after CUST_NO). The two numbers without "-" come from the typed ones.
QList<QPair<QString, QString>> CustValues(const TCust& c)
{
    // Fifteen fixed pairs, then twenty option pairs, 35 in all; UpdateCustData counts on the
    // options being the last twenty.
    QList<QPair<QString, QString>> v{
        {QStringLiteral("CUST_NAME"), SqlQuote(c.CUST_NAME)},
        {QStringLiteral("CUST_KANA"), SqlQuote(c.CUST_KANA)},
        {QStringLiteral("BIRTH_DT"), SqlDateOrNull(c.BIRTH_DT)},
        {QStringLiteral("SEX"), QString::number(c.SEX)},
        {QStringLiteral("CUST_TEL"), SqlQuote(c.CUST_TEL)},
        {QStringLiteral("CUST_TEL_NON"), SqlQuote(StripHyphen(c.CUST_TEL))},
        {QStringLiteral("FAX_NO"), SqlQuote(c.FAX_NO)},
        {QStringLiteral("FAX_NO_NON"), SqlQuote(StripHyphen(c.FAX_NO))},
        {QStringLiteral("ZIP_CD"), SqlQuote(c.ZIP_CD)},
        {QStringLiteral("ADDRESS"), SqlQuote(c.ADDRESS)},
        {QStringLiteral("MAP_URL"), SqlQuote(c.MAP_URL)},
        {QStringLiteral("EMAIL"), SqlQuote(c.EMAIL)},
        {QStringLiteral("HP_URL"), SqlQuote(c.HP_URL)},
        {QStringLiteral("USERID"), SqlQuote(c.USERID)},
        {QStringLiteral("OTHERS"), SqlQuote(c.OTHERS)},
    };
    // OPTION is read at slots 1 through 20, matching the column numbers; slot 0 is not used here.
    for (int i = 1; i <= 20; ++i) v.append({OptionCol(i), SqlQuote(c.OPTION[size_t(i)])});
    return v;
}
} // namespace

bool TdmCmn::GetCustData(const QString& custTelNon, TCust& cust)
{
    Log::Detail(QStringLiteral("TdmCmn.GetCustData CustTelNon=") + custTelNon);
    cust = TCust();
    const QString sql = QStringLiteral("select * from CUSTOMER where CUST_TEL_NON =") + SqlQuote(custTelNon);
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return false;
    // Reads a column as text; the columns that are not text are converted one by one below.
    auto s = [this](const char* col) { return IBQueryFnc.FieldByName(QString::fromLatin1(col)).AsString(); };
    cust.CUST_TEL = s("CUST_TEL");
    cust.CUST_TEL_NON = s("CUST_TEL_NON");
    cust.CUST_NAME = s("CUST_NAME");
    cust.CUST_KANA = s("CUST_KANA");
    cust.FAX_NO = s("FAX_NO");
    cust.FAX_NO_NON = s("FAX_NO_NON");
    cust.ZIP_CD = s("ZIP_CD");
    cust.ADDRESS = s("ADDRESS");
    cust.MAP_URL = s("MAP_URL");
    cust.EMAIL = s("EMAIL");
    cust.HP_URL = s("HP_URL");
    cust.BIRTH_DT = IBQueryFnc.FieldByName(QStringLiteral("BIRTH_DT")).AsDateTime();
    cust.SEX = qint16(IBQueryFnc.FieldByName(QStringLiteral("SEX")).AsInteger());
    cust.OTHERS = s("OTHERS");
    // CUST_NO is the key that UpdateCustData uses in its where clause, so a record to be saved
    // back must come from here or from InsertCustData.
    cust.CUST_NO = IBQueryFnc.FieldByName(QStringLiteral("CUST_NO")).AsInteger();
    cust.USERID = s("USERID");
    for (int i = 1; i <= 20; ++i) cust.OPTION[size_t(i)] = IBQueryFnc.FieldByName(OptionCol(i)).AsString();
    return true;
}

int TdmCmn::InsertCustData(const TCust& cust)
{
    // The number is taken before the statement is built, so a failed insert still uses up one
    // generator value.
    const int no = GetGenId(QStringLiteral("SEQ_CUST_NO"));
    const auto values = CustValues(cust);
    Log::Detail(QStringLiteral("TdmCmn.InsertCustData"));
    // CUST_NO leads both lists, then the 35 pairs follow in CustValues order.
    QStringList cols{QStringLiteral("CUST_NO")}, vals{QString::number(no)};
    // The insert lists CUST_TEL before CUST_TEL_NON and the name first.
    for (const auto& [col, val] : values) {
        cols << col;
        vals << val;
    }
    // UPDT is added to the column list only; its value CURRENT_TIMESTAMP is appended after the
    // joined values, keeping columns and values the same length.
    cols << QStringLiteral("UPDT");
    ExecFnc(QStringLiteral("insert into CUSTOMER ( ") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
            vals.join(QStringLiteral(", ")) + QStringLiteral(", ") + QStringLiteral(" CURRENT_TIMESTAMP") +
            QStringLiteral(" )"));
    // Returns the generated CUST_NO so the caller can update the record later.
    return no;
}

void TdmCmn::UpdateCustData(const TCust& cust)
{
    QList<int> all;
    // Every custom field, 1 through 20, is written.
    for (int i = 1; i <= 20; ++i) all << i;
    UpdateCustData(cust, all);
}

void TdmCmn::UpdateCustData(const TCust& cust, const QList<int>& optionFields)
{
    auto values = CustValues(cust);
    // A custom field left out keeps its stored value (its definition may
    // have been deleted, or made after the record was opened).
    const qsizetype firstOption = values.size() - 20;
    // Walks from 20 down so each removal leaves the options still to check at their computed
    // indexes. With optionFields {2, 5}, options 20 to 6, 4, 3 and 1 are removed, leaving the 15
    // fixed pairs plus OPTION_02 and OPTION_05.
    for (int i = 20; i >= 1; --i)
        if (!optionFields.contains(i)) values.removeAt(firstOption + i - 1);
    Log::Detail(QStringLiteral("TdmCmn.UpdateCustData"));
    // Index 0 is always CUST_NAME, since only options are ever removed; CUST_TEL_NON and
    // FAX_NO_NON are rewritten from the typed numbers each time.
    QString sql = QStringLiteral("update CUSTOMER set CUST_NAME = ") + values.at(0).second;
    for (qsizetype i = 1; i < values.size(); ++i)
        sql += QStringLiteral(", ") + QLatin1Char(' ') + values.at(i).first + QStringLiteral(" = ") + values.at(i).second;
    sql += QStringLiteral(", ") + QStringLiteral(" UPDT = ") + QStringLiteral(" CURRENT_TIMESTAMP") +
           QStringLiteral(" where CUST_NO = ") + QString::number(cust.CUST_NO);
    ExecFnc(sql);
}

// Builds the same three-column lookup for either database: the local CUSTOMER table, or the table
// and field names from the settings quoted with LinkQuoteStr. The column order tel, name, kana is
// what GetCustInfoBase reads by position.
QString TdmCmn::CustInfoStatement(const TSettings& settings, bool link, const QString& telNo)
{
    QString tel = QStringLiteral("CUST_TEL_NON"), name = QStringLiteral("CUST_NAME"), kana = QStringLiteral("CUST_KANA"),
            table = QStringLiteral("CUSTOMER");
    if (link) {
        const QString& q = settings.LinkQuoteStr;
        tel = SqlQuoteName(settings.LinkCustTelFName, q);
        name = SqlQuoteName(settings.LinkCustNameFName, q);
        kana = SqlQuoteName(settings.LinkCustKanaFName, q);
        table = SqlQuoteName(settings.LinkTableName, q);
    }
    return QStringLiteral("select ") + tel + QStringLiteral(", ") + name + QStringLiteral(", ") + kana +
           QStringLiteral(" from ") + table + QStringLiteral(" where ") + tel + QStringLiteral(" = ") + SqlQuote(telNo);
}

bool TdmCmn::GetCustInfoBase(const QString& telNo, QString& name, QString& kana)
{
    Log::Detail(QStringLiteral("TdmCmn.GetCustInfoBase ") + telNo);
    name.clear();
    kana.clear();
    // The number is used exactly as the caller passes it.
    const bool link = FSettings.CustDbLink;
    const QString sql = CustInfoStatement(FSettings, link, telNo);
    // The ODBC result is read by position, in the order the statement selects: 0 is the number, 1
    // the name, 2 the kana.
    if (link) {
        Log::Detail(QStringLiteral("strSql=") + sql);
        const TOdbcConnection::TResult r = ADOConnection1.Select(sql, 1);
        // No row, or a null number column, both count as not found.
        if (r.Rows.isEmpty() || r.Rows[0].value(0).isNull()) return false;
        name = r.Rows[0].value(1).toString();
        kana = r.Rows[0].value(2).toString();
        return true;
    }
    TSelect sel(IBQueryFnc, sql);
    // The local path applies the same rule: no row or a null CUST_TEL_NON gives false.
    if (IBQueryFnc.Eof() || IBQueryFnc.FieldByName(QStringLiteral("CUST_TEL_NON")).IsNull()) return false;
    name = IBQueryFnc.FieldByName(QStringLiteral("CUST_NAME")).AsString();
    kana = IBQueryFnc.FieldByName(QStringLiteral("CUST_KANA")).AsString();
    return true;
}

bool TdmCmn::GetCustInfo(const QString& telNo, QString& name, QString& kana)
{
    Log::Detail(QStringLiteral("TdmCmn.GetCustInfo"));
    name.clear();
    kana.clear();
    // Turns any std::exception from either database into false with empty outputs, so a broken
    // link never interrupts the caller.
    try {
        return GetCustInfoBase(telNo, name, kana);
    } catch (const std::exception& e) {
        Log::Detail(QStringLiteral("TdmCmn.GetCustInfo error=") + ExceptionText(e));
        name.clear();
        kana.clear();
        return false;
    }
}

void TdmCmn::InitCustDbLink(QWidget* parent)
{
    Log::Detail(QStringLiteral("TdmCmn.InitCustDbLink"));
    // Closes any earlier link before the connection string changes, so the probe below uses the
    // new settings.
    ADOConnection1.Close();
    // Handed to the driver unchanged; the driver never prompts.
    ADOConnection1.ConnectionString = FSettings.LinkDbPath;
    try {
        QString name, kana;
        // A test lookup with a fixed number; its result is ignored and it only makes a bad
        // connection, table or field name fail now, while the user can be told.
        GetCustInfoBase(QStringLiteral("117"), name, kana);
    } catch (const std::exception& e) {
        Log::Always(QStringLiteral("TdmCmn.InitCustDbLink Error:") + ExceptionText(e));
        // The user sees the driver's message after the fixed text; the method itself does not
        // throw.
        Msg::Error(QStringLiteral("外部顧客データベースへの接続に失敗しました。外部顧客DBの設定内容を確認してください。\r\n") +
                       ExceptionText(e),
                   parent);
    }
}

void TdmCmn::CloseCustDbLink()
{
    Log::Detail(QStringLiteral("TdmCmn.CloseCustDbLink"));
    ADOConnection1.Close();
}

// Returns the rows of an external query with only the requested fields, in the order asked for.
QList<QStringList> TdmCmn::ExtCustRows(const QString& sql, const QStringList& fields)
{
    const TOdbcConnection::TResult r = ADOConnection1.Select(sql);
    QList<int> at;
    // Resolves each field name to a column index once, before the rows are walked.
    for (const QString& f : fields) at << r.IndexOf(f);
    QList<QStringList> rows;
    for (const QVariantList& row : r.Rows) {
        QStringList cells;
        // A field missing from the result has a negative index and gives an empty cell in every
        // row. With fields {NAME, X} and no X column, each row becomes {name, ""}.
        for (int i : at) cells << (i < 0 ? QString() : row.value(i).toString());
        rows << cells;
    }
    return rows;
}

// ----------------------------------------------------------------- call log

int TdmCmn::InsertLog(const TLog& log)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertLog"));
    // Works on a copy so the caller's record keeps its LOG_NO; the new number is returned instead.
    TLog row = log;
    row.LOG_NO = NextLogNo();
    InsertLogAs(row);
    return row.LOG_NO;
}

int TdmCmn::NextLogNo()
{
    // Lets a caller reserve a number first and write the row later with InsertLogAs.
    return GetGenId(QStringLiteral("SEQ_LOG_NO"));
}

void TdmCmn::InsertLogAs(const TLog& log)
{
    // Values in the column order of the insert below; DT_TO may be written as null, DT_FROM always
    // carries a value.
    const QStringList vals{QString::number(log.LOG_NO),
                           SqlDateTime(log.DT_FROM),
                           SqlQuote(log.TEL_NO),
                           SqlQuote(log.TEL_TYPE),
                           SqlDateTimeOrNull(log.DT_TO),
                           SqlQuote(log.TEL_TERM),
                           SqlQuote(log.TEL_MEMO),
                           SqlFloat(log.TEL_TIME),
                           QString::number(log.PORT_NO)};
    ExecFnc(QStringLiteral("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, TEL_MEMO, TEL_TIME, "
                           "PORT_NO) values (") +
            vals.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

void TdmCmn::UpdateTelMemo(const QString& logNo, const QString& memo)
{
    Log::Detail(QStringLiteral("TdmCmn.UpdateTelMemo"));
    // The memo is quoted like every text; the number must be one.
    if (!IsSqlInteger(logNo)) throw EDbError(QStringLiteral("数値ではありません: %1").arg(logNo));
    ExecFnc(QStringLiteral("update LOG set  TEL_MEMO = ") + SqlQuote(memo) + QStringLiteral(" where LOG_NO = ") + logNo);
}

// ---------------------------------------------------------- generic helpers

bool TdmCmn::RowExists(const QString& table, const QString& keyField, const QString& keyValue)
{
    // Only the key value is checked; table and keyField are spliced as given.
    CheckKeyValue(keyValue);
    return Exists(QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + keyField +
                  QStringLiteral(" = ") + keyValue);
}

int TdmCmn::GetDeleteState(const QString& table, const QString& keyField, const QString& keyValue)
{
    // Returns -1 for no row, 0 for a live row with DEL_DT null and 1 for a row marked deleted. An
    // empty value or a lone quote gives -1 here instead of an exception from CheckKeyValue.
    if (keyValue.isEmpty() || keyValue == QLatin1String("'")) return -1;
    CheckKeyValue(keyValue);
    const QString sql = QStringLiteral("select DEL_DT from ") + table + QStringLiteral(" where ") + keyField +
                        QStringLiteral(" = ") + keyValue;
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return -1;
    return IBQueryFnc.FieldByName(QStringLiteral("DEL_DT")).IsNull() ? 0 : 1;
}

void TdmCmn::DeleteRows(const QString& table, const QString& keyField, const QString& keyValue)
{
    CheckKeyValue(keyValue);
    ExecFnc(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + keyField + QStringLiteral(" = ") +
            keyValue);
}

void TdmCmn::DeleteAllRows(const QString& table)
{
    // No where clause: every row of the table is deleted within the current transaction of
    // IBQueryFnc.
    ExecFnc(QStringLiteral("delete from ") + table);
}

void TdmCmn::ExecSql(const QString& sql)
{
    // Runs the caller's statement as given, with the same logging as every other write.
    ExecFnc(sql);
}

void TdmCmn::SaveImageField(const QString& table, const QString& field, const QString& keyValue,
                            const QString& keyField, const QImage& image)
{
    CheckKeyValue(keyValue);
    // The image goes in as the named parameter :field, so only the key value is spliced into the
    // text.
    const QString sql = QStringLiteral("update ") + table + QStringLiteral(" set ") + field + QStringLiteral(" = :") +
                        field + QStringLiteral(" where ") + keyField + QStringLiteral(" = ") + keyValue;
    Log::Detail(QStringLiteral("strSql=") + sql);
    // Clears parameters before setting the new one, and again on both the error and success paths,
    // so no blob stays bound to the shared query for the next statement.
    IBQueryFnc.ClearParams();
    // Pictures are stored as Windows bitmaps; no picture stores null.
    if (image.isNull()) {
        IBQueryFnc.SetNullParam(field);
    } else {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // An encoding failure throws before any SQL runs, leaving the stored picture unchanged.
        if (!image.save(&buf, "BMP")) throw EKuruten(QStringLiteral("画像を保存できません。"));
        IBQueryFnc.SetBlobParam(field, bytes);
    }
    IBQueryFnc.SQL = sql;
    try {
        IBQueryFnc.ExecSQL();
    } catch (...) {
        IBQueryFnc.ClearParams();
        throw;
    }
    IBQueryFnc.ClearParams();
}

bool TdmCmn::LoadImageField(const QString& table, const QString& field, const QString& keyValue,
                            const QString& keyField, QImage& image)
{
    CheckKeyValue(keyValue);
    const QString sql = QStringLiteral("select ") + field + QStringLiteral(" from ") + table +
                        QStringLiteral(" where ") + keyField + QStringLiteral(" = ") + keyValue;
    QByteArray bytes;
    {
        // The braces close the query before decoding, so IBQueryFnc is free again even if decoding
        // throws.
        TSelect sel(IBQueryFnc, sql);
        if (!IBQueryFnc.Eof()) bytes = IBQueryFnc.FieldByName(field).AsBytes();
    }
    // No row and a null or empty field both give false with a null image.
    if (bytes.isEmpty()) {
        image = QImage();
        return false;
    }
    // "BM" starts a Windows bitmap; anything else is taken for a JPEG.
    const char* format = bytes.startsWith("BM") ? "BMP" : "JPEG";
    QImage decoded;
    // A failed decode throws and leaves the caller's image untouched.
    if (!decoded.loadFromData(bytes, format)) throw EKuruten(QStringLiteral("画像を読み込めません。"));
    image = decoded;
    return true;
}

QString TdmCmn::GetPostAddress(const QString& postNo)
{
    Log::Detail(QStringLiteral("TdmCmn.GetPostAddress PostNo=") + postNo);
    QString code = postNo;
    // Removes both the ASCII hyphen and the full-width hyphen-minus U+FF0D, so "123-4567" and its
    // full-width-hyphen form both become "1234567".
    code.remove(QLatin1Char('-'));
    code.remove(QChar(0xFF0D));
    const QString sql = QStringLiteral("select z.AREA_NAME, c.CITY_NAME, p.PREF_NAME from POST_M z, CITY_M c, PREF_M p "
                                       "where z.POST_NO = ") +
                        SqlQuote(code) + QStringLiteral(" and z.CITY_CD = c.CITY_CD") +
                        QStringLiteral(" and z.PREF_CD = p.PREF_CD");
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return QString();
    // Joins prefecture, city and area with no separator; an unknown code gives an empty string.
    return IBQueryFnc.FieldByName(QStringLiteral("PREF_NAME")).AsString() +
           IBQueryFnc.FieldByName(QStringLiteral("CITY_NAME")).AsString() +
           IBQueryFnc.FieldByName(QStringLiteral("AREA_NAME")).AsString();
}

// --------------------------------------------------------- handling records

int TdmCmn::InsertAccept(const TAccept& a)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertAccept"));
    const QString logNo = SqlValueOrNull(a.LOG_NO);
    const QString custNo = SqlValueOrNull(a.CUST_NO);
    // LOG_NO and CUST_NO are converted before the generator call, then placed eighth and ninth in
    // the value list to match the columns.
    const int no = GetGenId(QStringLiteral("SEQ_ACCEPT_NO"));
    const QStringList vals{QString::number(no), SqlDateTime(a.ACT_DT), SqlQuote(a.USERID), SqlQuote(a.TYPE_ID),
                           SqlQuote(a.RESULT_ID), SqlQuote(a.TITLE), SqlQuote(a.CONTENT), logNo, custNo,
                           SqlQuote(SignedInUser.USERID), QStringLiteral("CURRENT_TIMESTAMP")};
    ExecFnc(QStringLiteral("insert into ACCEPT_T (ACT_NO, ACT_DT, USERID, TYPE_ID, RESULT_ID, TITLE, CONTENT, LOG_NO, "
                           "CUST_NO, UPUSERID, UPDT) values (") +
            vals.join(QStringLiteral(", ")) + QStringLiteral(")"));
    return no;
}

void TdmCmn::UpdateAccept(const TAccept& a)
{
    Log::Detail(QStringLiteral("TdmCmn.UpdateAccept"));
    // LOG_NO is not in the set list, so the call log link made at insert stays as it was.
    ExecFnc(QStringLiteral("update ACCEPT_T set ACT_DT = ") + SqlDateTime(a.ACT_DT) + QStringLiteral(", ") +
            QStringLiteral(" USERID = ") + SqlQuote(a.USERID) + QStringLiteral(", ") + QStringLiteral(" TYPE_ID = ") +
            SqlQuote(a.TYPE_ID) + QStringLiteral(", ") + QStringLiteral(" RESULT_ID = ") + SqlQuote(a.RESULT_ID) +
            QStringLiteral(", ") + QStringLiteral(" TITLE = ") + SqlQuote(a.TITLE) + QStringLiteral(", ") +
            QStringLiteral(" CONTENT = ") + SqlQuote(a.CONTENT) + QStringLiteral(", ") +
            QStringLiteral(" CUST_NO = ") + SqlValueOrNull(a.CUST_NO) + QStringLiteral(", ") +
            QStringLiteral(" UPUSERID = ") + SqlQuote(SignedInUser.USERID) + QStringLiteral(", ") +
            QStringLiteral(" UPDT = CURRENT_TIMESTAMP") + QStringLiteral(" where ACT_NO = ") +
            QString::number(a.ACT_NO));
}

bool TdmCmn::GetAcceptData(int actNo, TAccept& a)
{
    Log::Detail(QStringLiteral("TdmCmn.GetAcceptData Accept=") + QString::number(actNo));
    // Fields not read below, such as CUST_NO, keep their default from TAccept().
    a = TAccept();
    const QString sql = QStringLiteral("select * from ACCEPT_T where ACT_NO =") + QString::number(actNo);
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return false;
    a.ACT_NO = IBQueryFnc.FieldByName(QStringLiteral("ACT_NO")).AsInteger();
    a.ACT_DT = IBQueryFnc.FieldByName(QStringLiteral("ACT_DT")).AsDateTime();
    a.USERID = IBQueryFnc.FieldByName(QStringLiteral("USERID")).AsString();
    a.TYPE_ID = IBQueryFnc.FieldByName(QStringLiteral("TYPE_ID")).AsString();
    a.RESULT_ID = IBQueryFnc.FieldByName(QStringLiteral("RESULT_ID")).AsString();
    a.TITLE = IBQueryFnc.FieldByName(QStringLiteral("TITLE")).AsString();
    a.CONTENT = IBQueryFnc.FieldByName(QStringLiteral("CONTENT")).AsString();
    a.LOG_NO = IBQueryFnc.FieldByName(QStringLiteral("LOG_NO")).AsString();
    return true;
}

// -------------------------------------------------------------------- users

bool TdmCmn::LoginUser(const QString& userId, const QString& password, TUser& user)
{
    user = TUser();
    // Today's date as text; FROMDT is inclusive and TODT exclusive, so a user whose TODT is today
    // is already refused, and a user with DEL_DT set is always refused.
    const QString d = SqlQuote(Clock::Today().toString(QStringLiteral("yyyy/MM/dd")));
    // Not logged: it carries the password.
    IBQueryFnc.SQL = QStringLiteral("select * from USER_M where USERID = ") + SqlQuote(userId) +
                     QStringLiteral(" and PASSWD = ") + SqlQuote(password) + QStringLiteral(" and DEL_DT  is null") +
                     QStringLiteral(" and (FROMDT is null or FROMDT <= ") + d + QStringLiteral(" )") +
                     QStringLiteral(" and (TODT is null or TODT > ") + d + QStringLiteral(" )");
    // Opened directly instead of through TSelect, which keeps the statement out of the log.
    IBQueryFnc.Open();
    // Closes the query on both returns below.
    TFbQuery::TCloser closer(IBQueryFnc);
    if (IBQueryFnc.Eof()) return false;
    user.USERID = IBQueryFnc.FieldByName(QStringLiteral("USERID")).AsString();
    user.USERNM = IBQueryFnc.FieldByName(QStringLiteral("USERNM")).AsString();
    user.PASSWD = IBQueryFnc.FieldByName(QStringLiteral("PASSWD")).AsString();
    user.AUTH = IBQueryFnc.FieldByName(QStringLiteral("AUTH")).AsInteger();
    return true;
}

QString TdmCmn::GetUserName(const QString& userId)
{
    QString result = kUnknownUser;
    Log::Always(QStringLiteral("TdmCmn.GetUserName UserId=") + userId);
    // A blank or all-space id returns the placeholder without querying.
    if (userId.trimmed().isEmpty()) return result;
    const QString sql = QStringLiteral("select USERNM from USER_M where USERID = ") + SqlQuote(userId);
    {
        TSelect sel(IBQueryFnc, sql);
        if (!IBQueryFnc.Eof()) {
            result = IBQueryFnc.FieldByName(QStringLiteral("USERNM")).AsString();
            Log::Detail(QStringLiteral("USERNM=") + result);
        }
    }
    Log::Detail(QStringLiteral("TdmCmn.GetUserName end"));
    return result;
}

// -------------------------------------------------------------- SIP account

bool TdmCmn::GetAccount(TAccount& a)
{
    Log::Detail(QStringLiteral("TdmCmn.GetAccount"));
    a = TAccount();
    const QString sql = QStringLiteral("select * from ACCOUNT");
    TSelect sel(IBQueryFnc, sql);
    // Only the first row of ACCOUNT is read; ReplaceAccount keeps the table to one row.
    if (IBQueryFnc.Eof()) return false;
    auto s = [this](const char* col) { return IBQueryFnc.FieldByName(QString::fromLatin1(col)).AsString(); };
    // A flag column is true only when its text is exactly "1"; null or any other value gives
    // false.
    auto f = [&s](const char* col) { return s(col) == QLatin1String("1"); };
    a.UserId = s("USERID");
    a.DispName = s("DISPNM");
    a.LoginId = s("LOGINID");
    a.Password = s("PASSWD");
    a.SipProxy = s("SIPPLOXY");
    a.OutProxy = s("OUTPLOXY");
    a.RegistProxy = f("REGIST_PROXY");
    a.DomainName = s("DOMAINNM");
    a.AudioOutName = s("AUDIO_OUT_NAME");
    a.AudioInName = s("AUDIO_IN_NAME");
    a.CountryCd = s("COUNTRY_CD");
    a.Codecs = s("CODECS");
    a.EchoCancel = f("ECHO_CANCEL_FLG");
    a.Agc = f("AGC_FLG");
    a.MicBoost = f("MICBOOST_FLG");
    a.NoDisturb = f("NODISTURB_FLG");
    a.ForceInbandDtmf = f("FORCE_INDTMF_FLG");
    a.ChNum = s("CHNUM");
    return true;
}

void TdmCmn::InsertAccount(const TAccount& a)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertAccount"));
    // Values in the column order of the insert; the booleans are written with SqlFlag.
    const QStringList vals{SqlQuote(a.UserId),      SqlQuote(a.DispName),     SqlQuote(a.LoginId),
                           SqlQuote(a.Password),    SqlQuote(a.SipProxy),     SqlQuote(a.OutProxy),
                           SqlFlag(a.RegistProxy),  SqlQuote(a.DomainName),   SqlQuote(a.AudioOutName),
                           SqlQuote(a.AudioInName), SqlQuote(a.CountryCd),    SqlQuote(a.Codecs),
                           SqlFlag(a.EchoCancel),   SqlFlag(a.Agc),           SqlFlag(a.MicBoost),
                           SqlFlag(a.NoDisturb),    SqlFlag(a.ForceInbandDtmf)};
    ExecFnc(QStringLiteral("insert into ACCOUNT ( USERID, DISPNM, LOGINID, PASSWD, SIPPLOXY, OUTPLOXY, REGIST_PROXY, "
                           "DOMAINNM, AUDIO_OUT_NAME, AUDIO_IN_NAME,  COUNTRY_CD, CODECS, ECHO_CANCEL_FLG, AGC_FLG, "
                           "MICBOOST_FLG, NODISTURB_FLG, FORCE_INDTMF_FLG, UPDT) values (") +
            vals.join(QStringLiteral(", ")) + QStringLiteral(", CURRENT_TIMESTAMP") + QStringLiteral(" )"));
}

void TdmCmn::ReplaceAccount(const TAccount& account)
{
    // Runs the delete and insert on IBTranIF, so a failed insert rolls back the delete too, and
    // the old account survives.
    IBTranIF.StartTransaction();
    IBQueryFnc.SetTransaction(&IBTranIF);
    try {
        DeleteAllRows(QStringLiteral("ACCOUNT"));
        InsertAccount(account);
        // Switches back before Commit, so the query is on IBTranFnc whichever way the block exits;
        // a failed Commit lands in the catch and is rolled back.
        IBQueryFnc.SetTransaction(&IBTranFnc);
        IBTranIF.Commit();
    } catch (...) {
        IBQueryFnc.SetTransaction(&IBTranFnc);
        try {
            IBTranIF.Rollback();
        } catch (const std::exception& e) {
            // A rollback error is only logged, so the caller gets the original exception.
            Log::Detail(QStringLiteral("TdmCmn.ReplaceAccount rollback error=") + ExceptionText(e));
        }
        throw;
    }
}

// ------------------------------------------------------------- other tables

namespace {
// Shared by InsertPrint, which runs this text, and InsertPrints, which only logs it, so both log
// the same statement.
QString PrintInsertSql(const TPrint& p)
{
    return QStringLiteral("insert into PRINT1 (TEL_NO, CALLER, TOTAL) values (") + SqlQuote(p.TEL_NO) +
           QStringLiteral(", ") + SqlQuote(p.CALLER) + QStringLiteral(", ") + QString::number(p.TOTAL) +
           QStringLiteral(")");
}
} // namespace

void TdmCmn::InsertPrint(const TPrint& p)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertPrint"));
    ExecFnc(PrintInsertSql(p));
}

void TdmCmn::InsertPrints(const QList<TPrint>& rows)
{
    // Returns before preparing anything when there are no rows.
    if (rows.isEmpty()) return;
    // The statements InsertPrint runs, each logged so; the engine compiles
    // the one statement once.
    TFbPrepared insert(IBDatabase1, IBTranFnc,
                       QStringLiteral("insert into PRINT1 (TEL_NO, CALLER, TOTAL) values (?, ?, ?)"));
    // The log text is built only when detailed logging is on, so a large batch does not format a
    // statement per row for nothing.
    const ::TLog* log = ::TLog::Current();
    for (const TPrint& p : rows) {
        if (log && log->Detailed()) {
            Log::Detail(QStringLiteral("TdmCmn.InsertPrint"));
            Log::Detail(QStringLiteral("strSql=") + PrintInsertSql(p));
        }
        // Values are bound by position to the three placeholders, in the column order TEL_NO,
        // CALLER, TOTAL.
        insert.Execute({p.TEL_NO, p.CALLER, p.TOTAL});
    }
}

void TdmCmn::InsertPort(int portNo)
{
    Log::Detail(QStringLiteral("TdmCmn.InsertPort"));
    // The port number is written as a bare integer, and PORT_NO is the only column set.
    ExecFnc(QStringLiteral("insert into PORT_T (PORT_NO) values (") + QString::number(portNo) + QStringLiteral(")"));
}

bool TdmCmn::GetInterfaceInfo(const QString& ifNo, TInterfaceInfo& info)
{
    // Reset first, so a false result, including a non-numeric number, leaves an empty record.
    info = TInterfaceInfo();
    Log::Detail(QStringLiteral("TdmCmn.GetInterfaceInfo InterfaceNo=") + ifNo);
    // The number is written unquoted, so it must be one.
    if (!IsSqlInteger(ifNo)) return false;
    const QString sql = QStringLiteral("select * from INTERFACE where IF_NO = ") + ifNo;
    TSelect sel(IBQueryFnc, sql);
    if (IBQueryFnc.Eof()) return false;
    auto s = [this](const char* col) { return IBQueryFnc.FieldByName(QString::fromLatin1(col)).AsString(); };
    info.IF_NAME = s("IF_NAME");
    info.IF_TYPE = s("IF_TYPE");
    info.EXEC_PATH = s("EXEC_PATH");
    info.TEXT_PATH = s("TEXT_PATH");
    info.COMMAND = s("COMMAND");
    info.CAPTION = s("CAPTION");
    // START_REQ and END_REQ are read as integers; the other fields stay as text.
    info.START_REQ = IBQueryFnc.FieldByName(QStringLiteral("START_REQ")).AsInteger();
    info.END_REQ = IBQueryFnc.FieldByName(QStringLiteral("END_REQ")).AsInteger();
    info.EVERY_CLOSE = s("EVERY_CLOSE");
    info.TEXT_PORT = s("TEXT_PORT");
    info.TEXT_DT = s("TEXT_DT");
    return true;
}
