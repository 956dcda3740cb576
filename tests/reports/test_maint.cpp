// History deletion and the database backup (also while calls arrive).
#include "report_fixture.h"

#include "auto_backup_u.h"
#include "fb_u.h"
#include "frm_delete_u.h"
#include "frm_export_u.h"
#include "frm_total_u.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Tests history deletion and database backup. TDeleteBounds turns the typed start and end year and
// month into a where clause on DT_FROM plus a range label, and TfrmDelete uses it to confirm,
// count, delete and refresh the main window. AutoBackup copies the database into the configured
// folder, first renaming an earlier copy with a time suffix, and reports bad folders. Each test
// builds its own TReportFixture; TMsgRecorder answers every message box with a preset result and
// records what was shown. Backup copies are checked by opening them as separate databases through
// CountsInFile.
TEST(Delete, BoundsFromMonths)
{
    // Each case holds the four fields as typed, the side expected to be refused and the expected
    // where clause, which is empty when a side is refused or no bound is given.
    const struct
    {
        QString FromY, FromM, ToY, ToM;
        TDeleteBounds::TBad Bad;
        // The lower bound is inclusive from the first of the start month, and the upper bound is
        // exclusive at the first of the month after the end month; an end of 2023/12 gives
        // 2024/01/01. Lines end in CRLF.
        QString Conditions;
    } cases[] = {
        {"2023", "04", "2023", "06", TDeleteBounds::TBad::None,
         "where DT_FROM >= '2023/04/01'\r\nand DT_FROM < '2023/07/01'\r\n"},
        {"2023", "12", "2023", "12", TDeleteBounds::TBad::None,
         "where DT_FROM >= '2023/12/01'\r\nand DT_FROM < '2024/01/01'\r\n"},
        {"", "", "2023", "5", TDeleteBounds::TBad::None, "where DT_FROM < '2023/06/01'\r\n"},
        {"2023", "1", "", "", TDeleteBounds::TBad::None, "where DT_FROM >= '2023/01/01'\r\n"},
        {"", "", "", "", TDeleteBounds::TBad::None, ""},
        {"2023", "13", "2023", "12", TDeleteBounds::TBad::Start, ""},
        {"ab", "01", "2023", "12", TDeleteBounds::TBad::Start, ""},
        {"2023", "", "2023", "12", TDeleteBounds::TBad::Start, ""},
        {"2023", "01", "2023", "ab", TDeleteBounds::TBad::End, ""},
        {"2023", "01", "2023", "13", TDeleteBounds::TBad::End, ""},
        // Two-digit years are this century's; other short or signed years are refused.
        {"26", "4", "26", "06", TDeleteBounds::TBad::None,
         "where DT_FROM >= '2026/04/01'\r\nand DT_FROM < '2026/07/01'\r\n"},
        {"", "", "9", "12", TDeleteBounds::TBad::None, "where DT_FROM < '2010/01/01'\r\n"},
        {"２０２３", "０４", "", "", TDeleteBounds::TBad::None, "where DT_FROM >= '2023/04/01'\r\n"},
        {"202", "01", "2023", "12", TDeleteBounds::TBad::Start, ""},
        {"-23", "01", "2023", "12", TDeleteBounds::TBad::Start, ""},
        {"2023", "01", "20234", "12", TDeleteBounds::TBad::End, ""},
    };
    for (const auto& c : cases) {
        const TDeleteBounds b = TDeleteBounds::From(c.FromY, c.FromM, c.ToY, c.ToM);
        // The streamed fields only identify the failing case in the output.
        EXPECT_EQ(b.Bad, c.Bad) << c.FromY.toStdString() << c.FromM.toStdString() << c.ToM.toStdString();
        EXPECT_EQ(b.Conditions, c.Conditions);
    }
    // Months are padded to two digits and "23" reads as 2023. A missing side leaves its half of
    // the tilde empty, and with no bounds at all the label names the whole period.
    EXPECT_EQ(TDeleteBounds::From("2023", "4", "2023", "6").RangeText(), "2023年04月～2023年06月");
    EXPECT_EQ(TDeleteBounds::From("", "", "23", "6").RangeText(), "～2023年06月");
    EXPECT_EQ(TDeleteBounds::From("2023", "4", "", "").RangeText(), "2023年04月～");
    EXPECT_EQ(TDeleteBounds::From("", "", "", "").RangeText(), "全期間");
}

