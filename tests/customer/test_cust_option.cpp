// Custom customer fields: the two dialogs, the main window's lists and the
// values of every kind through the customer view.
#include "check_date_u.h"
#include "clock_u.h"
#include "cust_fixture.h"
#include "cust_option_grid_u.h"
#include "cust_sql_u.h"
#include "frm_cust_option_u.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTest>

namespace {
void Define(TCustFixture& f, int id, const QString& label, const QString& kind)
{
    CustSql::SaveOptionDef(*f.dm, id, label, kind);
}

void ReloadLists(TCustFixture& f)
{
    TUpTable up;
    up.UpCustOption = up.UpCustOptionData = true;
    f.frm->RefreshTables(up);
}

// Copies each row's text in row order, so a whole list can be compared with one QStringList; an
// empty list gives an empty result.
QStringList Items(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}
} // namespace

// The registration dialog opens from the main menu. Its edit dialog opens from inside it, so one
// responder handles both. At the end, the SQL log and the main window's rebuilt lists show what
// the dialog stored.
TEST(CustOption, DialogsAndMainLists)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    // Field ids are the positions the dialog and the main window's lists use: id 3 appears as the
    // dialog's third row and as Labels[3].
    Define(f, 3, QStringLiteral("担当部署"), "s");
    Define(f, 5, QStringLiteral("契約日"), "d");
    Define(f, 7, QStringLiteral("消えた項目"), "n");
    // Field 7 is defined and then deleted, so it shows as a placeholder in the dialog and stays
    // empty in the main window's labels.
    CustSql::DeleteOptionDef(*f.dm, 7, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));

    bool ran = false;
    // The responder is re-entered while it is still running: btnEditClick below opens the edit
    // dialog, which arrives here as a TfrmCustOptEdt. It is answered by the first branch before
    // the outer call continues.
    Msg::SetDialogResponder([&](QDialog& d) {
        if (auto* edt = qobject_cast<TfrmCustOptEdt*>(&d)) {
            EXPECT_EQ(edt->windowTitle(), QStringLiteral("顧客補足項目編集"));
            EXPECT_EQ(edt->cbxKind->count(), 7);
            // OK is pressed three times. With no name it is refused, then with no kind it is
            // refused, and then with kind index 6 it goes through. The log later shows that index
            // stored as kind 'm'.
            edt->btnOkClick();
            EXPECT_TRUE(f.rec.Saw(QStringLiteral("項目名を入力してください。")));
            edt->edtName->setText(QStringLiteral("ランク"));
            edt->btnOkClick();
            EXPECT_TRUE(f.rec.Saw(QStringLiteral("入力値の種類を入力してください。")));
            edt->cbxKind->setCurrentIndex(6);
            edt->btnOkClick();
            // Returning the edit dialog's own result lets the registration dialog treat the edit
            // as accepted only if OK went through.
            return edt->result();
        }
        auto* dlg = qobject_cast<TfrmCustOption*>(&d);
        // Any other dialog is rejected, so that `ran` is set only by the registration dialog.
        if (!dlg) return int(QDialog::Rejected);
        ran = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("顧客補足登録"));
        const QStringList items = Items(dlg->lstFields);
        // One row for each field number from 1 to 20. A field that is undefined or deleted shows
        // as a placeholder with its two-digit number, as field 7 does at row 6.
        EXPECT_EQ(items.size(), 20);
        EXPECT_EQ(items.mid(0, 8), (QStringList{"(予備01)", "(予備02)", QStringLiteral("担当部署"), "(予備04)",
                                                QStringLiteral("契約日"), "(予備06)", "(予備07)", "(予備08)"}));
        EXPECT_FALSE(dlg->btnDel->isEnabled()); // the first entry is undefined
        // Row 4 is field 5, a date field, so the panel for the master entries stays hidden.
        dlg->lstFields->setCurrentRow(4);
        EXPECT_EQ(dlg->pnlKind->text(), QStringLiteral("日付"));
        EXPECT_FALSE(dlg->pnlMaster->isVisibleTo(dlg));
        // The delete confirmation is answered OK. The row then falls back to its placeholder, and
        // the definition keeps a deletion time, as the count query at the end checks.
        f.AnswerAll(mbOK);
        dlg->btnDelClick();
        EXPECT_TRUE(f.rec.Saw(QStringLiteral("削除してよろしいですか？")));
        EXPECT_EQ(dlg->lstFields->item(4)->text(), "(予備05)");

        dlg->lstFields->setCurrentRow(0);
        // Editing row 0 (field 1) runs the nested branch above, which names it and picks the
        // master kind. That is why the master panel appears.
        dlg->btnEditClick();
        EXPECT_EQ(dlg->lstFields->item(0)->text(), QStringLiteral("ランク"));
        EXPECT_EQ(dlg->pnlKind->text(), QStringLiteral("マスタデータ"));
        EXPECT_TRUE(dlg->pnlMaster->isVisibleTo(dlg));

        // Fills the id, name and display-order inputs, then presses register, in the same way a
        // user would.
        auto regist = [&](const char* id, const QString& name, const char* order) {
            dlg->edtDid->setText(id);
            dlg->edtDname->setText(name);
            dlg->edtListId->setText(order);
            dlg->btnEntryRegistClick();
        };
        // An empty id is refused with a message before anything is stored.
        regist("", QStringLiteral("x"), "1");
        EXPECT_TRUE(f.rec.Saw(QStringLiteral("IDを入力してください。")));
        regist("A", QStringLiteral("ゴールド"), "2");
        regist("B", QStringLiteral("シルバー"), "1");
        regist("C", QStringLiteral("ブロンズ"), "10"); // display order compares as text
        // Columns 0 to 2 are id, name and order. Because order is compared as text, "1" < "10" <
        // "2", which gives the rows B, C, A.
        EXPECT_EQ(GridRows(dlg->sgdEntries, {0, 1, 2}),
                  (QStringList{QStringLiteral("B|シルバー|1"), QStringLiteral("C|ブロンズ|10"), QStringLiteral("A|ゴールド|2")}));
        dlg->edtDid->setText("C");
        // The entry to delete is taken from the id input, not from a selected row. With deleted
        // entries hidden, C disappears from the grid.
        dlg->btnEntryDelClick();
        EXPECT_EQ(dlg->sgdEntries->DataRowCount(), 2);
        dlg->chkShowDeleted->setChecked(true);
        EXPECT_EQ(dlg->sgdEntries->DataRowCount(), 3);
        // With deleted entries shown, C comes back at row 1 (between B and A by text order). It is
        // painted grey and its column 3 is filled.
        EXPECT_EQ(dlg->sgdEntries->item(1, 0)->background().color(), QColor(128, 128, 128));
        EXPECT_FALSE(dlg->sgdEntries->Cell(1, 3).isEmpty());
        // Registering a deleted id asks before it revives it.
        f.rec.Shown.clear();
        // Cancelling the revive prompt leaves C deleted, as the still-filled column 3 shows.
        f.AnswerAll(mbCancel);
        regist("C", QStringLiteral("ブロンズ"), "3");
        EXPECT_TRUE(f.rec.Saw(QStringLiteral("既に削除されたIDですが再登録してよろしいですか？")));
        EXPECT_FALSE(dlg->sgdEntries->Cell(1, 3).isEmpty());
        dlg->edtDid->setText("B");
        // B is deleted and then registered again with OK. The log check below expects an update
        // that sets DEL_DT to null, so the existing row is revived rather than inserted again.
        f.AnswerAll(mbOK);
        dlg->btnEntryDelClick();
        regist("B", QStringLiteral("シルバー"), "1");
        // Typed input survives hiding and showing the deleted rows.
        dlg->edtDid->setText("D");
        dlg->edtDname->setText(QStringLiteral("プラチナ"));
        dlg->edtListId->setText("4");
        dlg->chkShowDeleted->setChecked(false);
        // With deleted rows hidden again, only B (order 1) and A (order 2) remain. C is still
        // deleted.
        EXPECT_EQ(GridRows(dlg->sgdEntries, {0}), (QStringList{"B", "A"}));
        EXPECT_EQ(dlg->edtDid->text(), "D");
        EXPECT_EQ(dlg->edtDname->text(), QStringLiteral("プラチナ"));
        EXPECT_EQ(dlg->edtListId->text(), "4");
        return int(QDialog::Accepted);
    });
    // The responder runs the dialog synchronously inside trigger(). It is cleared afterwards so
    // that later dialogs are not answered by it.
    f.Find<QAction>("mnuCustOption")->trigger();
    Msg::SetDialogResponder({});
    ASSERT_TRUE(ran);
    const QString log = f.LogText();
    // The new field is inserted as OPTION_ID 1 with kind 'm' and LIST_NO 1.
    EXPECT_TRUE(log.contains(QStringLiteral("strSql=insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, LIST_NO) "
                                            "values (1, 'ランク', 'm', 1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("strSql=update OPTION_D_M set  DNAME = 'シルバー',  LIST_ID = '1',  "
                                            "DEL_DT = null where OPTION_ID = 1 and DID = 'B'")));
    // This entry shows that the main window rebuilt its field data after the dialog closed.
    EXPECT_TRUE(log.contains("TfrmMain.MakeCustOptionTemp begin"));

    // The main window's lists were rebuilt when the dialog closed.
    const TCustOptions& o = f.frm->CustOptions();
    EXPECT_EQ(o.Labels[1], QStringLiteral("ランク"));
    EXPECT_EQ(o.Kinds[1], "m");
    EXPECT_EQ(o.Labels[3], QStringLiteral("担当部署"));
    EXPECT_TRUE(o.Labels[5].isEmpty()); // deleted: undefined
    EXPECT_TRUE(o.Labels[7].isEmpty());
    // The choice list starts with an empty entry for "no value". After it come the live entries in
    // display order, B (1) then A (2); deleted C is left out.
    EXPECT_EQ(o.Choices[1].Ids, (QStringList{"", "B", "A"}));
    EXPECT_EQ(o.Choices[1].Names, (QStringList{"", QStringLiteral("シルバー"), QStringLiteral("ゴールド")}));
    EXPECT_EQ(f.Scalar("select count(*) from OPTION_M where OPTION_ID = 5 and DEL_DT is not null"), "1");
}

