// The four exports: CSV bytes, .xls and .xlsx read back by independent
// readers, the window, and the files that must not be left behind.
#include "report_fixture.h"

#include "cp932_u.h"
#include "data_export_u.h"
#include "frm_export_u.h"
#include "xls_writer_u.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {
// An unreadable file gives an empty array, so comparisons fail instead of throwing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A day of calls with the awkward values: quotes, line breaks, formula-like
// names, a number not in the phone book, a null end time.
void FillCalls(TReportFixture& f)
{
    // Rows later added through Calls take numbers above the hand-numbered rows 1 to 5.
    f.Sql("SET GENERATOR SEQ_LOG_NO TO 100");
    f.Tel("0312345678", "山田\"太郎\"");
    f.Tel("0398765432", "=HYPERLINK(\"http://x\")");
    f.Tel("0311112222", "-2+3");
    f.Sql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_MEMO, PORT_NO) values "
          "(1, '2024/01/15 10:00:00', '0312345678', '着信', '2024/01/15 10:05:30', '折り返し\r\n要連絡', 1)");
    // At the day's last second with a null end time: a one-day export must include it and leave
    // its end field empty.
    f.Sql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_MEMO, PORT_NO) values "
          "(2, '2024/01/15 23:59:59', '0398765432', '発信', null, '@SUM(1)', 2)");
    f.Sql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_MEMO, PORT_NO) values "
          "(3, '2024/01/15 12:00:00', '0311112222', '着信', null, '+81-3-1234-5678', 1)");
    f.Sql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_MEMO, PORT_NO) values "
          "(4, '2024/01/15 13:00:00', '0400000000', '着信', null, '-12.5', 1)");
    // Falls on the next day, so one-day exports leave it out.
    f.Sql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_MEMO, PORT_NO) values "
          "(5, '2024/01/16 00:00:00', '0312345678', '着信', null, 'next day', 1)");
}

QString Ref(const QString& name)
{
    return TestEnv::SourceDir() + "/tests/reports/ref/" + name;
}

// Looks up "row,col" in the reader's cells; a missing cell gives an empty array, which tests use
// to assert blanks. As the assertions show, a cell array holds kind, value and number format in
// that order.
QJsonArray Cell(const QJsonObject& sheet, int row, int col)
{
    return sheet["cells"].toObject()[QStringLiteral("%1,%2").arg(row).arg(col)].toArray();
}
} // namespace

TEST(Export, CallLogCsvMatchesReferenceBytes)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    const QString dir = TestEnv::FreshDataRoot();
    TDataExport e(*f.dm, nullptr);
    ASSERT_TRUE(e.ExportLog(dir + "/log.csv", QDate(2024, 1, 15), QDate(2024, 1, 15), true));
    const QByteArray got = ReadAll(dir + "/log.csv");
    // The header row is unquoted, in CP932 and ended by CRLF.
    EXPECT_TRUE(got.startsWith(Cp932::Encode("発着信日時,電話番号,発着信区分,ポート,顧客名,通話終了日時,メモ\r\n")));
    // On a mismatch the decoded output is printed.
    EXPECT_EQ(got, ReadAll(Ref("log_delcrlf.csv"))) << Cp932::Decode(got).toStdString();

    // Line breaks kept inside the quoted memo; ".doc" is text as well.
    ASSERT_TRUE(e.ExportLog(dir + "/log.doc", QDate(2024, 1, 15), QDate(2024, 1, 15), false));
    EXPECT_TRUE(ReadAll(dir + "/log.doc").contains(Cp932::Encode("\"折り返し\r\n要連絡\"")));
    // A start after the end: the header only.
    ASSERT_TRUE(e.ExportLog(dir + "/none.txt", QDate(2024, 1, 16), QDate(2024, 1, 15), true));
    // Exactly one CRLF means the header and no data rows.
    EXPECT_EQ(Cp932::Decode(ReadAll(dir + "/none.txt")).count("\r\n"), 1);
}

