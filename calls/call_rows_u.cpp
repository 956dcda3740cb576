/*
 * Turns the current row of a call-log query into a TCallRow, and a TCallRow into the cells of a
 * grid row in the order of TCol. Read and TReader resolve the ten fields by name; Columns, Cells
 * and Fill shape the grid.
 */
#include "call_rows_u.h"

#include "db_query_u.h"

namespace CallRows {
TCallRow Read(const TSelect& s)
{
    // A fresh TReader is built on every call, so the field lookups are repeated each time; a loop
    // over many rows does better keeping one TReader.
    return TReader(s.Query()).Read();
}

TReader::TReader(const TFbQuery& q)
    : FDtFrom(q.FieldByName(QStringLiteral("DT_FROM"))), FTelNo(q.FieldByName(QStringLiteral("TEL_NO"))),
      FTelType(q.FieldByName(QStringLiteral("TEL_TYPE"))), FPortNo(q.FieldByName(QStringLiteral("PORT_NO"))),
      FCaller(q.FieldByName(QStringLiteral("CALLER"))), FTelMemo(q.FieldByName(QStringLiteral("TEL_MEMO"))),
      FActNo(q.FieldByName(QStringLiteral("ACT_NO"))), FCustTelNon(q.FieldByName(QStringLiteral("CUST_TEL_NON"))),
      FReadName(q.FieldByName(QStringLiteral("READ_NAME"))), FLogNo(q.FieldByName(QStringLiteral("LOG_NO")))
{
}

TCallRow TReader::Read() const
{
    TCallRow r;
    r.DT_FROM = FDtFrom.AsDateTime();
    r.TEL_NO = FTelNo.AsString();
    r.TEL_TYPE = FTelType.AsString();
    r.PORT_NO = FPortNo.AsString();
    r.CALLER = FCaller.AsString();
    r.TEL_MEMO = FTelMemo.AsString();
    // A NULL ACT_NO becomes a null QString, whatever AsString would return for it.
    r.ACT_NO = FActNo.IsNull() ? QString() : FActNo.AsString();
    r.CUST_TEL_NON = FCustTelNon.AsString();
    r.READ_NAME = FReadName.AsString();
    r.LOG_NO = FLogNo.AsString();
    return r;
}

// Ten entries, one for each TCol value in the same order; the third value hides a column, so LINE
// and the last three stay in the row without being shown.
QList<TGridColumn> Columns(bool useAccept, bool showCaller)
{
    return {{QStringLiteral("発着信日時"), 149},
            {QStringLiteral("電話番号"), 118},
            {QStringLiteral("区分"), 50},
            {QStringLiteral("LINE"), 0, true},
            {QStringLiteral("顧客名"), 159, !showCaller},
            {QStringLiteral("メモ"), 193},
            {QStringLiteral("対応"), 35, !useAccept},
            {QString(), 0, true},
            {QString(), 0, true},
            {QString(), 0, true}};
}

QStringList Cells(const TCallRow& r, bool useAccept)
{
    // An invalid date gives an empty cell; otherwise the year has two digits and the hour is not
    // padded.
    return {r.DT_FROM.isValid() ? r.DT_FROM.toString(QStringLiteral("yy/MM/dd H:mm:ss")) : QString(),
            r.TEL_NO,
            r.TEL_TYPE,
            r.PORT_NO,
            r.CALLER,
            r.TEL_MEMO,
            useAccept ? r.ACT_NO : QString(),
            r.CUST_TEL_NON,
            r.READ_NAME,
            r.LOG_NO};
}

void Fill(TStringGrid* grid, const QList<TCallRow>& rows, bool useAccept)
{
    grid->ClearRows();
    grid->setUpdatesEnabled(false);
    // At least one row is set, so an empty list still shows one blank row; repainting is off while
    // the rows are added.
    grid->setRowCount(qMax(1, int(rows.size())));
    for (const TCallRow& r : rows) grid->AddRow(Cells(r, useAccept));
    grid->setUpdatesEnabled(true);
}
} // namespace CallRows