// Defines one field of each kind, types a value into each through its editor, saves, and reads
// both the stored text and the displayed text. It then deletes a choice and a field, reopens the
// record, and saves again.
TEST(CustOption, ValuesOfEveryKindRoundTrip)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    const char* kinds[] = {"s", "n", "d", "t", "e", "m"};
    // Fields 1 to 6 fill rows 0 to 5 of the first grid. Field 11 lands on row 0 of the second
    // grid, and the last test places field 12 on that grid's row 1.
    for (int i = 0; i < 6; ++i) Define(f, i + 1, QStringLiteral("項目%1").arg(i + 1), kinds[i]);
    Define(f, 11, QStringLiteral("二枚目"), "s");
    // Two entries for the master field 6. The combo will list three items: the empty choice, then
    // 01 and 02.
    CustSql::InsertEntry(*f.dm, 6, "01", QStringLiteral("東京"), "1");
    CustSql::InsertEntry(*f.dm, 6, "02", QStringLiteral("大阪"), "2");
    ReloadLists(f);

    // A number with no stored customer opens a new record, which is why the grid starts editable.
    f.frm->OpenCustTab("0370000000");
    TfraCust* v = f.View();
    TCustOptionGrid* g = v->sgdOption1;
    EXPECT_EQ(g->Cell(0, 0), QStringLiteral("項目1"));
    EXPECT_TRUE(g->isEnabled()); // a new record is edited
    v->edtCustName->setText(QStringLiteral("補足の会社"));

    // The text field shows the line editor with imeMode "hira". Moving to field 2 (kind 'n')
    // switches it to "close".
    g->ShowEditor(0);
    EXPECT_TRUE(g->edtOption->isVisibleTo(g));
    EXPECT_EQ(g->edtOption->property("imeMode").toString(), "hira");
    g->edtOption->setText(QStringLiteral("全角テキスト"));
    g->MoveNext(); // Enter: the next labelled row
    EXPECT_EQ(g->edtOption->property("imeMode").toString(), "close");
    g->edtOption->setText("ABC-123");
    // The date editor starts unchecked. A date set while unchecked leaves the cell empty until the
    // box is ticked.
    g->ShowEditor(2);
    EXPECT_FALSE(g->dtpOptionDate->Checked());
    g->dtpOptionDate->Edit->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(g->Cell(2, 1), QString()); // not checked: no value
    g->dtpOptionDate->Check->setChecked(true);
    g->ShowEditor(3);
    EXPECT_TRUE(g->dtpOptionTime->Check->isVisibleTo(g->dtpOptionTime));
    g->dtpOptionTime->Check->setChecked(true);
    g->dtpOptionTime->Edit->setTime(QTime(9, 7));
    // Row 4 uses both the date and the time editor. The time stays disabled until the date is
    // checked.
    g->ShowEditor(4);
    EXPECT_FALSE(g->dtpOptionTime->Edit->isEnabled()); // until the date is set
    g->dtpOptionDate->Check->setChecked(true);
    EXPECT_TRUE(g->dtpOptionTime->Edit->isEnabled());
    g->dtpOptionDate->Edit->setDate(QDate(2024, 12, 31));
    g->dtpOptionTime->Edit->setTime(QTime(23, 59));
    g->ShowEditor(5);
    // The combo is laid exactly over cell (5,1). Choosing index 2 writes id "02" into column 2,
    // while column 1 later shows the name.
    EXPECT_EQ(g->cbxOption->geometry(), g->visualRect(g->model()->index(5, 1)));
    EXPECT_EQ(g->cbxOption->count(), 3);
    g->cbxOption->setCurrentIndex(2);
    EXPECT_EQ(g->Cell(5, 2), "02");
    // Rows 6 to 9 have no label, so MoveNext from row 5 wraps to row 0 and opens its text editor.
    g->MoveNext(); // from the last labelled row back to the first
    EXPECT_TRUE(g->edtOption->isVisibleTo(g));
    v->sgdOption2->ShowEditor(0);
    v->sgdOption2->edtOption->setText(QStringLiteral("二枚目の値"));
    v->btnSave->click();
    EXPECT_FALSE(g->edtOption->isVisibleTo(g)); // editors closed for the save

    // Stored formats are yyyy/MM/dd, HH:mm, and both joined by a space. The master field stores
    // the entry id, here 02, not its name.
    EXPECT_EQ(f.Scalar("select OPTION_01 || '|' || OPTION_02 || '|' || OPTION_03 || '|' || OPTION_04 || '|' || "
                       "OPTION_05 || '|' || OPTION_06 || '|' || OPTION_11 from CUSTOMER"),
              QStringLiteral("全角テキスト|ABC-123|2024/03/05|09:07|2024/12/31 23:59|02|二枚目の値"));
    QStringList values;
    for (int r = 0; r < 6; ++r) values << g->Cell(r, 1);
    EXPECT_EQ(values, (QStringList{QStringLiteral("全角テキスト"), "ABC-123", "2024/03/05", "09:07",
                                                       "2024/12/31 23:59", QStringLiteral("大阪")}));
    EXPECT_FALSE(g->isEnabled()); // browse
    // ...but legible: the values keep the normal text colour.
    EXPECT_EQ(g->palette().color(QPalette::Disabled, QPalette::Text),
              QApplication::palette().color(QPalette::Active, QPalette::Text));

    // A deleted choice reads and saves empty; a deleted field reads as
    // undefined and keeps its stored value.
    CustSql::DeleteEntry(*f.dm, 6, "02", QDateTime::currentDateTime());
    CustSql::DeleteOptionDef(*f.dm, 2, QDateTime::currentDateTime());
    ReloadLists(f);
    f.frm->OpenCustTab("");
    f.View()->btnCancel->click(); // an unrelated new tab closes again
    QWidget page;
    // A view built directly on a spare page reads the record with the reloaded lists. Field 6's id
    // 02 is deleted, so its cell is empty. Field 2 shows neither label nor value.
    TfraCust again(*f.frm, "0370000000", &page);
    EXPECT_EQ(again.sgdOption1->Cell(5, 1), QString());
    EXPECT_EQ(again.sgdOption1->Cell(1, 0), QString());
    EXPECT_EQ(again.sgdOption1->Cell(1, 1), QString());
    again.btnEdit->click();
    again.sgdOption1->ShowEditor(2);
    // Field 3 still holds 2024/03/05, so its box reads back as checked. Unchecking it and saving
    // clears the stored date.
    EXPECT_TRUE(again.sgdOption1->dtpOptionDate->Checked()); // the stored date reads back
    again.sgdOption1->dtpOptionDate->Check->setChecked(false);
    again.btnSave->click();
    // OPTION_02 keeps its stored value even though field 2 is deleted. OPTION_06 saves empty
    // because its choice no longer exists, and OPTION_03 is now cleared.
    EXPECT_EQ(f.Scalar("select OPTION_02 || '|' || OPTION_03 || '|' || OPTION_06 || '|' || OPTION_01 from CUSTOMER"),
              QStringLiteral("ABC-123|||全角テキスト"));
}