TEST(Export, FormulaLikeCsvValues)
{
    // As the table shows, values starting with =, @, + or - get an apostrophe unless they read as
    // a number or phone number: "+81-3-1234-5678", "-12.5", "+1e5" and "-(03) 1234" pass, while
    // "-2+3", "-A" and a lone "-" are guarded.
    const struct
    {
        QString In, Out;
    } cases[] = {
        {"=1+2", "'=1+2"},          {"@SUM(A1)", "'@SUM(A1)"}, {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},          {"+81-3-1234-5678", "+81-3-1234-5678"}, {"-12.5", "-12.5"},
        {"+1e5", "+1e5"},           {"-", "'-"},                {"03-1234-5678", "03-1234-5678"},
        {"山田", "山田"},           {"", ""},                  {"-(03) 1234", "-(03) 1234"},
        {"=", "'="},                {"-A", "'-A"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDataExport::CsvSafe(c.In), c.Out) << c.In.toStdString();
}

TEST(Export, FormulaGuardOnlyForCsvWhenChosen)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    const QString dir = TestEnv::FreshDataRoot();
    TDataExport e(*f.dm, nullptr);
    // Only a .csv target with the guard on gets the apostrophe; .txt and .dat keep values
    // unchanged even with the guard on, and every file doubles inner quotes.
    const struct
    {
        QString File;
        bool Guard;
        QString Name, Memo; // the second row's
    } cases[] = {
        {"on.csv", true, "'=HYPERLINK(\"\"http://x\"\")", "'@SUM(1)"},
        {"off.csv", false, "=HYPERLINK(\"\"http://x\"\")", "@SUM(1)"},
        {"on.txt", true, "=HYPERLINK(\"\"http://x\"\")", "@SUM(1)"},
        {"on.dat", true, "=HYPERLINK(\"\"http://x\"\")", "@SUM(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        e.CsvFormulaGuard = c.Guard;
        ASSERT_TRUE(e.ExportLog(dir + "/" + c.File, QDate(2024, 1, 15), QDate(2024, 1, 15), true));
        // Splitting on CRLF works because the true argument keeps the first memo's line break out
        // of its row.
        const QStringList lines = Cp932::Decode(ReadAll(dir + "/" + c.File)).split("\r\n");
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[2], "\"2024/01/15 23:59:59\",\"0398765432\",\"発信\",\"2\",\"" + c.Name + "\",\"\",\"" + c.Memo + "\"");
        EXPECT_TRUE(lines[3].startsWith("\"2024/01/15 12:00:00\",\"0311112222\",\"着信\",\"1\",\"" +
                                        QString(c.Guard && c.File.endsWith(".csv") ? "'" : "") + "-2+3\""))
            << lines[3].toStdString();
    }
}

TEST(Export, WindowFormulaGuardChoiceAndTypedExtensions)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    const QString dir = TestEnv::FreshDataRoot();
    // Starting from a .csv path leaves the guard checkbox enabled.
    f.frm->ExportPaths().ExpPath = dir + "/old.csv";
    f.frm->SetHistoryDate(QDate(2024, 1, 15));
    {
        TfrmExport w(*f.frm);
        w.SetPeriod(f.frm->HistoryDate());
        w.show();
        auto* guard = w.findChild<QCheckBox*>("cbxCsvFormula");
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(guard->text(), "表計算ソフトで数式として扱われる値を無効にする");
        EXPECT_TRUE(guard->isChecked());
        EXPECT_TRUE(guard->isEnabled());
        auto* path = w.findChild<QLineEdit*>("edtPath");
        path->setText(dir + "/a.txt");
        EXPECT_FALSE(guard->isEnabled()); // text files are written as they are
        // An upper-case extension still counts as CSV.
        path->setText(dir + "/a.CSV");
        EXPECT_TRUE(guard->isEnabled());

        // A name typed without an extension takes the chosen type's.
        const struct
        {
            // A name typed without an extension, or with only a trailing dot, takes the extension
            // of the previous path's type; an explicit extension is kept.
            QString Before, Typed, After;
        } names[] = {
            {"/old.csv", "/list", "/list.csv"}, {"/old.xls", "/list.", "/list.xls"},
            {"/old.txt", "/list.dat", "/list.dat"}, {"/old.xlsx", "/list", "/list.xlsx"},
        };
        for (const auto& n : names) {
            path->setText(dir + n.Before);
            TFileDialogRecorder files({dir + n.Typed});
            w.findChild<QPushButton*>("BtnPath")->click();
            EXPECT_EQ(path->text(), dir + n.After);
        }

        path->setText(dir + "/plain.csv");
        // With the guard off the formula-like caller is written as it is, inner quotes doubled.
        guard->setChecked(false);
        TMsgRecorder boxes;
        w.findChild<QPushButton*>("btnOk")->click();
        ASSERT_TRUE(boxes.Saw("ファイル出力完了しました。"));
        EXPECT_TRUE(Cp932::Decode(ReadAll(dir + "/plain.csv")).contains("\"=HYPERLINK(\"\"http://x\"\")\""));
        w.reject();
    }
    // Remembered like the other export options.
    EXPECT_FALSE(f.frm->ExportPaths().ExportCsvFormula);
    // Written, then read back into a second main window, so the choice is shown to survive in
    // settings and not only in memory.
    f.frm->WriteRegistry();
    TfrmMain again(*f.settings, f.state, *f.dm);
    again.ReadRegistry();
    EXPECT_FALSE(again.ExportPaths().ExportCsvFormula);
    TfrmExport w2(again);
    EXPECT_FALSE(w2.findChild<QCheckBox*>("cbxCsvFormula")->isChecked());
}

