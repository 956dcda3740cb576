// Handling records inside the customer view and across customers: the
// handling list and tabs of the view, the call that opens them, the marks in
// both call lists, the main window's day page and the search window, on a
// real database with a real main window.
#include "accept_history_sql_u.h"
#include "clock_u.h"
#include "comma_text_u.h"
#include "cust_pages_u.h"
#include "fra_accept_history_u.h"
#include "fra_accept_u.h"
#include "fra_cust_u.h"
#include "frm_act_search_u.h"
#include "main_fixture.h"
#include "name_edit_u.h"
#include "record_tabs_u.h"
#include "string_grid_u.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace {
// The question shown when a tab or page is closed with unsaved input; several tests compare
// against it.
const QString kAskClose = QStringLiteral("保存されていない入力があります。破棄して閉じてもよろしいですか？");

// A main window with handling records on, two users, and the customer
// 山田商店 (0312345678, child number 0312345679).
struct TTabsFixture : TMainFixture
{
    // Yes is given to every yes-question during FormCreate and OK to the rest. The result is kept
    // in started so each test can ASSERT on it. Two users are added and the user lookup rebuilt,
    // and both TELS numbers map to the parent number 0312345678.
    explicit TTabsFixture(const QByteArray& ini = QByteArray()) : TMainFixture(ini)
    {
        rec.Decide = [](const TMsgRequest& r) { return (r.Buttons & mbYes) ? int(mbYes) : int(mbOK); };
        started = frm->FormCreate();
        rec.Decide = nullptr;
        rec.Answer = mbOK;
        rec.Shown.clear();
        dm->ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID) values ('u1', '山田', 'p', 1, '1')");
        dm->ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID) values ('u2', '鈴木', 'p', 1, '2')");
        TUpTable up;
        up.UpUser = true;
        frm->RefreshTables(up);
        CustNo = Customer("03-1234-5678", QStringLiteral("山田商店"));
        dm->InsertTels({"0312345678", "0312345678", QStringLiteral("山田商店"), QString()});
        dm->InsertTels({"0312345679", "0312345678", QStringLiteral("山田商店 (子)"), QString()});
    }
    // Stores a customer with only a number and a name, and returns the new customer number.
    int Customer(const QString& tel, const QString& name)
    {
        TCust c;
        c.CUST_TEL = tel;
        c.CUST_NAME = name;
        return dm->InsertCustData(c);
    }
    // Inserts a handling record directly. IDs left at their default stay empty strings.
    int Record(int custNo, const QDateTime& at, const QString& title, const QString& type = QString(),
               const QString& result = QString(), const QString& user = QString(), const QString& content = QString())
    {
        TAccept a;
        a.CUST_NO = QString::number(custNo);
        a.ACT_DT = at;
        a.TITLE = title;
        a.TYPE_ID = type;
        a.RESULT_ID = result;
        a.USERID = user;
        a.CONTENT = content;
        return dm->InsertAccept(a);
    }
    QTabWidget* Pages() { return Find<QTabWidget>("PageMain"); }
    // Returns nullptr when the current main page holds no customer view.
    TfraCust* View()
    {
        QWidget* page = Pages()->currentWidget();
        return page ? page->findChild<TfraCust*>("fraCust") : nullptr;
    }
    // Returns the editor on the view's current history page, or nullptr when there is no view or
    // no editor on that page.
    TfraAccept* Editor() { return View() ? View()->AcceptAt(View()->PageHistory->currentIndex()) : nullptr; }
    TStringGrid* DayGrid() { return Find<TfraAcceptHistory>("tabAccept")->sgdAccept; }
    // Read right after a call is received, this gives that call's log number.
    int MaxLogNo() { return Scalar("select max(LOG_NO) from LOG").toInt(); }

    bool started = false;
    int CustNo = -1;
};

// Collects one column of a grid over its data rows, top to bottom.
QStringList Column(const TStringGrid* g, int column)
{
    QStringList cells;
    for (int r = 0; r < g->DataRowCount(); ++r) cells << g->Cell(r, column);
    return cells;
}
} // namespace