// What a user does to a date, time or date-with-time field sets its value;
// Space toggles it and Delete clears it, so the keyboard alone stores dates.
TEST(CustOption, DatesChosenByTheUserAreStored)
{
    // A fixed clock of 2024/06/15 09:05 makes every default predictable. Space yields 2024/06/15
    // or 09:05, Up yields 2025/06/15 or 10:05, and the calendar's Right then Return yields
    // 2024/06/16.
    const TClockOverride clock(QDateTime(QDate(2024, 6, 15), QTime(9, 5)));
    TCustFixture f;
    ASSERT_TRUE(f.started);
    Define(f, 1, QStringLiteral("日付"), "d");
    Define(f, 2, QStringLiteral("時刻"), "t");
    Define(f, 3, QStringLiteral("日時"), "e");
    ReloadLists(f);
    // The calendar pop-up is only tested over a shown, active window, so the test waits for
    // activation before going on.
    f.frm->show(); // the calendar opens over a shown window
    f.frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frm.get()));
    f.frm->OpenCustTab("0370000001");
    f.View()->PageCust->setCurrentIndex(3);
    TCustOptionGrid* g = f.View()->sgdOption1;

    enum TAction { Up, Space, SpaceTwice, Typed, TypedSplit, Calendar, Delete, DeleteInTime };
    // Each case gives a row (0 date, 1 time, 2 date with time), one user action, the text typed
    // for the Typed actions, and the expected cell text. An empty Cell means no value.
    const struct {
        const char* Name;
        int Row;
        TAction Action;
        const char* Typed;
        QString Cell;
    } cases[] = {
        {"date: arrow key", 0, Up, "", "2025/06/15"},
        {"date: Space", 0, Space, "", "2024/06/15"},
        {"date: Space twice", 0, SpaceTwice, "", ""},
        {"date: typed as digits", 0, Typed, "19800506", "1980/05/06"},
        {"date: typed with slashes", 0, TypedSplit, "1980/5/6", "1980/05/06"},
        {"date: calendar", 0, Calendar, "", "2024/06/16"},
        {"date: Delete", 0, Delete, "", ""},
        {"time: arrow key", 1, Up, "", "10:05"},
        {"time: Space", 1, Space, "", "09:05"},
        {"time: typed", 1, Typed, "0930", "09:30"},
        {"date with time: Space", 2, Space, "", "2024/06/15 09:05"},
        {"date with time: calendar", 2, Calendar, "", "2024/06/16 09:05"},
        {"date with time: Delete in the time", 2, DeleteInTime, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g->ShowEditor(c.Row);
        // Only row 1 uses the time box. Rows 0 and 2 are driven through the date box, and the time
        // part of row 2 is reached only in DeleteInTime.
        TCheckDate* box = c.Row == 1 ? g->dtpOptionTime : g->dtpOptionDate;
        TDateBox* edit = box->Edit;
        switch (c.Action) {
        case Up: QTest::keyClick(edit, Qt::Key_Up); break;
        case Space: QTest::keyClick(edit, Qt::Key_Space); break;
        case SpaceTwice:
            QTest::keyClick(edit, Qt::Key_Space);
            QTest::keyClick(edit, Qt::Key_Space);
            break;
        case Typed:
        case TypedSplit:
            edit->selectAll();
            // Typing "1980/5/6" and "19800506" must both give 1980/05/06, so separators and single
            // digits are accepted and padded.
            QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
            QTest::keyClick(edit, Qt::Key_Return); // Enter moves to the next field
            break;
        case Calendar: {
            // The arrow at the box's right end opens the calendar.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
            ASSERT_TRUE(edit->calendarWidget()->isVisible());
            // The day grid is the calendar's QTableView child. Right moves one day, and Return
            // picks it.
            QWidget* days = edit->calendarWidget()->findChild<QTableView*>();
            ASSERT_NE(days, nullptr);
            QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(days, Qt::Key_Return);
            break;
        }
        case Delete:
            // Space first gives the box a value, so that Delete is seen to clear something rather
            // than an already empty cell.
            QTest::keyClick(edit, Qt::Key_Space);
            EXPECT_FALSE(g->Cell(c.Row, 1).isEmpty());
            QTest::keyClick(edit, Qt::Key_Delete);
            break;
        case DeleteInTime:
            QTest::keyClick(edit, Qt::Key_Space);
            EXPECT_EQ(g->Cell(c.Row, 1), "2024/06/15 09:05");
            // Delete in the time part clears the whole date-with-time value, not only the time.
            QTest::keyClick(g->dtpOptionTime->Edit, Qt::Key_Delete);
            break;
        }
        EXPECT_EQ(g->Cell(c.Row, 1).toStdString(), c.Cell.toStdString());
        // Back to no value for the next case.
        g->ShowEditor(c.Row);
        // Unchecking through the box's own setter is expected to empty the cell. Each case
        // therefore starts from no value, as Space and Up need.
        box->SetChecked(false);
        EXPECT_EQ(g->Cell(c.Row, 1), QString());
    }

    // A typed date is kept when the save comes straight from the box.
    g->ShowEditor(0);
    g->dtpOptionDate->Edit->selectAll();
    // Without Enter, the typed date is still only in the box. The save must pick it up, giving
    // 2024/07/07 in OPTION_01.
    QTest::keyClicks(g->dtpOptionDate->Edit, "20240707");
    f.View()->edtCustName->setText(QStringLiteral("日付の会社"));
    f.View()->btnSave->click();
    EXPECT_EQ(f.Scalar("select OPTION_01 from CUSTOMER"), "2024/07/07");
}

