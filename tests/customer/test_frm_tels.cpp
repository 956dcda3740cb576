// The phone book dialog, driven by its buttons inside its modal run.
#include "cust_fixture.h"
#include "frm_search_u.h"
#include "frm_tels_u.h"

#include <QLabel>

namespace {
// Runs the phone book for telNo; body drives it while it is open.
TTels RunTelBook(TCustFixture& f, const QString& telNo, const std::function<void(TfrmTels&)>& body,
                 bool* changed = nullptr)
{
    // The dialog is built on the fixture's main form with that form as its parent. It is a local,
    // so each run starts from a fresh dialog and no mode or field state carries over from earlier
    // runs.
    TfrmTels dlg(*f.frm, f.frm.get());
    TTels out;
    // The responder takes the place of the modal run. Any other dialog that reaches it is rejected
    // at once. This dialog runs body and is then accepted, so SearchShowModal returns only after
    // body has pressed its buttons.
    Msg::SetDialogResponder([&](QDialog& d) {
        if (&d != &dlg) return int(QDialog::Rejected);
        body(dlg);
        return int(QDialog::Accepted);
    });
    // SearchShowModal opens the dialog on telNo and fills out with the row it shows; the edit
    // section later reads CALLER from the returned value.
    dlg.SearchShowModal(telNo, out);
    // The lambda holds a reference to the local dlg. Clearing the responder here keeps later
    // dialogs in the same test from reaching it after dlg is gone.
    Msg::SetDialogResponder({});
    // Read before dlg goes out of scope; the first test expects it true after a row was stored.
    if (changed) *changed = dlg.Changed();
    return out;
}

// Encodes the enabled state of nine widgets as '1'/'0' in this fixed order: number box, caller
// box, Add, Edit, Delete, Search, OK, Cancel, Close. For example, "110000110" means only the two
// boxes, OK and Cancel are enabled.
QString Buttons(TfrmTels& d)
{
    QString s;
    for (QWidget* w : std::initializer_list<QWidget*>{d.edtTelNo, d.edtCaller, d.btnAdd, d.btnEdit, d.btnDel, d.btnSearch,
                                                      d.btnOk, d.btnCancel, d.btnClose})
        s += w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}
} // namespace