TEST(AcceptTabs, CallOpensCustomerAndNewRecordThatIsSavedEditedAndDeleted)
{
    // AUTO_CUST_INFO=1 makes a received call open its customer's tab.
    TTabsFixture f("[BASIC]\nAUTO_CUST_INFO=1\n");
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.settings->UseAccept);
    // The call comes from the child number and opens the parent's view under the parent's name.
    // That view gets a new-record tab at index 2, tied to the new call and shown in front.
    f.frm->TelReceiveProc("0312345679", "", 1, "");
    const int logNo = f.MaxLogNo();
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->edtCustName->text(), QStringLiteral("山田商店"));
    ASSERT_EQ(v->PageHistory->count(), 3);
    EXPECT_EQ(v->PageHistory->currentIndex(), 2);
    EXPECT_EQ(v->PageHistory->tabText(2), AcceptTabCaption(-1, false));
    TfraAccept* a = f.Editor();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ActNo(), -1);
    EXPECT_EQ(a->LogNo(), QString::number(logNo));
    EXPECT_FALSE(a->Browsing());
    EXPECT_EQ(v->PageHistory->Bar()->MarkImage(), 1); // editing mark

    // Saved with type, result and person: the call gets its mark in both lists.
    a->cbxTypeName->setCurrentIndex(1);
    a->cbxResultName->setCurrentIndex(2);
    a->cbxUserName->setCurrentIndex(f.frm->Users().IndexOfId("u2"));
    a->edtTitle->setText(QStringLiteral("見積の依頼"));
    a->richContent->setPlainText(QStringLiteral("来週までに\n見積書を送る"));
    a->btnSave->click();
    const int actNo = a->ActNo();
    ASSERT_GT(actNo, 0);
    EXPECT_EQ(f.Scalar(QStringLiteral("select LOG_NO from ACCEPT_T where ACT_NO = %1").arg(actNo)),
              QString::number(logNo));
    EXPECT_EQ(f.Scalar(QStringLiteral("select USERID || TYPE_ID || RESULT_ID from ACCEPT_T where ACT_NO = %1").arg(actNo)),
              "u200010002");
    EXPECT_EQ(v->PageHistory->tabText(2), AcceptTabCaption(actNo, true));
    // Both the view's call list and the main history show the new record's number for the call.
    EXPECT_EQ(v->sgdCustLog->Cell(0, 6), QString::number(actNo));
    EXPECT_EQ(f.Grid(0, 6), QString::number(actNo));
    EXPECT_EQ(Column(v->sgdAccept, 1), QStringList{QStringLiteral("見積の依頼")});
    EXPECT_EQ(Column(v->sgdAccept, 4), QStringList{QStringLiteral("鈴木")});
    EXPECT_EQ(Column(f.DayGrid(), 1), QStringList{QStringLiteral("山田商店")});

    // The same record asked for again, from the view or from the call
    // history: the one open tab comes to the front in the mode it has.
    v->PageHistory->setCurrentIndex(0);
    v->OpenAcceptTab(actNo, QString(), false);
    EXPECT_EQ(v->PageHistory->count(), 3);
    EXPECT_EQ(v->PageHistory->currentIndex(), 2);
    EXPECT_TRUE(f.Editor()->Browsing());
    // A double-click on the mark in the main history reuses the open customer page and its editor
    // tab.
    f.Pages()->setCurrentIndex(0);
    emit f.Find<TStringGrid>("sgdLog")->cellDoubleClicked(0, 6);
    EXPECT_EQ(f.Pages()->count(), 3);
    EXPECT_EQ(f.View(), v);
    EXPECT_EQ(v->PageHistory->count(), 3);

    // Edit and cancel: the stored text comes back.
    a->btnActEdit->click();
    a->edtTitle->setText(QStringLiteral("書き換え"));
    a->btnCancel->click();
    EXPECT_EQ(a->edtTitle->text(), QStringLiteral("見積の依頼"));
    EXPECT_TRUE(a->Browsing());
    // Edit and save: the lists follow.
    a->btnActEdit->click();
    a->edtTitle->setText(QStringLiteral("見積の依頼（再）"));
    a->btnSave->click();
    EXPECT_EQ(Column(v->sgdAccept, 1), QStringList{QStringLiteral("見積の依頼（再）")});
    EXPECT_EQ(Column(f.DayGrid(), 2), QStringList{QStringLiteral("見積の依頼（再）")});

    // A new record from the list's button, and from the call list's
    // handling column of a call without one.
    v->btnActAdd->click();
    EXPECT_EQ(v->PageHistory->count(), 4);
    EXPECT_EQ(f.Editor()->ActNo(), -1);
    f.Editor()->btnCancel->click();
    EXPECT_TRUE(f.WaitFor([&] { return v->PageHistory->count() == 3; }));

    // Deleted from the view's list: marks gone, tab closed, the list page shown.
    v->PageHistory->setCurrentIndex(1);
    v->sgdAccept->setCurrentCell(0, 0);
    f.rec.Answer = mbCancel;
    v->btnActDel->click();
    EXPECT_EQ(f.Scalar(QStringLiteral("select count(*) from ACCEPT_T where ACT_NO = %1").arg(actNo)), "1");
    f.rec.Answer = mbOK;
    v->btnActDel->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("選択されている対応履歴を削除してよろしいですか？")));
    EXPECT_EQ(f.Scalar(QStringLiteral("select count(*) from ACCEPT_T where ACT_NO = %1").arg(actNo)), "0");
    EXPECT_EQ(v->PageHistory->count(), 2);
    EXPECT_EQ(v->sgdCustLog->Cell(0, 6), QString());
    EXPECT_EQ(f.Grid(0, 6), QString());
    EXPECT_FALSE(v->sgdAccept->HasData());
    EXPECT_FALSE(f.DayGrid()->HasData());
    EXPECT_FALSE(v->btnActEdit->isEnabled());
}

TEST(AcceptTabs, ListButtonsMarksAndTheCloseMark)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QDateTime now = QDateTime::currentDateTime();
    // The older record has a type, a user and CR LF content; the newer one has only a title and
    // content.
    const int older = f.Record(f.CustNo, now.addDays(-1), QStringLiteral("古い対応"), "0001", "", "u1",
                               QStringLiteral("一行目\r\n二行目"));
    const int newer = f.Record(f.CustNo, now.addSecs(-60), QStringLiteral("新しい対応"), "", "", "",
                               QStringLiteral("最新の内容"));
    f.frm->OpenCustTab("0312345678");
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    // The newest record is selected and its content shown without a click.
    EXPECT_EQ(v->sgdAccept->SelectedRow(), 0);
    EXPECT_EQ(v->richContent->toPlainText(), QStringLiteral("最新の内容"));
    // The handling list is newest first.
    EXPECT_EQ(Column(v->sgdAccept, 1), (QStringList{QStringLiteral("新しい対応"), QStringLiteral("古い対応")}));
    EXPECT_EQ(v->sgdAccept->Cell(1, 2), QStringLiteral("区分１(ﾀﾞﾐｰ)"));
    // The date column uses the yyyy/MM/dd HH:mm form.
    EXPECT_EQ(v->sgdAccept->Cell(1, 0), now.addDays(-1).toString("yyyy/MM/dd HH:mm"));
    v->sgdAccept->setCurrentCell(1, 0);
    // Selecting another row shows its content, with CR LF turned into "\n".
    EXPECT_EQ(v->richContent->toPlainText(), QStringLiteral("一行目\n二行目"));

    // Nothing selected: the warning, nothing opens.
    v->sgdAccept->setCurrentCell(-1, -1);
    v->sgdAccept->clearSelection();
    v->btnActEdit->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("対応履歴を選択してください。")));
    EXPECT_EQ(v->PageHistory->count(), 2);

    // Double-click opens for reading, the button for editing.
    v->sgdAccept->setCurrentCell(0, 0);
    emit v->sgdAccept->cellDoubleClicked(0, 0);
    v->sgdAccept->setCurrentCell(1, 0);
    v->btnActEdit->click();
    ASSERT_EQ(v->PageHistory->count(), 4);
    EXPECT_EQ(v->PageHistory->tabText(2), AcceptTabCaption(newer, true));
    EXPECT_EQ(v->PageHistory->tabText(3), AcceptTabCaption(older, false));
    EXPECT_EQ(v->FindActPageIndex(older), 3);
    // FindActPageIndex returns -1 for a number with no open tab.
    EXPECT_EQ(v->FindActPageIndex(12345), -1);

    // Releasing the mouse on the close mark closes a browsing tab only.
    f.frm->resize(1000, 700);
    f.frm->show();
    QApplication::processEvents();
    TRecordTabBar* bar = v->PageHistory->Bar();
    auto release = [&](int index) {
        const QRect r = bar->tabRect(index);
        const QPoint at(r.right() - 5, r.center().y());
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(bar, &up);
    };
    release(3); // edit state: stays
    EXPECT_EQ(v->PageHistory->count(), 4);
    v->PageHistory->setCurrentIndex(2);
    release(2);
    EXPECT_EQ(v->PageHistory->count(), 3);
    // Closing the browse tab at index 2 leaves the handling list, index 1, current.
    EXPECT_EQ(v->PageHistory->currentIndex(), 1); // the handling list
    f.frm->hide();

    // The call list's handling column: a call with a record opens it.
    TCallLog call;
    call.DT_FROM = now.addSecs(-30);
    call.TEL_NO = "0312345678";
    call.TEL_TYPE = QStringLiteral("着信");
    call.PORT_NO = 1;
    const int logNo = f.dm->InsertLog(call);
    // A new call is linked to the newer record, and MakeMainGrid rebuilds the view's call list so
    // row 0 shows the mark.
    f.dm->ExecSql(QStringLiteral("update ACCEPT_T set LOG_NO = %1 where ACT_NO = %2").arg(logNo).arg(newer));
    v->MakeMainGrid();
    ASSERT_EQ(v->sgdCustLog->Cell(0, 6), QString::number(newer));
    emit v->sgdCustLog->cellDoubleClicked(0, 6);
    EXPECT_EQ(v->PageHistory->tabText(v->PageHistory->currentIndex()), AcceptTabCaption(newer, true));

    // Another copy's change reaches the list through the refresh.
    f.Record(f.CustNo, now, QStringLiteral("他の端末"));
    TUpTable up;
    up.UpAccept = true;
    f.frm->RefreshTables(up);
    EXPECT_EQ(v->sgdAccept->DataRowCount(), 3);
}

