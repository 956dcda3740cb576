// Lookup lists and the handling type and result masters on a real database.
#include "accept_sql_u.h"
#include "clock_u.h"
#include "db_test_util.h"
#include "frm_accept_master_u.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QApplication>

namespace {
// Fixed instant that seeds deleted rows through SqlDateTime and, through TClockOverride, becomes
// the time the window stamps deletions with; the DEL_DT and log checks compare against its text to
// the minute or second.
const QDateTime kNow(QDate(2024, 6, 15), QTime(9, 5));

// Every test runs once per kind; the parameter is the address of a TAcceptMasterKind singleton, so
// kinds are told apart by address rather than by value.
class TMasters : public TDbFixture, public ::testing::WithParamInterface<const TAcceptMasterKind*>
{
protected:
    void SetUp() override
    {
        TDbFixture::SetUp();
        UseCurrentEmbedded();
    }
    // Dereferences the parameter, which is never null because both instantiated values are
    // addresses of the kind singletons.
    const TAcceptMasterKind& K() const { return *GetParam(); }
    std::unique_ptr<TfrmAcceptMaster> Window()
    {
        // Only the Type singleton gets TfrmAcceptType; any other kind, compared by address, gets
        // TfrmAcceptResult.
        if (&K() == &TAcceptMasterKind::Type()) return std::make_unique<TfrmAcceptType>(Dm());
        return std::make_unique<TfrmAcceptResult>(Dm());
    }
    QString Col(const QString& column, const QString& id)
    {
        // Reads one column of the row keyed by id as text; column is spliced unquoted so callers
        // may pass an expression such as coalesce(DEL_DT, 'live'), while id is quoted by SqlQuote.
        return Scalar(QStringLiteral("select %1 from %2 where %3 = %4").arg(column, K().Table, K().KeyColumn, SqlQuote(id)));
    }
    void Add(const QString& id, const QString& name, const QString& list, const QString& del = "null")
    {
        // Inserts straight into the kind's table, bypassing the window; del is spliced unquoted,
        // so the default "null" leaves the row live and a SqlDateTime value seeds a deleted row.
        Dm().ExecSql(QStringLiteral("insert into %1 (%2, %3, LIST_ID, DEL_DT) values (%4, %5, %6, %7)")
                         .arg(K().Table, K().KeyColumn, K().NameColumn, SqlQuote(id), SqlQuote(name), SqlQuote(list), del));
    }
    TLookupList Lookup()
    {
        // Rebuilt from the database on every call, so it reflects whatever the window has just
        // inserted, deleted or revived.
        return &K() == &TAcceptMasterKind::Type() ? AcceptSql::MakeActTypeTemp(Dm()) : AcceptSql::MakeActResultTemp(Dm());
    }
    static QStringList Ids(const TStringGrid* g)
    {
        QStringList out;
        // Key column of every data row in grid order, which lets tests compare the whole visible
        // order in one assertion.
        for (int r = 0; r < g->DataRowCount(); ++r) out << g->Cell(r, TfrmAcceptMaster::colId);
        return out;
    }
};
} // namespace

// The kind's Table becomes the test-name suffix, so the two kinds need distinct table names made
// of characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(Kinds, TMasters, ::testing::Values(&TAcceptMasterKind::Type(), &TAcceptMasterKind::Result()),
                         [](const auto& info) { return info.param->Table.toStdString(); });

TEST_P(TMasters, LookupListBeginsEmptyAndFollowsTextOrder)
{
    Add("0009", "九", "9");
    Add("0010", "十", "10");
    // Deleted row: its key "0003" must not appear in the lookup list below.
    Add("0003", "削除", "0", SqlDateTime(kNow));
    const TLookupList l = Lookup();
    // The seeded "0001", "0002" sort by their orders "0001", "0002": before "10".
    EXPECT_EQ(l.Ids, QStringList({"", "0001", "0002", "0010", "0009"}));
    // Entry 0 is the blank choice, an empty id paired with an empty name.
    EXPECT_EQ(l.Names.first(), QString());
    // Entry 3 is "0010" because its order "10" sorts as text before "9", the order of "0009".
    EXPECT_EQ(l.Names.at(3), QStringLiteral("十"));
}

