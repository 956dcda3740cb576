/*
 * Exercises the widget helpers. The UiKit dialog rules make Enter move focus, colour the focused
 * box, set IME modes and centre dialogs. TStringGrid keeps one empty row and draws a mark column,
 * and TRecordPages frees record tabs. TRegistry restores window bounds and column widths. Shell,
 * file dialog, printing and clock calls are checked both live and through recorder or override
 * objects that act only while they are in scope. Window tests show real widgets and wait for
 * activation before they look at focus.
 */
#include "clock_u.h"
#include "record_tabs_u.h"
#include "string_grid_u.h"
#include "env_test_util.h"
#include "ui_kit_u.h"
#include "window_state_u.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// The widgets are made in member initialisers before the constructor body runs, so the layout and
// ApplyDialogRules see them in the order e1, c1, m1, e2, b1.
struct TDialog : QDialog
{
    QLineEdit* e1 = UiKit::MakeEdit(this, "edtOne", UiKit::TIme::Off);
    QComboBox* c1 = new QComboBox(this);
    QPlainTextEdit* m1 = new QPlainTextEdit(this);
    QLineEdit* e2 = UiKit::MakeEdit(this, "edtTwo", UiKit::TIme::Hiragana);
    QPushButton* b1 = UiKit::MakeButton(this, "btnOk", "OK(&O)", "登録します。");
    TDialog()
    {
        auto* v = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{e1, c1, m1, e2, b1}) v->addWidget(w);
        c1->addItems({"a", "b"});
        UiKit::ApplyDialogRules(this);
    }
};

// Sends one press and release of Return to the widget.
void PressEnter(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Return);
}
} // namespace

TEST(UiKit, ColoursAreGivenInBlueGreenRedOrder)
{
    // Bgr reads the low byte as red and the high byte as blue. So 0xC8C8FF gives red 0xFF, green
    // 0xC8 and blue 0xC8, which is (255, 200, 200).
    EXPECT_EQ(UiKit::Bgr(0xC8C8FF), QColor(255, 200, 200));
    EXPECT_EQ(UiKit::kActiveTabColor, QColor(166, 202, 240));
    EXPECT_EQ(UiKit::kSaveColor, QColor(0x80, 0xFF, 0x00));
}

TEST(UiKit, EnterMovesOnAndTheFocusedBoxIsPainted)
{
    TDialog d;
    // Taken before the box ever has focus, so the colour can be compared after focus leaves.
    const QColor base = d.e1->palette().color(QPalette::Base);
    d.show();
    d.activateWindow();
    // Focus events only arrive in an active window, so the test waits for activation before
    // setting focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.e1->setFocus();
    // Lets the focus-in handling repaint the palette before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.e1->palette().color(QPalette::Base), UiKit::kFocusColor);
    PressEnter(d.e1);
    EXPECT_EQ(QApplication::focusWidget(), d.c1);
    EXPECT_EQ(d.e1->palette().color(QPalette::Base), base); // back to the window colour
    PressEnter(d.c1);
    EXPECT_EQ(QApplication::focusWidget(), d.m1);
    PressEnter(d.m1); // a multi-line box takes Enter as a line break
    EXPECT_EQ(QApplication::focusWidget(), d.m1);
    EXPECT_EQ(d.m1->toPlainText(), "\n");
    // Enter keeps focus inside m1, so focus is moved to e2 directly. Enter in the last edit then
    // reaches the button.
    d.e2->setFocus();
    PressEnter(d.e2);
    EXPECT_EQ(QApplication::focusWidget(), d.b1);

    EXPECT_EQ(d.e1->property("imeMode").toString(), "close");
    EXPECT_FALSE(d.e1->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(d.e2->property("imeMode").toString(), "hira");
    EXPECT_EQ(d.b1->statusTip(), QStringLiteral("登録します。"));
}

TEST(UiKit, DialogOpensCentredOverItsParentAndKeepsItsSizeAsMinimum)
{
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    QDialog d(&parent);
    d.resize(300, 200);
    UiKit::ApplyDialogRules(&d);
    d.show();
    // Allows two pixels of rounding between the two frame centres.
    EXPECT_LE((d.frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(), 2);
    // The size at the time ApplyDialogRules runs becomes the minimum size.
    EXPECT_EQ(d.minimumSize(), QSize(300, 200));
}

TEST(StringGrid, KeepsOneEmptyRowAndReadsCellsByRowAndColumn)
{
    // The third column has an empty title, zero width and the hidden flag, yet AddRow still fills
    // it and Cell reads it.
    TStringGrid g(nullptr, "sgdTest", {{"番号", 80}, {"名前", 120}, {"", 0, true}});
    EXPECT_EQ(g.objectName(), "sgdTest");
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_FALSE(g.HasData());
    g.setCurrentCell(0, 0);
    EXPECT_EQ(g.SelectedRow(), -1); // the empty row is no data row
    EXPECT_TRUE(g.isColumnHidden(2));
    EXPECT_EQ(g.horizontalHeaderItem(1)->text(), QStringLiteral("名前"));

    // The first AddRow fills the empty placeholder row instead of appending, so two rows give a
    // rowCount of 2.
    g.AddRow({"0311112222", QStringLiteral("山田"), "7"});
    g.AddRow({"0322223333", QStringLiteral("鈴木"), "8"});
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.DataRowCount(), 2);
    EXPECT_EQ(g.Cell(1, 2), "8");
    g.setCurrentCell(1, 0);
    EXPECT_EQ(g.SelectedRow(), 1);
    g.SetCell(1, 1, QStringLiteral("佐藤"));
    EXPECT_EQ(g.Cell(1, 1), QStringLiteral("佐藤"));
    // Cells out of range read as an empty string.
    EXPECT_EQ(g.Cell(5, 5), QString());

    // Clearing goes back to the single empty row.
    g.ClearRows();
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.Cell(0, 0), QString());
}

