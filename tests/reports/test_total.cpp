// The statistics window: statements, warnings, options, the top-N cut, and
// both reports printed to PDF and read back.
#include "report_fixture.h"

#include "frm_search_u.h"
#include "frm_total_u.h"
#include "print_preview_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Looks a child widget up by object name; a miss records a non-fatal failure naming it and returns
// nullptr, which the callers here dereference at once.
template <class T> T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// One set of choices for the statistics window: Value and Item are the indexes of cbxValue and
// cbxItem, Kubun picks rbKubun0 to rbKubun2, and the All flags choose between the All and One
// radio buttons beside TelNo and CustTel.
struct TOptions
{
    int Value, Item, Kubun;
    bool TelAll;
    QString TelNo;
    bool CustAll;
    QString CustTel;
};

void Apply(TfrmTotal& t, const TOptions& o)
{
    Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(o.Value);
    Child<QComboBox>(&t, "cbxItem")->setCurrentIndex(o.Item);
    // The radio name is built from the number: Kubun 2 gives rbKubun2.
    Child<QRadioButton>(&t, QStringLiteral("rbKubun%1").arg(o.Kubun).toLatin1())->setChecked(true);
    Child<QLineEdit>(&t, "edtTelNo")->setText(o.TelNo);
    Child<QRadioButton>(&t, o.TelAll ? "rbTelAll" : "rbTelOne")->setChecked(true);
    Child<QLineEdit>(&t, "edtCustTel")->setText(o.CustTel);
    Child<QRadioButton>(&t, o.CustAll ? "rbCustAll" : "rbCustOne")->setChecked(true);
    // Every set uses the period from 2024-01-31 to 2024-02-29, which the expected statements show
    // as '01/31/24' and '02/29/24 23:59:59'.
    t.SetPeriod(QDate(2024, 1, 31), QDate(2024, 2, 29));
}
} // namespace

TEST(Total, StatementForEachOptionSet)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田");
    f.Cust(1, "0312345678", "山田商店");
    // The shared middle of every expected statement: the join to the phone book and the period,
    // whose end is pushed to 23:59:59 so the whole last day counts.
    const QString head = "from log g, tels t\r\nwhere g.TEL_NO=t.TEL_NO\r\n"
                         "and g.DT_FROM between '01/31/24' and '02/29/24 23:59:59'\r\n";
    // Cases: count by number with incoming calls, count by customer number with outgoing calls,
    // the call list with no type filter, and the call list for one number, which adds the TEL_NO
    // test before the type.
    const struct
    {
        TOptions Options;
        QString Sql;
    } cases[] = {
        {{1, 0, 0, true, "", true, ""},
         "select t.TEL_NO, max(t.CALLER) CALLER, \r\ncount(g.TEL_NO) TOTAL\r\n" + head +
             "and g.TEL_TYPE='着信'\r\ngroup by t.TEL_NO\r\norder by count(g.LOG_NO) desc"},
        {{1, 1, 1, true, "", true, ""},
         "select t.CUST_TEL_NON, max(t.CALLER) CALLER, \r\ncount(g.TEL_NO) TOTAL\r\n" + head +
             "and g.TEL_TYPE='発信'\r\ngroup by t.CUST_TEL_NON\r\norder by count(g.LOG_NO) desc"},
        {{0, 0, 2, true, "", true, ""}, "select g.*, t.CALLER\r\n" + head + "order by g.LOG_NO"},
        {{0, 0, 0, false, "0312345678", true, ""},
         "select g.*, t.CALLER\r\n" + head + "and g.TEL_NO='0312345678'\r\nand g.TEL_TYPE='着信'\r\norder by g.LOG_NO"},
    };
    for (const auto& c : cases) {
        // A fresh window per case, so no choice carries over from the case before.
        TfrmTotal t(*f.frm);
        Apply(t, c.Options);
        EXPECT_EQ(t.GetSqlStr(), c.Sql);
    }
    // None of the valid sets raised a message box.
    EXPECT_TRUE(f.rec.Shown.empty());
}