TEST_P(TMasters, WindowOfTheKind)
{
    auto frm = Window();
    // The object name is "frm" followed by WindowClass with its first four characters dropped.
    EXPECT_EQ(frm->objectName(), QStringLiteral("frm") + K().WindowClass.mid(4));
    EXPECT_EQ(frm->windowTitle(), K().Caption);
    QStringList labels;
    for (QLabel* l : frm->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(K().IdLabel));
    EXPECT_TRUE(labels.contains(K().NameLabel));
    EXPECT_EQ(frm->sgdMain->horizontalHeaderItem(1)->text(), QStringLiteral("名称"));
    EXPECT_EQ(frm->sgdMain->columnWidth(3), 130);
    // A fresh database holds only the two seeded rows, so the grid shows exactly these.
    EXPECT_EQ(Ids(frm->sgdMain), QStringList({"0001", "0002"}));
    EXPECT_EQ(frm->palette().color(QPalette::Window), QColor(0xAE, 0xA3, 0x6A));
    // Deleted rows start hidden.
    EXPECT_FALSE(frm->cbxDeleteView->isChecked());
}

TEST_P(TMasters, RegisterReviveAndDelete)
{
    // Held for the whole test so every deletion is stamped with kNow.
    const TClockOverride clock(kNow);
    auto frm = Window();
    // Fills all three boxes and presses the insert button, so the window's own checks and
    // questions run as for a user.
    auto put = [&](const QString& id, const QString& name, const QString& list) {
        frm->edtId->setText(id);
        frm->edtName->setText(name);
        frm->edtListId->setText(list);
        frm->btnInsert->click();
    };
    // Each step preloads the answer for any message box, says whether a box must appear, and gives
    // the name the table must then hold; the first name contains an apostrophe, so the insert has
    // to quote it.
    const struct {
        const char* Step;
        QString Id, Name, List;
        int Answer;
        bool Asked;
        QString NameAfter;
    } steps[] = {
        {"new", "0100", "新規'名", "0100", mbOK, false, "新規'名"},
        {"live: changed without a question", "0100", "変更", "0050", mbOK, false, "変更"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Step);
        // Cleared per step so Asked reflects only this step's boxes.
        Rec->Shown.clear();
        Rec->Answer = s.Answer;
        put(s.Id, s.Name, s.List);
        EXPECT_EQ(!Rec->Shown.empty(), s.Asked);
        EXPECT_EQ(Col(K().NameColumn, s.Id), s.NameAfter);
        // After a save the grid selects the saved row; ASSERT stops before Cell is asked for row
        // -1.
        ASSERT_GE(frm->sgdMain->SelectedRow(), 0);
        EXPECT_EQ(frm->sgdMain->Cell(frm->sgdMain->SelectedRow(), 0), s.Id);
        EXPECT_EQ(frm->edtName->text(), s.Name);
    }
    // The second step moved LIST_ID from "0100" to "0050" without asking, since the row was live.
    EXPECT_EQ(Col("LIST_ID", "0100"), "0050");
    EXPECT_EQ(Ids(frm->sgdMain), QStringList({"0001", "0002", "0100"})); // "0050" sorts after "0002"

    // Delete: a question, then DEL_DT.
    Rec->Shown.clear();
    Rec->Answer = mbOK;
    // Selecting the third row loads its key into the id box, which is what the delete button acts
    // on.
    frm->sgdMain->selectRow(2);
    EXPECT_EQ(frm->edtId->text(), "0100");
    frm->btnDelete->click();
    ASSERT_EQ(Rec->Shown.size(), 1u);
    EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Confirmation);
    EXPECT_EQ(Rec->Shown[0].Buttons, mbOK | mbCancel);
    // left(16) drops the seconds, leaving the stamp compared to the minute.
    EXPECT_EQ(Col("DEL_DT", "0100").left(16), "2024/06/15 09:05");
    // With the deleted view off, the deleted row leaves both the grid and the kind's lookup list.
    EXPECT_EQ(Ids(frm->sgdMain), QStringList({"0001", "0002"}));
    EXPECT_FALSE(Lookup().Ids.contains("0100"));

    // Shown grey with its deletion time when asked for.
    frm->cbxDeleteView->click();
    ASSERT_EQ(frm->sgdMain->DataRowCount(), 3);
    EXPECT_EQ(frm->sgdMain->Cell(2, TfrmAcceptMaster::colDel), "2024/06/15 09:05");
    EXPECT_EQ(frm->sgdMain->item(2, 0)->background().color(), TMasterWindow::kDeletedColor);
    EXPECT_EQ(frm->sgdMain->item(2, 0)->foreground().color(), QColor(Qt::white));

    // Registering it again asks; Cancel keeps it deleted, OK revives it.
    Rec->Shown.clear();
    // Cancel on the re-registration warning must leave the row deleted under its previous name
    // "変更".
    Rec->Answer = mbCancel;
    put("0100", "復活", "0100");
    ASSERT_EQ(Rec->Shown.size(), 1u);
    EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(Rec->Shown[0].Text, QStringLiteral("既に削除されたIDですが再登録してよろしいですか？"));
    EXPECT_EQ(Col(K().NameColumn, "0100"), "変更");
    Rec->Answer = mbOK;
    put("0100", "復活", "0100");
    EXPECT_EQ(Col(K().NameColumn, "0100"), QStringLiteral("復活"));
    // coalesce turns a null DEL_DT into 'live', so this checks that reviving clears the deletion
    // time.
    EXPECT_EQ(Col("coalesce(DEL_DT, 'live')", "0100"), "live");
    EXPECT_TRUE(Lookup().Ids.contains("0100"));

    // Deleting an ID that does not exist changes nothing.
    Rec->Shown.clear();
    // No row has this key; the delete still empties the id box, and the count of deleted rows
    // stays 0 because "0100" was revived above.
    frm->edtId->setText("zz");
    frm->btnDelete->click();
    EXPECT_EQ(Scalar("select count(*) from " + K().Table + " where DEL_DT is not null"), "0");
    EXPECT_EQ(frm->edtId->text(), QString());

    // The log names the window's own operations.
    const QString log = NewLogLines().join('\n');
    EXPECT_TRUE(log.contains(K().InsertLog));
    EXPECT_TRUE(log.contains(K().DeleteLog));
    EXPECT_TRUE(log.contains("strSql=update " + K().Table + " set DEL_DT = '2024/06/15 09:05:00' where " +
                             K().KeyColumn + " = '0100'"));
}