TEST(AcceptTabs, ClosingACustomerTabAsksOnlyWithUnsavedInput)
{
    // Each case gets its own fixture, so nothing typed in one case leaks into the next. Change
    // receives the freshly opened customer view.
    const struct {
        const char* Name;
        std::function<void(TfraCust*)> Change;
        bool Asks;
    } cases[] = {
        {"nothing changed", [](TfraCust*) {}, false},
        {"customer in edit, unchanged", [](TfraCust* v) { v->btnEditClick(); }, false},
        {"customer name changed",
         [](TfraCust* v) {
             v->btnEditClick();
             v->edtCustName->setText(QStringLiteral("山田商店本店"));
         },
         true},
        {"new handling record, empty", [](TfraCust* v) { v->OpenAcceptTab(-1, QString(), false); }, false},
        {"new handling record with a title",
         [](TfraCust* v) {
             v->OpenAcceptTab(-1, QString(), false);
             v->AcceptAt(2)->edtTitle->setText(QStringLiteral("途中"));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTabsFixture f;
        ASSERT_TRUE(f.started);
        const int index = f.frm->OpenCustTab("0312345678");
        c.Change(f.View());
        f.rec.Shown.clear();
        // The first close is answered Cancel. Three main pages remain when the customer page
        // stays, two when it closes.
        f.rec.Answer = mbCancel;
        f.frm->CloseCustomerPage(index);
        EXPECT_EQ(f.rec.Saw(kAskClose), c.Asks);
        EXPECT_EQ(f.Pages()->count(), c.Asks ? 3 : 2);
        if (!c.Asks) continue;
        f.rec.Answer = mbOK;
        // A second close answered OK must remove the page that asked.
        f.frm->CloseCustomerPage(index);
        EXPECT_EQ(f.Pages()->count(), 2);
    }
}

TEST(AcceptTabs, EndingTheProgramAsksWhileACustomerTabHoldsUnsavedInput)
{
    const QString ask = QStringLiteral("保存されていない入力があります。破棄して終了してもよろしいですか？");
    // JOUCHU=0 is part of this test's setup.
    TTabsFixture f("[BASIC]\nJOUCHU=0\n");
    ASSERT_TRUE(f.started);
    f.frm->show();
    const int index = f.frm->OpenCustTab("0312345678");
    // The second customer's view is in front when Edit is pressed, so that view is in edit mode
    // with nothing typed. The typed title goes into a new record on the first customer's view.
    f.frm->OpenCustTab("0399990000"); // another tab in front, nothing typed
    f.View()->btnEditClick();
    f.Pages()->setCurrentIndex(index);
    f.View()->OpenAcceptTab(-1, QString(), false);
    f.View()->AcceptAt(2)->edtTitle->setText(QStringLiteral("途中"));
    f.Pages()->setCurrentIndex(index + 1);

    // Both ways of ending: the close menu's 終了(&C) and the window manager's close.
    QAction* quit = f.Find<QMenu>("PopClose")->actions().value(0);
    ASSERT_NE(quit, nullptr);
    // Both ways of ending are answered Cancel in turn. Each must ask once, leave the window
    // visible, not reach FormClose, bring the page with the input to the front and keep the text.
    // The front page is switched back before the next round.
    for (const auto& end : std::initializer_list<std::function<void()>>{[quit] { quit->trigger(); },
                                                                        [&f] { f.frm->close(); }}) {
        f.rec.Shown.clear();
        f.rec.Answer = mbCancel;
        end();
        EXPECT_TRUE(f.rec.Saw(ask));
        EXPECT_EQ(f.rec.Shown.size(), 1u);
        EXPECT_TRUE(f.frm->isVisible());
        EXPECT_FALSE(f.LogText().contains("TfrmMain.FormClose"));
        EXPECT_EQ(f.Pages()->currentIndex(), index); // the tab with the input in front
        EXPECT_EQ(f.View()->AcceptAt(2)->edtTitle->text(), QStringLiteral("途中"));
        f.Pages()->setCurrentIndex(index + 1);
    }
    f.rec.Answer = mbOK;
    // Answered OK, the close runs FormClose and hides the window.
    f.frm->close();
    EXPECT_TRUE(f.LogText().contains("TfrmMain.FormClose"));
    EXPECT_FALSE(f.frm->isVisible());
}

TEST(AcceptTabs, AltKeysGoToThePartHoldingTheFocus)
{
    // The customer's bar and the handling editor both have Alt+E, D, A, C, V.
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const int actNo = f.Record(f.CustNo, QDateTime::currentDateTime(), QStringLiteral("見積依頼"));
    f.frm->show();
    f.frm->activateWindow();
    // Key clicks go to the active window, so the test waits until the main window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frm.get()));
    f.frm->OpenCustAcceptTab("0312345678", actNo, true, QString());
    QCoreApplication::processEvents(); // new pages are shown from the event loop
    TfraCust* v = f.View();
    TfraAccept* a = f.Editor();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->Browsing());
    // A button pressed by its key clicks a moment later.
    const auto press = [&f](Qt::Key key, const std::function<bool()>& done) {
        // Alt plus the key is sent to the main window's handle, and qWaitFor polls the condition
        // for up to 2 seconds.
        QTest::keyClick(f.frm->windowHandle(), key, Qt::AltModifier);
        return QTest::qWaitFor(done, 2000);
    };

    // In the editor: its edit and cancel buttons; the customer stays browsed.
    a->btnActAdd->setFocus();
    EXPECT_TRUE(press(Qt::Key_E, [a] { return !a->Browsing(); }));
    // The customer's Save stays disabled, so Alt+E reached only the editor.
    EXPECT_FALSE(v->btnSave->isEnabled());
    a->edtTitle->setFocus();
    EXPECT_TRUE(press(Qt::Key_C, [a] { return a->Browsing(); }));

    // Outside the editor: the customer's edit and cancel buttons (Alt+C is
    // the main window's dial button elsewhere).
    v->btnSearch->setFocus();
    // With the focus on the customer's search button, Alt+E puts the customer into edit mode and
    // leaves the editor browsing.
    EXPECT_TRUE(press(Qt::Key_E, [v] { return v->btnSave->isEnabled(); }));
    EXPECT_TRUE(a->Browsing());
    v->edtCustName->setFocus();
    EXPECT_TRUE(press(Qt::Key_C, [v] { return !v->btnSave->isEnabled(); }));
}

TEST(AcceptTabs, SignedInUserIsTheDefaultPersonInCharge)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    // Only the USERID is set; the person boxes still show the name 鈴木 looked up from the users
    // list.
    f.dm->SignedInUser.USERID = "u2";
    f.frm->OpenCustTab("0399990000"); // nobody: a new customer
    EXPECT_EQ(f.View()->cbxUser->currentText(), QStringLiteral("鈴木"));
    f.frm->OpenCustTab("0312345678");
    f.View()->btnActAdd->click();
    EXPECT_EQ(f.Editor()->cbxUserName->currentText(), QStringLiteral("鈴木"));
}

