/*
 * Builds and runs the main window: a title strip with a date picker and call-kind filter over the
 * call history, two pages of command buttons, a number box, and a tab set whose first pages are
 * the call and accept histories and whose later pages are customer records. The constructor builds
 * the widgets; FormCreate then connects the database, signs the user in, starts UDP notices, the
 * softphone and the lookup lists, and loads both histories. Softphone, UDP and hand-off packets
 * feed calls into SubmitIncomingCall and CallDataInsert, and refresh notices flow through
 * RefreshTables into the history, lookup and customer views. Closing passes through
 * CloseToResident, MayEnd and the FEnding flag, so the close buttons, the window manager's close
 * and a restart end the program the same way. FormDestroy saves state once at shutdown.
 */
#include "frm_main_u.h"

#include "accept_sql_u.h"
#include "call_queue_u.h"
#include "call_recorder_u.h"
#include "cust_pages_u.h"
#include "fra_accept_history_u.h"
#include "frm_act_search_u.h"
#include "fra_cust_u.h"
#include "cust_sql_u.h"
#include "frm_cust_option_u.h"
#include "frm_tels_u.h"
#include "db_start_u.h"
#include "dm_cmn_u.h"
#include "errors_u.h"
#include "frm_accept_master_u.h"
#include "frm_login_u.h"
#include "frm_memo_u.h"
#include "frm_user_u.h"
#include "frm_interface_u.h"
#include "link_prog_u.h"
#include "set_u.h"
#include "hand_off_u.h"
#include "fra_sip_audio_u.h"
#include "set_sip_u.h"
#include "softphone_u.h"
#include "speech_u.h"
#include "tel_receive_u.h"
#include "udp_notify_u.h"
#include "log_u.h"
#include "main_images_u.h"
#include "fra_log_history_u.h"
#include "record_tabs_u.h"
#include "resource_dir_u.h"
#include "shell_u.h"
#include "string_grid_u.h"
#include "ui_kit_u.h"
#include "window_state_u.h"
#include "msg_u.h"
#include "clock_u.h"
#include "os_info_u.h"
#include "version_u.h"
#include "auto_backup_u.h"
#include "frm_delete_u.h"
#include "frm_export_u.h"
#include "frm_total_u.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>


// The telephone-receive and linked-program helpers are created in the initialiser list, so both
// exist before BuildUi connects the buttons and menus that use them.
TfrmMain::TfrmMain(TSettings& settings, TAppState& state, TdmCmn& dm, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FState(state), FDm(dm),
      FTelReceive(std::make_unique<TTelReceive>(dm, settings)), FLink(std::make_unique<TLinkProg>(dm, settings))
{
    setObjectName(QStringLiteral("frmMain"));
    SetupCallPipeline();
    // A launch whose entry is missing opens the settings.
    FLink->OnSettingsRequested = [this] { btnSettingClick(); };
    BuildUi();
    // The memo window lives as long as the main window.
    FfrmMemo = new TfrmMemo(this);
}

// Clears the shell's open-failure handler set in FormCreate, because that handler captures this
// window and would otherwise be called on a destroyed object.
TfrmMain::~TfrmMain()
{
    Shell::SetOpenFailedHandler({});
}

// ---------------------------------------------------------------- layout

QPushButton* TfrmMain::MakeButton(const QString& name, const QString& caption, const QString& hint)
{
    // The button is created without a parent; the layout it is added to takes ownership.
    // Auto-default makes Enter click the button while it has focus.
    auto* b = UiKit::MakeButton(nullptr, name, caption, hint);
    b->setAutoDefault(true);
    return b;
}

void TfrmMain::BuildUi()
{
    setWindowTitle(QStringLiteral("くるてん３"));
    // Not registered until the softphone says so.
    setWindowIcon(MainImages::ProgramIcon(false));
    // kDesignedWidth and kDesignedHeight are only the starting size; FormCreate later sets the
    // minimum size and ReadRegistry reads the stored bounds.
    resize(kDesignedWidth, kDesignedHeight);
    auto* central = new QWidget;
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(4);
    v->addWidget(BuildTitleStrip());
    v->addWidget(BuildButtonPages());
    v->addWidget(BuildNumberRow());
    // Only the main pages stretch, so resizing the window changes their height alone.
    v->addWidget(BuildMainPages(), 1);
    setCentralWidget(central);
    BuildStatusBar();
    BuildMenus();
    // Inside a customer tab Alt+C and Alt+D are its own (cancel, delete), not
    // the telephone's: Qt would click neither of two live buttons.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus counts as inside a customer tab only when the current page is a customer page
        // (index kFirstCustomerTab or later) and contains the newly focused widget; a null widget,
        // as when the application loses focus, counts as outside.
        const QWidget* page = PageMain->currentIndex() >= kFirstCustomerTab ? PageMain->currentWidget() : nullptr;
        const bool inCustomer = now && page && page->isAncestorOf(now);
        // Shortcuts are toggled only when the state changes; FKeysInCustomer is kept so the
        // caption handler in InitSoftphone can apply it again after captions change.
        if (FKeysInCustomer == inCustomer) return;
        FKeysInCustomer = inCustomer;
        for (QPushButton* b : {btnDial, btnHangUp}) UiKit::SetShortcutEnabled(b, !inCustomer);
    });

    connect(btnMemo, &QPushButton::clicked, this, [this] {
        // On a customer page the memo edits that view's selected call; with no active customer
        // view the call history's own memo opens.
        if (TfraCust* view = FCustPages->ActiveView()) view->EditSelectedCallMemo();
        else tabLog->btnMemoClick();
    });
    connect(btnCustInfo, &QPushButton::clicked, this, &TfrmMain::btnCustInfoClick);
    connect(btnTels, &QPushButton::clicked, this, [this] { OpenTels(edtCall->text()); });
    connect(tabLog, &TfraLogHistory::Clicked, this, &TfrmMain::sgdLogClick);
    connect(tabLog, &TfraLogHistory::OpenTelsRequested, this, &TfrmMain::OpenTels);
    connect(tabLog, &TfraLogHistory::CustInfoRequested, this, &TfrmMain::btnCustInfoClick);
    connect(edtCall, &QLineEdit::editingFinished, this, &TfrmMain::edtCallExit);
    connect(PageMain, &QTabWidget::currentChanged, this, [this](int index) {
        // Page 0 is the call history, so it is told when it is shown or left; on a customer page
        // the memo button follows whether that page offers a memo.
        tabLogShow(index == 0);
        if (index >= kFirstCustomerTab) btnMemo->setEnabled(FCustPages->MemoAvailable());
    });
    connect(FCustPages, &TCustPages::MemoAvailabilityChanged, this, [this] {
        // Availability changes only move the memo button while a customer page is current; on the
        // history pages it is left as it was.
        if (PageMain->currentIndex() >= kFirstCustomerTab) btnMemo->setEnabled(FCustPages->MemoAvailable());
    });
}

QPixmap TfrmMain::TitleImage() const
{
    // A 225 by 35 picture, the same size as the title box; the gradient fills every pixel, so none
    // of the pixmap's undefined starting content is seen.
    QPixmap pm(225, 35);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 225, 0);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(120, 170, 230));
    p.fillRect(pm.rect(), g);
    QFont f = font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text starts 10 pixels from the left edge and is centred vertically.
    p.drawText(pm.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("くるてん３"));
    return pm;
}

QPixmap TfrmMain::HighlightedTitle(const QPixmap& title)
{
    // The refresh blink shows this over the title: the same picture lit up,
    // so the blink is seen whatever the banner is.
    QPixmap pm = title;
    // The gradient colours are translucent and laid over a copy, so the picture underneath stays
    // visible.
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), 0);
    g.setColorAt(0, QColor(255, 210, 90, 150));
    g.setColorAt(1, QColor(255, 250, 210, 110));
    p.fillRect(pm.rect(), g);
    // The frame pen grows with the picture's height but never drops below 2 pixels: the 35-pixel
    // title gives 35 / 12 = 2, a 120-pixel banner gives 10.
    const int frame = qMax(2, pm.height() / 12);
    p.setPen(QPen(QColor(255, 150, 0), frame));
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen width so the whole stroke lies inside the picture
    // instead of half of it being clipped at the edges.
    p.drawRect(QRectF(pm.rect()).adjusted(frame / 2.0, frame / 2.0, -frame / 2.0, -frame / 2.0));
    return pm;
}