TEST(Total, WarningsStopTheReport)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田");
    // Cases: the single-number choice with an empty number, then with a number missing from the
    // phone book, then a top count of 0 in the by-number and in the by-customer item; each names
    // the field that should get the focus.
    const struct
    {
        TOptions Options;
        int TelNum, CustNum;
        QString Warning;
        const char* Focus;
    } cases[] = {
        {{0, 0, 0, false, "", true, ""}, 10, 10, "発着信電話番号を指定してください。", "edtTelNo"},
        {{0, 0, 0, false, "0399999999", true, ""}, 10, 10, "登録されている電話番号を指定してください。", "edtTelNo"},
        {{1, 0, 0, true, "", true, ""}, 0, 10, "上位表示件数を１以上で設定してください。", "edtTelNum"},
        {{1, 1, 0, true, "", true, ""}, 10, 0, "上位表示件数を１以上で設定してください。", "edtCustNum"},
    };
    for (const auto& c : cases) {
        TfrmTotal t(*f.frm);
        // Shown, since each case checks where the focus lands after the warning.
        t.show();
        Apply(t, c.Options);
        // Set after Apply, so these values replace the spin boxes' default of 10.
        Child<QSpinBox>(&t, "edtTelNum")->setValue(c.TelNum);
        Child<QSpinBox>(&t, "edtCustNum")->setValue(c.CustNum);
        // A recorder per case, so Shown holds only this case's box.
        TMsgRecorder boxes;
        // GetSqlStr answers a warning with an empty statement.
        EXPECT_EQ(t.GetSqlStr(), QString());
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, c.Warning);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgKind::Warning);
        EXPECT_EQ(t.focusWidget(), t.findChild<QWidget*>(c.Focus)) << c.Focus;
    }
    // Customer cases need the list of own customers' numbers.
    {
        TfrmTotal t(*f.frm);
        Apply(t, {1, 1, 0, true, "", true, ""});
        // In count mode the single choice is off; enable it as list mode would.
        Child<QRadioButton>(&t, "rbCustOne")->setEnabled(true);
        Child<QRadioButton>(&t, "rbCustOne")->setChecked(true);
        TMsgRecorder boxes;
        EXPECT_EQ(t.GetSqlStr(), QString());
        EXPECT_TRUE(boxes.Saw("顧客を指定してください。"));
        // This number is in the phone book, but no customer row has it in this test, so it is not
        // a registered customer.
        Child<QLineEdit>(&t, "edtCustTel")->setText("0312345678");
        EXPECT_EQ(t.GetSqlStr(), QString());
        EXPECT_TRUE(boxes.Saw("登録されている顧客を指定してください。"));
    }
}

TEST(Total, OptionsDefaultsEnablingAndRoundTrip)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    {
        // A new window starts in count mode, by number, with incoming calls, all numbers and no
        // top-N cut, with 10 as the count.
        TfrmTotal t(*f.frm);
        EXPECT_EQ(t.windowTitle(), "集計印刷");
        EXPECT_EQ(Child<QComboBox>(&t, "cbxValue")->currentText(), "通話回数");
        EXPECT_EQ(Child<QComboBox>(&t, "cbxItem")->currentText(), "発着信電話番号別");
        EXPECT_TRUE(Child<QRadioButton>(&t, "rbKubun0")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(&t, "rbTelAll")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(&t, "chkTelTop")->isChecked());
        EXPECT_EQ(Child<QSpinBox>(&t, "edtTelNum")->value(), 10);
        EXPECT_FALSE(Child<QLineEdit>(&t, "edtTelNo")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(&t, "grpCust")->isEnabled());
        // List mode: by number only, no top-N, single numbers allowed.
        Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(0);
        EXPECT_FALSE(Child<QComboBox>(&t, "cbxItem")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(&t, "chkTelTop")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(&t, "edtTelNo")->isEnabled());
        // Count mode by customer turns the customer group on and the number group off.
        Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(1);
        Child<QComboBox>(&t, "cbxItem")->setCurrentIndex(1);
        EXPECT_TRUE(Child<QWidget>(&t, "grpCust")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(&t, "grpTel")->isEnabled());
        Child<QCheckBox>(&t, "chkCustTop")->setChecked(true);
        // A negative count is kept as typed, both in the spin box and in the stored settings.
        Child<QSpinBox>(&t, "edtCustNum")->setValue(-5);
        Child<QRadioButton>(&t, "rbKubun2")->setChecked(true);
        // Closing with reject() still stores the choices, which the settings and a second window
        // then show.
        t.reject();
    }
    EXPECT_EQ(f.settings->ReadText("TOTAL", "ITEM"), "1");
    EXPECT_EQ(f.settings->ReadText("TOTAL", "CUST_NUM"), "-5");
    TfrmTotal again(*f.frm);
    EXPECT_EQ(Child<QComboBox>(&again, "cbxItem")->currentIndex(), 1);
    EXPECT_TRUE(Child<QCheckBox>(&again, "chkCustTop")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(&again, "edtCustNum")->value(), -5);
    EXPECT_TRUE(Child<QRadioButton>(&again, "rbKubun2")->isChecked());
}