TEST(AcceptTabs, ANewRecordFollowsTheNewestCallUntilSomethingIsTyped)
{
    TTabsFixture f("[BASIC]\nAUTO_CUST_INFO=1\n");
    ASSERT_TRUE(f.started);
    const QDate today = QDate::currentDate();
    // The override fixes the clock at 9:00 today, and Set moves it for each later call.
    TClockOverride clock(QDateTime(today, QTime(9, 0)));
    f.frm->TelReceiveProc("0312345678", "", 1, "");
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->PageHistory->count(), 3);
    TfraAccept* a = v->AcceptAt(2);

    // Left untouched, it answers the customer's next call, from the other number.
    clock.Set(QDateTime(today, QTime(9, 30)));
    f.frm->TelReceiveProc("0312345679", "", 1, "");
    const int second = f.MaxLogNo();
    ASSERT_EQ(v->PageHistory->count(), 3);
    EXPECT_EQ(v->AcceptAt(2), a);
    // The untouched editor is now tied to the second call and its time, and it keeps the
    // new-record caption.
    EXPECT_EQ(a->LogNo(), QString::number(second));
    EXPECT_EQ(a->DateTimePicker2->time(), QTime(9, 30));
    EXPECT_EQ(v->PageHistory->tabText(2), AcceptTabCaption(-1, false));

    // Typed into, it keeps its call; the next call gets a tab of its own.
    a->edtTitle->setText(QStringLiteral("予約変更"));
    clock.Set(QDateTime(today, QTime(10, 0)));
    f.frm->TelReceiveProc("0312345678", "", 1, "");
    const int third = f.MaxLogNo();
    ASSERT_EQ(v->PageHistory->count(), 4);
    EXPECT_EQ(a->LogNo(), QString::number(second));
    EXPECT_EQ(a->DateTimePicker2->time(), QTime(9, 30));
    EXPECT_EQ(a->edtTitle->text(), QStringLiteral("予約変更"));
    TfraAccept* b = v->AcceptAt(3);
    EXPECT_EQ(b->LogNo(), QString::number(third));
    EXPECT_EQ(b->DateTimePicker2->time(), QTime(10, 0));

    // Cancel closes its own tab, not the first new record.
    b->btnCancel->click();
    ASSERT_TRUE(f.WaitFor([&] { return v->PageHistory->count() == 3; }));
    EXPECT_EQ(v->AcceptAt(2), a);
    a->btnSave->click();
    EXPECT_EQ(f.Scalar(QStringLiteral("select LOG_NO from ACCEPT_T where ACT_NO = %1").arg(a->ActNo())),
              QString::number(second));
}

TEST(AcceptTabs, DeletingACustomerAsksAboutTypedInputBeforeDeleting)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QString count = QStringLiteral("select count(*) from CUSTOMER where CUST_NO = %1").arg(f.CustNo);
    f.frm->OpenCustTab("0312345678");
    TfraCust* v = f.View();
    v->OpenAcceptTab(-1, QString(), false);
    TfraAccept* a = v->AcceptAt(2);
    a->edtTitle->setText(QStringLiteral("途中"));
    // Sets the answers: Yes for the question that offers Yes (the delete), and toDiscard for every
    // other question (the discard question).
    const auto answer = [&f](int toDiscard) {
        f.rec.Shown.clear();
        f.rec.Decide = [toDiscard](const TMsgRequest& r) {
            return (r.Buttons & mbYes) ? int(mbYes) : toDiscard;
        };
    };

    // Yes to the delete, Cancel to losing the input: nothing is deleted.
    answer(mbCancel);
    // Answered Cancel, the customer row, the page and the typed title all remain.
    v->btnDelete->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.rec.Saw(kAskClose));
    EXPECT_EQ(f.Scalar(count), "1");
    EXPECT_EQ(f.Pages()->count(), 3);
    EXPECT_EQ(a->edtTitle->text(), QStringLiteral("途中"));

    // Deleted elsewhere: the record is not written for a customer that is gone.
    f.dm->ExecSql(QStringLiteral("delete from CUSTOMER where CUST_NO = %1").arg(f.CustNo));
    f.rec.Decide = nullptr;
    f.rec.Answer = mbOK;
    a->btnSave->click();
    EXPECT_TRUE(f.rec.Saw(TfraAccept::kCustomerDeleted));
    EXPECT_EQ(f.Scalar("select count(*) from ACCEPT_T"), "0");
    EXPECT_FALSE(a->Browsing());

    // Yes and OK: deleted, asked once, the tab closes.
    f.frm->CloseCustomerPage(2);
    ASSERT_EQ(f.Pages()->count(), 2);
    f.CustNo = f.Customer("03-1234-5678", QStringLiteral("山田商店"));
    f.frm->OpenCustTab("0312345678");
    v = f.View();
    v->OpenAcceptTab(-1, QString(), false);
    v->AcceptAt(2)->edtTitle->setText(QStringLiteral("途中"));
    answer(mbOK);
    v->btnDelete->click();
    EXPECT_TRUE(f.WaitFor([&] { return f.Pages()->count() == 3; }));
    // The discard question must be shown exactly once, and the new customer row must be deleted.
    EXPECT_EQ(std::count_if(f.rec.Shown.begin(), f.rec.Shown.end(),
                            [](const TMsgRequest& r) { return r.Text == kAskClose; }),
              1);
    EXPECT_EQ(f.Scalar(QStringLiteral("select count(*) from CUSTOMER where CUST_NO = %1").arg(f.CustNo)),
              "0");
}