QWidget* TfrmMain::BuildTitleStrip()
{
    auto* strip = new QWidget;
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);

    // Both title labels share one fixed box at the same geometry; the second, created later, is
    // drawn above the first and stays hidden except during the blink.
    auto* titleBox = new QWidget;
    titleBox->setFixedSize(225, 35);
    ImgTitle = new QLabel(titleBox);
    ImgTitle->setObjectName(QStringLiteral("ImgTitle"));
    ImgTitle->setGeometry(0, 0, 225, 35);
    ImgTitle->setScaledContents(true);
    ImgTitle2 = new QLabel(titleBox);
    ImgTitle2->setObjectName(QStringLiteral("ImgTitle2"));
    ImgTitle2->setGeometry(0, 0, 225, 35);
    ImgTitle2->setScaledContents(true);
    ImgTitle2->hide();
    // The program's own title until a banner picture is chosen; the second
    // image is its highlighted form for the refresh blink.
    ImgTitle->setPixmap(TitleImage());
    ImgTitle2->setPixmap(HighlightedTitle(TitleImage()));
    h->addWidget(titleBox);

    btnPrevDay = MakeButton(QStringLiteral("btnPrevDay"), QStringLiteral("◀"));
    btnPrevDay->setFixedWidth(28);
    // The picker starts on the current date; FormCreate sets it again from Clock::Today() with its
    // signals blocked.
    dtpLogDate = new QDateEdit(QDate::currentDate());
    dtpLogDate->setObjectName(QStringLiteral("dtpLogDate"));
    dtpLogDate->setDisplayFormat(QStringLiteral("yyyy年M月d日(ddd)"));
    dtpLogDate->setCalendarPopup(true);
    UiKit::SetHint(dtpLogDate, QStringLiteral("選択された日付の発着信履歴が表示されます。"));
    btnNextDay = MakeButton(QStringLiteral("btnNextDay"), QStringLiteral("▶"));
    btnNextDay->setFixedWidth(28);
    h->addWidget(btnPrevDay);
    h->addWidget(dtpLogDate);
    h->addWidget(btnNextDay);

    auto* kindBox = new QGroupBox;
    kindBox->setObjectName(QStringLiteral("rgpTelType"));
    UiKit::SetHint(kindBox, QStringLiteral("発着信履歴の表示対象を指定できます。"));
    auto* kh = new QHBoxLayout(kindBox);
    kh->setContentsMargins(6, 2, 6, 2);
    rgpTelType = new QButtonGroup(this);
    // Button ids follow the list order, 0 to 2.
    const QStringList kinds = {QStringLiteral("着信"), QStringLiteral("発信"), QStringLiteral("全て")};
    for (int i = 0; i < kinds.size(); ++i) {
        auto* rb = new QRadioButton(kinds[i]);
        rb->setObjectName(QStringLiteral("rbTelType%1").arg(i));
        rgpTelType->addButton(rb, i);
        kh->addWidget(rb);
    }
    rgpTelType->button(2)->setChecked(true);
    h->addWidget(kindBox);

    btnReDisp = MakeButton(QStringLiteral("btnReDisp"), QStringLiteral("再表示"));
    h->addWidget(btnReDisp);
    h->addStretch(1);

    // The day buttons act as a date change of the picker.
    connect(btnPrevDay, &QPushButton::clicked, this, [this] { dtpLogDate->setDate(HistoryDate().addDays(-1)); });
    connect(btnNextDay, &QPushButton::clicked, this, [this] { dtpLogDate->setDate(HistoryDate().addDays(1)); });
    // A date change, whether from the picker or the day buttons, reloads the call history, reloads
    // the accept history when accept handling is on, and clears the number box and name panel.
    // SetHistoryDate bypasses this handler.
    connect(dtpLogDate, &QDateEdit::dateChanged, this, [this] {
        LoadHistory();
        if (FSettings.UseAccept) LoadAcceptHistory();
        edtCall->clear();
        pnlCallName->clear();
    });
    // Changing the call kind reloads only the call history; the accept history is not filtered by
    // it.
    connect(rgpTelType, &QButtonGroup::idClicked, this, [this] {
        LoadHistory();
        edtCall->clear();
        pnlCallName->clear();
    });
    connect(btnReDisp, &QPushButton::clicked, this, &TfrmMain::btnReDispClick);
    return strip;
}

QWidget* TfrmMain::BuildButtonPages()
{
    PageMenu = new QTabWidget;
    PageMenu->setObjectName(QStringLiteral("PageMenu"));
    // A fixed height keeps all spare vertical space for the main pages.
    PageMenu->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* basic = new QWidget;
    basic->setObjectName(QStringLiteral("tabBasic"));
    auto* hb = new QHBoxLayout(basic);
    btnCustInfo = MakeButton(QStringLiteral("btnCustInfo"), QStringLiteral("顧客情報(&I)"),
                             QStringLiteral("顧客情報表示ソフトを起動します。"));
    btnDial = MakeButton(QStringLiteral("btnDial"), QStringLiteral("発信(&C)"));
    btnTels = MakeButton(QStringLiteral("btnTels"), QStringLiteral("電話帳(&T)"),
                         QStringLiteral("電話番号の登録・編集ができます。"));
    btnTotal = MakeButton(QStringLiteral("btnTotal"), QStringLiteral("集計(&P)"),
                          QStringLiteral("発着信履歴の印刷ができます。"));
    btnHelp = MakeButton(QStringLiteral("btnHelp"), QStringLiteral("ヘルプ(&H)"), QStringLiteral("ヘルプを表示します。"));
    btnClose = MakeButton(QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    btnMemo = MakeButton(QStringLiteral("btnMemo"), QStringLiteral("メモ(M)"),
                         QStringLiteral("発着信履歴のメモ画面を開きます。"));
    btnHangUp = MakeButton(QStringLiteral("btnHangUp"), QStringLiteral("切断(&D)"), QStringLiteral("電話を切断します"));
    // The buttons appear in this list's order.
    for (QPushButton* b : {btnCustInfo, btnDial, btnTels, btnTotal, btnHelp, btnClose, btnMemo, btnHangUp})
        hb->addWidget(b);
    hb->addStretch(1);
    btnDial->setIcon(MainImages::Glyph(MainImages::kCall));
    // Dial and hang-up stay hidden until FormCreate shows them, just before InitSoftphone connects
    // their clicks to the softphone.
    btnDial->hide();
    btnHangUp->hide();

    auto* maint = new QWidget;
    maint->setObjectName(QStringLiteral("tabMaint"));
    auto* hm = new QHBoxLayout(maint);
    btnSetting = MakeButton(QStringLiteral("btnSetting"), QStringLiteral("環境設定"),
                            QStringLiteral("基本的な環境設定を行います。"));
    btnInterface = MakeButton(QStringLiteral("btnInterface"), QStringLiteral("外部接続"),
                              QStringLiteral("顧客情報表示プログラムを登録できます。"));
    btnExport = MakeButton(QStringLiteral("btnExport"), QStringLiteral("データ出力"),
                           QStringLiteral("発着信履歴をCSVファイルで出力できます。"));
    btnDelete = MakeButton(QStringLiteral("btnDelete"), QStringLiteral("履歴削除"),
                           QStringLiteral("発着信履歴を削除できます。"));
    btnMaster = MakeButton(QStringLiteral("btnMaster"), QStringLiteral("マスタ登録"),
                           QStringLiteral("各種マスタを登録します。"));
    btnClose2 = MakeButton(QStringLiteral("btnClose2"), QStringLiteral("閉じる(&X)"));
    btnSetSIP = MakeButton(QStringLiteral("btnSetSIP"), QStringLiteral("通信設定"));
    btnBackup = MakeButton(QStringLiteral("btnBackup"), QStringLiteral("バックアップ"),
                           QStringLiteral("データのバックアップを行います。"));
    for (QPushButton* b : {btnSetting, btnInterface, btnExport, btnDelete, btnMaster, btnClose2, btnSetSIP, btnBackup})
        hm->addWidget(b);
    hm->addStretch(1);

    PageMenu->addTab(basic, QStringLiteral("基本"));
    PageMenu->addTab(maint, QStringLiteral("保守"));

    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(btnClose2, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    // The master menu opens at the button's centre, mapped to screen coordinates.
    connect(btnMaster, &QPushButton::clicked, this,
            [this] { PopMaster->popup(btnMaster->mapToGlobal(btnMaster->rect().center())); });
    connect(btnTotal, &QPushButton::clicked, this, [this] {
        Log::Detail(QStringLiteral("TfrmMain.btnPrintClick"));
        TfrmTotal::Execute(*this);
    });
    connect(btnExport, &QPushButton::clicked, this, [this] { TfrmExport::Execute(*this); });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        Log::Detail(QStringLiteral("TfrmMain.BitDeleteClick"));
        TfrmDelete::Execute(*this);
    });
    // The backup button runs a backup with messages shown.
    connect(btnBackup, &QPushButton::clicked, this, &TfrmMain::btnRecorderSetClick);
    connect(btnSetting, &QPushButton::clicked, this, &TfrmMain::btnSettingClick);
    connect(btnInterface, &QPushButton::clicked, this, &TfrmMain::btnInterfaceClick);
    // A right click on "顧客情報(&I)" offers the linked programs.
    btnCustInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnCustInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopIf->popup(btnCustInfo->mapToGlobal(p)); });
    return PageMenu;
}