TEST(TelBook, ModesAddWithCustomerOfferEditDelete)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    bool changed = false;
    RunTelBook(
        f, "0300000000",
        [&](TfrmTels& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("電話帳登録"));
            EXPECT_EQ(d.edtTelNo->text(), QString()); // no row: nothing prefilled
            // "001001001": only Add, Search and Close are enabled.
            EXPECT_EQ(Buttons(d), "001001001");       // browse, nothing shown
            d.btnAdd->click();
            EXPECT_EQ(Buttons(d), "110000110");
            d.edtTelNo->setText("03-4000-0001");
            d.edtCaller->setText(QStringLiteral("新しい取引先"));
            d.edtReadName->setText(QStringLiteral("あたらしいとりひきさき"));
            // Cancel in the customer question leaves nothing and stays in add mode.
            f.AnswerAll(mbCancel);
            d.btnOk->click();
            EXPECT_TRUE(f.rec.Saw(QStringLiteral("この電話帳データを顧客情報にも登録しますか？")));
            EXPECT_EQ(d.Mode(), TfrmTels::TMode::Add);
            EXPECT_EQ(f.Count("select count(*) from TELS"), 0);
            f.AnswerAll(mbYes);
            d.btnOk->click();
            // "03-4000-0001" is stored as "0340000001", with its hyphens removed.
            EXPECT_EQ(d.edtTelNo->text(), "0340000001"); // stored and shown without "-"
            // After saving, the dialog browses the new row, so Edit and Delete are enabled along
            // with Add, Search and Close.
            EXPECT_EQ(Buttons(d), "001111001");
        },
        &changed);
    EXPECT_TRUE(changed);
    // The customer made from the phone-book entry takes its name from the caller box and its
    // number from the entry.
    EXPECT_EQ(f.Scalar("select CUST_NAME || '/' || CUST_TEL_NON || '/' || SEX from CUSTOMER"),
              QStringLiteral("新しい取引先/0340000001/-1"));
    EXPECT_EQ(f.Scalar("select CUST_KANA from CUSTOMER"), QString()); // the read-out name is not the reading
    EXPECT_EQ(f.Scalar("select CUST_TEL_NON from TELS where TEL_NO = '0340000001'"), "0340000001");

    // No: only the phone book; a child number, or the unknown caller, is never offered.
    struct Case { const char* tel; const char* custTel; const char* caller; int answer; bool asked; } cases[] = {
        {"0340000002", "", "番号だけ", mbNo, true},
        {"0340000003", "0340000001", "子番号", mbYes, false},
        {"0340000004", "", "発信者不明", mbYes, false},
    };
    // Each case adds one row from an empty dialog and checks whether the customer question
    // appeared. The question is expected only for the row with no customer number and an ordinary
    // caller name, even though two of the cases would answer Yes.
    for (const Case& c : cases) {
        // Clearing the shown messages makes Saw report on this case alone.
        f.rec.Shown.clear();
        f.AnswerAll(c.answer);
        RunTelBook(f, "", [&](TfrmTels& d) {
            d.btnAdd->click();
            d.edtTelNo->setText(c.tel);
            d.edtCustTelNon->setText(c.custTel);
            d.edtCaller->setText(QString::fromUtf8(c.caller));
            d.btnOk->click();
        });
        EXPECT_EQ(f.rec.Saw(QStringLiteral("この電話帳データを顧客情報にも登録しますか？")), c.asked) << c.tel;
    }
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
    // One row from the first run plus one from each of the three cases gives 4; only the first run
    // made a customer.
    EXPECT_EQ(f.Count("select count(*) from TELS"), 4);

    // Edit keeps the number; Cancel restores the fields; Delete empties them.
    const TTels shown = RunTelBook(f, "0340000002", [&](TfrmTels& d) {
        d.btnEdit->click();
        // "010000110": edit mode enables the caller box but not the number box, which is how the
        // number is kept.
        EXPECT_EQ(Buttons(d), "010000110");
        d.edtCaller->setText(QStringLiteral("取消される"));
        // Cancel must bring back the stored caller "番号だけ" without saving the typed text.
        d.btnCancel->click();
        EXPECT_EQ(d.edtCaller->text(), QStringLiteral("番号だけ"));
        d.btnEdit->click();
        d.edtCaller->setText(QStringLiteral("変えた名前"));
        // No on the customer question saves only the phone-book row.
        f.AnswerAll(mbNo);
        d.btnOk->click();
    });
    // The TTels returned by the run carries the edited name as it was shown when the dialog
    // closed.
    EXPECT_EQ(shown.CALLER, QStringLiteral("変えた名前"));
    EXPECT_EQ(f.Scalar("select CALLER from TELS where TEL_NO = '0340000002'"), QStringLiteral("変えた名前"));
    // Yes answers the delete confirmation.
    f.AnswerAll(mbYes);
    RunTelBook(f, "0340000002", [&](TfrmTels& d) {
        d.btnDel->click();
        EXPECT_EQ(d.edtTelNo->text(), QString());
        // After the delete, no row is shown, so the buttons return to the empty browse state.
        EXPECT_EQ(Buttons(d), "001001001");
    });
    EXPECT_EQ(f.Count("select count(*) from TELS where TEL_NO = '0340000002'"), 0);
}

