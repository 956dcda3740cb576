// The customer view in tabs of the main window, on a real database.
#include "check_date_u.h"
#include "clock_u.h"
#include "cust_fixture.h"
#include "cust_option_grid_u.h"
#include "name_edit_u.h"
#include "frm_search_u.h"
#include "frm_tels_u.h"
#include "postal_import_u.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Sets only the two boxes a save requires, the representative number and the customer name, and
// leaves every other field as it was, so one view can be refilled between attempts.
void Fill(TfraCust* v, const QString& tel, const QString& name)
{
    v->edtCustTel->setText(tel);
    v->edtCustName->setText(name);
}
} // namespace

// Each case opens one number and checks the tab it lands on. The caption is the number padded to
// fifteen characters, then B for a loaded record or E for one being edited, or a fixed new-record
// text when the number is empty.
TEST(CustView, OpeningRules)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Customer("03-1111-0000", QStringLiteral("山田商店"));       // representative 0311110000
    f.Tels("0311110001", "0311110000", QStringLiteral("山田商店 (子番号)"));
    f.Tels("0322220000", "", QStringLiteral("未登録の人"));       // no representative number
    f.Customer("0333330000", QStringLiteral("鈴木工業"));         // no phone-book row
    // One opening: the number passed to OpenCustTab, the expected tab text, and the name and
    // representative number the view must show; an empty name means no customer was loaded.
    struct Case
    {
        const char* number;
        const char* caption;
        const char* name;
        const char* custTel;
    } cases[] = {
        {"0311110001", "0311110000     B", "山田商店", "03-1111-0000"}, // child number leads to the customer
        {"0322220000", " 新 規           E", "", ""},                   // empty representative: blank new record
        {"0333330000", "0333330000     B", "鈴木工業", "0333330000"},   // customer without phone-book row
        {"0344440000", "0344440000     E", "", "0344440000"},         // nobody: new record with the number
    };
    for (const Case& c : cases) {
        // OpenCustTab returns the index of the tab it opened or brought forward, which must also
        // be the current page.
        const int index = f.frm->OpenCustTab(c.number);
        EXPECT_EQ(f.Pages()->currentIndex(), index) << c.number;
        EXPECT_EQ(f.Pages()->tabText(index), QString::fromUtf8(c.caption)) << c.number;
        EXPECT_EQ(f.View()->edtCustName->text(), QString::fromUtf8(c.name)) << c.number;
        EXPECT_EQ(f.View()->edtCustTel->text(), QString::fromUtf8(c.custTel)) << c.number;
    }
    // Counted after the four cases so the reopenings below can be shown to add no tab.
    const int pages = f.Pages()->count();
    // Same number twice: the open tab, when the number reaches a customer.
    EXPECT_EQ(f.frm->OpenCustTab("0311110001"), 2);
    EXPECT_EQ(f.frm->OpenCustTab("0333330000"), 4);
    EXPECT_EQ(f.frm->FindCustPageIndex("0311110000"), 2);
    EXPECT_EQ(f.Pages()->count(), pages);
    // A number that is nobody's gets a new tab every time.
    f.frm->OpenCustTab("0344440000");
    // The unknown number was already open from the last case, yet opening it again still adds a
    // tab, since no customer row ties the two together.
    EXPECT_EQ(f.Pages()->count(), pages + 1);
    // FindCustPageIndex writes its result to the log, here the reuse of tab 2.
    EXPECT_TRUE(f.LogText().contains("TfrmMain.FindCustPageIndex=2"));
}