QWidget* TfrmMain::BuildNumberRow()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* lblTel = new QLabel(QStringLiteral("TEL"));
    lblTel->setObjectName(QStringLiteral("lblTel"));
    QFont big = font();
    big.setPixelSize(27);
    edtCall = new QLineEdit;
    edtCall->setObjectName(QStringLiteral("edtCall"));
    edtCall->setFont(big);
    // The number box uses a 27-pixel font and a fixed width of 260; its input hints ask for Latin,
    // numeric input.
    edtCall->setFixedWidth(260);
    edtCall->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferNumbers);
    edtCall->setProperty("imeMode", QStringLiteral("close"));
    UiKit::SetHint(edtCall, QStringLiteral("顧客情報表示または発信の電話番号を指定します。"));
    pnlCallName = new QLabel;
    pnlCallName->setObjectName(QStringLiteral("pnlCallName"));
    pnlCallName->setFont(big);
    pnlCallName->setAutoFillBackground(true);
    pnlCallName->setFrameShape(QFrame::Panel);
    pnlCallName->setFrameShadow(QFrame::Sunken);
    // The name panel takes the rest of the row (stretch 1) and uses the tooltip background so it
    // stands apart from the edit box.
    pnlCallName->setBackgroundRole(QPalette::ToolTipBase);
    pnlCallName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    h->addWidget(lblTel);
    h->addWidget(edtCall);
    h->addWidget(pnlCallName, 1);

    // Called number and name: shown by the line device only, hidden at start.
    QFont bold = font();
    bold.setBold(true);
    pnlCalledNo = new QLabel;
    pnlCalledNo->setObjectName(QStringLiteral("pnlCalledNo"));
    pnlCalledName = new QLabel;
    pnlCalledName->setObjectName(QStringLiteral("pnlCalledName"));
    for (QLabel* p : {pnlCalledNo, pnlCalledName}) {
        p->setFont(bold);
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, QColor(192, 220, 192)); // money green
        p->setPalette(pal);
        p->hide();
        h->addWidget(p);
    }
    return row;
}

QWidget* TfrmMain::BuildMainPages()
{
    // Tabs before kFirstCustomerTab are fixed pages. A close request from the tab bar goes to
    // CloseCustomerPage, which asks the customer pages before freeing one.
    PageMain = new TRecordPages(kFirstCustomerTab);
    PageMain->setObjectName(QStringLiteral("PageMain"));
    PageMain->Bar()->setObjectName(QStringLiteral("PageMainTabs"));
    connect(PageMain->Bar(), &TRecordTabBar::CloseRequested, this, &TfrmMain::CloseCustomerPage);

    tabLog = new TfraLogHistory(*this);

    // FCustPages must exist before the accept history, which is given a reference to it; it adds
    // its customer tabs to PageMain from kFirstCustomerTab on.
    FCustPages = new TCustPages(*this, PageMain, kFirstCustomerTab, this);
    tabAccept = new TfraAcceptHistory(*this, *FCustPages);

    // The call history becomes tab 0 and the accept history tab 1; showEvent, the tab handlers,
    // FormCreate and ShowAcceptPage rely on these indexes.
    PageMain->addTab(tabLog, QStringLiteral("電話履歴"));
    PageMain->addTab(tabAccept, QStringLiteral("対応履歴"));
    return PageMain;
}

void TfrmMain::BuildStatusBar()
{
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    stbPanel0 = new QLabel;
    stbPanel1 = new QLabel;
    stbPanel2 = new QLabel;
    // Panel 0 shows hints, panel 1 the line status, panel 2 the version text; ShowPhoneStatus
    // addresses them by these indexes.
    QLabel* panels[] = {stbPanel0, stbPanel1, stbPanel2};
    for (int i = 0; i < 3; ++i) {
        panels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        panels[i]->setFrameShape(QFrame::Panel);
        panels[i]->setFrameShadow(QFrame::Sunken);
    }
    // The hint panel is 400 wide where there is room and gives way to the
    // version text, which is always shown whole (FormCreate fixes its width).
    // A longer hint widens it as far as the bar allows (ShowHint).
    stbPanel0->setMinimumWidth(100);
    stbPanel0->setMaximumWidth(kHintWidth);
    stbPanel1->setFixedWidth(150);
    stbPanel2->setMinimumWidth(50);
    // The hint and version panels share spare width (stretch 1 each) while the status panel stays
    // 150 wide.
    bar->addWidget(stbPanel0, 1);
    bar->addWidget(stbPanel1, 0);
    bar->addWidget(stbPanel2, 1);
    // The filter lets a right click on the bar or any of its panels open the log menu (see
    // eventFilter).
    bar->installEventFilter(this);
    for (QLabel* p : panels) p->installEventFilter(this);
}

void TfrmMain::BuildMenus()
{
    // The tray menu can open or end the program; the close menu, offered on a right click of a
    // close button in resident mode, can only end it.
    PopTray = new QMenu(this);
    PopTray->setObjectName(QStringLiteral("PopTray"));
    connect(PopTray->addAction(QStringLiteral("開く(&O)")), &QAction::triggered, this, &TfrmMain::Open1Click);
    PopTray->addSeparator();
    connect(PopTray->addAction(QStringLiteral("終了(&C)")), &QAction::triggered, this, &TfrmMain::EndProgram);

    PopClose = new QMenu(this);
    PopClose->setObjectName(QStringLiteral("PopClose"));
    connect(PopClose->addAction(QStringLiteral("終了(&C)")), &QAction::triggered, this, &TfrmMain::EndProgram);

    // The linked-program menu starts empty; MakeIfMenu fills it during FormCreate.
    PopIf = new QMenu(this);
    PopIf->setObjectName(QStringLiteral("PopIf"));

    PopMaster = new QMenu(this);
    PopMaster->setObjectName(QStringLiteral("PopMaster"));
    // Each master entry pairs an object name and caption with the member function its action runs.
    const struct {
        const char* Name;
        QString Caption;
        void (TfrmMain::*Click)();
    } masters[] = {{"itemUser", QStringLiteral("担当者登録"), &TfrmMain::itemUserClick},
                   {"itemActType", QStringLiteral("対応区分登録"), &TfrmMain::itemActTypeClick},
                   {"itemActResult", QStringLiteral("対応結果登録"), &TfrmMain::itemActResultClick}};
    for (const auto& m : masters) {
        QAction* a = PopMaster->addAction(m.Caption);
        a->setObjectName(QLatin1String(m.Name));
        connect(a, &QAction::triggered, this, m.Click);
    }
    QAction* custOption = PopMaster->addAction(QStringLiteral("顧客補足登録"));
    custOption->setObjectName(QStringLiteral("mnuCustOption"));
    connect(custOption, &QAction::triggered, this, [this] { ShowCustOption(*this); });

    PopLog = new QMenu(this);
    PopLog->setObjectName(QStringLiteral("PopLog"));
    mnuDetailLog = PopLog->addAction(QStringLiteral("詳細ログ出力"));
    mnuDetailLog->setObjectName(QStringLiteral("mnuDetailLog"));
    mnuDetailLog->setCheckable(true);
    mnuOpenLog = PopLog->addAction(QStringLiteral("ログファイルを開く"));
    mnuOpenLog->setObjectName(QStringLiteral("mnuOpenLog"));
    // The open-log entry is re-checked each time the menu opens, since the log file may have been
    // created or removed meanwhile.
    connect(PopLog, &QMenu::aboutToShow, this, &TfrmMain::PopLogPopup);
    connect(mnuDetailLog, &QAction::triggered, this, &TfrmMain::mnuDetailLogClick);
    connect(mnuOpenLog, &QAction::triggered, this, &TfrmMain::mnuOpenLogClick);
}

// ---------------------------------------------------------------- creation