TEST(AcceptTabs, TheCloseMarkOfAnEditedStoredRecordAsks)
{
    // Both cases open the record for browsing, so its caption keeps the B marker after Edit. The
    // close mark asks only when the title changed.
    const struct
    {
        const char* Name;
        bool Change;
    } cases[] = {{"edit pressed, nothing changed", false}, {"edit pressed, title changed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTabsFixture f;
        ASSERT_TRUE(f.started);
        const int actNo = f.Record(f.CustNo, QDateTime::currentDateTime(), QStringLiteral("見積依頼"));
        f.frm->resize(1000, 700);
        f.frm->show();
        f.frm->OpenCustAcceptTab("0312345678", actNo, true, QString());
        QApplication::processEvents();
        TfraCust* v = f.View();
        TfraAccept* a = f.Editor();
        a->btnActEdit->click();
        if (c.Change) a->edtTitle->setText(QStringLiteral("書きかけ"));
        TRecordTabBar* bar = v->PageHistory->Bar();
        const QRect r = bar->tabRect(2);
        const QPoint at(r.right() - 5, r.center().y());
        const auto release = [&] {
            QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
            QMouseEvent up(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(bar, &up);
        };
        f.rec.Shown.clear();
        f.rec.Answer = mbCancel;
        release();
        EXPECT_EQ(f.rec.Saw(kAskClose), c.Change);
        // Answered Cancel, a changed tab stays with its text; an unchanged one closes at once.
        EXPECT_EQ(v->PageHistory->count(), c.Change ? 3 : 2);
        if (!c.Change) continue;
        EXPECT_EQ(a->edtTitle->text(), QStringLiteral("書きかけ"));
        f.rec.Answer = mbOK;
        release();
        // Closing with OK discards the typed title; the stored TITLE is unchanged.
        EXPECT_EQ(v->PageHistory->count(), 2);
        EXPECT_EQ(f.Scalar(QStringLiteral("select TITLE from ACCEPT_T where ACT_NO = %1").arg(actNo)),
                  QStringLiteral("見積依頼"));
    }
}

TEST(AcceptTabs, KeysTypedWhileACallArrivesReachTheirBox)
{
    // Typing goes on while another customer's call comes through the real
    // pipeline: every key lands in the box it was typed for.
    const struct
    {
        // Ini, Caller and Shown default to a known customer with handling on. The third case
        // overrides them with USE_ACCEPT=0, an unknown caller and the name shown for an unknown
        // caller.
        const char* Name;
        bool NumberBox;
        QString Before, During, After;
        const char* Ini = "[BASIC]\nAUTO_CUST_INFO=1\nJOUCHU=0\n";
        const char* Caller = "0399990000";
        QString Shown = QStringLiteral("佐藤工業");
    } cases[] = {
        {"handling title", false, "yoyaku henkou ", "no denwa ga a", "rimashita"},
        {"number box", true, "0312", "34", "5678"},
        // An unknown caller opens a new customer in edit state.
        {"number box, unknown caller", true, "0312", "34", "5678",
         "[BASIC]\nAUTO_CUST_INFO=1\nJOUCHU=0\nUSE_ACCEPT=0\n", "0366660000", QStringLiteral("発信者不明")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTabsFixture f(c.Ini);
        ASSERT_TRUE(f.started);
        // The default caller number belongs to this stored customer, so the call label shows 佐藤工業.
        f.Customer("0399990000", QStringLiteral("佐藤工業"));
        f.frm->resize(1000, 700);
        f.frm->show();
        f.frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.frm.get()));
        // By default the keys go to the main number box. For the title case a new record for 山田商店
        // is opened first, its page index is kept in first, and its title box is used.
        QWidget* box = f.Find<QLineEdit>("edtCall");
        int first = -1;
        if (!c.NumberBox) {
            f.frm->OpenCustAcceptTab("0312345678", -1, false, QString());
            QApplication::processEvents();
            first = f.Pages()->currentIndex();
            box = f.Editor()->edtTitle;
        }
        box->setFocus();
        ASSERT_TRUE(f.WaitFor([box] { return QApplication::focusWidget() == box; }));
        // Keys are typed before the call is submitted, between the submit and the label update,
        // and after the label shows the expected name.
        QTest::keyClicks(QApplication::focusWidget(), c.Before);
        f.frm->SubmitIncomingCall(c.Caller, "", 1, "");
        QTest::keyClicks(QApplication::focusWidget(), c.During);
        ASSERT_TRUE(f.WaitFor([&] { return f.Find<QLabel>("pnlCallName")->text() == c.Shown; }));
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), c.After);
        EXPECT_EQ(QApplication::focusWidget(), box);
        // The box must hold all three parts in order: no key lost or delivered to another widget.
        EXPECT_EQ(box->property("text").toString(), c.Before + c.During + c.After);
        f.frm->hide(); // the number box's focus-out runs while the window still exists

        // The caller's tab is open with a new record for the call.
        const int caller = f.frm->FindCustPageIndex(c.Caller);
        ASSERT_GE(caller, 0);
        if (!f.settings->UseAccept) continue;
        TfraCust* v = f.Pages()->widget(caller)->findChild<TfraCust*>("fraCust");
        ASSERT_EQ(v->PageHistory->count(), 3);
        // The caller's view has a new record tied to the newest call; the number-box cases stop
        // after this.
        EXPECT_EQ(v->AcceptAt(2)->LogNo(), QString::number(f.MaxLogNo()));
        if (c.NumberBox) continue;
        // Behind the input, marked until it is shown.
        EXPECT_EQ(f.Pages()->currentIndex(), first);
        TRecordTabBar* bar = f.Find<TRecordPages>("PageMain")->Bar();
        // The caller's tab carries the attention mark while another page is in front, and loses it
        // once selected.
        EXPECT_TRUE(bar->Attention(caller));
        f.Pages()->setCurrentIndex(caller);
        EXPECT_FALSE(bar->Attention(caller));
    }
}