TEST(CustView, SaveNewRefuseDuplicateAndFollowPhoneBook)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Tels("0355550000", "", QStringLiteral("古い名前"), QStringLiteral("ふるい"));
    // The calls are stored out of date order, so the call list below proves it sorts newest first
    // rather than by insertion.
    f.Call("0355550000", QDateTime(QDate(2024, 5, 1), QTime(10, 0)), QStringLiteral("折り返し"));
    f.Call("0355550000", QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("新しい方"));
    f.Call("0355550000", QDateTime(QDate(2024, 5, 2), QTime(9, 0)), QStringLiteral("間"));
    f.Find<QPushButton>("btnCustInfo")->click(); // empty number box: a new record
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->Browsing());
    EXPECT_EQ(f.Pages()->tabText(f.Pages()->currentIndex()), QStringLiteral(" 新 規           E"));

    // Missing fields are refused with the focus on them.
    v->btnSave->click();
    // With both boxes empty the number is refused; once it is filled, the name is refused.
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("代表電話番号を入力してください。")));
    v->edtCustTel->setText("03-5555-0000");
    v->btnSave->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("顧客名を入力してください。")));
    // Two refusals later, nothing has been written.
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);

    // The apostrophe goes into the stored values, so the name read back must match it exactly.
    v->edtCustName->setText(QStringLiteral("オハラ's 商会"));
    v->edtCustKana->setText(QStringLiteral("オハラショウカイ"));
    v->btnSave->click();
    EXPECT_TRUE(v->Browsing());
    // The hyphens typed in the number box are dropped: 03-5555-0000 is stored as 0355550000.
    EXPECT_EQ(f.Scalar("select CUST_TEL_NON from CUSTOMER"), "0355550000");
    EXPECT_EQ(f.Scalar("select CUST_NAME from CUSTOMER"), QStringLiteral("オハラ's 商会"));
    // After the save the view is browsing, so the caption ends in B: ten digits, five blanks of
    // padding, then the flag.
    EXPECT_EQ(f.Pages()->tabText(f.Pages()->currentIndex()), QStringLiteral("0355550000     B"));
    // The number's phone-book row follows the customer.
    TTels t;
    // The row made earlier with another name and reading now carries the customer's name as CALLER
    // and its kana as READ_NAME.
    ASSERT_TRUE(f.dm->GetTels("0355550000", t));
    EXPECT_EQ(t.CUST_TEL_NON, "0355550000");
    EXPECT_EQ(t.CALLER, QStringLiteral("オハラ's 商会"));
    EXPECT_EQ(t.READ_NAME, QStringLiteral("オハラショウカイ"));
    // GridRows joins the chosen columns of each row with a bar; the number's only phone-book row
    // lists the new name.
    EXPECT_EQ(GridRows(v->sgdTels, {0, 1}), QStringList{QStringLiteral("0355550000|オハラ's 商会")});
    // Dates show as yy/MM/dd with an unpadded hour, newest first, although the calls were stored
    // for 1, 3 and 2 May.
    EXPECT_EQ(GridRows(v->sgdCustLog, {0, 5}), (QStringList{QStringLiteral("24/05/03 9:00:00|新しい方"),
                                                            QStringLiteral("24/05/02 9:00:00|間"),
                                                            QStringLiteral("24/05/01 10:00:00|折り返し")}));
    // Kept so the Yes answer below can be shown to bring this tab forward.
    const int custTab = f.Pages()->currentIndex();

    // A second new record with the same number is refused; Yes shows the first.
    v->btnNew->click();
    // btnNew opens another view in a new tab; the first view stays open, browsing its customer.
    TfraCust* second = f.View();
    ASSERT_NE(second, v);
    Fill(second, "0355550000", QStringLiteral("別の会社"));
    // Every message box below is answered Yes, so the refusal's question opens the existing
    // customer.
    f.AnswerAll(mbYes);
    second->btnSave->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("既に同じ代表電話番号が存在するため登録できません。\n"
                                         "登録済みの顧客情報を開いて確認しますか？")));
    // The first customer's tab is current again. The refused view stays in editing, and the table
    // still holds one customer.
    EXPECT_EQ(f.Pages()->currentIndex(), custTab);
    EXPECT_FALSE(second->Browsing());
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
}