bool TfrmMain::FormCreate()
{
    // Second stage of start-up, run after the constructor has built the widgets. Returning false
    // means the start failed because the database could not be connected or sign-in failed.
    const TEnvValues& env = FSettings.Env();
    Log::Detail(QStringLiteral("TfrmMain.FormCreate"));
    // ヘルプ, a customer's web page or map: a desktop with no program for
    // them says so instead of nothing happening.
    Shell::SetOpenFailedHandler([this](const QString& message) { Msg::Warn(message, this); });
    Log::Detail(QStringLiteral("gComputerName=") + env.gComputerName);
    Log::Detail(QStringLiteral("gIpAddress=") + env.gIpAddress);
    Log::Detail(QStringLiteral("gWindowsUserName=") + env.gWindowsUserName);
    Log::Detail(QStringLiteral("gExeDir=") + env.gExeDir);
    Log::Detail(QStringLiteral("OS=") + OsInfo::OsName());

    // StartAborted is cleared here; FormDestroy saves nothing while it is set.
    FState.StartAborted = false;
    // Sounds and help: beside the program in a build folder, else installed.
    FExeDir = ResourceDir::For(env.gExeDir);
    Log::Detail(QStringLiteral("resources=") + FExeDir);
    // FirstShow makes the first show, or the queued step of a hidden start, run FormFirstShow
    // once.
    FState.FirstShow = true;
    setMinimumSize(kDesignedWidth, kMinHeight);
    // No close in the title bar: the close buttons decide what closing means.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);

    // The date is set with signals blocked, so the history is not loaded before the database is
    // connected; LoadHistory runs at the end.
    SetHistoryDate(Clock::Today());
    PageMenu->setCurrentIndex(0);
    PageMain->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("くるてん３"));
    FCallStart = QDateTime();

    FSettings.WriteText(QStringLiteral("HANDLE"), QStringLiteral("MAIN_FORM"), QString::number(qulonglong(winId())));

    // Resident mode (close mode 1) is set up before the database is touched, so the tray icon and
    // close-button menus exist even if start-up later fails.
    if (FSettings.GJouchuIdx == 1) EnterResident();

    // Sign-in needs the database, so it follows the connection; either failure stops the rest of
    // the start.
    if (!ConnectDatabase()) return false;
    if (FSettings.LoginAuth && !SignIn()) return false;
    ReadRegistry();
    if (FSettings.SpeakEnabled) CreateSpeech();
    InitNMUDP();
    // Calls an earlier run took but did not write (a crash, a lost database).
    if (FSettings.Role() != TRole::Client) FRecorder->Start();
    MakeIfMenu();

    // Dial and hang-up are shown only now, just before the softphone that serves them is created.
    btnDial->show();
    btnHangUp->show();
    UiKit::SetHint(btnDial, QStringLiteral("電話をかけます。"));
    UiKit::SetHint(btnSetSIP, QStringLiteral("通信設定を行います。"));
    InitSoftphone();

    tabLog->SetupLogGrid(FSettings.UseAccept);
    // The version text reads the engine's version, so it must follow InitSoftphone; the panel's
    // minimum width is the full text width, never below 50.
    stbPanel2->setText(VersionText());
    stbPanel2->setMinimumWidth(qMax(50, stbPanel2->sizeHint().width()));
    mnuDetailLog->setChecked(TLog::Current() && TLog::Current()->Detailed());
    mnuOpenLog->setEnabled(QFileInfo::exists(FSettings.CurrentLogFile()));

    // Tab 1, the accept history, is visible only when accept handling is on.
    PageMain->setTabVisible(1, FSettings.UseAccept);
    CreateLookupLists();
    SetupAcceptGrid();
    LoadBanner();
    // Clients do not get the backup button.
    btnBackup->setVisible(FSettings.Role() != TRole::Client);
    LoadHistory();
    // LoadAcceptHistory itself does nothing unless accept handling is on.
    LoadAcceptHistory();
    return true;
}

bool TfrmMain::ConnectDatabase()
{
    return ConnectDatabaseAtStart(FDm, FSettings, this);
}

bool TfrmMain::SignIn()
{
    // A restart hands the signed-in user over privately; scripts may still
    // give user ID and password as the two parameters.
    const bool given = FState.HandedSignIn || FState.Args.size() == 2;
    // With nothing handed over, the login dialog asks; cancelling it closes the database before
    // the start fails.
    if (!given) {
        if (LoginCheck()) return true;
        FDm.CloseDatabase();
        return false;
    }
    // Handed credentials take precedence; otherwise the two command-line parameters are read as
    // user ID then password.
    const TUserSignIn credentials = FState.HandedSignIn ? FState.Handed : TUserSignIn{FState.Args[0], FState.Args[1]};
    TUser user;
    if (!FDm.LoginUser(credentials.UserId, credentials.Password, user)) {
        Msg::Warn(TfrmLogin::kInvalidText, this);
        Log::Detail(QStringLiteral("reboot Halt"));
        return false;
    }
    // The signed-in user is recorded both in the app state and on the data module.
    FState.User = {user.USERID, user.PASSWD};
    FDm.SignedInUser = user;
    // A local event loop waits one second before returning, so the window's events keep being
    // processed during the wait.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    return true;
}

bool TfrmMain::LoginCheck()
{
    Log::Detail(QStringLiteral("TfrmMain.LoginCheck begin"));
    TfrmLogin login(FDm, this);
    // Only an accepted dialog stores its user; any other result fails sign-in.
    if (Msg::ExecDialog(login) != QDialog::Accepted) return false;
    FDm.SignedInUser = login.User();
    FState.User = {login.User().USERID, login.User().PASSWD};
    return true;
}

void TfrmMain::CreateSpeech()
{
    // The speech object is created once and reused; the engine is created on every call.
    if (!FSpeech) FSpeech = new TSpeech(FSettings, this);
    FSpeech->CreateEngine();
}

bool TfrmMain::CreateSpeechEngine()
{
    CreateSpeech();
    // Returns whether the engine exists after the attempt, so a caller can tell a failed creation.
    return FSpeech->EngineExists();
}

void TfrmMain::ShowAcceptPage(bool visible)
{
    PageMain->setTabVisible(1, visible);
}

