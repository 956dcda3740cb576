// The user's guide shipped as help/index.html: every picture and local link it
// shows exists, and every window its headings name in 「」 still carries that
// caption in the program's sources (a renamed window breaks the guide).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

const QString kHelpDir = QStringLiteral(KURUTEN_SOURCE_DIR "/resources/help");

QString ReadUtf8(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QList<QRegularExpressionMatch> Matches(const QRegularExpression& re, const QString& text)
{
    QList<QRegularExpressionMatch> all;
    for (auto it = re.globalMatch(text); it.hasNext();) all.append(it.next());
    return all;
}

// Caption a heading names → the source file that sets it as the window's title.
const struct {
    const char* Caption;
    const char* Source;
} kWindows[] = {
    {"通信設定", "sip/set_sip_u.cpp"},
    {"くるてん３", "app/main/frm_main_u.cpp"},
    {"発着信メモ", "calls/frm_memo_u.cpp"},
    {"電話帳登録", "customer/frm_tels_u.cpp"},
    {"対応履歴検索", "handling/history/frm_act_search_u.cpp"},
    {"担当者登録", "users/frm_user_u.cpp"},
    {"ログイン認証", "users/frm_login_u.cpp"},
    {"集計印刷", "reports/frm_total_u.cpp"},
    {"印刷プレビュー", "app/ui/print_preview_u.cpp"},
    {"データ出力", "reports/frm_export_u.cpp"},
    {"発着信履歴データ削除", "reports/frm_delete_u.cpp"},
    {"顧客情報検索", "customer/cust_sql_u.cpp"},
    {"環境設定", "settings_ui/set_u.cpp"},
    {"外部接続登録", "settings_ui/frm_interface_u.cpp"},
};

TEST(HelpGuide, PicturesLinksAndWindowCaptionsExist)
{
    const QString html = ReadUtf8(kHelpDir + QStringLiteral("/index.html"));
    ASSERT_FALSE(html.isEmpty());

    // Pictures, the style sheet and links inside the guide's folder.
    const QRegularExpression refRe(QStringLiteral(R"re(<(?:img|link|a)\b[^>]*\b(?:src|href)="([^"]+)")re"));
    QSet<QString> anchors;
    for (const auto& m : Matches(QRegularExpression(QStringLiteral(R"re(\bid="([^"]+)")re")), html))
        anchors.insert(m.captured(1));
    int pictures = 0;
    for (const auto& m : Matches(refRe, html)) {
        const QString ref = m.captured(1);
        const QUrl url(ref);
        ASSERT_TRUE(url.scheme().isEmpty()) << "the guide must work without a network: " << ref.toStdString();
        if (ref.startsWith(u'#')) {
            EXPECT_TRUE(anchors.contains(ref.mid(1))) << "no anchor " << ref.toStdString();
            continue;
        }
        const QString file = QDir(kHelpDir).filePath(url.path());
        EXPECT_TRUE(QFileInfo(file).isFile()) << "missing " << ref.toStdString();
        if (m.captured(0).startsWith(QStringLiteral("<img"))) ++pictures;
    }
    EXPECT_GE(pictures, 15);

    // Window captions named in section headings.
    const QRegularExpression headRe(QStringLiteral(R"re(<h[23][^>]*>(.*?)</h[23]>)re"));
    const QRegularExpression quoteRe(QStringLiteral("「([^」]+)」"));
    int named = 0;
    for (const auto& h : Matches(headRe, html)) {
        for (const auto& q : Matches(quoteRe, h.captured(1))) {
            const QString caption = q.captured(1);
            const auto* row = std::find_if(std::begin(kWindows), std::end(kWindows),
                                           [&](const auto& w) { return caption == QString::fromUtf8(w.Caption); });
            ASSERT_NE(row, std::end(kWindows)) << "the guide names an unknown window 「" << caption.toStdString() << "」";
            const QString source = ReadUtf8(QStringLiteral(KURUTEN_SOURCE_DIR "/") + QString::fromUtf8(row->Source));
            // The caption is the window's title as the code sets it (a search
            // window takes it from its definition's Caption).
            const QRegularExpression titleRe(QStringLiteral(R"re((setWindowTitle\(|TMasterWindow\(|\.Caption = )[^;]*QStringLiteral\("%1"\))re")
                                                 .arg(QRegularExpression::escape(caption)));
            EXPECT_TRUE(titleRe.match(source).hasMatch())
                << "「" << caption.toStdString() << "」 is not a window title in " << row->Source;
            ++named;
        }
    }
    EXPECT_GE(named, 12);
}

} // namespace