TEST(Total, ReferenceButtonsAndNames)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田");
    f.Cust(1, "0355554444", "鈴木商事");
    TfrmTotal t(*f.frm);
    Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(0);
    QList<int> modes;
    // The picker hook stands in for the search dialog: it records the mode it is asked for and
    // always returns the same number.
    t.SearchPick = [&](QWidget*, int mode) {
        modes << mode;
        return QStringLiteral("0312345678");
    };
    // A pick fills the number, looks its name up in the phone book and switches to the
    // single-number choice.
    Child<QPushButton>(&t, "btnTelRef")->click();
    EXPECT_EQ(Child<QLineEdit>(&t, "edtTelNo")->text(), "0312345678");
    EXPECT_EQ(Child<QLabel>(&t, "lblTelName")->text(), "山田");
    EXPECT_TRUE(Child<QRadioButton>(&t, "rbTelOne")->isChecked());
    // Customers are picked in mode 2 (3 with the external customer database).
    Child<QWidget>(&t, "grpCust")->setEnabled(true);
    Child<QPushButton>(&t, "btnCustRef")->setEnabled(true);
    Child<QPushButton>(&t, "btnCustRef")->click();
    EXPECT_EQ(modes, (QList<int>{0, 2}));
    auto* cust = Child<QLineEdit>(&t, "edtCustTel");
    cust->setText("0355554444");
    // In Qt, setText does not emit textEdited, so the signal is sent by hand to run the
    // customer-name lookup.
    emit cust->textEdited(cust->text());
    EXPECT_EQ(Child<QLabel>(&t, "lblCustName")->text(), "鈴木商事");
}