TEST(TelBook, SearchLinkTestAndClosing)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Customer("0350000000", QStringLiteral("親会社"), QStringLiteral("オヤガイシャ"));
    f.Tels("0350000001", "", QStringLiteral("支店"), QStringLiteral("してん"));
    // Here the dialog is used without a modal run, and its handlers are called directly so its
    // state can be checked between steps.
    TfrmTels dlg(*f.frm, f.frm.get());
    int searches = 0;
    // The responder answers only search windows and counts them. A phone-book search looks for
    // "035"; any other mode, as opened by Link, searches item 1 for "親". Both pick the first
    // result row.
    Msg::SetDialogResponder([&](QDialog& d) {
        auto* s = qobject_cast<TfrmSearch*>(&d);
        if (!s) return int(QDialog::Rejected);
        ++searches;
        if (s->Mode() == TSearchMode::Tels) {
            s->edtValue->setText("035");
            s->btnSearchClick();
        } else {
            s->cbxItem->setCurrentIndex(1);
            s->edtValue->setText(QStringLiteral("親"));
            s->btnSearchClick();
        }
        s->sgdSearch->setCurrentCell(0, 0);
        return int(QDialog::Accepted);
    });
    // Browse mode is set by hand because no modal run has set it up.
    dlg.SetButton(TfrmTels::TMode::Browse);
    dlg.btnSearchClick();
    EXPECT_EQ(dlg.edtTelNo->text(), "0350000001");
    EXPECT_EQ(dlg.edtCaller->text(), QStringLiteral("支店"));
    dlg.btnEditClick();
    // The names are overwritten only when asked and answered Yes.
    f.AnswerAll(mbNo);
    // With No, Link still fills the customer number from the picked customer but leaves both names
    // as they were.
    dlg.btnLinkClick();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("「名前」と「読み上げ名」も検索された顧客情報で上書きしてもよろしいですか？")));
    EXPECT_EQ(dlg.edtCustTelNon->text(), "0350000000");
    EXPECT_EQ(dlg.edtCaller->text(), QStringLiteral("支店"));
    f.AnswerAll(mbYes);
    dlg.btnLinkClick();
    // With Yes, the caller becomes the customer's name with " (子番号)" added, and the read-out name
    // takes the customer's kana.
    EXPECT_EQ(dlg.edtCaller->text(), QStringLiteral("親会社 (子番号)"));
    EXPECT_EQ(dlg.edtReadName->text(), QStringLiteral("オヤガイシャ"));
    // One search comes from Search and one from each of the two Link presses.
    EXPECT_EQ(searches, 3);
    Msg::SetDialogResponder({});

    // Closing while editing asks; No keeps the dialog open.
    dlg.show();
    // No is the answer to the close question that reject asks while editing.
    f.AnswerAll(mbNo);
    dlg.reject();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("データが編集状態です。キャンセルして画面を閉じてもよろしいですか？")));
    EXPECT_TRUE(dlg.isVisible());
    // OK leaves edit mode and stores the linked row.
    dlg.btnOkClick(); // a child number: no customer question
    EXPECT_EQ(f.Scalar("select CUST_TEL_NON || '/' || CALLER from TELS where TEL_NO = '0350000001'"),
              QStringLiteral("0350000000/親会社 (子番号)"));
    // Pressing Test with no voice reading configured must show the settings notice.
    dlg.btnTestClick();
    EXPECT_TRUE(f.rec.Saw(QStringLiteral("音声読上げの設定されていません。環境設定画面で設定してください。")));
    // Back in browse mode, reject closes the dialog without asking.
    dlg.reject();
    EXPECT_FALSE(dlg.isVisible());
    // isVisibleTo checks that the Link button would still show with its dialog, regardless of the
    // dialog now being hidden.
    EXPECT_TRUE(dlg.btnLink->isVisibleTo(&dlg));
}

TEST(TelBook, ShowTelBookRefreshesAndFillsTheNumberBox)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Customer("0360000000", QStringLiteral("本社"));
    // The customer's tab opens with an empty phone-number grid; the check below shows the phone
    // book refreshing it.
    f.frm->OpenCustTab("0360000000");
    TfraCust* v = f.View();
    EXPECT_EQ(v->sgdTels->DataRowCount(), 0);
    // The typed number is what btnTels hands to the phone book. The responder then adds a row for
    // that number under the customer.
    f.Find<QLineEdit>("edtCall")->setText("0360000009");
    Msg::SetDialogResponder([&](QDialog& d) {
        auto* t = qobject_cast<TfrmTels*>(&d);
        if (!t) return int(QDialog::Rejected);
        t->btnAddClick();
        t->edtTelNo->setText("0360000009");
        t->edtCustTelNon->setText("0360000000");
        t->edtCaller->setText(QStringLiteral("本社 携帯"));
        t->btnOkClick();
        return int(QDialog::Accepted);
    });
    f.Find<QPushButton>("btnTels")->click();
    Msg::SetDialogResponder({});
    // After the dialog closes, the caller panel, the number box and the customer's grid all show
    // the new row.
    EXPECT_EQ(f.Find<QLabel>("pnlCallName")->text(), QStringLiteral("本社 携帯"));
    EXPECT_EQ(f.Find<QLineEdit>("edtCall")->text(), "0360000009");
    EXPECT_EQ(GridRows(v->sgdTels, {0, 1}), QStringList{QStringLiteral("0360000009|本社 携帯")});
}

