#include "main_sql_u.h"

#include "db_query_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"

#include <algorithm>

namespace MainSql {
namespace {
const QString kTelIn = QStringLiteral("着信");
const QString kTelOut = QStringLiteral("発信");

QString HistorySelect()
{
    return QStringLiteral("select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g "
                          "left join TELS t on t.TEL_NO = g.TEL_NO "
                          "left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where ");
}

QList<THistoryRow> HistoryRows(TdmCmn& dm, const QString& sql)
{
    QList<THistoryRow> rows;
    TSelect s(dm.sqlWork, sql);
    const CallRows::TReader reader(s.Query());
    for (; !s.Eof(); s.Next()) rows << reader.Read();
    return rows;
}
} // namespace

QString DayHistoryStatement(const QDate& day, int kind)
{
    QString sql = HistorySelect() + QStringLiteral("g.DT_FROM >= ") + SqlDate(day.startOfDay()) +
                  QStringLiteral(" and g.DT_FROM < ") + SqlDate(day.addDays(1).startOfDay());
    switch (kind) {
    case 0: sql += QStringLiteral(" and g.TEL_TYPE = '") + kTelIn + QLatin1Char('\''); break;
    case 1: sql += QStringLiteral(" and g.TEL_TYPE = '") + kTelOut + QLatin1Char('\''); break;
    default: break;
    }
    return sql + QStringLiteral(" order by g.DT_FROM desc");
}

QList<THistoryRow> DayHistory(TdmCmn& dm, const QDate& day, int kind)
{
    return HistoryRows(dm, DayHistoryStatement(day, kind));
}

bool KindMatches(int kind, const QString& telType)
{
    switch (kind) {
    case 0: return telType == kTelIn;
    case 1: return telType == kTelOut;
    default: return true;
    }
}

QString CallsAfterStatement(qint64 logNo)
{
    // No order in the statement: the engine would walk the whole log by
    // the descending time index to find these few rows; they are sorted here.
    return HistorySelect() + QStringLiteral("g.LOG_NO > ") + QString::number(logNo);
}

QList<THistoryRow> CallsAfter(TdmCmn& dm, qint64 logNo)
{
    QList<THistoryRow> rows = HistoryRows(dm, CallsAfterStatement(logNo));
    std::sort(rows.begin(), rows.end(), [](const THistoryRow& a, const THistoryRow& b) {
        if (a.DT_FROM != b.DT_FROM) return a.DT_FROM > b.DT_FROM;
        return a.LOG_NO.toLongLong() > b.LOG_NO.toLongLong();
    });
    return rows;
}

qint64 LastLogNo(TdmCmn& dm)
{
    TSelect s(dm.sqlWork, QStringLiteral("select gen_id(SEQ_LOG_NO, 0) as GENID from RDB$DATABASE"));
    return s.Eof() ? 0 : s[QStringLiteral("GENID")].AsInt64();
}

THistoryReader::THistoryReader(TdmCmn& dm, const QDate& day, int kind)
    : FTr(std::make_unique<TFbTransaction>(dm.IBDatabase1)),
      FQ(std::make_unique<TFbQuery>(dm.IBDatabase1, *FTr))
{
    const QString sql = DayHistoryStatement(day, kind);
    Log::Detail(QStringLiteral("strSql=") + sql);
    FQ->SQL = sql;
    FQ->Open();
    FRows = std::make_unique<CallRows::TReader>(*FQ);
}

THistoryReader::~THistoryReader()
{
    // The statement before its transaction.
    FRows.reset();
    FQ.reset();
    FTr.reset();
}

bool THistoryReader::Next(THistoryRow& row)
{
    // The cursor stands on the row to hand out; Open stood it on the first.
    // A reconnect drops every result set: the rows left were never read.
    if (!FQ->Active()) FBroken = true;
    if (FBroken || FQ->Eof()) return false;
    row = FRows->Read();
    FQ->Next();
    return true;
}
} // namespace MainSql
