#pragma once
// The window the small master lists share (users, handling types and
// results): a grid filling the top, the window's input boxes below it and a
// bottom bar with "削除データも表示する" and the buttons "登録(&E)", "削除(&D)",
// "閉じる(&X)". Entries are deleted softly; their rows are painted grey with
// white text, except while selected.
#include "string_grid_u.h"
#include "ui_kit_u.h"

#include <QDialog>

class QCheckBox;
class QLayout;
class QLineEdit;
class QPushButton;

class TMasterWindow : public QDialog
{
    Q_OBJECT
public:
    static inline const QColor kBackColor = UiKit::Bgr(0x6AA3AE);
    static inline const QColor kBarColor = UiKit::Bgr(0x43717A);
    static inline const QColor kDeletedColor = UiKit::Bgr(0x808080);

    TStringGrid* sgdMain = nullptr;
    QCheckBox* cbxDeleteView = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    TMasterWindow(QWidget* parent, const QString& name, const QString& caption, const QList<TGridColumn>& columns);
    // The boxes between the grid and the bar; call once from the constructor.
    void SetInputs(QLayout* inputs);

    void MarkDeleted(int row);
    // Selects the first row whose column holds key (whole row) and scrolls
    // it into view.
    void SelectKey(int column, const QString& key);
    // "既に削除されたIDですが再登録してよろしいですか？" (warning, OK/Cancel).
    bool ConfirmRevive();
    // "削除してよろしいですか？" (question, OK/Cancel).
    bool ConfirmDelete();
    // A warning about one box, which then gets the focus.
    void WarnAt(QWidget* box, const QString& text);
    // Whether the box's text goes into a column of maxBytes (CP932 bytes, a
    // kanji takes two); if not, a warning naming caption and the focus on
    // the box, before anything is written.
    bool Fits(QLineEdit* box, const QString& caption, int maxBytes);

    // The box holding the key of column keyColumn: while it names a live
    // row, "登録(&E)" reads "更新(&E)", so that overwriting is never silent.
    void SetKeyBox(QLineEdit* box, int keyColumn);
    void ShowInsertCaption();

private:
    QWidget* FInputs = nullptr;
    QLineEdit* FKeyBox = nullptr;
    int FKeyColumn = 0;
};
