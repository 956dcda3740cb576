/*
 * Builds the SQL text of the statistics print, the exports and the history deletion, and reads
 * their results through the main connection's work query FDm.sqlWork2. TotalSql turns the checked
 * dialog options into one statement whose column order TotalTops relies on. TotalTops cuts the
 * counted rows to the top N, adds a その他 row and rewrites the table PRINT1 in one transaction. The
 * export side pairs count and data statements and streams rows either as typed cells (ReadRows) or
 * as packed batches (ReadPacked, then Cells); FillCell converts fields for both. SideConnection
 * and the static Counts let a count run on a second connection.
 */
#include "report_sql_u.h"

#include "cp932_u.h"
#include "db_query_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "sql_literal_u.h"

namespace {
// Line separator of every statement built here.
const QString kCrLf = QStringLiteral("\r\n");

QString Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

// Period of the handling and call-log exports: the whole end day included.
QString Period(const QString& column, const QDate& from, const QDate& to)
{
    // Half-open range: from the start of from up to, but not including, the day after to, so every
    // time on the last day is inside. With to set to day D, the upper bound is D plus one day.
    return QStringLiteral("where %1 >= '%2'").arg(column, Ymd(from)) + kCrLf +
           QStringLiteral("and %1 < '%2'").arg(column, Ymd(to.addDays(1))) + kCrLf;
}
} // namespace

QString TReportSql::TotalSql(const TTotalQuery& q)
{
    QStringList s;
    if (!q.CountMode) {
        // List mode takes every log column plus the caller name; CallList reads them by name.
        s << QStringLiteral("select g.*, t.CALLER");
    } else {
        // Count mode: columns 0, 1 and 2 must be the number, the caller and the count, because
        // TotalTops reads them by position. max picks one caller name per group.
        s << (q.ByCustomer ? QStringLiteral("select t.CUST_TEL_NON, max(t.CALLER) CALLER, ")
                           : QStringLiteral("select t.TEL_NO, max(t.CALLER) CALLER, "));
        Log::Detail(QStringLiteral("TfrmTotal.SubSqlStr1"));
        s << QStringLiteral("count(g.TEL_NO) TOTAL");
    }
    s << QStringLiteral("from log g, tels t") << QStringLiteral("where g.TEL_NO=t.TEL_NO");
    // Dates are written as month/day/two-digit-year literals, and the end bound carries 23:59:59
    // so that the whole end day is taken in.
    s << QStringLiteral("and g.DT_FROM between '%1' and '%2 23:59:59'")
             .arg(q.From.toString(QStringLiteral("MM/dd/yy")), q.To.toString(QStringLiteral("MM/dd/yy")));
    // Numbers entered by the user go through SqlQuote; both filters can apply at once.
    if (!q.TelNo.isEmpty()) s << QStringLiteral("and g.TEL_NO=") + SqlQuote(q.TelNo);
    if (!q.CustTel.isEmpty()) s << QStringLiteral("and t.CUST_TEL_NON=") + SqlQuote(q.CustTel);
    // Kubun 2, or any other value, adds no direction filter.
    if (q.Kubun == 0) s << QStringLiteral("and g.TEL_TYPE=") + SqlQuote(QStringLiteral("着信"));
    else if (q.Kubun == 1) s << QStringLiteral("and g.TEL_TYPE=") + SqlQuote(QStringLiteral("発信"));
    if (!q.CountMode) {
        s << QStringLiteral("order by g.LOG_NO");
    } else {
        // Groups by the customer's representative number or by the phone number, largest count
        // first.
        s << (q.ByCustomer ? QStringLiteral("group by t.CUST_TEL_NON") : QStringLiteral("group by t.TEL_NO"));
        s << QStringLiteral("order by count(g.LOG_NO) desc");
    }
    return s.join(kCrLf);
}