TEST(Export, CallLogSpreadsheetsReadBack)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    // Fixes the creation time that the title row prints.
    TClockOverride clock(QDateTime(QDate(2024, 2, 1), QTime(9, 30, 0)));
    const QString dir = TestEnv::FreshDataRoot();
    TDataExport e(*f.dm, nullptr);
    // Both formats must satisfy the same expectations: title in row 1, row 2 blank, headings in
    // row 3, data from row 4.
    for (const QString ext : {"xls", "xlsx"}) {
        const QString path = dir + "/log." + ext;
        ASSERT_TRUE(e.ExportLog(path, QDate(2024, 1, 15), QDate(2024, 1, 15), true));
        const QJsonObject s = TReportFixture::Sheet(path);
        SCOPED_TRACE(ext.toStdString());
        EXPECT_EQ(Cell(s, 1, 1)[1].toString(),
                  "発着信履歴データ（2024年01月15日～2024年01月15日）   作成日時：2024/02/01 09:30:00");
        EXPECT_TRUE(Cell(s, 2, 1).isEmpty());
        const QStringList heads = QString("発着信日時,電話番号,発着信区分,ポート,顧客名,通話終了日時,メモ").split(',');
        for (int c = 0; c < heads.size(); ++c) EXPECT_EQ(Cell(s, 3, c + 1)[1].toString(), heads[c]);
        // Seven rows: title, blank, headings and the four calls of that day.
        EXPECT_EQ(s["rows"].toInt(), 7);
        // Start times are stored as date values with a date format; phone numbers are text with
        // format "@", so leading zeros stay.
        EXPECT_EQ(Cell(s, 4, 1), QJsonArray({"date", "2024/01/15 10:00:00", "yyyy/mm/dd hh:mm:ss"}));
        EXPECT_EQ(Cell(s, 4, 2), QJsonArray({"text", "0312345678", "@"}));
        EXPECT_EQ(Cell(s, 4, 4)[0].toString(), "number");
        EXPECT_EQ(Cell(s, 4, 4)[1].toDouble(), 1);
        EXPECT_EQ(Cell(s, 4, 5)[1].toString(), "山田\"太郎\"");
        EXPECT_EQ(Cell(s, 4, 7)[1].toString(), "折り返し\r\n要連絡"); // line breaks stay in sheets
        // Sheets get no apostrophe guard: the formula-like caller is plain text in General format.
        EXPECT_EQ(Cell(s, 5, 5), QJsonArray({"text", "=HYPERLINK(\"http://x\")", "General"}));
        EXPECT_EQ(Cell(s, 5, 7)[0].toString(), "text");
        EXPECT_TRUE(Cell(s, 5, 6).isEmpty()); // null end time
        EXPECT_EQ(s["formats"].toObject()["2"].toString(), "@");
        const QJsonObject w = s["widths"].toObject();
        // Column widths are checked to within one unit.
        EXPECT_NEAR(w["1"].toDouble(), 16, 1);
        EXPECT_NEAR(w["2"].toDouble(), 14, 1);
        EXPECT_NEAR(w["5"].toDouble(), 20, 1);
        EXPECT_NEAR(w["7"].toDouble(), 30, 1);
    }
}