TEST(TelBook, RefusesRowsTheProgramCannotUse)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    // A number that is empty once its hyphens are gone is refused, the focus on it.
    for (const char* number : {"", "-", "  ", "--"}) {
        SCOPED_TRACE(number);
        f.rec.Shown.clear();
        f.AnswerAll(mbYes);
        RunTelBook(f, "", [&](TfrmTels& d) {
            d.btnAdd->click();
            d.edtTelNo->setText(number);
            d.edtCaller->setText(QStringLiteral("名前だけ"));
            // Focus is moved away first, so the check below proves that the refusal puts it back
            // on the number box.
            d.edtCaller->setFocus();
            d.btnOk->click();
            EXPECT_TRUE(f.rec.Saw(QStringLiteral("電話番号を入力してください。")));
            EXPECT_EQ(d.Mode(), TfrmTels::TMode::Add);
            EXPECT_EQ(d.focusWidget(), d.edtTelNo);
            // Cancel leaves add mode so that the run ends with nothing stored.
            d.btnCancel->click();
        });
    }
    EXPECT_EQ(f.Count("select count(*) from TELS"), 0);
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);

    // Yes to the customer question without a name: asked for the name, nothing
    // stored until it is there.
    RunTelBook(f, "", [&](TfrmTels& d) {
        d.btnAdd->click();
        d.edtTelNo->setText("03-4100-0001");
        // A caller of blanks only counts as no name.
        d.edtCaller->setText(QStringLiteral("  "));
        // Cleared after Add so that Saw sees only what OK shows.
        f.rec.Shown.clear();
        f.AnswerAll(mbYes);
        d.btnOk->click();
        EXPECT_TRUE(f.rec.Saw(QStringLiteral("顧客名を入力してください。")));
        EXPECT_EQ(d.Mode(), TfrmTels::TMode::Add);
        EXPECT_EQ(d.focusWidget(), d.edtCaller);
        EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 0);
        EXPECT_EQ(f.Count("select count(*) from TELS"), 0);
        d.edtCaller->setText(QStringLiteral("名のある会社"));
        d.btnOk->click();
        // Once a name is there, the same OK stores the customer and the row and returns to browse.
        EXPECT_EQ(d.Mode(), TfrmTels::TMode::Browse);
    });
    // The customer number is the entry's number with its hyphens removed.
    EXPECT_EQ(f.Scalar("select CUST_NAME || '/' || CUST_TEL_NON from CUSTOMER"), QStringLiteral("名のある会社/0341000001"));
    // No to the question: a nameless phone-book row is fine, no customer.
    f.AnswerAll(mbNo);
    RunTelBook(f, "", [&](TfrmTels& d) {
        d.btnAdd->click();
        d.edtTelNo->setText("0341000002");
        // No caller name at all; with No to the question, the row is still stored.
        d.btnOk->click();
    });
    EXPECT_EQ(f.Count("select count(*) from TELS where TEL_NO = '0341000002'"), 1);
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
}

TEST(TelBook, NumbersTypedWithHyphensFindTheirRows)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    TCust c;
    c.CUST_TEL = "03-1234-5678";
    c.FAX_NO = "03-1234-5679";
    c.CUST_NAME = QStringLiteral("山田商店");
    c.SEX = 1;
    // The customer is inserted with hyphenated phone and fax numbers. Every lookup below must
    // still find it by its stripped number "0312345678".
    f.dm->InsertCustData(c);
    f.Tels("0312345678", "0312345678", QStringLiteral("山田商店 代表"));
    // Keeping the tab index and count lets the 顧客情報 case show that the existing tab is chosen and
    // no new one is opened.
    const int tab = f.frm->OpenCustTab("0312345678");
    const int tabs = f.Pages()->count();
    auto* edtCall = f.Find<QLineEdit>("edtCall");
    // Builds a search window directly, searches item for value, and reports "<row count> <first
    // cell>"; every search case expects one row headed by the stripped number.
    auto search = [&](TSearchMode mode, int item, const QString& value) {
        TfrmSearch s(*f.dm, *f.settings, mode);
        s.cbxItem->setCurrentIndex(item);
        s.edtValue->setText(value);
        s.btnSearchClick();
        return QStringLiteral("%1 %2").arg(s.sgdSearch->DataRowCount()).arg(s.Cell(0));
    };
    struct Case
    {
        const char* Name;
        std::function<QString()> Run;
        QString Expected;
    };
    const Case cases[] = {
        {"number box: the caller panel",
         [&] {
             edtCall->setText("03-1234-5678");
             // setText does not emit editingFinished, so it is emitted by hand to make the panel
             // look the number up.
             emit edtCall->editingFinished();
             return f.Find<QLabel>("pnlCallName")->text();
         },
         QStringLiteral("山田商店 代表")},
        {"顧客情報: the customer's own tab",
         [&] {
             // Switching to tab 0 first makes the move back to the customer's tab visible.
             f.Pages()->setCurrentIndex(0);
             edtCall->setText("03-1234-5678");
             f.Find<QPushButton>("btnCustInfo")->click();
             return QStringLiteral("%1/%2").arg(f.Pages()->currentIndex()).arg(f.Pages()->count());
         },
         QStringLiteral("%1/%2").arg(tab).arg(tabs)},
        {"phone book: the row",
         [&] {
             QString shown;
             // The responder only records the row the phone book opened on, then rejects it.
             Msg::SetDialogResponder([&](QDialog& d) {
                 if (auto* t = qobject_cast<TfrmTels*>(&d)) shown = t->edtTelNo->text() + "|" + t->edtCaller->text();
                 return int(QDialog::Rejected);
             });
             edtCall->setText("03-1234-5678");
             f.Find<QPushButton>("btnTels")->click();
             Msg::SetDialogResponder({});
             return shown;
         },
         QStringLiteral("0312345678|山田商店 代表")},
        {"search: representative number", [&] { return search(TSearchMode::Cust, 0, "03-1234"); }, "1 0312345678"},
        {"search: fax number", [&] { return search(TSearchMode::Cust, 3, "03-1234-5679"); }, "1 0312345678"},
        {"search: phone book number", [&] { return search(TSearchMode::Tels, 0, "03-1234-5678"); }, "1 0312345678"},
        {"search: phone book representative", [&] { return search(TSearchMode::Tels, 1, "0-3-1"); }, "1 0312345678"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(k.Run(), k.Expected);
    }
    // None of the lookups created a customer.
    EXPECT_EQ(f.Count("select count(*) from CUSTOMER"), 1);
}