// With n above 0, keeps the first n rows in the statement's order and sums the count column of the
// rest; n of 0 or below keeps all rows. Example: n = 2 with counts 9, 7, 4, 1 gives rows 9 and 7
// and a その他 row of 5.
QList<TPrint> TReportSql::TotalTops(int n, const QString& sql)
{
    QList<TPrint> rows;
    qint64 rest = 0;
    {
        TSelect s(FDm.sqlWork2, sql);
        for (int i = 0; !s.Eof(); s.Next(), ++i) {
            TFbQuery& q = s.Query();
            if (n > 0 && i >= n) {
                // The rest is summed as 64-bit and narrowed to int only for the その他 row.
                rest += q.Field(2).AsInt64();
                continue;
            }
            TPrint p;
            p.TEL_NO = q.Field(0).AsString();
            // An empty number becomes a full-width space.
            if (p.TEL_NO.isEmpty()) p.TEL_NO = QStringLiteral("　");
            p.CALLER = q.Field(1).AsString();
            p.TOTAL = q.Field(2).AsInteger();
            rows << p;
        }
    }
    if (rest > 0) rows << TPrint{QStringLiteral("-"), QStringLiteral("その他"), int(rest)};
    // PRINT1 is shared by the copies on the LAN: empty and fill it in one
    // transaction, so another copy's rows never mix with these.
    FDm.IBTranFnc.StartTransaction();
    // If the delete, the inserts or the commit fails, the transaction is rolled back and the error
    // is rethrown to the caller.
    try {
        FDm.DeleteAllRows(QStringLiteral("PRINT1"));
        FDm.InsertPrints(rows);
        FDm.IBTranFnc.Commit();
    } catch (...) {
        FDm.IBTranFnc.Rollback();
        throw;
    }
    // Returns exactly the rows inserted, in insertion order; an empty result still empties PRINT1.
    return rows;
}

QList<TCallListRow> TReportSql::CallList(const QString& sql)
{
    QList<TCallListRow> rows;
    for (TSelect s(FDm.sqlWork2, sql); !s.Eof(); s.Next()) {
        TCallListRow r;
        r.DT_FROM = s["DT_FROM"].AsDateTime();
        r.TEL_NO = s["TEL_NO"].AsString();
        r.CALLER = s["CALLER"].AsString();
        r.TEL_TYPE = s["TEL_TYPE"].AsString();
        r.PORT_NO = s["PORT_NO"].AsString();
        r.TEL_MEMO = s["TEL_MEMO"].AsString();
        rows << r;
    }
    return rows;
}

bool TReportSql::TelExists(const QString& telNo)
{
    TTels t;
    return FDm.GetTels(telNo, t);
}

QString TReportSql::TelCaller(const QString& telNo)
{
    TTels t;
    // Caller name of a registered number, empty for an unknown one.
    return FDm.GetTels(telNo, t) ? t.CALLER : QString();
}

bool TReportSql::CustExists(const QString& custTel, QString* name)
{
    QString n, kana;
    const bool found = FDm.GetCustInfo(custTel, n, kana);
    // name receives n even when the customer is not found; it then holds whatever GetCustInfo left
    // in n.
    if (name) *name = n;
    return found;
}

// ---------------------------------------------------------------- exports

QString TReportSql::LogCondition(const QDate& from, const QDate& to)
{
    // Uses the alias g, which matches the log alias in LogCountSql and LogDataSql.
    return Period(QStringLiteral("g.DT_FROM"), from, to);
}

QString TReportSql::LogCountSql(const QDate& from, const QDate& to)
{
    return QStringLiteral("select count(LOG_NO) CNT from log g") + kCrLf + LogCondition(from, to);
}

QString TReportSql::LogDataSql(const QDate& from, const QDate& to)
{
    // The left join keeps calls of numbers missing from tels, with a null CALLER.
    return QStringLiteral("select g.DT_FROM,g.TEL_NO,g.TEL_TYPE,g.PORT_NO,t.CALLER,g.DT_TO,g.TEL_MEMO from log g left "
                          "join tels t on g.TEL_NO = t.TEL_NO") +
           kCrLf + LogCondition(from, to) + QStringLiteral(" order by g.LOG_NO");
}