// The reference buttons open the real search dialog in the phone-book or
// customer mode and take the chosen row's number; cancel leaves the box alone.
TEST(Total, ReferenceButtonsPickThroughTheSearchDialog)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田");
    f.Cust(1, "0355554444", "鈴木商事");
    TfrmTotal t(*f.frm);
    Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(0);
    QList<TSearchMode> modes;
    bool accept = true;
    // The responder drives the real search dialog: a left match on 03 in the first search item,
    // then the first result row; accept decides whether that row is taken.
    Msg::SetDialogResponder([&](QDialog& d) {
        auto* s = qobject_cast<TfrmSearch*>(&d);
        if (!s) return int(QDialog::Rejected);
        modes << s->Mode();
        s->cbxItem->setCurrentIndex(0);
        s->rbLeft->setChecked(true);
        s->edtValue->setText(QStringLiteral("03"));
        s->btnSearch->click();
        s->sgdSearch->setCurrentCell(0, 0);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    // The phone book and the customer table each hold one number starting with 03 here, so the
    // first row is that number.
    Child<QPushButton>(&t, "btnTelRef")->click();
    EXPECT_EQ(Child<QLineEdit>(&t, "edtTelNo")->text(), "0312345678");
    EXPECT_EQ(Child<QLabel>(&t, "lblTelName")->text(), "山田");
    Child<QWidget>(&t, "grpCust")->setEnabled(true);
    Child<QPushButton>(&t, "btnCustRef")->setEnabled(true);
    Child<QPushButton>(&t, "btnCustRef")->click();
    EXPECT_EQ(Child<QLabel>(&t, "lblCustName")->text(), "鈴木商事");
    // From here the dialog is cancelled: the typed number must stay, and the third open must still
    // be recorded in Tels mode.
    accept = false;
    Child<QLineEdit>(&t, "edtTelNo")->setText("0399999999");
    Child<QPushButton>(&t, "btnTelRef")->click();
    Msg::SetDialogResponder({});
    EXPECT_EQ(Child<QLineEdit>(&t, "edtTelNo")->text(), "0399999999");
    EXPECT_EQ(modes, (QList<TSearchMode>{TSearchMode::Tels, TSearchMode::Cust, TSearchMode::Tels}));
}

TEST(Total, TopNCutAndOthersRow)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // Five numbers with 9, 7, 5, 2 and 1 calls, in falling order, so the expected rows follow the
    // order of insertion.
    const int counts[] = {9, 7, 5, 2, 1};
    for (int i = 0; i < 5; ++i) {
        const QString no = QStringLiteral("03000000%1").arg(i);
        // (the name goes into the statement as it stands, its quote doubled)
        f.Tel(no, i == 2 ? QStringLiteral("O''Hara") : QStringLiteral("発信者%1").arg(i));
        f.Calls(no, counts[i]);
    }
    f.Calls("0399999999", 4); // not in the phone book: never counted
    TfrmTotal t(*f.frm);
    t.SetPeriod(QDate(2024, 1, 15), QDate(2024, 1, 15));
    // The statement for the default choices, built once and reused for every cut.
    const QString sql = t.GetSqlStr();
    const struct
    {
        // N = 3 keeps the top three and folds the rest (2 + 1 = 3 calls) into one row with number
        // '-' and name その他; N = 5 equals the count of numbers, so nothing is folded; N = -1
        // applies no cut.
        int N;
        QStringList Rows;
    } cases[] = {
        {3, {"030000000/発信者0/9", "030000001/発信者1/7", "030000002/O'Hara/5", "-/その他/3"}},
        {5, {"030000000/発信者0/9", "030000001/発信者1/7", "030000002/O'Hara/5", "030000003/発信者3/2",
             "030000004/発信者4/1"}},
        {-1, {"030000000/発信者0/9", "030000001/発信者1/7", "030000002/O'Hara/5", "030000003/発信者3/2",
              "030000004/発信者4/1"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const TPrint& p : t.TotalTops(c.N, sql)) got << p.TEL_NO + "/" + p.CALLER + "/" + QString::number(p.TOTAL);
        EXPECT_EQ(got, c.Rows) << c.N;
        // PRINT1 holds exactly the rows returned, so each call replaces what the call before left
        // there.
        EXPECT_EQ(f.Scalar("select count(*) from PRINT1"), QString::number(c.Rows.size()));
    }
    // After the uncut run there is no その他 row, and Scalar gives an empty string when no row
    // matches.
    EXPECT_EQ(f.Scalar("select TOTAL from PRINT1 where CALLER = 'その他'"), "");
    // The 3-cut runs again so the stored totals can be checked.
    t.TotalTops(3, sql);
    EXPECT_EQ(f.Scalar("select TOTAL from PRINT1 where TEL_NO = '-'"), "3");
    // The phone-book name is O'Hara; in SQL its quote is doubled.
    EXPECT_EQ(f.Scalar("select TOTAL from PRINT1 where CALLER = 'O''Hara'"), "5");
    // Each row is logged as the statement that stands for it.
    const QString log = f.LogText();
    EXPECT_TRUE(log.contains("TdmCmn.InsertPrint\r\n"));
    // The logged statement shows the name with its quote doubled and the total unquoted.
    EXPECT_TRUE(log.contains("strSql=insert into PRINT1 (TEL_NO, CALLER, TOTAL) values ('030000002', 'O''Hara', 5)"));
    EXPECT_TRUE(log.contains("strSql=insert into PRINT1 (TEL_NO, CALLER, TOTAL) values ('-', 'その他', 3)"));

    // By customer: numbers without a customer form one group, key "　".
    Child<QComboBox>(&t, "cbxItem")->setCurrentIndex(1);
    // No customer rows exist in this test, so all five numbers fall into the single no-customer
    // group.
    QStringList keys;
    for (const TPrint& p : t.TotalTops(-1, t.GetSqlStr())) keys << p.TEL_NO;
    EXPECT_EQ(keys, QStringList{"　"});
}

TEST(Total, CountReportPrintsPagesWithJapaneseText)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    // 31 numbers: 30 rows fill page 1, the 31st and the sum go to page 2.
    for (int i = 0; i < 31; ++i) {
        const QString no = QStringLiteral("0312%1").arg(i, 6, 10, QLatin1Char('0'));
        f.Tel(no, QStringLiteral("株式会社テスト%1").arg(i));
        // Counts run from 40 down to 10, so 0312000030, with 10 calls, is row 31 on page 2.
        f.Calls(no, 40 - i);
    }
    f.Calls("0312000000", 1, "2024/01/15 23:59:59"); // the end day counts whole
    // This call falls outside the period, so 0312000000 ends with 41 calls and the sum is 775 (10
    // through 40) plus 1, which gives 776.
    f.Calls("0312000000", 1, "2024/01/16 00:00:00");
    // The fixed clock supplies the print time that appears on each page.
    TClockOverride clock(QDateTime(QDate(2024, 2, 1), QTime(9, 30, 0)));
    const QString dir = TestEnv::FreshDataRoot();
    TPrintRecorder printed(dir);
    TfrmTotal t(*f.frm);
    t.SetPeriod(QDate(2024, 1, 15), QDate(2024, 1, 15));
    Child<QPushButton>(&t, "btnPrint")->click();
    ASSERT_EQ(printed.Files.size(), 1);
    EXPECT_EQ(printed.Actions.at(0), Printing::TAction::Preview);
    const QString text = TReportFixture::PdfText(printed.Files.at(0));
    // pdftotext ends each page with a form feed, so splitting on it yields the pages.
    const QStringList pages = text.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2) << text.toStdString();
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(pages[p].contains("発着信電話番号別"));
        EXPECT_TRUE(pages[p].contains("2024/02/01 09:30:00"));
        // The page number followed by ページ: '2 ページ' on the second page.
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("\\b%1\\s*ページ").arg(p + 1))));
        EXPECT_TRUE(pages[p].contains("電話番号"));
        EXPECT_TRUE(pages[p].contains("通話回数[回]"));
    }
    EXPECT_TRUE(pages[0].contains(QRegularExpression("1\\s+0312000000\\s+株式会社テスト0\\s+41")));
    EXPECT_TRUE(pages[1].contains(QRegularExpression("31\\s+0312000030\\s+株式会社テスト30\\s+10")));
    EXPECT_TRUE(pages[1].contains(QRegularExpression("合計：\\s+776")));
    EXPECT_FALSE(pages[0].contains("合計："));

    // Japanese glyphs are drawn: the title area of page 1 has dark pixels.
    const QString png = dir + "/page";
    // Page 1 is rendered at 50 dpi; pdftoppm appends -1 to the prefix for page one.
    TReportFixture::Run("pdftoppm", {"-r", "50", "-f", "1", "-l", "1", "-png", printed.Files.at(0), png});
    QImage img(png + "-1.png");
    ASSERT_FALSE(img.isNull());
    int dark = 0;
    // Counts pixels with gray below 128 in the band from 3 % to 8 % down the page, across its
    // middle third.
    for (int y = int(img.height() * 0.03); y < int(img.height() * 0.08); ++y)
        for (int x = img.width() / 3; x < img.width() * 2 / 3; ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    // pdffonts must list a font whose name contains IPA.
    EXPECT_TRUE(TReportFixture::Run("pdffonts", {printed.Files.at(0)}).contains("IPA"));
}