void TfrmMain::InitNMUDP()
{
    // UDP notices use the same paths as the softphone: a telephone notice is submitted as an
    // incoming call with an empty reading name and true as the extra argument, and a refresh
    // notice goes to RefreshTables.
    FUdp = new TUdpNotify(FSettings, this);
    FUdp->InitNMUDP();
    connect(FUdp, &TUdpNotify::TelNoticeReceived, this,
            [this](const QString& telNo, const QString& logNo, int portNo) {
                SubmitIncomingCall(telNo, logNo, portNo, QString(), true);
            });
    connect(FUdp, &TUdpNotify::RefreshNoticeReceived, this, [this](const TUpTable& up) {
        // An exception while refreshing is logged and not rethrown, so one bad notice does not
        // escape the signal handler.
        try {
            RefreshTables(up);
        } catch (const std::exception& e) {
            Log::Always(QStringLiteral("TfrmMain.NMUDP1DataReceived Error:") + ExceptionText(e));
        }
    });
}
void TfrmMain::MakeIfMenu()
{
    // A numbered entry runs that linked program with the current number and port 0; the other
    // entry opens a customer tab for the number. btnInterfaceClick calls this again after
    // registrations change.
    FLink->SetLinkMenu(
        *PopIf, [this](int ifNo) { ExecCustProg(ifNo, edtCall->text(), 0); },
        [this] { OpenCustTab(edtCall->text()); });
}
void TfrmMain::InitSoftphone()
{
    TVaxAgentOptions options;
    // The start options from SipStart set the DNS servers, file use and listen-address binding
    // before the engine objects are made.
    options.DnsServers = SipStart.DnsServers;
    options.UseFiles = SipStart.UseFiles;
    FPhone = new TSoftPhone(FSettings, options, this);
    FPhone->BindToListenAddress = SipStart.BindToListenAddress;
    // One engine object is requested; only the first entry of gVaxObjects is used below and in
    // VersionText.
    FPhone->CreateVaxObjects(1);
    FPhone->SetAccountSource(AccountSourceOf(FDm));
    // The audio frame lives in the call history's audio panel, which is shown once it holds the
    // frame.
    FAudio = new TfraSipAudio(*FPhone, FSettings, tabLog->pnlAudio);
    tabLog->pnlAudio->layout()->addWidget(FAudio);
    FAudio->InitAudioDevices();
    tabLog->pnlAudio->show();
    // The ring sound comes from the resource folder; FormDestroy frees it.
    FPhone->Ring().LoadRingWave(FExeDir + QStringLiteral("wav/incom.wav"));

    connect(FPhone, &TSoftPhone::StatusText, this, &TfrmMain::ShowPhoneStatus);
    connect(FPhone, &TSoftPhone::CallButtonsChanged, this,
            [this](const QString& callCaption, int callImage, const QString& hangUpCaption) {
                // The buttons keep their Alt keys whatever they say.
                btnDial->setText(callCaption + QStringLiteral("(&C)"));
                btnDial->setIcon(MainImages::Glyph(callImage));
                btnHangUp->setText(hangUpCaption + QStringLiteral("(&D)"));
                // A new caption brings its mnemonic back: the customer tab
                // holding the focus keeps Alt+C/Alt+D.
                for (QPushButton* b : {btnDial, btnHangUp}) UiKit::SetShortcutEnabled(b, !FKeysInCustomer);
            });
    // The registration state: the softphone names the registered image; the
    // engine tells when the registration is renewed, refused or dropped.
    connect(FPhone, &TSoftPhone::RegisteredIcon, this, [this](int) { ShowRegistration(true); });
    // The engine's registration events are connected only if an engine object was created; without
    // one, only the softphone's registered signal changes the state.
    if (!FPhone->gVaxObjects.empty()) {
        TVaxSIPUserAgentOCX* engine = FPhone->gVaxObjects[0];
        connect(engine, &TVaxSIPUserAgentOCX::OnSuccessToReRegister, this, [this] { ShowRegistration(true); });
        connect(engine, &TVaxSIPUserAgentOCX::OnFailToRegisterEx, this, [this] { ShowRegistration(false); });
        connect(engine, &TVaxSIPUserAgentOCX::OnFailToReRegisterEx, this, [this] { ShowRegistration(false); });
        connect(engine, &TVaxSIPUserAgentOCX::OnSuccessToUnRegister, this, [this] { ShowRegistration(false); });
    }
    // Registering runs beside the window: a failure is said once (in the
    // status and a box naming the settings) until a connection succeeds.
    connect(FPhone, &TSoftPhone::ConnectFinished, this,
            [this](int, bool ok, const QString& why, bool awaited) {
                // A success re-arms the failure box, so the first failure after it is reported
                // again.
                if (ok) {
                    FConnectFailureTold = false;
                    return;
                }
                // Every failure shows in the status panel; the box appears only when the connect
                // was not awaited and no failure has been reported since the last success.
                stbPanel1->setText(QStringLiteral("接続できませんでした"));
                if (awaited || FConnectFailureTold) return;
                FConnectFailureTold = true;
                Msg::Error(why + QStringLiteral("\r\n「通信設定」でSIPサーバー、ユーザID、パスワードを確認してください。"),
                           this);
            });
    connect(FPhone, &TSoftPhone::CallerNameOffered, this,
            [this](const QString& telNo, const QString& name) { FTelReceive->OfferCallerName(telNo, name); });
    connect(FPhone, &TSoftPhone::IncomingCallSubmitted, this,
            [this](const QString& telNo, const QString& logNo, const QString& readName, int portNo) {
                SubmitIncomingCall(telNo, logNo, portNo, readName);
            });
    connect(FPhone, &TSoftPhone::OutgoingCallDialled, this, [this](const QString& telNo, int portNo) {
        // A dialled call is written to the history, and the history grid takes focus when it is
        // the current page.
        CallDataInsert(telNo, portNo);
        if (PageMain->currentIndex() == 0) tabLog->sgdLog->setFocus();
    });
    connect(FPhone, &TSoftPhone::NumberBoxFocusRequested, this, [this] { edtCall->setFocus(); });
    connect(FPhone, &TSoftPhone::SipSettingsRequested, this, [this] { ShowSetSIP(FDm, *FPhone, this); });
    connect(FPhone, &TSoftPhone::TimersStartRequested, FAudio, &TfraSipAudio::StartLevelMeter);
    // Dialling uses whatever number is typed in the number box.
    connect(btnDial, &QPushButton::clicked, this, [this] { FPhone->btnCallClick(edtCall->text()); });
    connect(btnHangUp, &QPushButton::clicked, this, [this] { FPhone->btnHangUpClick(); });
    connect(btnSetSIP, &QPushButton::clicked, this, [this] { ShowSetSIP(FDm, *FPhone, this); });
}
void TfrmMain::CreateLookupLists()
{
    // Loads the act types, act results, customer options with their data, and the users valid
    // today; RefreshLookupLists and RefreshCustOptions reload the same lists one by one when a
    // notice flags them.
    FActTypes = AcceptSql::MakeActTypeTemp(FDm);
    FActResults = AcceptSql::MakeActResultTemp(FDm);
    CustSql::MakeCustOptionTemp(FDm, FCustOptions);
    CustSql::MakeCustOptionDataTemp(FDm, FCustOptions);
    FUsers = AcceptSql::MakeUserTemp(FDm, Clock::Today());
}

void TfrmMain::SetupAcceptGrid()
{
    tabAccept->InitAcceptGrid();
}

void TfrmMain::LoadBanner()
{
    const QString banner = FSettings.BannerFile();
    // A missing or unreadable banner file leaves the drawn title in place.
    if (!QFileInfo::exists(banner)) return;
    QPixmap pm(banner);
    if (pm.isNull()) return;
    // Stretching follows the setting for both labels, so the highlight scales exactly as the
    // banner does.
    for (QLabel* l : {ImgTitle, ImgTitle2}) l->setScaledContents(FSettings.BannerStretch);
    ImgTitle->setPixmap(pm);
    // Both labels are replaced together; otherwise the blink would show the drawn title's
    // highlight over the banner.
    ImgTitle2->setPixmap(HighlightedTitle(pm));
}

QString TfrmMain::VersionText() const
{
    QString role;
    // The role adds a suffix naming stand-alone, client or server to the version text.
    switch (FSettings.Role()) {
    case TRole::StandAlone: role = QStringLiteral(" (ｽﾀﾝﾄﾞｱﾛﾝ)"); break;
    case TRole::Client: role = QStringLiteral(" (ｸﾗｲｱﾝﾄ)"); break;
    case TRole::Server: role = QStringLiteral(" (ｻｰﾊﾞｰ)"); break;
    }
    // The engine version stays empty until the softphone has an engine object.
    const QString engine = FPhone && !FPhone->gVaxObjects.empty() ? FPhone->gVaxObjects[0]->VersionText() : QString();
    const QString text = QStringLiteral("Soft Phone Ver. ") + TVersion::Current().Text + role +
                         QStringLiteral(" / OCX ver. ") + engine;
    // Each call also writes the text to the detail log.
    Log::Detail(text);
    return text;
}

// ---------------------------------------------------------------- show / close

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormFirstShow runs only on the first show, gated by FState.FirstShow.
    EnsureFirstShowSteps();
    // Every show: the selected call into the number box, focus on the history.
    sgdLogClick();
    if (PageMain->currentIndex() == 0) tabLog->sgdLog->setFocus();
}

void TfrmMain::EnsureFirstShowSteps()
{
    // Used by showEvent and by a hidden start alike; the flag makes the steps run once, whichever
    // comes first.
    if (FState.FirstShow) FormFirstShow();
}

void TfrmMain::FormFirstShow()
{
    // The flag is cleared before the softphone starts, so a show that happens during that start
    // cannot run the steps a second time.
    FState.FirstShow = false;
    // Loads the account and registers (or offers the settings); starts the
    // registration watch and the level meters.
    if (FPhone) FPhone->FirstShow(this);
}

void TfrmMain::ShowAtStart()
{
    // Unless both JouchuKidou and close mode 1 are set, the window simply shows.
    if (!(FSettings.JouchuKidou && FSettings.GJouchuIdx == 1)) {
        show();
        return;
    }
    if (FTrayIcon && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Started hidden in the notification area: the softphone must still
        // register, or no call would ring until the window opens.
        QTimer::singleShot(0, this, [this] { EnsureFirstShowSteps(); });
        return;
    }
    // No notification area: a hidden window could never be opened.
    showMinimized();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4, a taskbar, a close button it
    // draws) is the close button: calls must not stop arriving unnoticed.
    if (!FEnding && (CloseToResident() || !MayEnd())) {
        event->ignore();
        return;
    }
    FEnding = true;
    Log::Detail(QStringLiteral("TfrmMain.FormClose"));
    event->accept();
    // Accepting the close also quits the application, so a close of the main window that is let
    // through always ends the program.
    qApp->quit();
}

void TfrmMain::btnCloseClick()
{
    // Close mode 1 hides to the tray and mode 2 minimises; any other mode ends the program, which
    // MayEnd can still refuse.
    if (!CloseToResident()) EndProgram();
}