TEST(CustView, EditCancelDeleteAndTabs)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    const int no = f.Customer("0366660000", QStringLiteral("削除される会社"));
    f.Tels("0366660001", "0366660000", QStringLiteral("子番号"));
    f.Call("0366660001", QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    // An ACCEPT_T row under the customer's number, so the deletion can be shown to remove it.
    f.dm->ExecSql(QStringLiteral("insert into ACCEPT_T (ACT_NO, CUST_NO) values (1, %1)").arg(no));

    f.frm->OpenCustTab("0366660000");
    TfraCust* v = f.View();
    ASSERT_TRUE(v->Browsing());
    // While browsing, the fields and Save are disabled and Delete is enabled.
    EXPECT_FALSE(v->edtCustName->isEnabled());
    EXPECT_FALSE(v->btnSave->isEnabled());
    EXPECT_TRUE(v->btnDelete->isEnabled());
    v->btnEdit->click();
    EXPECT_FALSE(v->Browsing());
    EXPECT_TRUE(v->edtCustName->isEnabled());
    // In editing, Save and Cancel take the kit's colours and New is disabled.
    EXPECT_EQ(v->btnSave->palette().color(QPalette::Button), UiKit::kSaveColor);
    EXPECT_EQ(v->btnCancel->palette().color(QPalette::Button), UiKit::kCancelColor);
    EXPECT_FALSE(v->btnNew->isEnabled());
    // Editing turns the caption flag from B to E.
    EXPECT_EQ(f.Pages()->tabText(f.Pages()->currentIndex()), QStringLiteral("0366660000     E"));
    v->edtCustName->setText(QStringLiteral("書きかけ"));
    v->btnCancel->click(); // reloads from the opening number
    EXPECT_TRUE(v->Browsing());
    // The typed name is dropped and the stored one is shown again.
    EXPECT_EQ(v->edtCustName->text(), QStringLiteral("削除される会社"));

    // With No, the question appears and the row stays.
    f.AnswerAll(mbNo);
    v->btnDelete->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("このデータを削除してもよろしいですか？")));
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
    f.AnswerAll(mbYes);
    // Counted before the delete so the closing of this tab can be awaited.
    const int pages = f.Pages()->count();
    v->btnDelete->click();
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);
    // The customer's ACCEPT_T rows go with it.
    EXPECT_EQ(f.Count("select count(*) from ACCEPT_T"), 0);
    EXPECT_EQ(f.Count("select count(*) from TELS"), 1); // phone book and calls stay
    EXPECT_EQ(f.Count("select count(*) from LOG"), 1);
    // Polled rather than read at once, as the tab may be closed after the click returns.
    EXPECT_TRUE(f.WaitFor([&] { return f.Pages()->count() == pages - 1; }));

    // Cancel closes a tab opened with "&A", also after the record was saved.
    f.frm->OpenCustTab("");
    // A fresh tab from an empty number is closed by Cancel, bringing the count back to its value
    // after the delete.
    f.View()->btnCancel->click();
    EXPECT_TRUE(f.WaitFor([&] { return f.Pages()->count() == pages - 1; }));
    f.frm->OpenCustTab("");
    Fill(f.View(), "0377770000", QStringLiteral("保存してから取消"));
    f.View()->btnSave->click();
    // Cancel after editing a saved record still closes the tab, because it was opened with an
    // empty number, while the saved row stays.
    f.View()->btnEdit->click();
    f.View()->btnCancel->click();
    EXPECT_TRUE(f.WaitFor([&] { return f.Pages()->count() == pages - 1; }));
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
}

TEST(CustView, FieldsRoundTripAndBadInput)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    // The opening number holds a quote and is unknown, so a new record starts with it prefilled.
    f.frm->OpenCustTab("03'1234");
    TfraCust* v = f.View();
    EXPECT_EQ(v->edtCustTel->text(), "03'1234"); // a quote is text, never SQL
    v->edtCustName->setText(QStringLiteral("名前"));
    // Saved without hyphens, as 0399990000.
    v->edtFaxNo->setText("03-9999-0000");
    v->edtZipCd->setText("100-0001");
    v->edtAddress->setText(QStringLiteral("東京都千代田区千代田１－１"));
    v->edtEmail->setText("info@example.jp");
    v->dtpBirth->SetValue(QDate(1980, 7, 15), QDate());
    // The combo index is stored as SEX unchanged: index 2 gives 2.
    v->cbxSex->setCurrentIndex(2);
    v->memOthers->setPlainText(QStringLiteral("一行目\n二行目 'quote'"));
    v->btnSave->click();
    TCust c;
    // GetCustData finds the record by the number exactly as typed, quote included.
    ASSERT_TRUE(f.dm->GetCustData("03'1234", c));
    EXPECT_EQ(c.FAX_NO_NON, "0399990000");
    EXPECT_EQ(c.BIRTH_DT.date(), QDate(1980, 7, 15));
    EXPECT_EQ(c.SEX, 2);
    // Line breaks and quotes in the notes survive the round trip.
    EXPECT_EQ(c.OTHERS, QStringLiteral("一行目\n二行目 'quote'"));
    EXPECT_EQ(c.USERID, QString());

    // An untouched birth date stays unset.
    f.frm->OpenCustTab("");
    Fill(f.View(), "0312120000", QStringLiteral("誕生日なし"));
    f.View()->btnSave->click();
    // Only this record has no birth date, since the first was given one.
    EXPECT_EQ(f.Scalar("select count(*) from CUSTOMER where BIRTH_DT is null"), "1");
    EXPECT_EQ(f.View()->edtAge->text(), QString());

    // Bad input: refused with a message, nothing stored.
    f.frm->OpenCustTab("");
    TfraCust* bad = f.View();
    // Each case pairs a number and name with the message expected. The first number has 200
    // half-width digits against a limit of 30. The third name has 60 full-width characters, which
    // count as 120 half-width against a limit of 100. The second name holds a character the
    // message names as not storable.
    struct Case
    {
        QString tel, name, message;
    } cases[] = {
        {QString(200, u'9'), QStringLiteral("長い番号"), QStringLiteral("「代表電話番号」が長すぎます。半角30文字（全角15文字）以内で入力してください。")},
        {"0313130000", QStringLiteral("絵文字😀商店"), QStringLiteral("「顧客名」に登録できない文字「😀」があります。")},
        {"0313130000", QString(60, QChar(0x3042)), QStringLiteral("「顧客名」が長すぎます。半角100文字（全角50文字）以内で入力してください。")},
    };
    for (const Case& k : cases) {
        // The same view is refilled for each case, since every refusal leaves it editing.
        Fill(bad, k.tel, k.name);
        bad->btnSave->click();
        EXPECT_TRUE(f.rec.Saw(k.message)) << k.message.toStdString();
        EXPECT_FALSE(bad->Browsing());
    }
    // Two rows: the two records saved above, none from the refused input.
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 2);
}