TEST(Delete, WindowDeletesTheRangeAndTellsTheOthers)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // These four calls straddle both ends of April to June 2023: the last second before, the first
    // second in, the last second in and the first second after, so exactly two fall inside.
    for (const char* dt : {"2023/03/31 23:59:59", "2023/04/01 00:00:00", "2023/06/30 23:59:59", "2023/07/01 00:00:00"})
        f.Calls("0312345678", 1, dt);
    // A call number is set beforehand so the test can check that the deletion clears it.
    f.frm->SetCallNumber("0312345678");
    TfrmDelete d(*f.frm);
    d.show();
    EXPECT_EQ(d.windowTitle(), "発着信履歴データ削除");
    // The start year and end month default to the current year and month.
    EXPECT_EQ(d.findChild<QLineEdit*>("EdtFromYear")->text(), QDate::currentDate().toString("yyyy"));
    EXPECT_EQ(d.findChild<QComboBox*>("BoxToMon")->currentText(), QDate::currentDate().toString("MM"));
    d.findChild<QLineEdit*>("EdtFromYear")->setText("2023");
    // Month 13 makes the start side invalid.
    d.findChild<QComboBox*>("BoxFromMon")->setCurrentText("13");
    d.findChild<QLineEdit*>("EdtToYear")->setText("2023");
    d.findChild<QComboBox*>("BoxToMon")->setCurrentText("06");

    // Every box is answered No until Answer is changed; Shown collects each box's kind and text.
    TMsgRecorder boxes(mbNo);
    d.findChild<QPushButton*>("btnOk")->click(); // No: nothing happens
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "4");
    boxes.Answer = mbYes;
    // Cleared so that Saw only sees the boxes of the next click.
    boxes.Shown.clear();
    d.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(boxes.Saw("開始期間を正しく入力してください。"));
    // After the start error the focus goes back to the start year, and nothing is deleted.
    EXPECT_EQ(d.focusWidget(), d.findChild<QWidget*>("EdtFromYear"));
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "4");

    d.findChild<QComboBox*>("BoxFromMon")->setCurrentText("04");
    boxes.Shown.clear();
    d.findChild<QPushButton*>("btnOk")->click();
    // The confirmation shows the range label and a count taken with the same bounds.
    EXPECT_TRUE(boxes.Saw("指定された期間の発着信履歴データを削除してもよろしいですか？\r\n\r\n"
                          "削除期間：2023年04月～2023年06月\r\n削除件数：2件"));
    EXPECT_TRUE(boxes.Saw("発着信履歴データを削除しました。"));
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "2");
    // The call at 2023/07/01 00:00:00 survives as the fourth row, which shows the upper bound is
    // exclusive.
    EXPECT_EQ(f.Scalar("select min(LOG_NO) from LOG where DT_FROM >= '2023/07/01'"), "4");
    EXPECT_EQ(f.frm->CallNumber(), "");
    const QString log = f.LogText();
    // The logged statement carries the same conditions that TDeleteBounds builds.
    EXPECT_TRUE(log.contains("dmCmn.sqlWork2.SQL.Text=delete from log\r\nwhere DT_FROM >= '2023/04/01'\r\n"
                             "and DT_FROM < '2023/07/01'"));
    // After deleting, the main window refreshes its tables.
    EXPECT_TRUE(log.contains("TfrmMain.RefreshTables"));
}

