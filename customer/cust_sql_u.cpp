/*
 * Builds the SQL text and runs the queries behind the customer windows, and hands back plain rows
 * or values so the windows only fill their grids. SearchModeDef describes each search-dialog mode,
 * and the statement builders and SearchRows use its field lists. SearchStatement turns a typed
 * value into LIKE conditions. Matches and ItemMatches then filter the returned rows again on the
 * text as the database stores it. The custom-field functions read and write OPTION_M (field
 * definitions) and OPTION_D_M (choice entries); deletion sets DEL_DT instead of removing rows, and
 * a save clears DEL_DT again.
 */
#include "cust_sql_u.h"

#include "cp932_u.h"
#include "db_query_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "reading_u.h"
#include "settings_u.h"

#include <algorithm>

namespace {
// Statements the custom-field dialogs change data with: logged, then run on
// the dialog's query.
void ExecWork2(TdmCmn& dm, const QString& sql)
{
    // The statement is logged before it runs, so a failing one still shows up in the log.
    Log::Detail(QStringLiteral("strSql=") + sql);
    dm.sqlWork2.SQL = sql;
    dm.sqlWork2.ExecSQL();
}

// The text as the database stores it: the forms that CP932 folds together
// (〜 and ～, − and －) compare equal afterwards.
QString AsStored(const QString& text)
{
    QByteArray bytes;
    // Text that CP932 cannot encode comes back unchanged, so comparing it with stored text can
    // still differ.
    return Cp932::TryEncode(text, &bytes) ? Cp932::Decode(bytes) : text;
}

// The column order matches the Cust mode's CellFields, with CUST_NO last. OTHERS is cut to its
// first 50 bytes for the list, and CustOthers reads the whole text.
const QString kCustSelect = QStringLiteral("select CUST_TEL_NON, CUST_NAME, CUST_KANA, FAX_NO_NON, ZIP_CD, ADDRESS, "
                                           "EMAIL, left(OTHERS,50) OTHERS, CUST_NO from CUSTOMER");
} // namespace