// Age counts whole years and rises on the birthday itself: 15 July 2024 gives 44, the day before
// gives 43. Someone born on 29 February is still 22 on 28 February 2023.
TEST(CustView, AgeRule)
{
    struct Case { QDate birth, today; int age; } cases[] = {
        {{1980, 7, 15}, {2024, 7, 15}, 44}, {{1980, 7, 15}, {2024, 7, 14}, 43}, {{1980, 7, 15}, {2024, 6, 30}, 43},
        {{1980, 7, 15}, {2024, 8, 1}, 44},  {{2000, 2, 29}, {2023, 2, 28}, 22},
    };
    for (const Case& c : cases) EXPECT_EQ(TfraCust::Age(c.birth, c.today), c.age) << c.today.toString().toStdString();
    // TabCaption drops hyphens and cuts the number to 15 characters, so 17 digits become
    // 031234567890123; B for browsing follows with no padding left.
    EXPECT_EQ(TfraCust::TabCaption("03-1234-5678-9012-345", true), "031234567890123B");
    // An empty number while editing gives the fixed new-record caption ending in E.
    EXPECT_EQ(TfraCust::TabCaption("", false), QStringLiteral(" 新 規           E"));
}

TEST(CustView, DeletedElsewhereAndTwoEditors)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Customer("0388880000", QStringLiteral("共有の会社"));
    f.Tels("0388880001", "0388880000", QStringLiteral("子"));
    f.Call("0388880001", QDateTime(QDate(2024, 1, 2), QTime(8, 0)));

    // Two views of one customer (two copies of the program): the later save wins.
    QWidget hostA, hostB;
    // Both views are built directly on hosts outside the tab pages and load the same customer.
    TfraCust a(*f.frm, "0388880000", &hostA), b(*f.frm, "0388880000", &hostB);
    a.btnEdit->click();
    b.btnEdit->click();
    a.edtCustName->setText(QStringLiteral("Aの名前"));
    a.btnSave->click();
    b.edtAddress->setText(QStringLiteral("Bの住所"));
    b.btnSave->click();
    // B's save writes all of its fields, so A's name change is overwritten by the name B loaded
    // and only B's address remains.
    EXPECT_EQ(f.Scalar("select CUST_NAME || '/' || ADDRESS from CUSTOMER"), QStringLiteral("共有の会社/Bの住所"));
    // Saving an existing customer added no phone-book row for the representative number and no
    // call row.
    EXPECT_EQ(f.Count("select count(*) from TELS"), 1);
    EXPECT_EQ(f.Count("select count(*) from LOG"), 1);

    // Deleted by another copy while open: saving says so instead of writing nothing.
    a.btnEdit->click();
    // The row vanishes while A is open for editing.
    f.dm->ExecSql("delete from CUSTOMER");
    a.edtCustName->setText(QStringLiteral("残したい入力"));
    a.btnSave->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("この顧客情報は他の端末で削除されています。\n"
                                         "もう一度保存すると新しい顧客情報として登録します。")));
    // The first save after the deletion writes nothing, keeps the view editing and keeps the typed
    // name.
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);
    EXPECT_FALSE(a.Browsing());
    EXPECT_EQ(a.edtCustName->text(), QStringLiteral("残したい入力"));
    // The second save inserts the record as new, with the typed name.
    a.btnSave->click();
    EXPECT_EQ(f.Scalar("select CUST_NAME from CUSTOMER"), QStringLiteral("残したい入力"));
    EXPECT_TRUE(a.Browsing());
}