bool TfrmMain::CloseToResident()
{
    switch (FSettings.GJouchuIdx) {
    case 1:
        Log::Detail(QStringLiteral("TfrmMain.btnCloseClick 常駐"));
        HideToTray();
        return true;
    case 2:
        Log::Detail(QStringLiteral("TfrmMain.btnCloseClick 最小化"));
        showMinimized();
        return true;
    default:
        Log::Detail(QStringLiteral("TfrmMain.btnCloseClick 終了"));
        return false;
    }
}

void TfrmMain::HideToTray()
{
    // A notification area may have appeared since the start.
    CreateTrayIcon();
    // Without one a hidden window could never be opened again.
    if (FTrayIcon && QSystemTrayIcon::isSystemTrayAvailable()) hide();
    else showMinimized();
}

// Ending is allowed when the customer pages do not exist yet.
bool TfrmMain::MayEnd()
{
    // Typed input in a customer page is never thrown away unasked.
    return !FCustPages || FCustPages->MayEnd();
}

void TfrmMain::EndProgram()
{
    // A refused end also cancels a pending restart, so a later end is not taken as a restart.
    if (!FEnding && !MayEnd()) {
        FState.RestartRequested = false;
        return;
    }
    // FEnding is set before close(), so closeEvent accepts without asking the close mode or the
    // customer pages again.
    FEnding = true;
    close();
    qApp->quit();
}

void TfrmMain::FormDestroy()
{
    // Runs at most once; a start that was marked aborted saves nothing.
    if (FState.ShutdownDone) return;
    FState.ShutdownDone = true;
    Log::Detail(QStringLiteral("TfrmMain.FormDestroy"));
    if (FState.StartAborted) return;
    // Window bounds and export settings, then the audio settings, are saved before the linked
    // programs are told to end.
    WriteRegistry();
    if (FAudio) FAudio->WriteAudioSettings();
    FCallStart = QDateTime();
    SendEndRequests();
    // Leaving resident mode removes the tray icon; an automatic backup, when set, runs without
    // messages.
    if (FSettings.GJouchuIdx == 1) LeaveResident();
    if (FSettings.AutoBackup) AutoBackup(false);
    Log::Detail(QStringLiteral("TfrmMain.HeapFreeProc"));
    if (FPhone) FPhone->Ring().FreeRingWave();
    if (FSpeech && FSpeech->EngineExists()) FSpeech->ReleaseEngine();
    FreeLookupLists();
    // Log files older than 100 days are purged from the log folder.
    TLog::PurgeOldLogs(FSettings.LogFolder(), QDateTime::currentDateTime().addDays(-100));
}

// ---------------------------------------------------------------- resident mode

void TfrmMain::CreateTrayIcon()
{
    // At most one icon exists; nothing is created while no notification area is available, and
    // HideToTray tries again later.
    if (FTrayIcon || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The icon starts in the current registration state.
    FTrayIcon = new QSystemTrayIcon(MainImages::ProgramIcon(FRegistered), this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->setToolTip(TrayTip());
    FTrayIcon->setContextMenu(PopTray);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A double click opens the window; other activations are left to the context menu.
        if (r == QSystemTrayIcon::DoubleClick) Open1Click();
    });
    FTrayIcon->show();
}

QString TfrmMain::TrayTip() const
{
    return FRegistered ? QStringLiteral("くるてん３") : QStringLiteral("くるてん３（未登録）");
}

void TfrmMain::ShowRegistration(bool registered)
{
    // The flag is kept for ShowPhoneStatus and the tray tooltip; the application icon changes too,
    // so every window shows the state.
    FRegistered = registered;
    const QIcon icon = MainImages::ProgramIcon(registered);
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
    if (FTrayIcon) {
        FTrayIcon->setIcon(icon);
        FTrayIcon->setToolTip(TrayTip());
    }
    const QString online = QStringLiteral("オンライン");
    // Only the exact online text is cleared, so a call status shown in panel 1 is left alone.
    if (!registered && stbPanel1->text() == online) stbPanel1->clear();
    // Registered again after a loss: idle is online once more.
    if (registered && stbPanel1->text().isEmpty()) stbPanel1->setText(online);
}

void TfrmMain::ShowPhoneStatus(int panel, const QString& text)
{
    // Panels are addressed 0 to 2 as in BuildStatusBar.
    QLabel* panels[] = {stbPanel0, stbPanel1, stbPanel2};
    if (panel < 0 || panel > 2) return;
    // The softphone says "オンライン" whenever a call ends; without a
    // registration no call can come in, and the line is not online.
    if (panel == 1 && !FRegistered && text == QStringLiteral("オンライン")) {
        stbPanel1->clear();
        return;
    }
    panels[panel]->setText(text);
}

void TfrmMain::ShowHint(const QString& hint)
{
    // The maximum width becomes the hint's text width plus margins, both frame sides and 8 spare
    // pixels, but never less than kHintWidth: a 600-pixel hint with no margins and a 1-pixel frame
    // allows 610, while a short hint keeps kHintWidth.
    const QMargins m = stbPanel0->contentsMargins();
    const int needed = stbPanel0->fontMetrics().horizontalAdvance(hint) + m.left() + m.right() +
                       2 * stbPanel0->frameWidth() + 8;
    stbPanel0->setMaximumWidth(qMax(kHintWidth, needed));
    stbPanel0->setText(hint);
}

void TfrmMain::EnterResident()
{
    // FResident records the mode so LeaveResident acts only when it was entered.
    FResident = true;
    CreateTrayIcon();
    for (QPushButton* b : {btnClose, btnClose2}) {
        b->setText(QStringLiteral("閉じる(&X)"));
        UiKit::SetHint(b, QStringLiteral("画面を閉じて待機します。"));
        // Any drop-down menu is removed; the close menu opens on a right click instead.
        b->setMenu(nullptr);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        // Earlier context-menu connections are dropped first, so entering twice does not open the
        // menu twice.
        disconnect(b, &QWidget::customContextMenuRequested, nullptr, nullptr);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b](const QPoint& p) { PopClose->popup(b->mapToGlobal(p)); });
    }
}

void TfrmMain::LeaveResident()
{
    // Only a window that was resident changes: the settings dialog calls
    // this whenever its close mode is not resident, changed or not.
    if (!FResident) return;
    FResident = false;
    for (QPushButton* b : {btnClose, btnClose2}) {
        b->setText(QStringLiteral("終了(&X)"));
        UiKit::SetHint(b, QStringLiteral("画面を閉じて終了します。"));
        b->setContextMenuPolicy(Qt::DefaultContextMenu);
        disconnect(b, &QWidget::customContextMenuRequested, nullptr, nullptr);
    }
    // The icon is deleted, so a later CreateTrayIcon builds a fresh one.
    if (FTrayIcon) {
        FTrayIcon->hide();
        delete FTrayIcon;
        FTrayIcon = nullptr;
    }
}

void TfrmMain::ShowBalloon(const QString& text)
{
    // Nothing is shown without a tray icon; the text is cut to 255 characters and shown for 10
    // seconds.
    if (FTrayIcon) FTrayIcon->showMessage(QStringLiteral("着信"), text.left(255), QSystemTrayIcon::Information, 10000);
}

void TfrmMain::Open1Click()
{
    // Showing comes first so a window hidden to the tray returns as well as a minimised one.
    show();
    // Restored as it was: a maximised window comes back maximised.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    Log::Detail(QStringLiteral("TfrmMain.Open1Click end"));
}

// ---------------------------------------------------------------- registry

void TfrmMain::ReadRegistry()
{
    Log::Detail(QStringLiteral("TfrmMain.ReadRegistry"));
    TRegistry reg;
    // Bounds are read first, so width() below is the restored window width.
    reg.ReadBounds(this, QStringLiteral("frmMain"), QSize(kDesignedWidth, kMinHeight),
                   QSize(kDesignedWidth, kMinHeight));
    TExportPaths& e = FExportPaths;
    e.ExpPath = reg.ReadText(QStringLiteral("ExpPath"));
    e.ExpTaiPath = reg.ReadText(QStringLiteral("ExpTaiPath"));
    e.ExpCustPath = reg.ReadText(QStringLiteral("ExpCustPath"));
    e.ExpTelsPath = reg.ReadText(QStringLiteral("ExpTelsPath"));
    // The CRLF removal and CSV formula options default to true when nothing is stored.
    e.ExportDelCrlfTel = reg.ReadFlag(QStringLiteral("ExportDelCrlfTel"), true);
    e.ExportDelCrlfTai = reg.ReadFlag(QStringLiteral("ExportDelCrlfTai"), true);
    e.ExportDelCrlfCust = reg.ReadFlag(QStringLiteral("ExportDelCrlfCust"), true);
    e.ExportCsvFormula = reg.ReadFlag(QStringLiteral("ExportCsvFormula"), true);
    const int actWidth = reg.ReadInt(QStringLiteral("frmMainActWidth"), 0);
    // A stored accept-pane width is used only if it is at least kMinPaneWidth and less than the
    // window width; the default 0 never passes, leaving the page's own width.
    if (actWidth >= UiKit::kMinPaneWidth && actWidth < width()) tabAccept->SetActWidth(actWidth);
}