TEST(Total, CallListReportIsLandscapeWithMemoOnOneLine)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田太郎");
    // Two outgoing calls whose memo holds a CR LF; the report prints the memo joined on one line,
    // once per call.
    f.Calls("0312345678", 2, "2024/01/15 10:00:00", "発信", "折り返し\r\n連絡");
    f.Calls("0399999999", 1); // not in the phone book
    TPrintRecorder printed(TestEnv::FreshDataRoot());
    TfrmTotal t(*f.frm);
    Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(0);
    Child<QRadioButton>(&t, "rbKubun2")->setChecked(true);
    t.SetPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
    Child<QPushButton>(&t, "btnPrint")->click();
    ASSERT_EQ(printed.Files.size(), 1);
    const QString text = TReportFixture::PdfText(printed.Files.at(0));
    EXPECT_TRUE(text.contains("発着信日時"));
    EXPECT_TRUE(text.contains("発着信区分"));
    EXPECT_EQ(text.count("折り返し連絡"), 2);
    EXPECT_TRUE(text.contains(QRegularExpression("2024/01/15 10:00:01\\s+0312345678\\s+山田太郎\\s+発信\\s+1")));
    EXPECT_FALSE(text.contains("0399999999"));
    // 842 x 595 points is A4 (297 x 210 mm) on its side, the landscape page.
    EXPECT_TRUE(TReportFixture::Run("pdfinfo", {printed.Files.at(0)}).contains("842 x 595"));
}