TEST(CustView, PictureStretchAndLaunchers)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    QTemporaryDir dir;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Three files: a small JPEG that loads, a large PNG to check scaling, and 20000 bytes of text
    // that no image reader accepts.
    ASSERT_TRUE(red.save(dir.filePath("PHOTO.JPG"), "JPEG"));
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(dir.filePath("big.png"), "PNG"));
    QFile broken(dir.filePath("broken.jpg"));
    broken.open(QIODevice::WriteOnly);
    broken.write(QByteArray(20000, 'x'));
    broken.close();

    f.Customer("0391910000", QStringLiteral("写真の会社"));
    f.frm->OpenCustTab("0391910000");
    TfraCust* v = f.View();
    EXPECT_FALSE(v->imgAvater->pixmap().isNull()); // the placeholder
    v->btnEdit->click();
    {
        // Each click of the load button takes the next path in this order: the broken file, the
        // large image, then the small one.
        TFileDialogRecorder files({dir.filePath("broken.jpg"), dir.filePath("big.png"), dir.filePath("PHOTO.JPG")});
        v->btnLoadImage->click();
        // The broken file shows the message and leaves the picture as it was.
        EXPECT_TRUE(f.rec.Saw(QStringLiteral("画像ファイルを読み込めませんでした。")));
        v->btnLoadImage->click();
        // ReadPicture scales 3000 by 1500 down to 1024 by 512, keeping the 2:1 ratio.
        EXPECT_EQ(TfraCust::ReadPicture(dir.filePath("big.png")).size(), QSize(1024, 512));
        v->btnLoadImage->click();
    }
    // The picture saved is the last one loaded, the small JPEG.
    v->btnSave->click();
    QImage stored;
    ASSERT_TRUE(f.dm->LoadImageField("CUSTOMER", "AVATER", QString::number(v->CustNo()), "CUST_NO", stored));
    EXPECT_EQ(stored.size(), QSize(40, 30));
    // Checked as mostly red rather than exactly red, since JPEG loses colour detail.
    EXPECT_GT(stored.pixelColor(20, 15).red(), 200);
    f.dm->sqlWork.SQL = "select AVATER from CUSTOMER";
    f.dm->sqlWork.Open();
    // The stored bytes begin with the BMP signature, whatever format the file had.
    EXPECT_TRUE(f.dm->sqlWork.FieldByName("AVATER").AsBytes().startsWith("BM"));
    f.dm->sqlWork.Close();

    // A new record without a picture stores none.
    f.frm->OpenCustTab("");
    Fill(f.View(), "0392920000", QStringLiteral("写真なし"));
    f.View()->btnSave->click();
    // No picture chosen leaves AVATER null rather than storing the placeholder.
    EXPECT_EQ(f.Scalar("select count(*) from CUSTOMER where AVATER is null"), "1");

    // The stretch toggle is written at once and used by later views.
    f.frm->OpenCustTab("0391910000");
    v = f.View();
    v->btnEdit->click();
    // Clicked during editing; the setting is written before any save.
    v->btnStretch->click();
    EXPECT_EQ(f.settings->ReadText("CUST_INFO", "IMAGE_STRETCH"), "1");
    f.frm->OpenCustTab("0393930000");
    // A new view for an unknown number reads the setting and scales its picture to the box.
    EXPECT_TRUE(f.View()->imgAvater->hasScaledContents());

    // Launchers through the shell.
    v = f.View();
    // Records shell launches instead of running them; Answer sets the result each launch reports.
    TShellRecorder shell;
    v->edtAddress->setText(QStringLiteral("東京都千代田区 1-1 (本社)'*"));
    v->btnMap->click();
    ASSERT_EQ(shell.Requests.size(), 1u);
    // Without a map URL, the address becomes the query of a maps search: UTF-8 percent-encoded,
    // blanks as plus signs, with parentheses, quote and asterisk left as they are.
    EXPECT_EQ(QString::fromLatin1(shell.Requests[0].Url.toEncoded()),
              "https://www.google.com/maps?hl=ja&source=hp&q=%E6%9D%B1%E4%BA%AC%E9%83%BD%E5%8D%83%E4%BB%A3%E7%94%B0"
              "%E5%8C%BA+1-1+(%E6%9C%AC%E7%A4%BE)'*&lr=&um=1&ie=UTF-8&sa=N&tab=wl");
    v->edtMapUrl->setText("https://map.example.jp/x?y=1");
    v->btnMap->click();
    // A map URL, when present, is opened as it is, and the address is not used.
    EXPECT_EQ(shell.Requests[1].Url.toString(), "https://map.example.jp/x?y=1");
    v->edtHpUrl->clear();
    v->btnHp->click();
    // An empty homepage box is refused with a message instead of a launch.
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("ホームページを入力してください。")));
    v->edtEmail->setText("info@example.jp");
    v->btnMail->click();
    // The address goes out as a mailto link.
    EXPECT_EQ(shell.Requests.back().Url.toString(), "mailto:info@example.jp");
    shell.Answer = false;
    v->btnMail->click();
    // A failed launch shows the mailer message.
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("メーラーの起動に失敗しました。")));
    v->edtMapUrl->clear();
    v->edtAddress->clear();
    v->btnMap->click();
    // With neither a URL nor an address, the map button asks for the URL.
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("地図URLを入力してください。")));
}