void TfrmMain::WriteRegistry()
{
    Log::Detail(QStringLiteral("TfrmMain.WriteRegistry"));
    TRegistry reg;
    reg.WriteBounds(this, QStringLiteral("frmMain"));
    // A page never shown keeps the width stored before.
    if (tabAccept->ActWidth() > 0) reg.WriteInt(QStringLiteral("frmMainActWidth"), tabAccept->ActWidth());
    const TExportPaths& e = FExportPaths;
    reg.WriteText(QStringLiteral("ExpPath"), e.ExpPath);
    reg.WriteText(QStringLiteral("ExpTaiPath"), e.ExpTaiPath);
    reg.WriteText(QStringLiteral("ExpCustPath"), e.ExpCustPath);
    reg.WriteText(QStringLiteral("ExpTelsPath"), e.ExpTelsPath);
    reg.WriteFlag(QStringLiteral("ExportDelCrlfTel"), e.ExportDelCrlfTel);
    reg.WriteFlag(QStringLiteral("ExportDelCrlfTai"), e.ExportDelCrlfTai);
    reg.WriteFlag(QStringLiteral("ExportDelCrlfCust"), e.ExportDelCrlfCust);
    reg.WriteFlag(QStringLiteral("ExportCsvFormula"), e.ExportCsvFormula);
    // Sync flushes the written values before returning.
    reg.Sync();
}

// ---------------------------------------------------------------- history

QDate TfrmMain::HistoryDate() const
{
    return dtpLogDate->date();
}

void TfrmMain::SetHistoryDate(const QDate& date)
{
    // Callers reload what they need themselves.
    const QSignalBlocker block(dtpLogDate);
    dtpLogDate->setDate(date);
}

void TfrmMain::btnReDispClick()
{
    // Every table flag is set, so the refresh reloads all histories, lookup lists and customer
    // views, as a full notice would.
    TUpTable all;
    all.UpLog = all.UpTels = all.UpAccept = all.UpUser = all.UpActType = all.UpActResult = all.UpCustOption =
        all.UpCustOptionData = all.UpSpare = true;
    RefreshTables(all);
    // Then blink the title: six toggles of the second image, 500 ms apart.
    if (!FTitleBlink) {
        // The timer is created on first use and reused by later clicks.
        FTitleBlink = new QTimer(this);
        FTitleBlink->setInterval(500);
        connect(FTitleBlink, &QTimer::timeout, this, [this] {
            // After the sixth toggle the next tick stops the timer and hides the highlight.
            if (FTitleBlinkCount >= 6) {
                FTitleBlink->stop();
                ImgTitle2->hide();
                return;
            }
            ImgTitle2->setVisible(!ImgTitle2->isVisible());
            ++FTitleBlinkCount;
        });
    }
    FTitleBlinkCount = 0;
    ImgTitle2->setVisible(true);
    // Showing the highlight now counts as toggle 1; ticks at 500 ms steps then hide (2), show (3),
    // hide (4), show (5), hide (6), and the tick at 3000 ms stops. A click during a blink restarts
    // it from the beginning.
    FTitleBlinkCount = 1;
    FTitleBlink->start();
}

// ---------------------------------------------------------------- help, log menu

void TfrmMain::btnHelpClick()
{
    const QString help = FExeDir + QStringLiteral("help/index.html");
    // The help file is checked first so a missing file gets its own message; an open failure adds
    // the reason Shell::OpenFile reports.
    if (!QFileInfo::exists(help)) {
        Msg::Warn(QStringLiteral("ヘルプファイルが見つかりません。"), this);
        return;
    }
    QString missing;
    if (!Shell::OpenFile(help, &missing))
        Msg::Warn(QStringLiteral("プログラムの起動に失敗しました。\r\n") + missing, this);
}

void TfrmMain::PopLogPopup()
{
    mnuOpenLog->setEnabled(QFileInfo::exists(FSettings.CurrentLogFile()));
}

void TfrmMain::mnuDetailLogClick()
{
    TLog* log = TLog::Current();
    // The action toggled itself already; act on the state it had before.
    const bool wasOn = !mnuDetailLog->isChecked();
    if (wasOn) {
        mnuDetailLog->setChecked(false);
        if (log) log->SetDetailed(false);
        // The choice is stored under COMMON/DEBUG as 0 or 1.
        FSettings.WriteText(QStringLiteral("COMMON"), QStringLiteral("DEBUG"), QStringLiteral("0"));
    } else {
        // Turning detailed logging on deletes the current log file first, so the open-log entry
        // stays disabled until a new file appears.
        QFile::remove(FSettings.CurrentLogFile());
        mnuOpenLog->setEnabled(false);
        mnuDetailLog->setChecked(true);
        if (log) log->SetDetailed(true);
        FSettings.WriteText(QStringLiteral("COMMON"), QStringLiteral("DEBUG"), QStringLiteral("1"));
    }
}

void TfrmMain::mnuOpenLogClick()
{
    const QString file = FSettings.CurrentLogFile();
    QString missing;
    // A missing file is reported as information; an existing file that cannot be opened gives a
    // warning with the reason.
    if (!QFileInfo::exists(file)) Msg::Info(QStringLiteral("ログファイルはありません。"), this);
    else if (!Shell::OpenFile(file, &missing))
        Msg::Warn(QStringLiteral("ログファイルを開けませんでした。\r\n") + missing, this);
}