TEST(TelBook, ClosingKeepsTheTypedNumberUnlessAnotherWasPicked)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    f.Customer("0370000000", QStringLiteral("本店"));
    f.Tels("0370000000", "0370000000", QStringLiteral("本店 代表"));
    f.Tels("0370000001", "", QStringLiteral("別の番号"));
    auto* edtCall = f.Find<QLineEdit>("edtCall");
    auto* pnlCallName = f.Find<QLabel>("pnlCallName");
    struct Case
    {
        const char* Name;
        QString Typed;
        std::function<void(TfrmTels&)> Act;
        QString Number, CallName;
    };
    // Each case types a number into the box, opens the phone book on it, runs Act, and checks the
    // number box and caller panel afterwards. The number stays as typed, hyphens and all, unless
    // another row was picked or added; such a row shows as stored, without hyphens.
    const Case cases[] = {
        {"unknown number, nothing done", "0379999999", [](TfrmTels&) {}, "0379999999", f.settings->UnknownName},
        {"known number typed with hyphens, nothing done", "03-7000-0000", [](TfrmTels&) {}, "03-7000-0000",
         QStringLiteral("本店 代表")},
        {"the name changed",
         "03-7000-0000",
         [](TfrmTels& t) {
             t.btnEditClick();
             t.edtCaller->setText(QStringLiteral("本店 受付"));
             t.btnOkClick();
         },
         "03-7000-0000", QStringLiteral("本店 受付")},
        {"another number picked", "0379999999", [](TfrmTels& t) { t.btnSearchClick(); }, "0370000001",
         QStringLiteral("別の番号")},
        {"another number added",
         "0379999999",
         [](TfrmTels& t) {
             t.btnAddClick();
             t.edtTelNo->setText("037-000-0002");
             t.edtCustTelNon->setText("0370000000");
             t.edtCaller->setText(QStringLiteral("本店 携帯"));
             t.btnOkClick();
         },
         "0370000002", QStringLiteral("本店 携帯")},
        {"the typed number's row deleted: known by its customer", "03-7000-0000", [](TfrmTels& t) { t.btnDelClick(); },
         "03-7000-0000", QStringLiteral("本店")},
    };
    // Yes answers every question, including the delete confirmation in the last case.
    f.AnswerAll(mbYes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        edtCall->setText(c.Typed);
        // Finishing the edit sets the caller panel for the typed number before the phone book
        // opens.
        emit edtCall->editingFinished();
        Msg::SetDialogResponder([&](QDialog& d) {
            // Only the "another number picked" case opens a search window, and this answer makes
            // it pick 0370000001.
            if (auto* s = qobject_cast<TfrmSearch*>(&d)) {
                s->edtValue->setText("0370000001");
                s->btnSearchClick();
                return int(QDialog::Accepted);
            }
            if (auto* t = qobject_cast<TfrmTels*>(&d)) c.Act(*t);
            return int(QDialog::Accepted);
        });
        f.Find<QPushButton>("btnTels")->click();
        Msg::SetDialogResponder({});
        EXPECT_EQ(edtCall->text(), c.Number);
        // After a delete, the typed number "03-7000-0000" matches the customer's own number, so
        // the panel falls back to the customer name "本店".
        EXPECT_EQ(pnlCallName->text(), c.CallName);
    }
}