TEST(Export, HandlingCustomersAndPhoneBook)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Sql("insert into USER_M (USERID, USERNM) values ('u1', '佐藤')");
    f.Cust(1, "0312345678", "山田商店");
    // The remarks contain a CRLF, which the customer CSV drops.
    f.Sql("update CUSTOMER set CUST_KANA = 'ヤマダ', BIRTH_DT = '1980/04/01', OTHERS = '備考1\r\n備考2', USERID = 'u1', "
          "OPTION_01 = 'A1', OPTION_02 = 'x' where CUST_NO = 1");
    f.Cust(2, "0698765432", "鈴木");
    // Deleted customers are left out of the customer export.
    f.Sql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = 2");
    // Option 1 has an empty display name and type "m", so its heading becomes 項目01 and its value
    // "A1" is shown through OPTION_D_M as 得意先; option 2, type "t", is headed 趣味 and exported raw
    // as "x".
    f.Sql("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE) values (1, '', 'm')");
    f.Sql("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE) values (2, '趣味', 't')");
    f.Sql("insert into OPTION_D_M (OPTION_ID, DID, DNAME) values (1, 'A1', '得意先')");
    f.Sql("insert into ACCEPT_T (ACT_NO, ACT_DT, USERID, TYPE_ID, RESULT_ID, TITLE, CONTENT, LOG_NO, CUST_NO) values "
          "(1, '2024/01/15 11:00:00', 'u1', '0001', '0002', '見積', '内容\r\nです', null, 1)");
    f.Tel("0312345678", "山田", "0312345678");
    const QString dir = TestEnv::FreshDataRoot();
    TDataExport e(*f.dm, nullptr);

    ASSERT_TRUE(e.ExportAccept(dir + "/acc.csv", QDate(2024, 1, 15), QDate(2024, 1, 15), true));
    // The incoming-number field is empty because the row has no LOG_NO, and the content's CRLF is
    // removed.
    EXPECT_EQ(Cp932::Decode(ReadAll(dir + "/acc.csv")),
              "顧客名,代表番号,着信番号,日時,区分,結果,対応者,件名,内容\r\n"
              "\"山田商店\",\"0312345678\",\"\",\"2024/01/15 11:00:00\",\"区分１(ﾀﾞﾐｰ)\",\"結果２(ﾀﾞﾐｰ)\",\"佐藤\",\"見積\","
              "\"内容です\"\r\n");

    ASSERT_TRUE(e.ExportCust(dir + "/cust.csv", true));
    EXPECT_EQ(Cp932::Decode(ReadAll(dir + "/cust.csv")),
              "顧客名,顧客カナ,生年月日,性別,代表番号,FAX番号,郵便番号,住所,地図URL,電子メール,ＨＰ,担当,備考,項目01,趣味\r\n"
              "\"山田商店\",\"ヤマダ\",\"1980/04/01 00:00:00\",\"男\",\"0312345678\",\"\",\"\",\"\",\"\",\"\",\"\",\"佐藤\","
              "\"備考1備考2\",\"得意先\",\"x\"\r\n");

    ASSERT_TRUE(e.OutTels(dir + "/tels.xlsx"));
    const QJsonObject s = TReportFixture::Sheet(dir + "/tels.xlsx");
    EXPECT_TRUE(Cell(s, 1, 1)[1].toString().startsWith("電話帳リスト  作成日時："));
    EXPECT_EQ(Cell(s, 4, 1), QJsonArray({"text", "0312345678", "@"}));
    EXPECT_EQ(Cell(s, 4, 3)[1].toString(), "山田");

    // Existing file: Cancel keeps it, OK replaces it.
    TMsgRecorder boxes(mbCancel);
    EXPECT_FALSE(e.OutTels(dir + "/tels.xlsx"));
    EXPECT_TRUE(boxes.Saw("同名のファイルが存在します。削除してよろしいですか？"));
    boxes.Answer = mbOK;
    EXPECT_TRUE(e.OutTels(dir + "/tels.xlsx"));
}