TEST(Delete, TwoDigitYearsAndNothingToDelete)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // Three calls fall in May 2026 and one in May 2025.
    f.Calls("0312345678", 3, "2026/05/10 10:00:00");
    f.Calls("0312345678", 1, "2025/05/10 10:00:00");
    TfrmDelete d(*f.frm);
    d.show();
    // Fills the four fields exactly as given, without normalizing them.
    auto set = [&](const QString& fromY, const QString& fromM, const QString& toY, const QString& toM) {
        d.findChild<QLineEdit*>("EdtFromYear")->setText(fromY);
        d.findChild<QComboBox*>("BoxFromMon")->setCurrentText(fromM);
        d.findChild<QLineEdit*>("EdtToYear")->setText(toY);
        d.findChild<QComboBox*>("BoxToMon")->setCurrentText(toM);
    };
    TMsgRecorder boxes(mbYes);

    // A month without calls: said so, no question, no success.
    set("2026", "06", "2026", "06");
    d.findChild<QPushButton*>("btnOk")->click();
    // An empty range gives exactly one information box, with no confirmation and no deletion.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgKind::Information);
    EXPECT_EQ(boxes.Shown[0].Text, "指定された期間の発着信履歴データはありません。\r\n\r\n削除期間：2026年06月～2026年06月");
    EXPECT_FALSE(boxes.Saw("発着信履歴データを削除しました。"));
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "4");

    // "26" is 2026: its three calls go, the one of 2025 stays.
    boxes.Shown.clear();
    set("26", "05", "26", "5");
    d.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(boxes.Saw("指定された期間の発着信履歴データを削除してもよろしいですか？\r\n\r\n"
                          "削除期間：2026年05月～2026年05月\r\n削除件数：3件"));
    EXPECT_TRUE(boxes.Saw("発着信履歴データを削除しました。"));
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "1");

    // No bounds: every call, counted.
    boxes.Shown.clear();
    set("", "", "", "");
    d.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(boxes.Saw("指定された期間の発着信履歴データを削除してもよろしいですか？\r\n\r\n"
                          "削除期間：全期間\r\n削除件数：1件"));
    EXPECT_EQ(f.Scalar("select count(*) from LOG"), "0");
}

TEST(Delete, TabGoesYearThenMonthOfEachDate)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    TfrmDelete d(*f.frm);
    d.show();
    // Focus checks need an active window, so the test waits for activation first.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.findChild<QWidget*>("EdtFromYear"));
    QStringList order;
    // Five Tab presses starting from the start year cover every field and both buttons.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        // An editable month box gives the focus to its line edit.
        if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
        order << (w ? w->objectName() : QString());
    }
    EXPECT_EQ(order, QStringList({"BoxFromMon", "EdtToYear", "BoxToMon", "btnOk", "btnClose"}));
}

namespace {
// The first row of sql as integers, in a database file (a backup copy)
// opened on its own.
QList<qint64> CountsInFile(TReportFixture& f, const QString& file, const QString& sql)
{
    // A separate connection to the copy uses the fixture's connection parameters, so the copy is
    // checked on its own and not through the live database.
    TFbDatabase db;
    db.DatabaseName = file;
    db.Params = f.dm->IBDatabase1.Params;
    const QList<qint64> out = TReportSql::Counts(db, sql);
    // Closed before returning so the copy file is not held open.
    db.Close();
    return out;
}
} // namespace