namespace {
// One word of the page with its box converted to millimetres.
struct TWord
{
    QString Text;
    double Left, Top, Right, Bottom; // millimetres from the paper's top left
};

// The words of a PDF's first page where pdftotext -bbox finds them.
QList<TWord> Words(const QString& pdf)
{
    // pdftotext -bbox writes XHTML with one word element per word and its box in points; the match
    // below takes xMin, yMin, xMax and yMax in that order, and the text as written.
    const QString html =
        TReportFixture::Run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<TWord> out;
    // Points to millimetres: 72 pt is 25.4 mm, so 141.7 pt gives about 50 mm.
    const double mm = 25.4 / 72;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(5), m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                    m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
    }
    return out;
}

// Returns the first word equal to the text; on a miss the failure is recorded and a zeroed word
// comes back, so the callers' distance checks fail instead of crashing.
TWord Find(const QList<TWord>& words, const QString& text)
{
    for (const TWord& w : words)
        if (w.Text == text) return w;
    ADD_FAILURE() << "no word " << text.toStdString();
    return {};
}

// The thick rules of page 1 at 10 pixels per millimetre: for each, its
// middle row and its first and last dark column, in millimetres.
QList<QRectF> ThickRules(const QString& pdf)
{
    QTemporaryDir tmp(TestEnv::Root() + "/rules-XXXXXX");
    // 254 dpi is 10 pixels per millimetre (254 / 25.4), so a pixel index divided by 10 is
    // millimetres.
    TReportFixture::Run("pdftoppm", {"-r", "254", "-gray", "-f", "1", "-l", "1", "-png", pdf, tmp.path() + "/p"});
    const QImage img(tmp.path() + "/p-1.png");
    EXPECT_FALSE(img.isNull());
    QList<QRectF> rules;
    int runStart = -1;
    // The loop runs one row past the image with no dark pixels, so a rule that touches the bottom
    // edge still ends its run.
    for (int y = 0; y <= img.height(); ++y) {
        int dark = 0, first = -1, last = -1;
        if (y < img.height())
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    ++dark;
                    if (first < 0) first = x;
                    last = x;
                }
        // A rule row is dark over most of the width between its ends.
        const bool rule = dark > img.width() / 2 && dark > (last - first) * 9 / 10;
        // On a 2100-pixel-wide page, 1900 dark pixels between columns 100 and 1999 pass both tests
        // (more than 1050 and more than 1709), while a line of text leaves gaps and fails the
        // second.
        if (rule && runStart < 0) runStart = y;
        if (!rule && runStart >= 0) {
            // A run of consecutive rule rows is one rule; its middle row is measured, and r + 1
            // takes the far side of the last dark pixel.
            const int mid = (runStart + y - 1) / 2;
            int l = -1, r = -1;
            for (int x = 0; x < img.width(); ++x) {
                if (qGray(img.pixel(x, mid)) >= 128) continue;
                if (l < 0) l = x;
                r = x;
            }
            rules.append(QRectF(QPointF(l / 10.0, mid / 10.0), QPointF((r + 1) / 10.0, mid / 10.0)));
            runStart = -1;
        }
    }
    return rules;
}
} // namespace