TEST(Export, CustomerBlocksOfTenThousand)
{
    // 25000 customers give three blocks of 10000 numbers, the last open-ended; a count of 10000
    // gives one query.
    const QStringList three = TReportSql::CustDataSql({}, 25000);
    ASSERT_EQ(three.size(), 3);
    EXPECT_TRUE(three[0].endsWith(" where c.DEL_DT is null and c.CUST_NO between 0 and 9999 order by c.CUST_NO"));
    EXPECT_TRUE(three[1].endsWith(" where c.DEL_DT is null and c.CUST_NO between 10000 and 19999 order by c.CUST_NO"));
    EXPECT_TRUE(three[2].endsWith(" where c.DEL_DT is null and c.CUST_NO >= 20000 order by c.CUST_NO"));
    const QStringList one = TReportSql::CustDataSql({{1, "項目01", "m"}}, 10000);
    ASSERT_EQ(one.size(), 1);
    // An option of type "m" is joined to OPTION_D_M under alias d01 to export its name instead of
    // its code.
    EXPECT_TRUE(one[0].contains(", d01.DNAME as OPTION_01 from CUSTOMER c left join USER_M u on u.USERID = c.USERID "
                                "left join OPTION_D_M d01 on d01.OPTION_ID = 1 and d01.DID = c.OPTION_01 where"));
}

