/*
 * Builds the SQL and reads the rows for handling records (ACCEPT_T) and for their two master
 * tables, type and result. Reads go through TSelect on the data module's work queries: sqlWork for
 * the drop-down lookup lists, sqlWork2 for the record and master lists. TAcceptMasterKind
 * describes one master table and its form texts, so one set of list, insert, update and delete
 * builders serves both tables. Text values enter the statements through SqlQuote; numbers enter as
 * digits.
 */
#include "accept_sql_u.h"

#include "db_query_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"

#include <optional>

// Returns "yyyy/MM/dd HH:mm", 16 characters, or "" for an unset time. Hour 9 and minute 7, for
// example, come out as "09:07".
QString TAcceptRow::When() const
{
    if (!ActDt.isValid()) return QString();
    // Written digit by digit: the lists format thousands of these.
    const QDate d = ActDt.date();
    const QTime t = ActDt.time();
    // The sizes add up to exactly 16: four year digits, two each for month, day, hour and minute,
    // and four separators. Every position is written below.
    QString s(16, Qt::Uninitialized);
    QChar* p = s.data();
    // Writes v as two digits, v/10 and then v%10, so v must lie between 0 and 99.
    const auto two = [&p](int v) {
        *p++ = QChar(u'0' + v / 10);
        *p++ = QChar(u'0' + v % 10);
    };
    const int y = d.year();
    // The year goes as two pairs: y/100%100 for the century, then y%100.
    two(y / 100 % 100);
    two(y % 100);
    *p++ = u'/';
    two(d.month());
    *p++ = u'/';
    two(d.day());
    *p++ = u' ';
    two(t.hour());
    *p++ = u':';
    two(t.minute());
    return s;
}

// Built once on the first call and kept for the rest of the run. It ties the ACCEPT_TYPE table
// (key TYPE_ID, name TYPE_NAME) to the form's captions, messages and log texts.
const TAcceptMasterKind& TAcceptMasterKind::Type()
{
    static const TAcceptMasterKind k{QStringLiteral("TfrmAcceptType"),
                                     QStringLiteral("対応区分登録"),
                                     QStringLiteral("ACCEPT_TYPE"),
                                     QStringLiteral("TYPE_ID"),
                                     QStringLiteral("TYPE_NAME"),
                                     QStringLiteral("対応区分ID"),
                                     QStringLiteral("対応区分名"),
                                     QStringLiteral("対応区分IDを入力してください。"),
                                     QStringLiteral("対応区分名を入力してください。"),
                                     QStringLiteral("TfrmAcceptType.btnInsertClick"),
                                     QStringLiteral("TfrmAcceptType.btnDeleteClick")};
    return k;
}

// The same layout for ACCEPT_RESULT (key RESULT_ID, name RESULT_NAME).
const TAcceptMasterKind& TAcceptMasterKind::Result()
{
    static const TAcceptMasterKind k{QStringLiteral("TfrmAcceptResult"),
                                     QStringLiteral("対応結果登録"),
                                     QStringLiteral("ACCEPT_RESULT"),
                                     QStringLiteral("RESULT_ID"),
                                     QStringLiteral("RESULT_NAME"),
                                     QStringLiteral("対応結果ID"),
                                     QStringLiteral("対応結果名"),
                                     QStringLiteral("対応結果IDを入力してください。"),
                                     QStringLiteral("対応結果名を入力してください。"),
                                     QStringLiteral("TfrmAcceptResult.btnInsertClick begin"),
                                     QStringLiteral("TfrmAcceptResult.btnDeleteClick")};
    return k;
}

namespace {
// The list starts with its empty entry. Each row then adds its id and name as text, in the
// statement's order.
TLookupList ReadLookup(TdmCmn& dm, const QString& sql, const QString& idColumn, const QString& nameColumn)
{
    TLookupList list = TLookupList::WithEmptyEntry();
    for (TSelect s(dm.sqlWork, sql); !s.Eof(); s.Next()) list.Add(s[idColumn].AsString(), s[nameColumn].AsString());
    return list;
}
} // namespace