TEST(StringGrid, MarkColumnDrawsTheMarkInsteadOfTheNumber)
{
    TStringGrid g(nullptr, "sgdMark", {{"日時", 60}, {"対応", 40}});
    g.SetMarkColumn(1, UiKit::MarkPixmap(UiKit::kMarkEdit));
    g.AddRow({"a", "17"});
    g.AddRow({"b", ""});
    g.resize(200, 120);
    // Counts reddish pixels, with red above 150 and blue below 80, in the row's mark-column cell
    // as drawn on screen.
    auto markPixels = [&](int row) {
        const QRect cell = g.visualItemRect(g.item(row, 1));
        const QImage img = g.viewport()->grab(cell).toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)).red() > 150 && QColor(img.pixel(x, y)).blue() < 80) ++n;
        return n;
    };
    // The value 17 is drawn as a mark, and the empty cell in row 1 draws none. Disabling the
    // column removes the mark from row 0 as well.
    EXPECT_GT(markPixels(0), 5);
    EXPECT_EQ(markPixels(1), 0);
    g.SetMarkColumnEnabled(false);
    EXPECT_EQ(markPixels(0), 0);
}

TEST(RecordTabs, FreeingARecordPageActivatesItsLeftNeighbour)
{
    // A customer view's pages: calls, handling list, then handling records.
    TRecordPages pages(2);
    for (const char* c : {"電話履歴", "対応履歴", "No.1          B", "No.2          B", " 新 規        E"})
        pages.addTab(new QWidget, QString::fromUtf8(c));
    pages.setCurrentIndex(2);
    // Only pages from index 2 on are record pages, as the last call below shows by leaving index 1
    // alone.
    pages.FreeRecordPage(3, 1); // not the active one
    EXPECT_EQ(pages.count(), 4);
    EXPECT_EQ(pages.currentIndex(), 2);
    // Freeing the active page moves to its left neighbour, index 1, even though a page remains to
    // its right.
    pages.FreeRecordPage(2, 1);
    EXPECT_EQ(pages.currentIndex(), 1);
    pages.FreeRecordPage(2, 1); // the only record page left
    EXPECT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.currentIndex(), 1);
    pages.FreeRecordPage(1, 1); // not a record page
    EXPECT_EQ(pages.count(), 2);
}

TEST(Registry, BoundsAndColumnWidthsComeBack)
{
    TestEnv::FreshDataRoot();
    // Points XDG_CONFIG_HOME at a folder under this run's root before any TRegistry exists.
    qputenv("XDG_CONFIG_HOME", (TestEnv::Root() + "/cfg-ui").toUtf8());
    QWidget w;
    w.setGeometry(30, 40, 500, 300);
    TStringGrid g(nullptr, "sgdW", {{"a", 50}, {"b", 60}});
    g.setColumnWidth(1, 99);
    {
        // The writer is scoped and synced, so the values are stored before a second TRegistry
        // reads them.
        TRegistry reg;
        reg.WriteBounds(&w, "frmTels");
        reg.WriteColumnWidths(&g, "frmTelsCol");
        reg.WriteInt("frmTelsLeft", 30000); // a monitor that is gone
        reg.Sync();
    }
    QWidget again;
    TStringGrid g2(nullptr, "sgdW", {{"a", 50}, {"b", 60}});
    TRegistry reg;
    // The stored left position lies off every screen, so the window lands at the origin but keeps
    // the saved size of 500 by 300.
    reg.ReadBounds(&again, "frmTels", QSize(400, 250), QSize(400, 250));
    reg.ReadColumnWidths(&g2, "frmTelsCol");
    EXPECT_EQ(again.pos(), QPoint(0, 0));
    EXPECT_EQ(again.size(), QSize(500, 300));
    EXPECT_EQ(g2.columnWidth(1), 99);
    // WriteBounds also stored a window state entry, which reads back as the text "1".
    EXPECT_EQ(reg.ReadText("frmTelsWindowState"), "1");
    // A missing flag returns the default it is given.
    EXPECT_TRUE(reg.ReadFlag("NoSuchFlag", true));
}