TEST(AcceptHistory, DayPageListsTheDaysRecordsOpensAndDeletes)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QDate day(2026, 3, 10);
    const int other = f.Customer("0355550000", QStringLiteral("佐藤工業"));
    const int gone = f.Customer("0366660000", QStringLiteral("削除済"));
    f.dm->ExecSql(QStringLiteral("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = %1").arg(gone));
    // The day runs from 00:00 to 23:59 inclusive. Records on the next day at 00:00, on the
    // previous day at 23:59:59 and for a customer marked deleted must not be listed.
    f.Record(f.CustNo, QDateTime(day, QTime(0, 0)), QStringLiteral("朝一番"), "", "", "u1", QStringLiteral("内容A"));
    const int late = f.Record(other, QDateTime(day, QTime(23, 59)), QStringLiteral("夜遅く"));
    f.Record(f.CustNo, QDateTime(day.addDays(1), QTime(0, 0)), QStringLiteral("翌日"));
    f.Record(f.CustNo, QDateTime(day.addDays(-1), QTime(23, 59, 59)), QStringLiteral("前日"));
    f.Record(gone, QDateTime(day, QTime(12, 0)), QStringLiteral("削除済の顧客"));

    f.Find<QDateEdit>("dtpLogDate")->setDate(day);
    TStringGrid* g = f.DayGrid();
    // The day's records appear newest first with their customers' names, and row 1 shows its
    // user's name in column 5.
    EXPECT_EQ(Column(g, 2), (QStringList{QStringLiteral("夜遅く"), QStringLiteral("朝一番")}));
    EXPECT_EQ(Column(g, 1), (QStringList{QStringLiteral("佐藤工業"), QStringLiteral("山田商店")}));
    EXPECT_EQ(g->Cell(1, 5), QStringLiteral("山田"));
    EXPECT_TRUE(f.LogText().contains("TfrmMain.MakeAcceptGrid"));

    // A click shows the content and puts the customer in the number box.
    f.Pages()->setCurrentIndex(1);
    f.frm->show();
    g->setCurrentCell(1, 0);
    auto* page = f.Find<TfraAcceptHistory>("tabAccept");
    EXPECT_EQ(page->richContent->toPlainText(), QStringLiteral("内容A"));
    EXPECT_EQ(f.Find<QLineEdit>("edtCall")->text(), "0312345678");
    f.frm->hide();

    // Double-click: the record in its customer's tab, for reading.
    emit g->cellDoubleClicked(1, 0);
    ASSERT_NE(f.View(), nullptr);
    EXPECT_EQ(f.View()->CustNo(), f.CustNo);
    EXPECT_TRUE(f.Editor()->Browsing());

    // Delete from the day page: the record's tab in the open view closes.
    f.Find<QTabWidget>("PageMain")->setCurrentIndex(1);
    // The late record of 佐藤工業 is opened in its own view. Deleting it from the day page logs its
    // record and customer numbers, shortens the day list, closes that view's tab and empties its
    // list.
    f.frm->OpenCustAcceptTab("0355550000", late, true, QString());
    TfraCust* sato = f.View();
    ASSERT_EQ(sato->PageHistory->count(), 3);
    g->setCurrentCell(0, 0);
    f.rec.Answer = mbOK;
    page->btnActDel->click();
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("strActNo=%1 strCustNo=%2").arg(late).arg(other)));
    EXPECT_EQ(Column(g, 2), QStringList{QStringLiteral("朝一番")});
    EXPECT_EQ(sato->PageHistory->count(), 2);
    EXPECT_FALSE(sato->sgdAccept->HasData());

    // Nothing selected: the warning.
    g->clearSelection();
    g->setCurrentCell(-1, -1);
    f.rec.Shown.clear();
    page->btnActEdit->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("対応履歴を選択してください。")));
}