namespace CustSql {

// ---------------------------------------------------------------- customer view

QString RelatedTelsStatement(const QString& custTelNon)
{
    return QStringLiteral("select TEL_NO, CALLER, READ_NAME from TELS where CUST_TEL_NON = ") + SqlQuote(custTelNon) +
           QStringLiteral(" order by TEL_NO");
}

QList<TTels> RelatedTels(TdmCmn& dm, const QString& custTelNon)
{
    // CUST_TEL_NON is not in the select list, so each row takes it from the argument.
    QList<TTels> rows;
    for (TSelect s(dm.sqlWork2, RelatedTelsStatement(custTelNon)); !s.Eof(); s.Next()) {
        TTels t;
        t.TEL_NO = s[QStringLiteral("TEL_NO")].AsString();
        t.CUST_TEL_NON = custTelNon;
        t.CALLER = s[QStringLiteral("CALLER")].AsString();
        t.READ_NAME = s[QStringLiteral("READ_NAME")].AsString();
        rows << t;
    }
    return rows;
}

QString CustCallsStatement(const QString& custTelNon)
{
    // Newest first, sorted here: the engine would sort whole rows with their
    // 4000-byte memo column, which takes hundreds of milliseconds for a
    // customer with thousands of calls.
    return QStringLiteral("select g2.*, a.ACT_NO from ( select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME from TELS t, "
                          "LOG g where g.TEL_NO = t.TEL_NO and t.CUST_TEL_NON = ") +
           SqlQuote(custTelNon) + QStringLiteral(" ) g2") + QStringLiteral(" left join ACCEPT_T a on a.LOG_NO = g2.LOG_NO");
}

QList<TCallRow> CustCalls(TdmCmn& dm, const QString& custTelNon)
{
    QList<TCallRow> rows;
    // The reader is set up once on the open query and then reads the current row at each step.
    TSelect s(dm.sqlWork2, CustCallsStatement(custTelNon));
    const CallRows::TReader reader(s.Query());
    for (; !s.Eof(); s.Next()) rows << reader.Read();
    // The sort is stable and descending on DT_FROM, so calls with the same start time keep the
    // order the engine returned them in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TCallRow& a, const TCallRow& b) { return a.DT_FROM > b.DT_FROM; });
    return rows;
}

// ---------------------------------------------------------------- phone book

bool CustomerExists(TdmCmn& dm, const QString& custTelNon)
{
    TSelect s(dm.sqlWork2, QStringLiteral("select * from ") + QStringLiteral("CUSTOMER") + QStringLiteral(" where ") +
                               QStringLiteral("CUST_TEL_NON") + QStringLiteral(" = ") + SqlQuote(custTelNon));
    // Any matching row counts; the row's columns are not read.
    return !s.Eof();
}

// ---------------------------------------------------------------- search dialog

TSearchModeDef SearchModeDef(TSearchMode mode, const TSettings& settings)
{
    // The reading's caption comes from the settings and is used both as a column title and as an
    // item, in the Cust and OutCust modes.
    const QString kana = settings.KanaLabel(QStringLiteral("顧客カナ"));
    TSearchModeDef d;
    switch (mode) {
    case TSearchMode::Tels:
        d.Caption = QStringLiteral("電話帳検索");
        d.Columns = {{QStringLiteral("電話番号"), 111},
                     {QStringLiteral("代表電話番号"), 116},
                     {QStringLiteral("名前"), 161},
                     {QStringLiteral("読み上げ名"), 161}};
        d.CellFields = {QStringLiteral("TEL_NO"), QStringLiteral("CUST_TEL_NON"), QStringLiteral("CALLER"),
                        QStringLiteral("READ_NAME")};
        d.Items = {QStringLiteral("電話番号"), QStringLiteral("代表電話番号"), QStringLiteral("名前"),
                   QStringLiteral("読み上げ名")};
        d.ItemFields = d.CellFields;
        d.ColWidthKey = QStringLiteral("COL_WIDTH_TEL");
        d.IndexKey = QStringLiteral("TEL_INDEX");
        d.PartKey = QStringLiteral("TEL_PART_INDEX");
        break;
    case TSearchMode::Interface:
        d.Caption = QStringLiteral("外部接続検索");
        d.Columns = {{QStringLiteral("番号"), 40},
                     {QStringLiteral("外部接続名"), 210},
                     {QStringLiteral("タイプ"), 50},
                     {QStringLiteral("起動プログラム"), 250}};
        d.CellFields = {QStringLiteral("IF_NO"), QStringLiteral("IF_NAME"), QStringLiteral("IF_TYPE"),
                        QStringLiteral("EXEC_PATH")};
        d.Items = {QStringLiteral("外部接続番号"), QStringLiteral("外部接続名"), QStringLiteral("タイプ"),
                   QStringLiteral("起動プログラム")};
        d.ItemFields = d.CellFields;
        d.ColWidthKey = QStringLiteral("COL_WIDTH_IF");
        d.IndexKey = QStringLiteral("IF_INDEX");
        d.PartKey = QStringLiteral("IF_PART_INDEX");
        break;
    case TSearchMode::Cust:
        d.Caption = QStringLiteral("顧客情報検索");
        // Nine columns against eight items: the last column is hidden (width 0) and carries
        // CUST_NO. ItemFields takes only the first eight fields, so CUST_NO cannot be searched.
        d.Columns = {{QStringLiteral("代表電話番号"), 111}, {QStringLiteral("顧客名"), 161}, {kana, 161},
                     {QStringLiteral("FAX番号"), 111},      {QStringLiteral("郵便番号"), 70}, {QStringLiteral("住所"), 180},
                     {QStringLiteral("メール"), 100},       {QStringLiteral("備考"), 200},    {QString(), 0}};
        d.CellFields = {QStringLiteral("CUST_TEL_NON"), QStringLiteral("CUST_NAME"), QStringLiteral("CUST_KANA"),
                        QStringLiteral("FAX_NO_NON"),   QStringLiteral("ZIP_CD"),    QStringLiteral("ADDRESS"),
                        QStringLiteral("EMAIL"),        QStringLiteral("OTHERS"),    QStringLiteral("CUST_NO")};
        d.Items = {QStringLiteral("代表電話番号"), QStringLiteral("顧客名"), kana,
                   QStringLiteral("FAX番号"),      QStringLiteral("郵便番号"), QStringLiteral("住所"),
                   QStringLiteral("メール"),       QStringLiteral("備考")};
        d.ItemFields = d.CellFields.mid(0, 8);
        d.ColWidthKey = QStringLiteral("COL_WIDTH_INCUST");
        d.IndexKey = QStringLiteral("IN_CUST_INDEX");
        d.PartKey = QStringLiteral("IN_PART_INDEX");
        // Item 2 is the reading (CUST_KANA), the same item ReadingItem treats as kana.
        d.DefaultIndex = 2;
        break;
    case TSearchMode::OutCust:
        d.Caption = QStringLiteral("顧客情報検索");
        d.Columns = {{QStringLiteral("電話番号"), 100}, {QStringLiteral("顧客名"), 220}, {kana, 230}};
        // In this mode the column names come from the settings for the linked external table and
        // are quoted only when the statement is built.
        d.CellFields = {settings.LinkCustTelFName, settings.LinkCustNameFName, settings.LinkCustKanaFName};
        d.Items = {QStringLiteral("電話番号"), QStringLiteral("顧客名"), kana};
        d.ItemFields = d.CellFields;
        d.ColWidthKey = QStringLiteral("COL_WIDTH_OUTCUST");
        d.IndexKey = QStringLiteral("OUT_CUST_INDEX");
        d.PartKey = QStringLiteral("OUT_PART_INDEX");
        d.DefaultIndex = 2;
        break;
    }
    return d;
}

QString QuoteName(const QString& name, const QString& quote)
{
    if (quote.isEmpty()) return name;
    const QChar q = quote.at(0);
    // Example: name a"b with quote " gives "a""b".
    return q + QString(name).replace(q, QString(2, q)) + q;
}

QString InitialStatement(TSearchMode mode, const TSettings& settings)
{
    switch (mode) {
    // Phone book and customers open filtered on the key -999 rather than listing the whole table.
    // Interface and the external table list every row.
    case TSearchMode::Tels: return QStringLiteral("select * from TELS where TEL_NO = '-999' order by TEL_NO");
    case TSearchMode::Interface: return QStringLiteral("select * from INTERFACE order by IF_NO");
    case TSearchMode::Cust: return kCustSelect + QStringLiteral(" where CUST_NO = -999 order by CUST_TEL_NON");
    case TSearchMode::OutCust:
        return QStringLiteral("select * from ") + QuoteName(settings.LinkTableName, settings.LinkQuoteStr) +
               QStringLiteral(" order by ") + QuoteName(settings.LinkCustTelFName, settings.LinkQuoteStr);
    }
    return QString();
}

QString SearchStatement(TSearchMode mode, int item, const QString& value, bool partial, const TSettings& settings)
{
    // A value that is blank before or after SearchValue strips hyphens (for example "--" on a
    // number item) falls back to the initial statement.
    if (value.trimmed().isEmpty()) return InitialStatement(mode, settings);
    const QString v = SearchValue(mode, item, value);
    if (v.trimmed().isEmpty()) return InitialStatement(mode, settings);
    const TSearchModeDef d = SearchModeDef(mode, settings);
    // An item outside the range is clamped: for Cust, -1 searches CUST_TEL_NON and 9 searches
    // OTHERS.
    QString c = d.ItemFields.value(qBound(0, item, int(d.ItemFields.size()) - 1));
    if (mode == TSearchMode::OutCust) c = QuoteName(c, settings.LinkQuoteStr);
    // A full search is a prefix match ('x%'); partial also puts % in front ('%x%').
    auto like = [&](const QString& text) {
        return c + QStringLiteral(" like ") +
               SqlQuote((partial ? QStringLiteral("%") : QString()) + text + QStringLiteral("%"));
    };
    // A reading is found whichever kana it was typed and stored in.
    QStringList forms = ReadingItem(mode, item) ? KanaForms(v) : QStringList{v};
    // KanaForms drops forms that CP932 cannot encode and may return nothing, so the value as typed
    // is kept as the one form.
    if (forms.isEmpty()) forms << v;
    QStringList likes;
    for (const QString& f : forms) likes << like(f);
    // Example: three kana forms give (c like 'ア%' or c like 'あ%' or c like 'ｱ%'); a single form
    // gets no parentheses.
    const QString cond = likes.size() == 1
                             ? likes.first()
                             : QStringLiteral("(") + likes.join(QStringLiteral(" or ")) + QStringLiteral(")");
    switch (mode) {
    case TSearchMode::Tels:
        // The result is ordered by the searched column itself.
        return QStringLiteral("select * from TELS where ") + cond + QStringLiteral(" order by ") + c;
    case TSearchMode::Interface:
        return QStringLiteral("select * from INTERFACE where ") + cond + QStringLiteral(" order by ") + c;
    case TSearchMode::Cust:
        return kCustSelect + QStringLiteral(" where ") + cond + QStringLiteral(" order by ") + c;
    case TSearchMode::OutCust:
        return QStringLiteral("select * from ") + QuoteName(settings.LinkTableName, settings.LinkQuoteStr) +
               QStringLiteral(" where ") + cond + QStringLiteral(" order by ") + c;
    }
    return QString();
}

QList<QStringList> SearchRows(TdmCmn& dm, const TSettings& settings, TSearchMode mode, const QString& sql)
{
    QList<QStringList> rows;
    Log::Detail(QStringLiteral("Serarch SQL=") + sql);
    const QStringList fields = SearchModeDef(mode, settings).CellFields;
    // The external customer database is read through the data module's link.
    if (mode == TSearchMode::OutCust) return dm.ExtCustRows(sql, fields);
    // The shared work query may still be open from an earlier statement, so it is closed before
    // its SQL is replaced.
    TFbQuery& q = dm.sqlWork2;
    q.Close();
    q.SQL = sql;
    q.Open();
    TFbQuery::TCloser closer(q);
    for (; !q.Eof(); q.Next()) {
        QStringList cells;
        for (const QString& f : fields) {
            // Each cell is read by the mode's CellFields name, so the row's cells line up with the
            // dialog's columns.
            QString text = q.FieldByName(f).AsString();
            // left(OTHERS,50) counts bytes and may split a double-byte character.
            if (text.endsWith(QChar(QChar::ReplacementCharacter))) text.chop(1);
            cells << text;
        }
        rows << cells;
    }
    return rows;
}

bool Matches(const QString& text, const QString& value, bool partial)
{
    // Plain string tests, so % and _ in the value count as themselves here.
    return partial ? text.contains(value) : text.startsWith(value);
}

QString StoredForm(const QString& value)
{
    return AsStored(value);
}

bool NumberItem(TSearchMode mode, int item)
{
    // TEL_NO and CUST_TEL_NON of the phone book; CUST_TEL_NON and FAX_NO_NON of customers.
    return (mode == TSearchMode::Tels && (item == 0 || item == 1)) ||
           (mode == TSearchMode::Cust && (item == 0 || item == 3));
}

bool ReadingItem(TSearchMode mode, int item)
{
    // Item 2 in both customer modes, matching DefaultIndex there.
    return (mode == TSearchMode::Cust || mode == TSearchMode::OutCust) && item == 2;
}

QString SearchValue(TSearchMode mode, int item, const QString& value)
{
    return NumberItem(mode, item) ? StripHyphen(value) : value;
}

QStringList KanaForms(const QString& value)
{
    // FoldKana gives the katakana base from which the hiragana (type 1) and half-width (type 2)
    // forms are made.
    const QString katakana = Reading::FoldKana(value);
    QStringList forms;
    const QString hiragana = Reading::InKanaType(katakana, 1), halfWidth = Reading::InKanaType(katakana, 2);
    // The typed value comes first, and later forms equal to an earlier one are skipped, so each
    // form is searched once.
    for (const QString& f : {value, katakana, hiragana, halfWidth})
        if (!forms.contains(f) && Cp932::TryEncode(f, nullptr)) forms << f; // ゔ has no CP932 code
    return forms;
}

bool ItemMatches(TSearchMode mode, int item, const QString& cell, const QString& value, bool partial)
{
    // The wanted value gets the same hyphen stripping and CP932 round trip as the search
    // statement, so a row the LIKE found is not rejected just because of how it is stored.
    const QString wanted = AsStored(SearchValue(mode, item, value));
    // Both sides are folded to one kana type, so a hiragana search matches a katakana cell.
    if (ReadingItem(mode, item)) return Matches(Reading::FoldKana(cell), Reading::FoldKana(wanted), partial);
    return Matches(cell, wanted, partial);
}

QString CustOthers(TdmCmn& dm, const QString& custNo)
{
    // custNo is put into the SQL unquoted, so text that is not an integer returns an empty string
    // without a query.
    if (!IsSqlInteger(custNo)) return QString();
    TSelect s(dm.sqlWork2, QStringLiteral("select OTHERS from CUSTOMER where CUST_NO = ") + custNo);
    // An empty string also stands for "no such customer".
    return s.Eof() ? QString() : s[QStringLiteral("OTHERS")].AsString();
}

// ---------------------------------------------------------------- custom fields

void MakeCustOptionTemp(TdmCmn& dm, TCustOptions& options)
{
    Log::Detail(QStringLiteral("TfrmMain.MakeCustOptionTemp begin"));
    // Every slot is cleared first, so a field missing from the table shows as undefined.
    for (int i = 1; i <= TCustOptions::kFields; ++i) {
        options.Labels[size_t(i)].clear();
        options.Kinds[size_t(i)].clear();
    }
    TSelect s(dm.sqlWork, QStringLiteral("select OPTION_ID, DESP_NAME, FIELD_TYPE from OPTION_M where DEL_DT is null "
                                         "and OPTION_ID between 1 and 20 order by OPTION_ID"));
    // Rows come sorted by id. A row whose id is above i is held back (no Next) until i reaches it.
    // Example: ids 1 and 3 fill slots 1 and 3 and leave 2 empty.
    for (int i = 1; i <= TCustOptions::kFields && !s.Eof(); ++i) {
        if (s[QStringLiteral("OPTION_ID")].AsInteger() != i) continue;
        options.Labels[size_t(i)] = s[QStringLiteral("DESP_NAME")].AsString();
        options.Kinds[size_t(i)] = s[QStringLiteral("FIELD_TYPE")].AsString().trimmed();
        s.Next();
    }
}

void MakeCustOptionDataTemp(TdmCmn& dm, TCustOptions& options)
{
    Log::Detail(QStringLiteral("TfrmMain.MakeCustOptionDataTemp begin"));
    // Every list is reset, so a field no longer of kind "m" loses its old choices.
    for (TLookupList& l : options.Choices) l = TLookupList();
    const QString kindM = QStringLiteral(" and m.FIELD_TYPE = ") + SqlQuote(QStringLiteral("m"));
    // The first pass gives each live kind-"m" field a list that starts with an empty choice, so a
    // field without entries still has one.
    for (TSelect s(dm.sqlWork, QStringLiteral("select m.OPTION_ID from OPTION_M m where m.OPTION_ID between 1 and 20") +
                                   kindM + QStringLiteral(" and m.DEL_DT is null") +
                                   QStringLiteral(" order by m.OPTION_ID"));
         !s.Eof(); s.Next())
        options.Choices[size_t(s[QStringLiteral("OPTION_ID")].AsInteger())] = TLookupList::WithEmptyEntry();
    // The second pass appends the live entries in LIST_ID order; a field deleted in OPTION_M is
    // skipped by both passes.
    for (TSelect s(dm.sqlWork, QStringLiteral("select m.OPTION_ID, d.DID, d.DNAME from OPTION_M m, OPTION_D_M d where "
                                              "m.OPTION_ID = d.OPTION_ID and m.OPTION_ID between 1 and 20") +
                                   kindM + QStringLiteral(" and m.DEL_DT is null") +
                                   QStringLiteral(" and d.DEL_DT is null") +
                                   QStringLiteral(" order by m.OPTION_ID, d.LIST_ID"));
         !s.Eof(); s.Next())
        options.Choices[size_t(s[QStringLiteral("OPTION_ID")].AsInteger())].Add(s[QStringLiteral("DID")].AsString(),
                                                                               s[QStringLiteral("DNAME")].AsString());
}

QList<TOptionDef> LiveOptionDefs(TdmCmn& dm)
{
    QList<TOptionDef> defs;
    // This query uses sqlWork2, while the main window's lists above use sqlWork.
    for (TSelect s(dm.sqlWork2, QStringLiteral("select * from OPTION_M where DEL_DT is null and OPTION_ID between 1 "
                                               "and 20 order by OPTION_ID"));
         !s.Eof(); s.Next())
        defs << TOptionDef{s[QStringLiteral("OPTION_ID")].AsInteger(), s[QStringLiteral("DESP_NAME")].AsString(),
                           s[QStringLiteral("FIELD_TYPE")].AsString().trimmed()};
    return defs;
}

QList<TOptionEntry> OptionEntries(TdmCmn& dm, int optionId, bool withDeleted)
{
    QString sql = QStringLiteral("select * from OPTION_D_M  where OPTION_ID = ") + QString::number(optionId);
    // With withDeleted the deleted entries are listed too, and their DEL_DT tells them apart.
    if (!withDeleted) sql += QStringLiteral(" and DEL_DT is null");
    sql += QStringLiteral(" order by LIST_ID");
    QList<TOptionEntry> entries;
    for (TSelect s(dm.sqlWork2, sql); !s.Eof(); s.Next())
        entries << TOptionEntry{s[QStringLiteral("DID")].AsString(), s[QStringLiteral("DNAME")].AsString(),
                                s[QStringLiteral("LIST_ID")].AsString(), s[QStringLiteral("DEL_DT")].AsDateTime()};
    return entries;
}

void SaveOptionDef(TdmCmn& dm, int optionId, const QString& label, const QString& kind)
{
    const QString no = QString::number(optionId);
    // An existing row, live or deleted, is updated and has DEL_DT cleared, which revives a deleted
    // field. LIST_NO always equals the field number.
    if (dm.RowExists(QStringLiteral("OPTION_M"), QStringLiteral("OPTION_ID"), no))
        dm.ExecSql(QStringLiteral("update OPTION_M set DESP_NAME = ") + SqlQuote(label) + QStringLiteral(", ") +
                   QStringLiteral("FIELD_TYPE = ") + SqlQuote(kind) + QStringLiteral(", ") + QStringLiteral("LIST_NO = ") +
                   no + QStringLiteral(", ") + QStringLiteral("DEL_DT = null ") + QStringLiteral("where OPTION_ID = ") +
                   no);
    else
        dm.ExecSql(QStringLiteral("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, LIST_NO) values (") + no +
                   QStringLiteral(", ") + SqlQuote(label) + QStringLiteral(", ") + SqlQuote(kind) +
                   QStringLiteral(", ") + no + QStringLiteral(")"));
}

void DeleteOptionDef(TdmCmn& dm, int optionId, const QDateTime& now)
{
    // A soft delete: the row stays and only DEL_DT is set.
    dm.ExecSql(QStringLiteral("update OPTION_M set DEL_DT = ") + SqlDateTime(now) + QStringLiteral(" ") +
               QStringLiteral("where OPTION_ID = ") + QString::number(optionId));
}

int EntryState(TdmCmn& dm, int optionId, const QString& did)
{
    TSelect s(dm.sqlWork2, QStringLiteral("select DEL_DT from OPTION_D_M where OPTION_ID = ") +
                               QString::number(optionId) + QStringLiteral(" and DID = ") + SqlQuote(did));
    if (s.Eof()) return -1;
    // Returns 1 for a deleted entry, so a caller can revive it with UpdateEntry rather than insert
    // a duplicate DID.
    return s[QStringLiteral("DEL_DT")].IsNull() ? 0 : 1;
}

void InsertEntry(TdmCmn& dm, int optionId, const QString& did, const QString& name, const QString& listId)
{
    ExecWork2(dm, QStringLiteral("insert into OPTION_D_M (OPTION_ID, DID, DNAME, LIST_ID) values (") +
                      QString::number(optionId) + QStringLiteral(", ") + SqlQuote(did) + QStringLiteral(", ") +
                      SqlQuote(name) + QStringLiteral(", ") + SqlQuote(listId) + QStringLiteral(")"));
}

void UpdateEntry(TdmCmn& dm, int optionId, const QString& did, const QString& name, const QString& listId)
{
    // The update also clears DEL_DT, so saving an entry revives it.
    ExecWork2(dm, QStringLiteral("update OPTION_D_M set  DNAME = ") + SqlQuote(name) + QStringLiteral(", ") +
                      QStringLiteral(" LIST_ID = ") + SqlQuote(listId) + QStringLiteral(", ") +
                      QStringLiteral(" DEL_DT = null") + QStringLiteral(" where OPTION_ID = ") +
                      QString::number(optionId) + QStringLiteral(" and DID = ") + SqlQuote(did));
}

void DeleteEntry(TdmCmn& dm, int optionId, const QString& did, const QDateTime& now)
{
    // The entry stays in OPTION_D_M with DEL_DT set; OptionEntries with withDeleted still lists
    // it.
    ExecWork2(dm, QStringLiteral("update OPTION_D_M set DEL_DT = ") + SqlDateTime(now) + QStringLiteral(" ") +
                      QStringLiteral(" where OPTION_ID = ") + QString::number(optionId) + QStringLiteral(" and DID = ") +
                      SqlQuote(did));
}
} // namespace CustSql