QString TReportSql::AcceptCountSql(const QDate& from, const QDate& to)
{
    return QStringLiteral("select count(ACT_NO) CNT from ACCEPT_T a") + kCrLf +
           Period(QStringLiteral("a.ACT_DT"), from, to);
}

QString TReportSql::AcceptDataSql(const QDate& from, const QDate& to)
{
    // Every lookup is a left join, so an acceptance without a customer, call, user, type or result
    // still appears, with nulls in those columns.
    return QStringLiteral("select c.CUST_NAME, c.CUST_TEL, g.TEL_NO, a.ACT_DT, t.TYPE_NAME, r.RESULT_NAME, u.USERNM, "
                          "a.TITLE, a.CONTENT from ACCEPT_T a  left join CUSTOMER c on c.CUST_NO = a.CUST_NO  left "
                          "join LOG g on g.LOG_NO = a.LOG_NO  left join USER_M u on u.USERID = a.USERID  left join "
                          "ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID  left join ACCEPT_RESULT r on r.RESULT_ID = "
                          "a.RESULT_ID ") +
           kCrLf + Period(QStringLiteral("a.ACT_DT"), from, to) + QStringLiteral(" order by a.ACT_NO");
}

QString TReportSql::OptionColumnsSql()
{
    // Only options without a DEL_DT and with ids 1 to 20, in id order.
    return QStringLiteral("select OPTION_ID, DESP_NAME, FIELD_TYPE from OPTION_M where DEL_DT is null and OPTION_ID "
                          "between 1 and 20 order by OPTION_ID");
}

QList<TOptionColumn> TReportSql::OptionColumns()
{
    QList<TOptionColumn> out;
    for (TSelect s(FDm.sqlWork2, OptionColumnsSql()); !s.Eof(); s.Next()) {
        TOptionColumn c;
        c.Id = s["OPTION_ID"].AsInteger();
        c.Title = s["DESP_NAME"].AsString();
        // A blank title becomes 項目 with the two-digit id; id 3 gives 項目03.
        if (c.Title.isEmpty()) c.Title = QStringLiteral("項目%1").arg(c.Id, 2, 10, QLatin1Char('0'));
        // Trimmed, so a padded type still compares equal to "m" in CustDataSql.
        c.FieldType = s["FIELD_TYPE"].AsString().trimmed();
        out << c;
    }
    return out;
}

QString TReportSql::CustCountSql()
{
    return QStringLiteral("select count(CUST_NO) CNT, max(CUST_NO) MAX_CUST_NO from CUSTOMER where DEL_DT is null");
}