TEST(AcceptHistory, SearchFilters)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QDate d(2026, 5, 20);
    const int other = f.Customer("0355550000", QStringLiteral("佐藤工業"));
    const int gone = f.Customer("0366660000", QStringLiteral("削除済"));
    f.dm->ExecSql(QStringLiteral("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = %1").arg(gone));
    // Five records: two on d for different customers, one three days earlier, one thirty days
    // earlier, and one for a deleted customer that no search may return.
    f.Record(f.CustNo, QDateTime(d, QTime(9, 0)), QStringLiteral("請求書の件"), "0001", "0001", "u1",
             QStringLiteral("再送を依頼"));
    f.Record(f.CustNo, QDateTime(d.addDays(-3), QTime(9, 0)), QStringLiteral("修理"), "0002", "0001", "u2",
             QStringLiteral("部品100%交換"));
    f.Record(other, QDateTime(d.addDays(-30), QTime(9, 0)), QStringLiteral("O'Brien様"), "0001", "0002", "u2",
             QStringLiteral("請求は来月"));
    f.Record(other, QDateTime(d, QTime(18, 0)), QStringLiteral("100円"), "", "", "", QStringLiteral("_下線"));
    f.Record(gone, QDateTime(d, QTime(10, 0)), QStringLiteral("請求書（削除済）"));

    // Opens the search window with no customer.
    f.frm->OpenActSearch(false, -1, QString());
    auto* w = f.frm->findChild<TfrmActSearch*>("frmActSearch");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("対応履歴検索"));
    // Collects the title column of the result list, top to bottom.
    auto titles = [&] {
        QStringList t;
        for (int i = 0; i < w->lvwHistoryList->topLevelItemCount(); ++i)
            t << w->lvwHistoryList->topLevelItem(i)->text(TfrmActSearch::colTitle);
        return t;
    };
    struct Case
    {
        const char* Name;
        std::function<void()> Set;
        QStringList Titles;
    };
    const QString all[] = {QStringLiteral("100円"), QStringLiteral("請求書の件"), QStringLiteral("修理"),
                           QStringLiteral("O'Brien様")};
    // Each Set chains its calls with the comma operator. The week case (d-6 to d-1) catches only
    // the record from three days earlier; the end-only case catches the records from three and
    // thirty days earlier. "100%" and "_" must match only texts that really contain them.
    const Case cases[] = {
        {"no conditions: every record of live customers, newest first",
         [&] { w->chkFrom->setChecked(false), w->chkTo->setChecked(false); },
         {all[0], all[1], all[2], all[3]}},
        {"one day, from equal to to", [&] { w->dtpFrom->setDate(d), w->dtpTo->setDate(d); }, {all[0], all[1]}},
        {"period of a week",
         [&] { w->dtpFrom->setDate(d.addDays(-6)), w->dtpTo->setDate(d.addDays(-1)); },
         {all[2]}},
        {"only an end", [&] { w->chkFrom->setChecked(false), w->dtpTo->setDate(d.addDays(-1)); }, {all[2], all[3]}},
        {"text in title or content",
         [&] { w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->cbxSearchContent->setEditText("請求"); },
         {all[1], all[3]}},
        {"text in title only",
         [&] {
             w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->chkContent->setChecked(false);
             w->cbxSearchContent->setEditText("請求");
         },
         {all[1]}},
        {"text in content only",
         [&] {
             w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->chkTitle->setChecked(false);
             w->cbxSearchContent->setEditText("請求");
         },
         {all[3]}},
        {"neither box: the text filters nothing",
         [&] {
             w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->chkTitle->setChecked(false);
             w->chkContent->setChecked(false), w->cbxSearchContent->setEditText("請求");
         },
         {all[0], all[1], all[2], all[3]}},
        {"a quote", [&] { w->chkFrom->setChecked(false), w->cbxSearchContent->setEditText("O'Brien"); }, {all[3]}},
        {"a percent sign is a percent sign",
         [&] { w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->cbxSearchContent->setEditText("100%"); },
         {all[2]}},
        {"an underscore is an underscore",
         [&] { w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->cbxSearchContent->setEditText("_"); },
         {all[0]}},
        {"customer",
         [&] { w->chkFrom->setChecked(false), w->chkTo->setChecked(false), w->SetCustomer(other, "佐藤工業"); },
         {all[0], all[3]}},
        {"type", [&] { w->chkFrom->setChecked(false), w->cbxTypeName->setCurrentIndex(1); }, {all[1], all[3]}},
        {"result", [&] { w->chkFrom->setChecked(false), w->cbxResultName->setCurrentIndex(1); }, {all[1], all[2]}},
        {"person", [&] { w->chkFrom->setChecked(false), w->cbxUserName->setCurrentIndex(f.frm->Users().IndexOfId("u2")); }, {all[2], all[3]}},
        {"type and person",
         [&] {
             w->chkFrom->setChecked(false), w->cbxTypeName->setCurrentIndex(1);
             w->cbxUserName->setCurrentIndex(f.frm->Users().IndexOfId("u2"));
         },
         {all[3]}},
    };
    // Every case starts with FormShow, applies its settings, then presses OK.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        w->FormShow();
        c.Set();
        w->btnOk->click();
        EXPECT_EQ(titles(), c.Titles);
    }

    // "to" before "from": the warning, nothing searched.
    w->FormShow();
    // A start date after the end date gives the warning, and the list stays empty.
    w->dtpFrom->setDate(d);
    w->dtpTo->setDate(d.addDays(-1));
    w->btnOk->click();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("終了期間より開始期間の方が大きい日付になっています。")));
    EXPECT_EQ(w->lvwHistoryList->topLevelItemCount(), 0);
}

TEST(AcceptHistory, SearchHistoryResultsAndTheCustomersView)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QDate today = QDate::currentDate();
    const int first = f.Record(f.CustNo, QDateTime(today, QTime(8, 0)), QStringLiteral("一件目"));
    const int second = f.Record(f.CustNo, QDateTime(today, QTime(9, 0)), QStringLiteral("二件目"));

    // From the customer view: the window takes the view's customer.
    f.frm->OpenCustTab("0312345678");
    // Opened from the view, the window takes the view's customer number and name.
    f.View()->btnHistorySearch->click();
    auto* w = f.frm->findChild<TfrmActSearch*>("frmActSearch");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CustNo(), f.CustNo);
    EXPECT_EQ(w->pnlCustName->text(), QStringLiteral("山田商店"));
    // Opening it again keeps what was entered and changes the customer only.
    w->cbxSearchContent->setEditText(QStringLiteral("件目"));
    // Opening the window again keeps the typed text and changes only the customer; SetCustomer
    // then puts 山田商店 back.
    f.frm->OpenActSearch(true, 77, QStringLiteral("別の顧客"));
    EXPECT_EQ(w->cbxSearchContent->currentText(), QStringLiteral("件目"));
    EXPECT_EQ(w->CustNo(), 77);
    w->SetCustomer(f.CustNo, QStringLiteral("山田商店"));
    w->btnOk->click();
    ASSERT_EQ(w->lvwHistoryList->topLevelItemCount(), 2);

    // ">" with nothing selected selects the first line; then it opens the next.
    f.Pages()->setCurrentIndex(0);
    // With nothing selected, the first ">" selects the top line, the newer record, and opens
    // nothing. The second opens the next line's record in the view's handling list, and "<" goes
    // back to the newer one.
    w->btnNext->click();
    EXPECT_EQ(w->lvwHistoryList->currentItem()->text(TfrmActSearch::colActNo), QString::number(second));
    EXPECT_EQ(f.Pages()->currentIndex(), 0);
    w->btnNext->click();
    TfraCust* v = f.View();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->PageHistory->currentIndex(), 1);
    EXPECT_EQ(v->sgdAccept->Cell(v->sgdAccept->currentRow(), 1), QStringLiteral("一件目"));
    w->btnPref->click();
    EXPECT_EQ(v->sgdAccept->Cell(v->sgdAccept->currentRow(), 1), QStringLiteral("二件目"));
    EXPECT_NE(first, second);

    // Twenty-one texts: the oldest goes; the history is kept as comma text.
    for (int i = 0; i < 21; ++i) {
        w->cbxSearchContent->setEditText(QStringLiteral("語 %1,\"x\"").arg(i));
        w->btnOk->click();
    }
    w->cbxSearchContent->setEditText(QStringLiteral("語 20,\"x\""));
    w->btnOk->click(); // already there: not added twice
    const QStringList history = CommaText::Split(f.settings->ReadText("SEARCH", "CONENT_STRING"));
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.first(), QStringLiteral("語 1,\"x\""));
    EXPECT_EQ(history.last(), QStringLiteral("語 20,\"x\""));
    w->close();
    // close schedules deletion; sending the DeferredDelete events carries it out, so findChild
    // finds nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.frm->findChild<TfrmActSearch*>("frmActSearch"), nullptr);
}