bool TfrmMain::event(QEvent* event)
{
    // Every control's hint goes to the first status panel.
    if (event->type() == QEvent::StatusTip) {
        // Handling the tip here and returning true keeps QMainWindow from showing it as a
        // temporary status bar message over the panels.
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Context-menu events on the status bar or any of its three panels open the log menu at the
    // pointer; all other events pass on.
    if (event->type() == QEvent::ContextMenu &&
        (watched == statusBar() || watched == stbPanel0 || watched == stbPanel1 || watched == stbPanel2)) {
        PopLog->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- hand-off, calls

void TfrmMain::OnDemoActivate(const THandOffPacket& packet)
{
    Log::Detail(QStringLiteral("TfrmMain.OnDemoActivate"));
    // Packets are told apart by DwData: a raise packet, a text packet, or anything else, which is
    // ignored.
    if (packet.DwData == THandOffText::kRaisePacket) {
        // A second start: without a notification area this window may be
        // out of sight, and nothing else would bring it up.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) Open1Click();
        return;
    }
    if (packet.DwData != THandOffText::kTextPacket) return;
    QString text;
    // The text must decode as UTF-8; otherwise the packet is logged and dropped.
    if (!THandOffText::DecodePacket(packet.Data, &text)) {
        Log::Detail(QStringLiteral("OnDemoActivate: not UTF-8, ignored"));
        return;
    }
    const THandOffText h = THandOffText::Parse(text);
    // Plain text is a calling number: clients ignore it, others submit it as an incoming call on
    // port 1 with no log number or reading name.
    if (!h.IsCommand) {
        if (FSettings.Role() == TRole::Client) {
            Log::Detail(QStringLiteral("OnDemoActivate: clientのため処理抜ける"));
            return;
        }
        SubmitIncomingCall(h.Number, QString(), 1, QString());
        return;
    }
    // The dial command takes the telno parameter, incacceptcall and hangup take none, and any
    // other command is ignored.
    if (h.Command == QLatin1String("dial")) DialCommand(h.Param(QStringLiteral("telno")));
    else if (h.Command == QLatin1String("incacceptcall")) IncAcceptCall();
    else if (h.Command == QLatin1String("hangup")) HangUp();
}

void TfrmMain::DialCommand(const QString& telNo)
{
    // The number box and name panel are filled before dialling, with the name looked up by the
    // telephone-receive helper; without a softphone only the boxes change.
    edtCall->setText(telNo);
    pnlCallName->setText(FTelReceive->GetCallerName(telNo));
    if (FPhone) FPhone->Dial(telNo);
}

void TfrmMain::IncAcceptCall()
{
    if (FPhone) FPhone->IncAcceptCall();
}

void TfrmMain::HangUp()
{
    if (FPhone) FPhone->HangUp();
}

void TfrmMain::AppException(const QString& message)
{
    // The error is logged and shown, and then its message is passed to the data module's
    // ReDBConnect.
    Log::Always(QStringLiteral("This is on AppException Proc., E.Message=") + message);
    Msg::Error(message, this);
    FDm.ReDBConnect(message);
}

int TfrmMain::AddCustomerPage(QWidget* view, const QString& caption)
{
    // The new page becomes the current tab, and its index is returned.
    const int index = PageMain->addTab(view, caption);
    PageMain->setCurrentIndex(index);
    return index;
}

void TfrmMain::CloseCustomerPage(int index)
{
    // A refusal from the customer pages leaves the tab open.
    if (!FCustPages->MayClose(index)) return;
    PageMain->FreeRecordPage(index, 0);
}

void TfrmMain::OnUserInfoUpdated()
{
    Log::Detail(QStringLiteral("TfrmMain.OnUserInfoUpdated begin"));
    // The call history, page 0, is never closed this way; any other current page goes through
    // CloseCustomerPage.
    if (PageMain->currentIndex() != 0) CloseCustomerPage(PageMain->currentIndex());
}

// Later subsystems fill these in.
void TfrmMain::SpeakCaller(const QString& readName)
{
    // Speaks only when the speech object and its engine exist and speech is on; the announcement
    // joins the reading name with the SpeakFoot setting.
    if (FSpeech && FSpeech->EngineExists() && FSettings.SpeakEnabled)
        FSpeech->Speech(TSpeech::Announcement(readName, FSettings.SpeakFoot));
}
void TfrmMain::ExecCustProg(int ifNo, const QString& telNo, int portNo)
{
    FLink->ExecCustProg(ifNo, telNo, portNo, this);
}
int TfrmMain::OpenCustTab(const QString& telNo)
{
    return FCustPages->OpenCustTab(telNo);
}
int TfrmMain::FindCustPageIndex(const QString& custTelNon)
{
    return FCustPages->FindCustPageIndex(custTelNon);
}
void TfrmMain::OpenCustAcceptTab(const QString& custTelNon, int actNo, bool browse, const QString& logNo)
{
    FCustPages->OpenCustAcceptTab(custTelNon, actNo, browse, logNo);
}
void TfrmMain::RefreshCustViews(const TUpTable& up)
{
    // Customer logs refresh on every notice; their phone lists refresh only when the phone book
    // changed.
    FCustPages->RefreshCustLogs(up.CustTel);
    if (up.UpTels) FCustPages->RefreshCustTels(up.CustTel);
}
void TfrmMain::RefreshLookupLists(const TUpTable& up)
{
    // Users are reloaded against today's date, as at start.
    if (up.UpUser) FUsers = AcceptSql::MakeUserTemp(FDm, Clock::Today());
    if (up.UpActType) FActTypes = AcceptSql::MakeActTypeTemp(FDm);
    if (up.UpActResult) FActResults = AcceptSql::MakeActResultTemp(FDm);
}
void TfrmMain::RefreshAcceptViews(const TUpTable&)
{
    // The notice's flags are not consulted: the accept history and the customer pages' accept
    // lists always reload, with -1, -1 passed to the customer pages.
    LoadAcceptHistory();
    FCustPages->RefreshCustAccepts(-1, -1);
}
void TfrmMain::RefreshCustOptions(const TUpTable& up)
{
    if (up.UpCustOption) CustSql::MakeCustOptionTemp(FDm, FCustOptions);
    if (up.UpCustOptionData) CustSql::MakeCustOptionDataTemp(FDm, FCustOptions);
}
void TfrmMain::OpenTels(const QString& telNo)
{
    ShowTelBook(*this, telNo);
}
void TfrmMain::LoadAcceptHistory()
{
    if (FSettings.UseAccept) tabAccept->MakeAcceptGrid();
}
void TfrmMain::OpenActSearch(bool setCust, int custNo, const QString& custName)
{
    // The search window is created once, owned by this window, and reused; each call shows and
    // raises it and sets the customer only when setCust is true.
    if (!FfrmActSearch) FfrmActSearch = new TfrmActSearch(*this, *FCustPages, this);
    FfrmActSearch->show();
    FfrmActSearch->raise();
    if (setCust) FfrmActSearch->SetCustomer(custNo, custName);
}
void TfrmMain::btnCustInfoClick()
{
    // With linking on, the configured program runs for the typed number with port 0; otherwise the
    // number opens in a customer tab.
    if (FSettings.LinkEnabled) ExecCustProg(FSettings.LinkIfNo, edtCall->text(), 0);
    else OpenCustTab(edtCall->text());
}
void TfrmMain::btnSettingClick()
{
    // A settings change that needs a restart ends the program through RequestRestart; the
    // linked-program menu's default entry is reset either way.
    if (ShowSettings(*this)) RequestRestart();
    FLink->SetLinkMenuDefault(*PopIf);
}
void TfrmMain::btnInterfaceClick()
{
    ShowInterface(FDm, FSettings, this);
    // The linked-program menu is rebuilt after the interface dialog, whatever it changed.
    MakeIfMenu();
}
void TfrmMain::SendEndRequests()
{
    FLink->SendEndReq();
}
bool TfrmMain::AutoBackup(bool showMessages)
{
    // The :: qualifier calls the free AutoBackup function rather than this member.
    return ::AutoBackup(FSettings, FDm, showMessages, this);
}
void TfrmMain::btnRecorderSetClick()
{
    // The completion box appears only when the backup reports success.
    if (AutoBackup(true)) Msg::Info(QStringLiteral("バックアップ完了しました。"), this);
}
void TfrmMain::FreeLookupLists() {}
void TfrmMain::SendNotice(const QString& text)
{
    // Without a UDP notifier the notice is dropped.
    if (FUdp) FUdp->UpdateTelIvent(text);
}

// ---------------------------------------------------------------- masters

void TfrmMain::ShowMaster(QDialog& frm, void (*flag)(TUpTable&))
{
    // Whatever the dialog returns, the flag function marks the one table it edits, and
    // RefreshAndNotify applies and announces that refresh.
    Msg::ExecDialog(frm);
    TUpTable up;
    flag(up);
    RefreshAndNotify(up);
}

void TfrmMain::itemUserClick()
{
    TfrmUser frm(FDm, this);
    // A lambda without captures converts to the plain function pointer that ShowMaster takes.
    ShowMaster(frm, [](TUpTable& up) { up.UpUser = true; });
}

void TfrmMain::itemActTypeClick()
{
    TfrmAcceptType frm(FDm, this);
    ShowMaster(frm, [](TUpTable& up) { up.UpActType = true; });
}

void TfrmMain::itemActResultClick()
{
    TfrmAcceptResult frm(FDm, this);
    ShowMaster(frm, [](TUpTable& up) { up.UpActResult = true; });
}

// ---------------------------------------------------------------- host

void TfrmMain::SendRefreshNotice(const TUpTable& up)
{
    // The table flags are turned into notice text and sent through SendNotice.
    SendNotice(up.ToNotice());
}

void TfrmMain::SetCustTabCaption(QWidget* view, const QString& caption)
{
    // Only customer tabs are searched; the first page that is the view or contains it takes the
    // caption, and an unknown view changes nothing.
    for (int i = kFirstCustomerTab; i < PageMain->count(); ++i) {
        QWidget* page = PageMain->widget(i);
        if (page == view || page->isAncestorOf(view)) {
            PageMain->setTabText(i, caption);
            PageMain->Bar()->update();
            return;
        }
    }
}

void TfrmMain::RequestCloseActiveTab()
{
    // Queued, so the page closes after the current event has finished, not while code inside that
    // page is still running.
    QMetaObject::invokeMethod(this, &TfrmMain::OnUserInfoUpdated, Qt::QueuedConnection);
}

QString TfrmMain::CallNumber() const
{
    return edtCall->text();
}

void TfrmMain::SetCallNumber(const QString& telNo)
{
    edtCall->setText(telNo);
}

void TfrmMain::SetCallName(const QString& name)
{
    pnlCallName->setText(name);
}

void TfrmMain::FocusCallNumber()
{
    edtCall->setFocus();
}

QString TfrmMain::SignedInUserId() const
{
    return FDm.SignedInUser.USERID;
}

void TfrmMain::RequestRestart()
{
    // The restart flag is set before ending; EndProgram clears it again if ending is refused.
    FState.RestartRequested = true;
    EndProgram();
}