QStringList TReportSql::CustDataSql(const QList<TOptionColumn>& options, int maxCustNo)
{
    QString head = QStringLiteral(
        "select c.CUST_NAME, c.CUST_KANA, c.BIRTH_DT, CASE c.SEX WHEN 0 then '不明' WHEN 1 then '男' WHEN 2 then '女' "
        "ELSE '' END AS SEX_NAME, c.CUST_TEL, c.FAX_NO, c.ZIP_CD, c.ADDRESS, c.MAP_URL, c.EMAIL, c.HP_URL, u.USERNM, "
        "c.OTHERS");
    QString joins;
    for (const TOptionColumn& o : options) {
        // The two-digit suffix matches the OPTION_NN column names: id 7 gives 07.
        const QString nn = QStringLiteral("%1").arg(o.Id, 2, 10, QLatin1Char('0'));
        // Type m columns hold a code, and a join to OPTION_D_M per option, aliased dNN, shows its
        // DNAME instead. Columns of other types are selected as stored.
        if (o.FieldType == QLatin1String("m")) {
            head += QStringLiteral(", d%1.DNAME as OPTION_%1").arg(nn);
            joins += QStringLiteral(" left join OPTION_D_M d%1 on d%1.OPTION_ID = %2 and d%1.DID = c.OPTION_%1")
                         .arg(nn)
                         .arg(o.Id);
        } else {
            head += QStringLiteral(", c.OPTION_") + nn;
        }
    }
    const QString base =
        head + QStringLiteral(" from CUSTOMER c") + QStringLiteral(" left join USER_M u on u.USERID = c.USERID") + joins;
    // Ceiling of maxCustNo / 10000. Example: 25000 gives 3 statements, for 0–9999, 10000–19999 and
    // 20000 upward; 10000 or less, zero included, gives one statement without a number range.
    const int blocks = (maxCustNo + 9999) / 10000;
    if (blocks < 2) return {base + QStringLiteral(" where c.DEL_DT is null order by c.CUST_NO")};
    QStringList out;
    for (int k = 0; k < blocks; ++k) {
        // Every block but the last is closed; the last has no upper bound, so numbers above
        // maxCustNo are still exported.
        if (k < blocks - 1)
            out << base + QStringLiteral(" where c.DEL_DT is null and c.CUST_NO between %1 and %2 order by c.CUST_NO")
                              .arg(k * 10000)
                              .arg(k * 10000 + 9999);
        else
            out << base + QStringLiteral(" where c.DEL_DT is null and c.CUST_NO >= %1 order by c.CUST_NO").arg(k * 10000);
    }
    return out;
}

QString TReportSql::TelsCountSql()
{
    return QStringLiteral("select count(TEL_NO) CNT from TELS");
}

QString TReportSql::TelsDataSql()
{
    return QStringLiteral("select TEL_NO, CUST_TEL_NON, CALLER, READ_NAME from TELS order by TEL_NO");
}

namespace {
// The first row of sql as integers (zeros when there is none).
QList<qint64> FirstRowInts(TFbQuery& q, const QString& sql)
{
    q.SQL = sql;
    q.Open();
    TFbQuery::TCloser closer(q);
    QList<qint64> out;
    // One value per column, zero for each when the result is empty.
    for (int i = 0; i < q.FieldCount(); ++i) out << (q.Eof() ? 0 : q.Field(i).AsInt64());
    return out;
}
} // namespace

QList<qint64> TReportSql::Counts(const QString& sql)
{
    return FirstRowInts(FDm.sqlWork2, sql);
}

namespace {
// One cell from a field of an open result set or of a packed row.
template <typename TField>
void FillCell(TCell& c, TFbFieldKind kind, const TField& f, bool rawText)
{
    // Only Kind and Broken are reset, and a reused cell keeps its other fields from the previous
    // row, so readers must go by Kind.
    c.Broken = false;
    if (f.IsNull()) {
        c.Kind = TCell::TKind::Null;
        return;
    }
    switch (kind) {
    case TFbFieldKind::Integer:
    case TFbFieldKind::Float:
        c.Kind = TCell::TKind::Number;
        // Integers are given as doubles too.
        c.Number = f.AsFloat();
        break;
    case TFbFieldKind::DateTime:
        c.Kind = TCell::TKind::DateTime;
        // An unreadable value gives an invalid Date; a date without a time gets midnight.
        if (!f.AsDateAndTime(&c.Date, &c.Time)) c.Date = QDate();
        else if (!c.Time.isValid()) c.Time = QTime(0, 0);
        break;
    default: {
        c.Kind = TCell::TKind::Text;
        c.Raw = f.AsBytes();
        // Broken marks bytes that are not well-formed CP932; with rawText set, Text is left as it
        // was.
        c.Broken = !Cp932::WellFormed(c.Raw);
        if (!rawText) c.Text = Cp932::Decode(c.Raw);
        break;
    }
    }
}

// Rows per batch of ReadPacked: the window's progress steps.
constexpr int kBatchRows = 512;
// A batch goes out at 512 rows or as soon as it holds 1 MiB, whichever comes first.
constexpr qsizetype kBatchBytes = 1 << 20;
} // namespace