namespace {
// Lets the window work until done() or about 10 s.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QTest::qWait(10);
    // Checks once more after the loop, so a condition met right at the time limit still counts.
    return done();
}
} // namespace

TEST(Shell, AProgramStartsWithItsArgumentsInItsFolderAloneAndIsCollectedWhenItEnds)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QString program = dir.filePath("record.sh");
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Folder, session leader (own session) and the arguments, one a line.
    f.write("#!/bin/sh\n{ pwd; ps -o sid= -p $$ | tr -d ' '; printf '%s\\n' \"$@\"; } > out.tmp && mv out.tmp out.txt\n");
    f.close();
    // Owner execute rights are enough to run the script directly.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qint64 pid = 0;
    // The arguments hold shell syntax. They have to arrive verbatim, each as its own argument.
    ASSERT_TRUE(Shell::StartProgram(program, {"; rm -rf ~", "$(id)", "電話 03"}, dir.path(), &pid));
    // The script writes out.tmp and then renames it, so out.txt only appears once it is complete.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out); }));
    QFile got(out);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // Expected lines are the canonical folder, because pwd may resolve links, then the session id,
    // which equals the child's pid since the child leads its own session, then the three
    // arguments, and finally an empty string after the last newline.
    EXPECT_EQ(QString::fromUtf8(got.readAll()).split('\n'),
              QStringList({QDir(dir.path()).canonicalPath(), QString::number(pid), "; rm -rf ~", "$(id)", "電話 03", ""}));
    // No zombie stays behind once the program has ended.
    EXPECT_TRUE(WaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }));

    // A missing program and a missing working folder are both reported as false.
    EXPECT_FALSE(Shell::StartProgram(dir.filePath("no-such-program")));
    EXPECT_FALSE(Shell::StartProgram(program, {}, dir.filePath("no-such-folder")));
    EXPECT_TRUE(Shell::StartProgram("true")); // a bare name is looked for on PATH
}

TEST(Seams, ShellFileDialogsPrintingAndClockAnswerTests)
{
    {
        // While it lives, the recorder keeps each shell request, and with false each call reports
        // failure.
        TShellRecorder shell(false);
        EXPECT_FALSE(Shell::OpenUrl(QUrl("https://example.jp/?q=1")));
        EXPECT_FALSE(Shell::StartProgram("/bin/echo", {"; rm -rf ~", "$(id)"}));
        ASSERT_EQ(shell.Requests.size(), 2u);
        EXPECT_EQ(shell.Requests[1].Arguments, QStringList({"; rm -rf ~", "$(id)"}));
    }
    {
        // The one queued answer goes to the save dialog, and the folder dialog that follows comes
        // back empty.
        TFileDialogRecorder files({"/tmp/a.csv"});
        EXPECT_EQ(FileDlg::SaveFile(nullptr, QStringLiteral("名前を付けて保存"), "/tmp", "CSV (*.csv)"), "/tmp/a.csv");
        EXPECT_EQ(FileDlg::Folder(nullptr, QStringLiteral("フォルダ")), QString()); // cancelled
        ASSERT_EQ(files.Asked.size(), 2u);
        EXPECT_EQ(files.Asked[1].Kind, TFileDialogRequest::TKind::Folder);
    }
    {
        TPrintRecorder printed(TestEnv::FreshDataRoot());
        TPrintJob job{QStringLiteral("集計印刷"), QPageLayout::Landscape, [](QPrinter& p) {
                          QPainter painter(&p);
                          painter.drawText(100, 100, QStringLiteral("発着信"));
                      }};
        // Under the recorder, Preview leaves one file, whose first four bytes must be the PDF
        // signature.
        Printing::Preview(nullptr, job);
        ASSERT_EQ(printed.Files.size(), 1);
        QFile pdf(printed.Files[0]);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(4) == "%PDF");
    }
    {
        // Set moves Clock::Today across a month end while the override lives.
        TClockOverride clock(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)));
        EXPECT_EQ(Clock::Today(), QDate(2026, 2, 28));
        clock.Set(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        EXPECT_EQ(Clock::Today(), QDate(2026, 3, 1));
    }
    // After the override's scope ends, Today follows the real date again.
    EXPECT_EQ(Clock::Today(), QDate::currentDate());
}