TEST(Backup, FolderProblemsAndRenamedCopies)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    const QString dir = TestEnv::FreshDataRoot();
    // A plain file gives a path that exists but is not a folder.
    QFile(dir + "/file").open(QIODevice::WriteOnly);
    const QString invalid = "バックアップ先が無効です。環境設定画面で有効なバックアップ先を確認設定してください。";
    // The three refused targets are an empty path, a missing folder and a file.
    for (const QString& folder : {QString(), dir + "/missing", dir + "/file"}) {
        f.settings->AutoBackupPath = folder;
        TMsgRecorder boxes;
        // The interactive call, given a parent, shows the invalid-folder box; the silent call also
        // fails but adds no box, so Shown stays at one.
        EXPECT_FALSE(AutoBackup(*f.settings, *f.dm, true, f.frm.get()));
        EXPECT_TRUE(boxes.Saw(invalid));
        EXPECT_FALSE(AutoBackup(*f.settings, *f.dm, false));
        EXPECT_EQ(boxes.Shown.size(), 1u);
    }
    // The refusal is also written to the log.
    EXPECT_TRUE(f.LogText().contains(invalid));

    f.settings->AutoBackupPath = dir;
    f.Calls("0312345678", 3);
    // The fixed clock supplies the time used in the rename suffix.
    TClockOverride clock(QDateTime(QDate(2024, 1, 31), QTime(17, 45, 2)));
    ASSERT_TRUE(AutoBackup(*f.settings, *f.dm, false));
    f.Calls("0312345678", 2);
    clock.Set(QDateTime(QDate(2024, 1, 31), QTime(18, 0, 0)));
    // The second backup renames the three-row copy with the clock time of this call in
    // yyyyMMdd_hhmmss form and then writes a new five-row copy.
    ASSERT_TRUE(AutoBackup(*f.settings, *f.dm, false));
    EXPECT_TRUE(QFileInfo::exists(dir + "/KURUDB.FDB"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/KURUDB.FDB_RENAME20240131_180000"));
    const QString log = f.LogText();
    EXPECT_TRUE(log.contains("FromFile=" + f.settings->DefaultDatabaseFile()));
    EXPECT_TRUE(log.contains("ToFile=" + dir + "/KURUDB.FDB"));
    EXPECT_TRUE(log.contains("ToBackFile=" + dir + "/KURUDB.FDB_RENAME20240131_180000"));
    EXPECT_TRUE(log.contains("TfrmMain.AutoBackup end"));
    // Each copy opens on its own with the rows of its moment.
    for (const auto& [file, rows] : {std::pair{QString("/KURUDB.FDB"), 5}, {"/KURUDB.FDB_RENAME20240131_180000", 3}}) {
        EXPECT_EQ(CountsInFile(f, dir + file, "select count(*) from LOG"), QList<qint64>{rows}) << file.toStdString();
    }
}

TEST(Backup, WhileCallsArriveTheCopyValidates)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // Enough data that the copy takes a while.
    f.Sql("execute block as declare i integer = 0; begin while (i < 150000) do begin "
          "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values (gen_id(SEQ_LOG_NO, 1), "
          "'2023/01/01', '03' || lpad(mod(:i, 5000), 8, '0'), '着信', lpad('', 300, 'x'), 1); i = i + 1; end end");
    const QString dir = TestEnv::FreshDataRoot();
    f.settings->AutoBackupPath = dir;
    const int before = f.Scalar("select count(*) from LOG").toInt();

    // Calls handed over continuously, 5 ms apart, while the backup runs (it
    // takes a few tens of milliseconds).
    int handed = 0;
    QTimer calls;
    // Each tick submits an incoming call, and the number cycles through 1000 values.
    QObject::connect(&calls, &QTimer::timeout, [&] {
        f.frm->SubmitIncomingCall(QStringLiteral("0901234%1").arg(handed++ % 1000, 4, 10, QLatin1Char('0')), QString(),
                                  1, QString());
    });
    calls.start(5);
    TMsgRecorder boxes;
    f.Find<QPushButton>("btnBackup")->click();
    // Calls counted when the click returns arrived while the backup ran.
    const int duringBackup = handed;
    // Waiting for more than five further calls shows that calls keep flowing after the backup.
    f.WaitFor([&] { return handed > duringBackup + 5; });
    calls.stop();
    f.WaitFor([&] { return !f.frm->RefreshBusy(); });
    EXPECT_TRUE(boxes.Saw("バックアップ完了しました。"));
    EXPECT_GT(duringBackup, 0) << "no call arrived during the backup";
    const int after = f.Scalar("select count(*) from LOG").toInt();
    EXPECT_GT(after, before);

    int rc = -1;
    // A full gfix validation of the copy must exit with 0 and print nothing.
    const QString check = TReportFixture::Run(
        "gfix", {"-v", "-full", "-user", "SYSDBA", "-password", "fbkey2468", dir + "/KURUDB.FDB"}, &rc);
    EXPECT_EQ(rc, 0) << check.toStdString();
    EXPECT_TRUE(check.trimmed().isEmpty()) << check.toStdString();
    const qint64 copied = CountsInFile(f, dir + "/KURUDB.FDB", "select count(*) from LOG").value(0);
    // The copy holds at least the rows present before the backup and no more than those present at
    // the end.
    EXPECT_GE(copied, before);
    EXPECT_LE(copied, after);
}