void TReportSql::ReadRows(const QString& sql, const std::function<bool(const TCellRow&)>& onRow, bool rawText)
{
    TFbQuery& q = FDm.sqlWork2;
    q.SQL = sql;
    q.Open();
    TFbQuery::TCloser closer(q);
    const int n = q.FieldCount();
    // Field kinds are looked up once per statement, not once per row.
    std::vector<TFbFieldKind> kinds(size_t(n), TFbFieldKind::Other);
    for (int i = 0; i < n; ++i) kinds[size_t(i)] = q.FieldKind(i);
    // One row vector is refilled for every row, so onRow must copy whatever it keeps.
    TCellRow row(static_cast<size_t>(n));
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < n; ++i) FillCell(row[size_t(i)], kinds[size_t(i)], q.Field(i), rawText);
        // A false from onRow stops reading, and the remaining rows are not fetched.
        if (!onRow(row)) break;
    }
}

void TReportSql::ReadPacked(const QString& sql, const std::function<void(std::vector<TFbColumnType>)>& onOpen,
                            const std::function<bool(QByteArray& batch, int rows)>& onBatch)
{
    TFbQuery& q = FDm.sqlWork2;
    q.SQL = sql;
    q.Open();
    TFbQuery::TCloser closer(q);
    // onOpen gets the column types before any batch is handed over.
    onOpen(q.ColumnTypes());
    QByteArray batch;
    int rows = 0;
    for (; !q.Eof(); q.Next()) {
        // Each new batch reserves 64 KiB up front.
        if (rows == 0) batch.reserve(64 * 1024);
        q.PackRow(batch);
        if (++rows == kBatchRows || batch.size() >= kBatchBytes) {
            // On false, the remaining rows and any partial batch are dropped.
            if (!onBatch(batch, rows)) return;
            // A fresh array after each hand-over, because onBatch takes the batch by reference and
            // may keep or move it.
            batch = QByteArray();
            rows = 0;
        }
    }
    // The leftover rows go out last; the return value of this call is not used.
    if (rows > 0) onBatch(batch, rows);
}

void TReportSql::Cells(const TFbPackedRow& row, TCellRow& cells, bool rawText)
{
    // Resized to the row's field count, so one vector can serve rows of any width.
    cells.resize(size_t(row.FieldCount()));
    for (int i = 0; i < row.FieldCount(); ++i) FillCell(cells[size_t(i)], row.FieldKind(i), row.Field(i), rawText);
}

std::unique_ptr<TFbDatabase> TReportSql::SideConnection()
{
    auto db = std::make_unique<TFbDatabase>();
    // Same database, parameters and dialect as the main connection.
    db->DatabaseName = FDm.IBDatabase1.DatabaseName;
    db->Params = FDm.IBDatabase1.Params;
    db->SQLDialect = FDm.IBDatabase1.SQLDialect;
    try {
        db->Open();
    } catch (const EDbError&) {
        return nullptr;
    }
    return db;
}

QList<qint64> TReportSql::Counts(TFbDatabase& db, const QString& sql)
{
    // Uses its own transaction and query on the given connection, so this static version does not
    // touch sqlWork2.
    TFbTransaction tr(db);
    TFbQuery q(db, tr);
    return FirstRowInts(q, sql);
}

// ---------------------------------------------------------------- deletion

QString TReportSql::DeleteLogSql(const QString& conditions)
{
    // conditions is appended as given, after a line break.
    return QStringLiteral("delete from log") + kCrLf + conditions;
}

QString TReportSql::CountLogSql(const QString& conditions)
{
    return QStringLiteral("select count(*) from log") + kCrLf + conditions;
}

void TReportSql::DeleteLog(const QString& sql)
{
    FDm.ExecSql(sql);
}
