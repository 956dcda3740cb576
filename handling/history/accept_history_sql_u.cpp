/*
 * Builds the SQL for the handling history lists across customers, one day's records or those
 * matching a search condition. Both statements join user, type and result names, keep only
 * customers not deleted and sort newest first, and both are read by ReadAccepts with the customer
 * columns. A text search is filtered again in code after the database returns.
 */
#include "accept_history_sql_u.h"

#include "cust_sql_u.h"
#include "log_u.h"
#include "sql_literal_u.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

namespace AcceptHistorySql {

QString DayStatement(const QDate& day)
{
    // Left joins keep a record whose user, type or result has no master row; the customer is
    // joined through the where clause, so records of deleted customers drop out.
    return QStringLiteral("select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM, t.TYPE_NAME, r.RESULT_NAME from ACCEPT_T a "
                          " left join USER_M u on u.USERID = a.USERID "
                          " left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID "
                          " left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID "
                          " , CUSTOMER c where a.CUST_NO = c.CUST_NO and c.DEL_DT is null "
                          " and a.ACT_DT >= ") +
           SqlDate(day.startOfDay()) + QStringLiteral(" and a.ACT_DT < ") + SqlDate(day.addDays(1).startOfDay()) +
           QStringLiteral(" order by a.ACT_DT desc");
}

QList<TAcceptRow> Day(TdmCmn& dm, const QDate& day)
{
    return AcceptSql::ReadAccepts(dm, DayStatement(day), true);
}

QString ContainsPattern(const QString& text)
{
    // "!" never occurs inside a double-byte character of the stored code
    // page, unlike "\" (the second byte of some kanji).
    QString escaped;
    for (const QChar c : text) {
        // Each "!", "%" and "_" gets "!" in front: "5%" becomes '%5!%%' escape '!'.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('!');
        escaped += c;
    }
    return SqlQuote(QLatin1Char('%') + escaped + QLatin1Char('%')) + QStringLiteral(" escape '!'");
}

QString SearchStatement(const TActSearchCond& c)
{
    QString sql = QStringLiteral("select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM ,t.TYPE_NAME, r.RESULT_NAME \r\n"
                                 " from ACCEPT_T a\r\n"
                                 " left join USER_M u on u.USERID = a.USERID\r\n"
                                 " left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID\r\n"
                                 " left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID\r\n"
                                 " , CUSTOMER c where c.CUST_NO = a.CUST_NO and c.DEL_DT is null ");
    // Each condition begins with "and", relying on the base statement's where clause already being
    // open.
    auto add = [&sql](const QString& cond) { sql += QStringLiteral("and") + cond + kCrLf; };
    if (c.From.isValid()) add(QStringLiteral(" a.ACT_DT >= ") + SqlDate(c.From.startOfDay()));
    // The end date counts in full: the bound is midnight after it.
    if (c.To.isValid()) add(QStringLiteral(" a.ACT_DT < ") + SqlDate(c.To.addDays(1).startOfDay()));
    if (c.CustNo != -1) add(QStringLiteral(" a.CUST_NO = ") + QString::number(c.CustNo));
    if (!c.Text.isEmpty()) {
        const QString p = ContainsPattern(c.Text);
        // With text but neither field ticked, the text adds no condition.
        if (c.InTitle && c.InContent)
            add(QStringLiteral(" ( a.CONTENT like ") + p + QStringLiteral(" or a.TITLE like ") + p +
                QStringLiteral(")"));
        else if (c.InTitle)
            add(QStringLiteral(" a.TITLE like ") + p);
        else if (c.InContent)
            add(QStringLiteral(" a.CONTENT like ") + p);
    }
    if (!c.TypeId.isEmpty()) add(QStringLiteral(" a.TYPE_ID = ") + SqlQuote(c.TypeId));
    if (!c.ResultId.isEmpty()) add(QStringLiteral(" a.RESULT_ID = ") + SqlQuote(c.ResultId));
    if (!c.UserId.isEmpty()) add(QStringLiteral(" a.USERID = ") + SqlQuote(c.UserId));
    return sql + QStringLiteral(" order by a.ACT_DT desc");
}

QList<TAcceptRow> Search(TdmCmn& dm, const TActSearchCond& cond)
{
    QList<TAcceptRow> rows = AcceptSql::ReadAccepts(dm, SearchStatement(cond), true);
    // With no text condition in the SQL, the rows need no second filter and are returned as read.
    if (cond.Text.isEmpty() || !(cond.InTitle || cond.InContent)) return rows;
    // LIKE compares CP932 bytes: a trail byte may be "_" and match any byte
    // (ダ finds チーズ). Only records that hold the text itself are kept.
    const QString text = CustSql::StoredForm(cond.Text);
    QList<TAcceptRow> kept;
    // A row is kept when a ticked field holds the text as CustSql::Matches judges it, in the
    // stored form built above.
    for (const TAcceptRow& r : rows)
        if ((cond.InTitle && CustSql::Matches(r.Title, text, true)) ||
            (cond.InContent && CustSql::Matches(r.Content, text, true)))
            kept << r;
    return kept;
}

} // namespace AcceptHistorySql