TEST_P(TMasters, MissingIdOrNameIsRefused)
{
    auto frm = Window();
    const struct {
        const char* Id;
        const char* Name;
        QString Warning;
    } cases[] = {{"", "名前", K().MissingId}, {"  ", "名前", K().MissingId}, {"0200", " ", K().MissingName}};
    for (const auto& c : cases) {
        Rec->Shown.clear();
        frm->edtId->setText(c.Id);
        frm->edtName->setText(c.Name);
        frm->btnInsert->click();
        ASSERT_EQ(Rec->Shown.size(), 1u);
        EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Warning);
        EXPECT_EQ(Rec->Shown[0].Text, c.Warning);
    }
    // None of the refused inserts reached the table, which still holds only its two seeded rows.
    EXPECT_EQ(Scalar("select count(*) from " + K().Table), "2");
    Rec->Shown.clear();
    // An empty id on delete raises the same missing-id warning as on insert.
    frm->edtId->clear();
    frm->btnDelete->click();
    EXPECT_TRUE(Rec->Saw(K().MissingId));
    // An ID too long for its column (four kanji are eight bytes) is refused
    // before the database sees it; the window stays as it was.
    frm->edtId->setText("区分漢字");
    frm->edtName->setText("長い");
    Rec->Shown.clear();
    // Called directly instead of through click so that EXPECT_NO_THROW sees any exception escaping
    // the handler.
    EXPECT_NO_THROW(frm->btnInsertClick());
    EXPECT_EQ(frm->edtId->text(), QStringLiteral("区分漢字"));
    EXPECT_EQ(Scalar("select count(*) from " + K().Table), "2");
}