TEST(Backup, ALockLeftBehindIsEndedFirst)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    const QString dir = TestEnv::FreshDataRoot();
    f.settings->AutoBackupPath = dir;
    // A copy that never finished left the database locked: its main file
    // stopped there, the later calls are only in the .delta file.
    f.Sql("ALTER DATABASE BEGIN BACKUP");
    f.Calls("0312345678", 3);
    const QString database = f.dm->IBDatabase1.DatabaseName;
    ASSERT_TRUE(QFileInfo::exists(database + ".delta"));
    ASSERT_TRUE(AutoBackup(*f.settings, *f.dm, false));
    // A backup state of 0 means the lock was ended and the delta merged before copying.
    EXPECT_EQ(f.Scalar("select MON$BACKUP_STATE from MON$DATABASE"), "0");
    EXPECT_FALSE(QFileInfo::exists(database + ".delta"));
    // No temporary .part file is left in the target folder.
    EXPECT_FALSE(QFileInfo::exists(dir + "/KURUDB.FDB.part"));
    // The copy holds all three later calls and is itself not in the locked state.
    EXPECT_EQ(CountsInFile(f, dir + "/KURUDB.FDB", "select count(*), max(MON$BACKUP_STATE) from LOG, MON$DATABASE"),
              (QList<qint64>{3, 0}));
}

TEST(Backup, AtNormalExitWhenSwitchedOn)
{
    const QString dir = TestEnv::FreshDataRoot();
    {
        // Settings text in INI form turns automatic backup on; FormDestroy runs the normal exit
        // path that makes the copy.
        TReportFixture f(QStringLiteral("[BASIC]\nAUTO_BACKUP=1\nAUTO_BACKUP_PATH=%1\n").arg(dir).toUtf8());
        ASSERT_TRUE(f.Created);
        f.frm->FormDestroy();
    }
    EXPECT_TRUE(QFileInfo::exists(dir + "/KURUDB.FDB"));
    {
        // The folder exists here, so only the switched-off setting keeps the copy from being made.
        TReportFixture f(QStringLiteral("[BASIC]\nAUTO_BACKUP=0\nAUTO_BACKUP_PATH=%1/off\n").arg(dir).toUtf8());
        QDir().mkpath(dir + "/off");
        f.frm->FormDestroy();
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "/off/KURUDB.FDB"));
}

TEST(MainWindow, ReportButtonsOpenTheirWindows)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // The history date is the expected default date in the totals and export windows.
    f.frm->SetHistoryDate(QDate(2024, 3, 5));
    QStringList opened;
    // The responder handles each dialog instead of showing it, records its name and title, and
    // rejects it so that nothing is carried out.
    Msg::SetDialogResponder([&](QDialog& d) {
        opened << d.objectName() + ":" + d.windowTitle();
        if (d.objectName() == "frmTotal") {
            EXPECT_EQ(d.findChild<QDateEdit*>("dtpTo")->date(), QDate(2024, 3, 5));
        }
        if (d.objectName() == "frmExport") {
            EXPECT_EQ(d.findChild<QDateEdit*>("dtFromTai")->date(), QDate(2024, 3, 5));
        }
        return int(QDialog::Rejected);
    });
    for (const char* b : {"btnTotal", "btnExport", "btnDelete"}) f.Find<QPushButton>(b)->click();
    // Cleared so that later dialogs in the process are not intercepted.
    Msg::SetDialogResponder({});
    EXPECT_EQ(opened, (QStringList{"frmTotal:集計印刷", "frmExport:データ出力", "frmDelete:発着信履歴データ削除"}));
    const QString log = f.LogText();
    EXPECT_TRUE(log.contains("TfrmMain.btnPrintClick"));
    EXPECT_TRUE(log.contains("TfrmMain.BitDeleteClick"));
    // The backup button is visible on the main window.
    EXPECT_FALSE(f.Find<QPushButton>("btnBackup")->isHidden());
}