TEST(CustView, PostalCodeButtonAndEnter)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    TPostalImport imp;
    // Loads a sample of the postal file and stores its rows so lookups have data.
    imp.Parse(TestEnv::SourceDir() + "/tests/customer/data/ken_all_sample.csv");
    imp.Store(*f.dm);
    f.frm->OpenCustTab("0394940000");
    TfraCust* v = f.View();
    EXPECT_FALSE(v->btnZipSearch->isHidden());
    // The button is shown but disabled until the zip box has text.
    EXPECT_FALSE(v->btnZipSearch->isEnabled());
    // Full-width digits and a full-width dash are accepted as a code.
    v->edtZipCd->setText(QStringLiteral("100－0005"));
    EXPECT_TRUE(v->btnZipSearch->isEnabled());
    v->btnZipSearch->click();
    EXPECT_EQ(v->edtAddress->text(), QStringLiteral("東京都千代田区丸の内"));
    v->edtZipCd->setText("066-0005");
    QTest::keyClick(v->edtCustName, Qt::Key_Return); // address not empty: kept
    EXPECT_EQ(v->edtAddress->text(), QStringLiteral("東京都千代田区丸の内"));
    v->edtAddress->clear();
    QTest::keyClick(v->edtCustName, Qt::Key_Return);
    // With the address empty, Enter fills it from the code now in the zip box.
    EXPECT_EQ(v->edtAddress->text(), QStringLiteral("北海道千歳市協和"));
}

// The reading box and its label follow KANA_TYPE: 0 gives full-width katakana, 1 hiragana, 2
// half-width katakana.
TEST(CustView, ReadingOfTheNameFollowsKanaType)
{
    struct Case { const char* ini; const char* caption; const char* reading; } cases[] = {
        {"[COMMON]\nKANA_TYPE=0\n", "顧客カナ", "タカハシショウテン"},
        {"[COMMON]\nKANA_TYPE=1\n", "顧客かな", "たかはししょうてん"},
        {"[COMMON]\nKANA_TYPE=2\n", "顧客ｶﾅ", "ﾀｶﾊｼｼｮｳﾃﾝ"},
    };
    for (const Case& c : cases) {
        // Each case starts its own fixture from its settings text.
        TCustFixture f(c.ini);
        ASSERT_TRUE(f.started);
        f.frm->OpenCustTab("");
        TfraCust* v = f.View();
        EXPECT_EQ(v->lblCustKana->text(), QString::fromUtf8(c.caption));
        // Keys typed one by one are not conversions.
        QTest::keyClicks(v->edtCustName, "AB");
        EXPECT_EQ(v->edtCustKana->text(), QString());
        // An input method commits a conversion.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("髙橋商店"));
        QCoreApplication::sendEvent(v->edtCustName, &commit);
        EXPECT_EQ(v->edtCustName->text(), QStringLiteral("AB髙橋商店"));
        // Only the committed part gives a reading; the AB typed earlier adds nothing.
        EXPECT_EQ(v->edtCustKana->text(), QString::fromUtf8(c.reading)) << c.ini;
    }
    // Pasted text counts too; latin letters stay as they are.
    TCustFixture f;
    f.frm->OpenCustTab("");
    TfraCust* v = f.View();
    // A paste goes through the same path as a commit, and the latin NEC is copied into the reading
    // unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("NEC日本電気"));
    v->edtCustName->paste();
    EXPECT_EQ(v->edtCustKana->text(), QStringLiteral("NECニホンデンキ"));
}