// What the columns hold is counted in CP932 bytes (a kanji takes two) and a
// value that does not fit is refused in Japanese, the box focused.
TEST_P(TMasters, TooLongForTheColumnIsRefusedInJapanese)
{
    auto frm = Window();
    // Shown and activated so the checks on QApplication::focusWidget can see which box received
    // focus.
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // Arguments are the label, the column's limit in half-width characters and half that limit in
    // full-width ones, e.g. a 20-byte name column gives 20 and 10.
    const QString tooLong = QStringLiteral("「%1」が長すぎます。半角%2文字（全角%3文字）以内で入力してください。");
    // Worked sizes: the first name has 12 kanji, 24 bytes over 20; "区分漢字" is 8 bytes over 4; "表示順"
    // is 6 over 4; the emoji has no CP932 form; the last row fits, four half-width kana in 4 bytes
    // and ten kanji in exactly 20.
    const struct {
        const char* Id;
        const char* Name;
        const char* List;
        QString Warning; // empty: stored
        QLineEdit* Focus;
    } cases[] = {
        {"0300", "十二文字の長い区分の名前", "1", tooLong.arg(K().NameLabel).arg(20).arg(10), frm->edtName},
        {"区分漢字", "名前", "1", tooLong.arg(K().IdLabel).arg(4).arg(2), frm->edtId},
        {"0300", "名前", "表示順", tooLong.arg(QStringLiteral("表示順")).arg(4).arg(2), frm->edtListId},
        {"0300", "絵文字😀", "1", QStringLiteral("「%1」に登録できない文字「😀」があります。").arg(K().NameLabel),
         frm->edtName},
        {"ｸﾌﾞﾝ", "十文字ちょうどの区分", "1", QString(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rec->Shown.clear();
        // fromUtf8 because the case literals are narrow UTF-8 strings.
        frm->edtId->setText(QString::fromUtf8(c.Id));
        frm->edtName->setText(QString::fromUtf8(c.Name));
        frm->edtListId->setText(QString::fromUtf8(c.List));
        EXPECT_NO_THROW(frm->btnInsertClick());
        if (c.Warning.isEmpty()) {
            EXPECT_TRUE(Rec->Shown.empty());
            EXPECT_EQ(Col(K().NameColumn, QString::fromUtf8(c.Id)), QString::fromUtf8(c.Name));
            continue;
        }
        ASSERT_EQ(Rec->Shown.size(), 1u);
        EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Warning);
        EXPECT_EQ(Rec->Shown[0].Text, c.Warning);
        EXPECT_EQ(QApplication::focusWidget(), c.Focus);
        // A refused insert leaves the name box as typed, whichever box took the focus.
        EXPECT_EQ(frm->edtName->text(), QString::fromUtf8(c.Name)); // the input stays
    }
    // Only the last case was stored: two seeded rows plus one.
    EXPECT_EQ(Scalar("select count(*) from " + K().Table), "3");
}

// A picked row's key makes 登録 read 更新; showing deleted rows keeps the input.
TEST_P(TMasters, OverwriteIsNamedAndInputSurvivesTheDeletedView)
{
    // A deleted row whose key must not count as existing when choosing the button caption.
    Add("0003", "削除済み", "3", SqlDateTime(kNow));
    auto frm = Window();
    // With no row picked the button shows the register caption.
    EXPECT_EQ(frm->btnInsert->text(), QStringLiteral("登録(&E)"));
    // Picking the second row loads its key "0002" into the id box.
    frm->sgdMain->selectRow(1);
    EXPECT_EQ(frm->edtId->text(), "0002");
    // Live keys, picked or only typed, give the update caption; an unknown key, a deleted key or
    // an empty box gives the register caption.
    const struct {
        const char* Id;
        QString Caption;
    } cases[] = {{"0002", "更新(&E)"}, {"0001", "更新(&E)"}, {"0009", "登録(&E)"}, {"0003", "登録(&E)"}, {"", "登録(&E)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        frm->edtId->setText(c.Id);
        EXPECT_EQ(frm->btnInsert->text(), c.Caption);
    }

    frm->edtId->setText("0009");
    frm->edtName->setText(QStringLiteral("入力中"));
    frm->edtListId->setText("9");
    // Two clicks turn the deleted view on and back off; the grid goes to 3 rows then 2, and the
    // typed values must survive each reload.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        frm->cbxDeleteView->click();
        EXPECT_EQ(frm->sgdMain->DataRowCount(), shown ? 3 : 2);
        EXPECT_EQ(frm->edtId->text(), "0009");
        EXPECT_EQ(frm->edtName->text(), QStringLiteral("入力中"));
        EXPECT_EQ(frm->edtListId->text(), "9");
    }
}