namespace AcceptSql {

// Only types that are not deleted (DEL_DT null), in LIST_ID order.
TLookupList MakeActTypeTemp(TdmCmn& dm)
{
    Log::Detail(QStringLiteral("TfrmMain.MakeActTypeTemp begin"));
    return ReadLookup(dm,
                      QStringLiteral("select TYPE_ID, TYPE_NAME from ACCEPT_TYPE where DEL_DT is null order by LIST_ID"),
                      QStringLiteral("TYPE_ID"), QStringLiteral("TYPE_NAME"));
}

TLookupList MakeActResultTemp(TdmCmn& dm)
{
    Log::Detail(QStringLiteral("TfrmMain.MakeActResultTemp begin"));
    return ReadLookup(
        dm, QStringLiteral("select RESULT_ID, RESULT_NAME from ACCEPT_RESULT where DEL_DT is null order by LIST_ID"),
        QStringLiteral("RESULT_ID"), QStringLiteral("RESULT_NAME"));
}

// Keeps the users valid at the start of today: FROMDT null or not later, and TODT null or later. A
// TODT exactly at today's midnight already excludes the user.
TLookupList MakeUserTemp(TdmCmn& dm, const QDate& today)
{
    Log::Detail(QStringLiteral("TfrmMain.MakeUserTemp begin"));
    const QString d = SqlDate(today.startOfDay());
    return ReadLookup(dm,
                      QStringLiteral("select * from USER_M where DEL_DT  is null and (FROMDT is null or FROMDT <= ") +
                          d + QStringLiteral(" )") + QStringLiteral(" and (TODT is null or TODT > ") + d +
                          QStringLiteral(" )") + QStringLiteral(" order by LISTID"),
                      QStringLiteral("USERID"), QStringLiteral("USERNM"));
}

// custNo goes in as a plain number, so it needs no quoting. Records come newest first.
QString CustAcceptStatement(int custNo)
{
    return QStringLiteral("select a.*, u.USERNM, t.TYPE_NAME, r.RESULT_NAME from ACCEPT_T a "
                          " left join USER_M u on u.USERID = a.USERID "
                          " left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID "
                          " left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID "
                          " where a.CUST_NO = ") +
           QString::number(custNo) + QStringLiteral(" order by a.ACT_DT desc");
}

QList<TAcceptRow> CustAccepts(TdmCmn& dm, int custNo)
{
    return ReadAccepts(dm, CustAcceptStatement(custNo), false);
}

// When withCustomer is true, the statement must also select CUST_NAME and CUST_TEL_NON.
QList<TAcceptRow> ReadAccepts(TdmCmn& dm, const QString& sql, bool withCustomer)
{
    QList<TAcceptRow> rows;
    TSelect s(dm.sqlWork2, sql);
    // Columns looked up once: a busy day lists thousands of records.
    const TFbField actNo = s[QStringLiteral("ACT_NO")], custNo = s[QStringLiteral("CUST_NO")],
                   actDt = s[QStringLiteral("ACT_DT")], title = s[QStringLiteral("TITLE")],
                   content = s[QStringLiteral("CONTENT")], typeName = s[QStringLiteral("TYPE_NAME")],
                   resultName = s[QStringLiteral("RESULT_NAME")], userName = s[QStringLiteral("USERNM")];
    // Held in optionals, so these columns are looked up only when they are asked for. The fields
    // keep their column and read whichever row is current.
    const std::optional<TFbField> custName =
        withCustomer ? std::optional(s[QStringLiteral("CUST_NAME")]) : std::nullopt;
    const std::optional<TFbField> custTelNon =
        withCustomer ? std::optional(s[QStringLiteral("CUST_TEL_NON")]) : std::nullopt;
    for (; !s.Eof(); s.Next()) {
        TAcceptRow r;
        r.ActNo = actNo.AsInteger();
        // A null CUST_NO becomes -1, the value used for a customer that is not stored.
        r.CustNo = custNo.IsNull() ? -1 : custNo.AsInteger();
        QDate d;
        QTime t;
        // Only shown as written: no time-zone work for every row.
        if (actDt.AsDateAndTime(&d, &t)) r.ActDt = QDateTime(d, t, Qt::UTC);
        r.Title = title.AsString();
        r.Content = content.AsString();
        r.TypeName = typeName.AsString();
        r.ResultName = resultName.AsString();
        r.UserName = userName.AsString();
        if (withCustomer) {
            r.CustName = custName->AsString();
            r.CustTelNon = custTelNon->AsString();
        }
        rows << r;
    }
    return rows;
}

// With showDeleted the DEL_DT filter is left out, and soft-deleted rows are listed too.
QString MasterListStatement(const TAcceptMasterKind& kind, bool showDeleted)
{
    return QStringLiteral("select * from ") + kind.Table + QLatin1Char(' ') +
           (showDeleted ? QString() : QStringLiteral("where DEL_DT is null ")) + QStringLiteral("order by LIST_ID");
}

// A null DEL_DT reads as a null QDateTime, which marks a row that is not deleted.
QList<TMasterRow> MasterList(TdmCmn& dm, const TAcceptMasterKind& kind, bool showDeleted)
{
    QList<TMasterRow> rows;
    for (TSelect s(dm.sqlWork2, MasterListStatement(kind, showDeleted)); !s.Eof(); s.Next())
        rows << TMasterRow{s[kind.KeyColumn].AsString(), s[kind.NameColumn].AsString(),
                           s[QStringLiteral("LIST_ID")].AsString(), s[QStringLiteral("DEL_DT")].AsDateTime()};
    return rows;
}

// The id is passed already quoted, because it is spliced into SQL text.
int MasterRowState(TdmCmn& dm, const TAcceptMasterKind& kind, const QString& id)
{
    return dm.GetDeleteState(kind.Table, kind.KeyColumn, SqlQuote(id));
}

QString MasterInsertStatement(const TAcceptMasterKind& kind, const TMasterRow& row)
{
    return QStringLiteral("insert into ") + kind.Table + QStringLiteral(" (") + kind.KeyColumn +
           QStringLiteral(", ") + kind.NameColumn + QStringLiteral(", LIST_ID) values (") + SqlQuote(row.Id) +
           QStringLiteral(", ") + SqlQuote(row.Name) + QStringLiteral(", ") + SqlQuote(row.ListId) +
           QStringLiteral(")");
}

// Also sets DEL_DT to null, so saving a soft-deleted row brings it back.
QString MasterUpdateStatement(const TAcceptMasterKind& kind, const TMasterRow& row)
{
    return QStringLiteral("update ") + kind.Table + QStringLiteral(" set ") + kind.NameColumn + QStringLiteral(" = ") +
           SqlQuote(row.Name) + QStringLiteral(", ") + QStringLiteral("LIST_ID = ") + SqlQuote(row.ListId) +
           QStringLiteral(", ") + QStringLiteral("DEL_DT = null ") + QStringLiteral("where ") + kind.KeyColumn +
           QStringLiteral(" = ") + SqlQuote(row.Id);
}

// A soft delete: the row stays in the table with DEL_DT set to now. Lists skip it unless
// showDeleted is set.
QString MasterDeleteStatement(const TAcceptMasterKind& kind, const QString& id, const QDateTime& now)
{
    return QStringLiteral("update ") + kind.Table + QStringLiteral(" set DEL_DT = ") + SqlDateTime(now) +
           QStringLiteral(" ") + QStringLiteral("where ") + kind.KeyColumn + QStringLiteral(" = ") + SqlQuote(id);
}

} // namespace AcceptSql