TEST(Export, PathProblems)
{
    const QString dir = TestEnv::FreshDataRoot();
    // A relative name finds no directory; an empty problem string means the path is accepted.
    const struct
    {
        QString Path, Problem;
    } cases[] = {
        {"", "出力先を入力してください。"},
        {"log.csv", "出力先ディレクトリが見つかりません。"},
        {dir + "/missing/log.csv", "出力先ディレクトリが見つかりません。"},
        {dir + "/", "ファイル名を入力してください。"},
        {dir + "/log", "拡張子を入力してください。"},
        {dir + "/log.csv", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TDataExport::PathProblem(c.Path), c.Problem) << c.Path.toStdString();
}

TEST(Export, FailuresLeaveNoFile)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    TDataExport e(*f.dm, nullptr);
    const QString dir = TestEnv::FreshDataRoot();

    // A folder nobody may write in (not even root).
    EXPECT_THROW(e.ExportLog("/proc/log.csv", QDate(2024, 1, 15), QDate(2024, 1, 15), true), EExportError);

    // Bytes with no Shift-JIS character: the row and the column are named.
    f.Sql("insert into TELS (TEL_NO, CALLER) values ('0377777777', x'41817F42')");
    f.Calls("0377777777", 1, "2024/01/15 15:00:00");
    try {
        e.ExportLog(dir + "/bad.csv", QDate(2024, 1, 15), QDate(2024, 1, 15), true);
        ADD_FAILURE() << "no error: " << Cp932::Decode(ReadAll(dir + "/bad.csv")).toStdString();
    } catch (const EExportError& err) {
        EXPECT_TRUE(err.Message.startsWith("5件目のデータ（ファイルの6行目）の「顧客名」に")) << err.Message.toStdString();
    }
    // Neither the target nor any other file may be left in the directory.
    EXPECT_FALSE(QFileInfo::exists(dir + "/bad.csv"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 0);
    // Removed so the next export can encode every row.
    f.Sql("delete from TELS where TEL_NO = '0377777777'");

    // The disk fills while the file is written (a file-size limit stands in
    // for a full disk, set once every row is read): an error, no file.
    const QString memo = QString(300, QChar(u'あ'));
    // 1000 rows with a 300-character memo, about 600 CP932 bytes each, well past the 100 KiB limit
    // set below.
    f.Sql(QStringLiteral("execute block as declare i integer = 0; begin while (i < 1000) do begin "
                         "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values "
                         "(1000 + :i, '2024/01/15 16:00:00', '0312345678', '着信', '%1', 1); i = i + 1; end end")
              .arg(memo));
    // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of killing the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    qint64 rows = 0;
    // OnMaximum reports the row total; OnProgress lowers the limit only once done reaches it,
    // keeping rlim_max so old can be restored.
    e.OnMaximum = [&](qint64 n) { rows = n; };
    e.OnProgress = [&](qint64 done) {
        if (done < rows) return;
        rlimit small{rlim_t(100 * 1024), old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    bool failed = false;
    try {
        e.ExportLog(dir + "/full.csv", QDate(2024, 1, 15), QDate(2024, 1, 15), true);
    } catch (const EExportError& err) {
        failed = err.Message.startsWith("ファイルを書き込めませんでした。");
    }
    // Restored before the checks so later tests write without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(failed);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList());
}

TEST(Export, SpreadsheetRowLimitAndAFullXlsSheet)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // 65534 phone rows plus title, blank and heading rows make 65537, one more than an .xls sheet
    // holds.
    f.Sql("execute block as declare i integer = 0; begin while (i < 65534) do begin "
          "insert into TELS (TEL_NO, CALLER) values ('03' || lpad(:i, 8, '0'), 'x'); i = i + 1; end end");
    const QString dir = TestEnv::FreshDataRoot();
    TDataExport e(*f.dm, nullptr);
    TMsgRecorder boxes;
    // Refused before writing: a warning and no file.
    EXPECT_FALSE(e.OutTels(dir + "/tels.xls"));
    EXPECT_TRUE(boxes.Saw("最大行数(65536行)に収まりません。ＣＳＶファイルとして出力してください。\r\n"
                          "(出力先ファイルの拡張子を.xlsから.csvに変更してください。)"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/tels.xls"));
    EXPECT_TRUE(e.OutTels(dir + "/tels.xlsx")); // no such limit
    EXPECT_EQ(TReportFixture::Sheet(dir + "/tels.xlsx", 5)["rows"].toInt(), 65537);

    // 65533 rows fill the sheet to its last row; over 65533 distinct
    // strings, read back by two readers of their own.
    f.Sql("delete from TELS where TEL_NO = '0300000000'");
    ASSERT_TRUE(e.OutTels(dir + "/tels.xls"));
    const QJsonObject s = TReportFixture::Sheet(dir + "/tels.xls", 5);
    EXPECT_EQ(s["rows"].toInt(), 65536);
    EXPECT_EQ(Cell(s, 4, 1), QJsonArray({"text", "0300000001", "@"}));
    // LibreOffice is the second reader; empty fields come back unquoted.
    const QStringList lines = TReportFixture::OfficeCsv(dir + "/tels.xls").split("\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 65536);
    EXPECT_EQ(lines[2], "\"電話番号\",\"代表電話番号\",\"名前\",\"音声読上名\"");
    EXPECT_EQ(lines[3], "\"0300000001\",,\"x\",");
    EXPECT_EQ(lines[65535], "\"0300065533\",,\"x\",");
}

TEST(XlsWriter, LongStringsOverManySectors)
{
    // Strings split over CONTINUE records and a file needing DIFAT sectors.
    const QString dir = TestEnv::FreshDataRoot();
    TXlsWriter w(dir + "/big.xls");
    w.SetColumn(0, 10, true);
    // 2200 strings of 2001 to 2004 characters, the character cycling through 80 values, make the
    // file larger than 8 MiB.
    for (int i = 0; i < 2200; ++i) w.WriteText(i, 0, QString(2000, QChar(0x3042 + i % 80)) + QString::number(i));
    w.WriteNumber(2200, 1, 3.25);
    w.Save();
    EXPECT_GT(QFileInfo(dir + "/big.xls").size(), 8 << 20);
    // A limit of 3000 reads every one of the 2201 rows.
    const QJsonObject s = TReportFixture::Sheet(dir + "/big.xls", 3000);
    EXPECT_EQ(s["rows"].toInt(), 2201);
    // The reader counts rows and columns from 1, so written row 2199 is row 2200 here.
    EXPECT_EQ(Cell(s, 2200, 1)[1].toString(), QString(2000, QChar(0x3042 + 2199 % 80)) + "2199");
    EXPECT_EQ(Cell(s, 2201, 2)[1].toDouble(), 3.25);
}

namespace {
// The shared strings of a workbook stream as a reader walks them (across
// CONTINUE records), with where each one starts, and the EXTSST record.
struct TSstWalk
{
    QStringList Strings;
    // Offset in its record counts the 4-byte record header.
    QList<QPair<quint32, quint16>> Starts; // stream offset, offset in its record
    // Records longer than 8224 bytes.
    int RecordLimitBroken = 0;
    quint16 PerBucket = 0;
    // Each entry gives where a bucket's first string starts, in the same two forms as Starts.
    QList<QPair<quint32, quint16>> Buckets;
};

TSstWalk WalkSst(const QByteArray& stream)
{
    TSstWalk w;
    struct TRec
    {
        quint16 Type;
        qsizetype At; // header offset
        QByteArray Body;
    };
    QList<TRec> recs;
    // Each record is a little-endian 2-byte type and 2-byte length followed by its body.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 len = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (type == 0 && len == 0) break; // padding
        if (len > 8224) ++w.RecordLimitBroken;
        recs.append({type, at, stream.mid(at + 4, len)});
        at += 4 + len;
    }
    qsizetype i = 0;
    while (i < recs.size() && recs[i].Type != 0x00FC) ++i;
    // A stream without the record returns an empty walk.
    if (i == recs.size()) return w;
    // The string count sits at body offset 4; the strings start at offset 8.
    const quint32 count = qFromLittleEndian<quint32>(recs[i].Body.constData() + 4);
    qsizetype r = i, pos = 8;
    // Bytes left in the current record.
    auto room = [&] { return recs[r].Body.size() - pos; };
    for (quint32 n = 0; n < count; ++n) {
        if (room() == 0) ++r, pos = 0; // a string never starts in the last byte
        w.Starts.append({quint32(recs[r].At + 4 + pos), quint16(4 + pos)});
        const quint16 chars = qFromLittleEndian<quint16>(recs[r].Body.constData() + pos);
        // Bit 0 of the flag byte selects two-byte characters.
        bool wide = recs[r].Body.at(pos + 2) & 1;
        pos += 3;
        QString s;
        // A string may cross into a continuation record, whose first byte is a new flag, so the
        // width can change mid-string.
        while (s.size() < chars) {
            if (room() == 0) {
                ++r;
                EXPECT_EQ(recs[r].Type, 0x003C);
                wide = recs[r].Body.at(0) & 1;
                pos = 1;
            }
            const char* p = recs[r].Body.constData() + pos;
            if (wide) s += QChar(qFromLittleEndian<quint16>(p)), pos += 2;
            else s += QChar(uchar(*p)), pos += 1;
        }
        w.Strings << s;
    }
    // The record right after the last string's record is read as the index: two bytes of strings
    // per bucket, then 8-byte entries of stream offset and in-record offset, the last two bytes
    // skipped.
    const TRec& ext = recs[r + 1];
    EXPECT_EQ(ext.Type, 0x00FF);
    w.PerBucket = qFromLittleEndian<quint16>(ext.Body.constData());
    for (qsizetype k = 2; k + 8 <= ext.Body.size(); k += 8)
        w.Buckets.append({qFromLittleEndian<quint32>(ext.Body.constData() + k),
                          qFromLittleEndian<quint16>(ext.Body.constData() + k + 4)});
    return w;
}
} // namespace

TEST(XlsWriter, SharedStringIndexFitsItsRecordForAnyCount)
{
    const struct
    {
        int Count, PerBucket;
    } cases[] = {{1, 8}, {1024, 8}, {8176, 64}, {9000, 71}, {65533, 512}, {131070, 1024}, {300000, 2344}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        TXlsWriter w(TestEnv::FreshDataRoot() + "/x.xls");
        QStringList in;
        for (int i = 0; i < c.Count; ++i) {
            // Narrow and wide strings, some long enough to cross records.
            in << (i % 3 == 0 ? QStringLiteral("顧客%1").arg(i) : QStringLiteral("03%1").arg(i, 8, 10, QChar('0')));
            if (i % 997 == 0) in.last() += QString(3000 + i % 5, QChar(i % 2 ? u'あ' : u'a'));
            // Row wraps at 65536 into the next column so large counts fit one sheet.
            w.WriteText(i % 65536, i / 65536, in.last());
        }
        const TSstWalk sst = WalkSst(w.WorkbookStream());
        EXPECT_EQ(sst.RecordLimitBroken, 0);
        ASSERT_EQ(sst.Strings, in);
        EXPECT_EQ(sst.PerBucket, c.PerBucket);
        ASSERT_EQ(sst.Buckets.size(), (c.Count + c.PerBucket - 1) / c.PerBucket);
        EXPECT_LE(sst.Buckets.size(), 128);
        // Every bucket entry must point at the start of its first string.
        for (int b = 0; b < sst.Buckets.size(); ++b) ASSERT_EQ(sst.Buckets[b], sst.Starts[b * c.PerBucket]) << b;
    }
}

TEST(Export, WindowPagesPathsAndProgress)
{
    // Acceptance is switched off, so tab 1 is hidden.
    TReportFixture f("[BASIC]\nUSE_ACCEPT=0\n");
    ASSERT_TRUE(f.Created);
    FillCalls(f);
    const QString dir = TestEnv::FreshDataRoot();
    f.frm->ExportPaths().ExpPath = dir + "/old.xls";
    f.frm->ExportPaths().ExportDelCrlfTai = false;
    f.frm->SetHistoryDate(QDate(2024, 1, 15));
    TfrmExport w(*f.frm);
    w.SetPeriod(f.frm->HistoryDate());
    w.show();
    auto* pages = w.findChild<QTabWidget*>("PageControl1");
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_TRUE(pages->isTabVisible(2));
    EXPECT_TRUE(pages->isTabVisible(3));
    EXPECT_FALSE(w.findChild<QCheckBox*>("cbxDelCrlfTai")->isChecked());
    EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
    EXPECT_EQ(w.findChild<QDateEdit*>("dtToTel")->date(), QDate(2024, 1, 15));

    TFileDialogRecorder files({dir + "/new.csv"});
    w.findChild<QPushButton*>("BtnPath")->click();
    ASSERT_EQ(files.Asked.size(), 1u);
    // The filter is chosen from the previous ".xls" path.
    EXPECT_EQ(files.Asked[0].FilterIndex, 3); // from ".xls"
    EXPECT_EQ(w.findChild<QLineEdit*>("edtPath")->text(), dir + "/new.csv");
    EXPECT_EQ(f.frm->ExportPaths().ExpPath, dir + "/new.csv");

    int maxSeen = 0;
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    // While the bar moves, the OK button must stay disabled.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        maxSeen = qMax(maxSeen, v);
        EXPECT_FALSE(w.findChild<QPushButton*>("btnOk")->isEnabled());
    });
    TMsgRecorder boxes;
    w.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(boxes.Saw("ファイル出力完了しました。"));
    // 4 is the number of calls on that day.
    EXPECT_EQ(maxSeen, 4);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(w.findChild<QPushButton*>("btnOk")->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(dir + "/new.csv"));

    // A path typed by hand is used but not remembered.
    w.findChild<QLineEdit*>("edtPath")->setText("nofolder.csv");
    boxes.Shown.clear();
    w.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(boxes.Saw("出力先ディレクトリが見つかりません。"));
    EXPECT_EQ(f.frm->ExportPaths().ExpPath, dir + "/new.csv");
    // The cleared option is saved even though the window is rejected.
    w.findChild<QCheckBox*>("cbxDelCrlfTel")->setChecked(false);
    w.reject();
    EXPECT_FALSE(f.frm->ExportPaths().ExportDelCrlfTel);

    // A linked customer database hides tab 2, and UseAccept shows tab 1.
    TReportFixture linked("[LINK]\nCUST_DB_LINK=1\n");
    linked.settings->UseAccept = true;
    TfrmExport w2(*linked.frm);
    EXPECT_TRUE(w2.findChild<QTabWidget*>("PageControl1")->isTabVisible(1));
    EXPECT_FALSE(w2.findChild<QTabWidget*>("PageControl1")->isTabVisible(2));
}