// With AUTO_CUST_INFO=1, an incoming call opens its customer; later calls and phone-book changes
// reach the open view by refresh.
TEST(CustView, CallOpensTabListsRefreshAndMemoButton)
{
    TCustFixture f("[BASIC]\nAUTO_CUST_INFO=1\n");
    ASSERT_TRUE(f.started);
    f.Customer("0395950000", QStringLiteral("着信の会社"));
    f.Tels("0395950001", "0395950000", QStringLiteral("着信の会社 (子番号)"));
    // A call from the child number opens the representative's customer.
    f.frm->TelReceiveProc("0395950001", "", 1, "");
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->edtCustName->text(), QStringLiteral("着信の会社"));
    ASSERT_EQ(v->sgdCustLog->DataRowCount(), 1);
    // The call list shows the calling number, here the child number, not the representative one.
    EXPECT_EQ(v->sgdCustLog->Cell(0, 1), "0395950001");
    EXPECT_TRUE(v->sgdCustLog->isColumnHidden(4)); // the customer's own list has no name column

    // A second call reaches the open view's call list through the refresh.
    f.frm->TelReceiveProc("0395950001", "", 1, "");
    EXPECT_EQ(v->sgdCustLog->DataRowCount(), 2);
    // Still three pages: the second call reuses the customer's tab.
    EXPECT_EQ(f.Pages()->count(), 3);

    // A number linked elsewhere shows up in the related numbers after a refresh.
    f.Tels("0395950002", "0395950000", QStringLiteral("携帯"));
    TUpTable up;
    up.UpTels = true;
    // Only the flagged table is refreshed; the new linked number then appears after the first.
    f.frm->RefreshTables(up);
    EXPECT_EQ(GridRows(v->sgdTels, {0}), (QStringList{"0395950001", "0395950002"}));

    auto* memo = f.Find<QPushButton>("btnMemo");
    EXPECT_TRUE(memo->isEnabled());
    v->PageHistory->setCurrentIndex(1);
    // Switching the history pages away and back leaves the memo button enabled.
    v->PageHistory->setCurrentIndex(0);
    EXPECT_TRUE(memo->isEnabled());
    int opened = 0;
    // Counts memo dialogs opened and rejects every dialog at once; the responder is cleared right
    // after the click.
    Msg::SetDialogResponder([&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmMemo")) ++opened;
        return int(QDialog::Rejected);
    });
    // A call row is selected before the memo button is pressed.
    v->sgdCustLog->setCurrentCell(0, 0);
    memo->click();
    Msg::SetDialogResponder({});
    EXPECT_EQ(opened, 1);
}

TEST(CustView, LifeOfACustomerByTheButtons)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    auto* number = f.Find<QLineEdit>("edtCall");
    // Create.
    number->clear();
    f.Find<QPushButton>("btnCustInfo")->click();
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    Fill(v, "0471234567", QStringLiteral("千葉の取引先"));
    v->btnSave->click();
    const int tab = f.Pages()->currentIndex();
    // Search, from another tab: the customer's tab comes to the front.
    f.Pages()->setCurrentIndex(0);
    // The responder fills the search dialog with item 1, the name, matched anywhere, and chooses
    // the first row.
    Msg::SetDialogResponder([&](QDialog& d) {
        auto* s = qobject_cast<TfrmSearch*>(&d);
        if (!s) return int(QDialog::Rejected);
        s->cbxItem->setCurrentIndex(1);
        s->rbPart->setChecked(true);
        s->edtValue->setText(QStringLiteral("取引先"));
        s->btnSearch->click();
        s->sgdSearch->setCurrentCell(0, 0);
        return int(QDialog::Accepted);
    });
    v->btnSearch->click();
    EXPECT_EQ(f.Pages()->currentIndex(), tab);
    // Edit.
    v->btnEdit->click();
    v->edtAddress->setText(QStringLiteral("千葉県千葉市"));
    v->btnSave->click();
    EXPECT_EQ(f.Scalar("select ADDRESS from CUSTOMER"), QStringLiteral("千葉県千葉市"));
    // A second number linked to the customer in the phone book.
    number->setText("080-1111-2222");
    // The phone-book dialog adds the number from the main box and links it. The link opens a
    // search, answered by the number prefix 047, which finds the customer.
    Msg::SetDialogResponder([&](QDialog& d) {
        if (auto* t = qobject_cast<TfrmTels*>(&d)) {
            t->btnAdd->click();
            t->edtTelNo->setText(number->text());
            t->btnLink->click();
            t->btnOk->click();
            return int(QDialog::Accepted);
        }
        auto* s = qobject_cast<TfrmSearch*>(&d);
        if (!s) return int(QDialog::Rejected);
        s->cbxItem->setCurrentIndex(0);
        s->edtValue->setText("047");
        s->btnSearch->click();
        s->sgdSearch->setCurrentCell(0, 0);
        return int(QDialog::Accepted);
    });
    f.Find<QPushButton>("btnTels")->click();
    Msg::SetDialogResponder({});
    // The linked number is listed with the customer's name followed by a fixed suffix.
    EXPECT_EQ(GridRows(v->sgdTels, {0, 1}), QStringList{QStringLiteral("08011112222|千葉の取引先 (子番号)")});
    // Opening the linked number now finds the customer's tab.
    EXPECT_EQ(f.frm->OpenCustTab("08011112222"), tab); // the new number leads to the customer
    // Delete.
    f.AnswerAll(mbYes);
    v->btnDelete->click();
    // The customer's tab was the last, so closing it leaves as many pages as its index.
    EXPECT_TRUE(f.WaitFor([&] { return f.Pages()->count() == tab; }));
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);
    // The linked number's phone-book row remains after the delete.
    EXPECT_EQ(f.Count("select count(*) from TELS"), 1);
}