// A save writes only the custom fields the view shows: values of a field
// deleted, or defined after the view was opened, stay as stored.
TEST(CustOption, SaveKeepsValuesOfFieldsNotShown)
{
    // Field 4 is deleted after its value is stored, and field 9 is defined after the view opened.
    // Only field 12 (row 1 of the second grid) is edited, and the save must leave the other two as
    // stored.
    TCustFixture f;
    ASSERT_TRUE(f.started);
    Define(f, 4, QStringLiteral("旧項目"), "s");
    Define(f, 12, QStringLiteral("残る項目"), "s");
    ReloadLists(f);
    // The record is inserted directly with OPTION indexed by field number. This includes field 9,
    // which has no definition yet.
    TCust c;
    c.CUST_TEL = "0370000002";
    c.CUST_NAME = QStringLiteral("補足の保存");
    c.OPTION[4] = QStringLiteral("旧い値");
    c.OPTION[9] = QStringLiteral("後で定義");
    c.OPTION[12] = QStringLiteral("残る値");
    f.dm->InsertCustData(c);
    CustSql::DeleteOptionDef(*f.dm, 4, QDateTime::currentDateTime());
    ReloadLists(f);

    f.frm->OpenCustTab("0370000002");
    TfraCust* v = f.View();
    // ReloadLists updates the main window, but the already open view keeps the fields it was built
    // with.
    Define(f, 9, QStringLiteral("新項目"), "s"); // the open view does not show it yet
    ReloadLists(f);
    v->btnEdit->click();
    v->sgdOption2->ShowEditor(1);
    v->sgdOption2->edtOption->setText(QStringLiteral("変えた値"));
    v->btnSave->click();

    const struct {
        int Field;
        QString Stored;
    } cases[] = {{4, QStringLiteral("旧い値")}, {9, QStringLiteral("後で定義")}, {12, QStringLiteral("変えた値")}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Field);
        // The field number is zero-padded to two digits, so 4 gives OPTION_04 and 12 gives
        // OPTION_12.
        EXPECT_EQ(f.Scalar(QStringLiteral("select OPTION_%1 from CUSTOMER").arg(k.Field, 2, 10, QLatin1Char('0'))),
                  k.Stored);
    }
}