TEST(Total, ReportsSitOnTheMillimetresFromThePaperEdge)
{
    const QString dir = TestEnv::FreshDataRoot();
    TPrintRecorder printed(dir);
    const QDateTime at(QDate(2024, 2, 1), QTime(9, 30));
    // Both reports are built straight from rows, with no window or database, and previewed into
    // the recorder's folder.
    TfrmPrint1 counts;
    Printing::Preview(nullptr, counts.Job({TPrint{"0312345678", "山田", 5}}, at));
    TfrmPrint2 list;
    TCallListRow row;
    row.DT_FROM = QDateTime(QDate(2024, 1, 15), QTime(10, 0));
    row.TEL_NO = "0312345678";
    row.TEL_MEMO = "メモ本文";
    Printing::Preview(nullptr, list.Job({row}, at));
    ASSERT_EQ(printed.Files.size(), 2);

    // The margin is 10 mm from the paper's edge; positions inside it.
    const struct
    {
        int File;
        QString Word;
        double Left, Right; // expected edge (the other one is 0)
    } words[] = {
        {0, "電話番号", 49.2, 0}, {0, "名前", 88.8, 0},  {0, "NO", 0, 33.5},   {0, "通話回数[回]", 0, 171.1},
        {0, "0312345678", 49.2, 0}, {0, "5", 0, 171.1}, {1, "発着信日時", 12.6, 0}, {1, "メモ", 170.1, 0},
        {1, "メモ本文", 170.9, 0},
    };
    const QList<TWord> page[] = {Words(printed.Files[0]), Words(printed.Files[1])};
    for (const auto& w : words) {
        const TWord got = Find(page[w.File], w.Word);
        // A positive Left selects the left-edge check; otherwise the right edge is compared, each
        // within 0.5 mm.
        if (w.Left > 0) EXPECT_NEAR(got.Left, w.Left, 0.5) << w.Word.toStdString();
        else EXPECT_NEAR(got.Right, w.Right, 0.5) << w.Word.toStdString();
    }
    // Headings at 15.3 mm (portrait) and 13.8 mm (landscape) below the margin.
    EXPECT_NEAR(Find(page[0], "電話番号").Top, 25.3, 0.8);
    // Both tops include the 10 mm margin: 10 + 15.3 = 25.3 and 10 + 13.8 = 23.8.
    EXPECT_NEAR(Find(page[1], "メモ").Top, 23.8, 0.8);

    // The thick rules run across the full width between the side margins.
    const struct
    {
        // Each page has two thick rules at the given heights; they start at the 10 mm left margin
        // and end 10 mm from the right edge: at 200 of the 210 mm portrait width and at 287 of the
        // 297 mm landscape width.
        int File;
        QList<double> Ys;
        double Right;
    } rules[] = {{0, {20.6, 31.2}, 200}, {1, {20.6, 28.8}, 287}};
    for (const auto& r : rules) {
        const QList<QRectF> got = ThickRules(printed.Files[r.File]);
        ASSERT_EQ(got.size(), r.Ys.size()) << r.File;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].top(), r.Ys[i], 0.3) << r.File;
            EXPECT_NEAR(got[i].left(), 10, 0.5) << r.File;
            EXPECT_NEAR(got[i].right(), r.Right, 0.5) << r.File;
        }
    }
}

TEST(Total, AnEmptyResultPrintsNothingAndSaysSo)
{
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.Tel("0312345678", "山田太郎");
    // A 2023 call lies outside the 2024 period, so both modes find nothing.
    f.Calls("0312345678", 2, "2023/01/15 10:00:00");
    TPrintRecorder printed(TestEnv::FreshDataRoot());
    // Count mode (1), then list mode (0).
    for (int value : {1, 0}) {
        SCOPED_TRACE(value);
        TfrmTotal t(*f.frm);
        Child<QComboBox>(&t, "cbxValue")->setCurrentIndex(value);
        t.SetPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
        TMsgRecorder boxes;
        Child<QPushButton>(&t, "btnPrint")->click();
        // The recorder sees no print action for either mode.
        EXPECT_TRUE(printed.Actions.empty());
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgKind::Information);
        EXPECT_EQ(boxes.Shown[0].Text, "指定された条件に該当する発着信履歴データはありません。");
    }
    // A job of no pages writes no page.
    TfrmPrint1 report;
    // ToPdf returns false for a job with no rows.
    EXPECT_FALSE(Printing::ToPdf(report.Job({}, QDateTime::currentDateTime()), TestEnv::FreshDataRoot() + "/none.pdf"));
}