// A birth date typed from the keyboard is kept when the box is left, and a
// set date is cleared from the keyboard.
TEST(CustView, BirthDateByKeyboard)
{
    // Today is fixed at 15 June 2024, so 6 May 1980 gives age 44.
    const TClockOverride clock(QDateTime(QDate(2024, 6, 15), QTime(9, 0)));
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.frm->show();
    f.frm->activateWindow();
    // The window must be active for focus changes to take place, and leaving the box is what
    // commits the typed date.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frm.get()));
    const struct {
        const char* Name;
        QDate Before;
        const char* Typed;
        Qt::Key Key;
        QString Stored; // BIRTH_DT as yyyy/mm/dd, or "null"
        // Expected text of the age box after the box is left; it is empty when no date is set.
        QString Age;
    } cases[] = {
        {"digits", QDate(), "19800506", Qt::Key_unknown, "1980/05/06", "44"},
        {"slashes", QDate(), "1980/05/06", Qt::Key_unknown, "1980/05/06", "44"},
        {"short parts", QDate(), "1980/5/6", Qt::Key_unknown, "1980/05/06", "44"},
        {"over a set date", QDate(1970, 1, 2), "19800506", Qt::Key_unknown, "1980/05/06", "44"},
        {"Delete", QDate(1970, 1, 2), "", Qt::Key_Delete, "null", ""},
        {"BackSpace", QDate(1970, 1, 2), "", Qt::Key_Backspace, "null", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A distinct number per case, 0350000000 then 0350000001 and so on, since a repeated
        // representative number would be refused.
        const QString tel = QStringLiteral("035000000%1").arg(n++);
        f.frm->OpenCustTab("");
        TfraCust* v = f.View();
        Fill(v, tel, QString::fromLatin1(c.Name));
        // Before is the date already set; an invalid date means none.
        v->dtpBirth->SetValue(c.Before, QDate());
        EXPECT_EQ(v->dtpBirth->Edit->text().isEmpty(), !c.Before.isValid()); // unset shows nothing
        TDateBox* box = v->dtpBirth->Edit;
        box->setFocus(Qt::TabFocusReason);
        // Digits, slashes or short parts are typed; otherwise a single key clears the set date.
        if (*c.Typed) QTest::keyClicks(box, QString::fromLatin1(c.Typed));
        else QTest::keyClick(box, c.Key);
        v->edtCustName->setFocus(Qt::TabFocusReason); // the box is left
        EXPECT_EQ(box->text().isEmpty(), c.Stored == "null");
        EXPECT_EQ(v->edtAge->text(), c.Age);
        // The save stores the date the box kept, or null when it was cleared.
        v->btnSave->click();
        TCust stored;
        ASSERT_TRUE(f.dm->GetCustData(tel, stored));
        EXPECT_EQ(stored.BIRTH_DT.isValid() ? stored.BIRTH_DT.toString("yyyy/MM/dd").toStdString() : "null",
                  c.Stored.toStdString());
    }
}