// Pictures for a person to look at: only when KURUTEN_SHOT_DIR names a
// folder (scripts/screenshot-handling.sh runs it on a private X display).
TEST(Screens, HandlingTabAndSearch)
{
    const QString dir = qEnvironmentVariable("KURUTEN_SHOT_DIR");
    // Runs only when KURUTEN_SHOT_DIR is set, and writes its pictures there.
    if (dir.isEmpty()) GTEST_SKIP() << "KURUTEN_SHOT_DIR not set";
    TTabsFixture f("[BASIC]\nAUTO_CUST_INFO=1\n");
    ASSERT_TRUE(f.started);
    // Shows, raises and activates the widget, processes events for about 800 ms in 50 ms slices,
    // then saves a grab to the file.
    auto shoot = [](QWidget& w, const QString& file) {
        w.show();
        w.raise();
        w.activateWindow();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        w.grab().save(file);
    };
    const QDateTime now = QDateTime::currentDateTime();
    f.Record(f.CustNo, now.addDays(-2), QStringLiteral("請求書の再発行について"), "0001", "0001", "u1",
             QStringLiteral("先月分の請求書を紛失されたとのこと。\r\n再発行して郵送する。"));
    f.Record(f.CustNo, now.addDays(-9), QStringLiteral("納品日の確認"), "0002", "0002", "u2",
             QStringLiteral("来週水曜日の午前中で了承いただいた。"));
    f.frm->resize(1000, 720);
    f.frm->show();
    // The call from the child number opens the customer's view with a new record, which is filled
    // in before the first picture.
    f.frm->TelReceiveProc("0312345679", "", 1, "");
    TfraAccept* a = f.Editor();
    ASSERT_NE(a, nullptr);
    a->cbxTypeName->setCurrentIndex(1);
    a->cbxResultName->setCurrentIndex(1);
    a->edtTitle->setText(QStringLiteral("見積の依頼（折り返し希望）"));
    a->richContent->setPlainText(QStringLiteral("新製品の見積を依頼された。\n本日中に担当の山田から折り返す。"));
    shoot(*f.frm, dir + "/handling-tab-new.png");
    a->btnSave->click();
    shoot(*f.frm, dir + "/handling-tab-saved.png");
    f.View()->PageHistory->setCurrentIndex(1);
    shoot(*f.frm, dir + "/handling-list.png");

    f.View()->btnHistorySearch->click();
    auto* w = f.frm->findChild<TfrmActSearch*>("frmActSearch");
    ASSERT_NE(w, nullptr);
    // A search for "請求" is followed by a search with an empty text; the window is shot after the
    // second.
    w->chkFrom->setChecked(false);
    w->cbxSearchContent->setEditText(QStringLiteral("請求"));
    w->chkFrom->setChecked(false);
    w->btnOk->click();
    w->cbxSearchContent->setEditText(QString());
    w->btnOk->click();
    shoot(*w, dir + "/frmActSearch.png");
    f.Pages()->setCurrentIndex(1);
    // The day page is set to today so the saved record shows on it.
    f.Find<QDateEdit>("dtpLogDate")->setDate(now.date());
    shoot(*f.frm, dir + "/main-handling-day.png");
    w->close();
}

TEST(AcceptHistory, SearchListsOnlyRecordsHoldingTheText)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    const QDateTime at(QDate(2026, 5, 20), QTime(9, 0));
    // ダ is 83 5F in CP932: LIKE reads 5F as "_" and finds チ (83 60) too.
    f.Record(f.CustNo, at, QStringLiteral("ダイヤ改正"), "", "", "", QStringLiteral("連絡のみ"));
    f.Record(f.CustNo, at.addSecs(60), QStringLiteral("チーズの納品"), "", "", "", QStringLiteral("チーズ十箱"));
    f.Record(f.CustNo, at.addSecs(120), QStringLiteral("見積"), "", "", "", QStringLiteral("ダンボール"));
    f.Record(f.CustNo, at.addSecs(180), QStringLiteral("波ダッシュ～"), "", "", "", QString());
    struct Case
    {
        QString Text;
        bool InTitle, InContent;
        QStringList Titles;
    } cases[] = {
        {QStringLiteral("ダ"), true, true, {QStringLiteral("波ダッシュ～"), QStringLiteral("見積"), QStringLiteral("ダイヤ改正")}},
        {QStringLiteral("ダ"), true, false, {QStringLiteral("波ダッシュ～"), QStringLiteral("ダイヤ改正")}},
        {QStringLiteral("ダ"), false, true, {QStringLiteral("見積")}},
        {QStringLiteral("チーズ"), true, true, {QStringLiteral("チーズの納品")}},
        {QStringLiteral("ッシュ〜"), true, false, {QStringLiteral("波ダッシュ～")}}, // one character in CP932
        {QStringLiteral("ダ"), false, false,
         {QStringLiteral("波ダッシュ～"), QStringLiteral("見積"), QStringLiteral("チーズの納品"), QStringLiteral("ダイヤ改正")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + (c.InTitle ? " title" : "") + (c.InContent ? " content" : ""));
        TActSearchCond cond;
        cond.Text = c.Text;
        cond.InTitle = c.InTitle;
        cond.InContent = c.InContent;
        QStringList titles;
        // AcceptHistorySql::Search is called directly with the condition, without the window, and
        // its rows come newest first.
        for (const TAcceptRow& r : AcceptHistorySql::Search(*f.dm, cond)) titles << r.Title;
        EXPECT_EQ(titles, c.Titles);
    }
}

TEST(AcceptHistory, SearchWindowOpensTopRightAndClosesOnEscape)
{
    TTabsFixture f;
    ASSERT_TRUE(f.started);
    f.frm->show();
    f.frm->OpenActSearch(false, -1, QString());
    auto* w = f.frm->findChild<TfrmActSearch*>("frmActSearch");
    ASSERT_NE(w, nullptr);
    const QRect area = w->screen()->availableGeometry();
    // The window's frame opens in the top-right corner of the screen's available area.
    EXPECT_EQ(w->frameGeometry().topRight(), area.topRight());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Escape goes to the focused widget, or to the window itself when nothing has focus. The
    // deferred delete then removes the window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.frm->findChild<TfrmActSearch*>("frmActSearch"), nullptr);
}