TEST(Preview, Zoom100KeepsThePageShown)
{
    QList<TPrint> rows;
    // 65 rows make three pages, 30, 30 and 5, as the next test's page count confirms.
    for (int i = 0; i < 65; ++i) rows << TPrint{QStringLiteral("03%1").arg(i), QStringLiteral("名前%1").arg(i), 100 - i};
    TfrmPrint1 report;
    const TPrintJob job = report.Job(rows, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    bool ran = false;
    Msg::SetDialogResponder([&](QDialog& d) {
        auto* p = qobject_cast<TfrmPreview*>(&d);
        if (!p) return int(QDialog::Rejected);
        ran = true;
        p->resize(900, 700);
        // Shown, with events processed, so the view has its real size before page positions are
        // measured.
        p->show();
        QCoreApplication::processEvents();
        auto* view = p->findChild<QGraphicsView*>();
        EXPECT_NE(view, nullptr);
        if (!view) return int(QDialog::Rejected);
        // The page's top edge in view pixels (pages are the scene's items
        // of page size, top to bottom).
        auto pageTop = [&](int page) {
            // Tops are sorted and duplicates dropped, so several page-sized items at the same top
            // count as one page; an index past the list maps scene top 0.
            QList<double> tops;
            for (QGraphicsItem* item : view->scene()->items())
                if (item->boundingRect().height() > 100) tops << item->sceneBoundingRect().top();
            std::sort(tops.begin(), tops.end());
            tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
            return view->mapFromScene(QPointF(0, tops.value(page - 1))).y();
        };
        // Move to page 2 first; each zoom step must keep it current and keep its top in the upper
        // quarter of the viewport.
        p->findChild<QPushButton*>("btnNext")->click();
        for (const char* zoom : {"btnZoom100", "btnZoomWidth", "btnZoom100"}) {
            SCOPED_TRACE(zoom);
            p->findChild<QPushButton*>(zoom)->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(p->CurrentPage(), 2);
            // The top of page 2 is in view, near the top of the view.
            const int top = pageTop(2);
            EXPECT_GE(top, 0);
            EXPECT_LT(top, view->viewport()->height() / 4);
        }
        return int(QDialog::Rejected);
    });
    Printing::Preview(nullptr, job);
    Msg::SetDialogResponder({});
    EXPECT_TRUE(ran);
}

TEST(Preview, PagesZoomPrintRangeAndPdf)
{
    const QString dir = TestEnv::FreshDataRoot();
    QList<TPrint> rows;
    for (int i = 0; i < 65; ++i) rows << TPrint{QStringLiteral("03%1").arg(i), QStringLiteral("名前%1").arg(i), 100 - i};
    TfrmPrint1 report;
    const TPrintJob job = report.Job(rows, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    // Answers the save-file dialog with saved.pdf when Save PDF is pressed.
    TFileDialogRecorder files({dir + "/saved.pdf"});
    bool ran = false;
    Msg::SetDialogResponder([&](QDialog& d) {
        // The print dialog is answered by sending the output to a PDF with only page 2 selected.
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(dir + "/printed.pdf");
            print->printer()->setPrintRange(QPrinter::PageRange);
            print->printer()->setPageRanges(QPageRanges::fromString("2"));
            return int(QDialog::Accepted);
        }
        auto* p = qobject_cast<TfrmPreview*>(&d);
        if (!p) return int(QDialog::Rejected);
        ran = true;
        p->show();
        EXPECT_EQ(p->PageCount(), 3);
        EXPECT_EQ(p->CurrentPage(), 1);
        p->findChild<QPushButton*>("btnLast")->click();
        EXPECT_EQ(p->CurrentPage(), 3);
        p->findChild<QPushButton*>("btnPrior")->click();
        EXPECT_EQ(p->CurrentPage(), 2);
        p->findChild<QPushButton*>("btnFirst")->click();
        // First, then Next, lands on page 2 again; the print and save buttons run from there.
        p->findChild<QPushButton*>("btnNext")->click();
        EXPECT_EQ(p->CurrentPage(), 2);
        EXPECT_EQ(p->findChild<QLabel*>("lblPage")->text(), "2 / 3");
        for (const char* zoom : {"btnZoom100", "btnZoomWidth", "btnZoomPage"}) p->findChild<QPushButton*>(zoom)->click();
        p->findChild<QPushButton*>("btnPrint")->click();
        p->findChild<QPushButton*>("btnSavePdf")->click();
        return int(QDialog::Rejected);
    });
    Printing::Preview(nullptr, job);
    Msg::SetDialogResponder({});
    ASSERT_TRUE(ran);
    const QString printed = TReportFixture::PdfText(dir + "/printed.pdf");
    // pdftotext writes one form feed per page, so one feed means one page; the full save has
    // three.
    EXPECT_EQ(printed.count(QChar('\f')), 1) << printed.toStdString(); // one page: page 2 only
    EXPECT_TRUE(printed.contains(QRegularExpression("\\b2\\s*ページ")));
    EXPECT_FALSE(printed.contains(QRegularExpression("\\b1\\s*ページ")));
    const QString saved = TReportFixture::PdfText(dir + "/saved.pdf");
    EXPECT_EQ(saved.count(QChar('\f')), 3);
    EXPECT_TRUE(saved.contains("合計："));
}
