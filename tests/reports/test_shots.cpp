// Pictures of the report windows for a person to look at: only when
// KURUTEN_SHOT_DIR names a folder (scripts/screenshot-reports.sh runs it on a
// private X display).
#include "report_fixture.h"

#include "frm_delete_u.h"
#include "frm_export_u.h"
#include "frm_total_u.h"
#include "print_preview_u.h"
#include "screen_shot_test_util.h"

#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Screens, ReportWindows)
{
    const QString dir = qEnvironmentVariable("KURUTEN_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KURUTEN_SHOT_DIR not set";
    TReportFixture f;
    ASSERT_TRUE(f.Created);
    f.settings->UseAccept = true;
    // Thirty-five numbers with 40 down to 6 calls each, more rows than the 30 that fill one
    // count-report page, so the preview has a second page.
    for (int i = 0; i < 35; ++i) {
        // Zero-padded to six digits: i = 7 gives 0312000007.
        const QString no = QStringLiteral("0312%1").arg(i, 6, 10, QLatin1Char('0'));
        f.Tel(no, QStringLiteral("株式会社サンプル商事%1").arg(i));
        f.Calls(no, 40 - i, "2024/01/15 09:00:00", "着信", "見積の件で折り返し");
    }
    f.frm->SetHistoryDate(QDate(2024, 1, 15));
    {
        TfrmTotal t(*f.frm);
        t.SetPeriod(QDate(2024, 1, 15), QDate(2024, 1, 15));
        ShootWindow(t, dir + "/frmTotal.png");
        // Index 0 is the call-list mode and index 1 the count mode, so the second shot shows the
        // list layout and the print below starts in count mode.
        t.findChild<QComboBox*>("cbxValue")->setCurrentIndex(0);
        ShootWindow(t, dir + "/frmTotal-list.png");
        t.findChild<QComboBox*>("cbxValue")->setCurrentIndex(1);
        // The preview of the count report, then the PDF of both reports.
        Msg::SetDialogResponder([&](QDialog& d) {
            // Three shots of the preview: at its opening zoom in a 1000 by 760 window, zoomed to
            // the page width, and at 100 %.
            if (auto* p = qobject_cast<TfrmPreview*>(&d)) {
                p->resize(1000, 760);
                ShootWindow(*p, dir + "/frmPreview.png");
                p->findChild<QPushButton*>("btnZoomWidth")->click();
                ShootWindow(*p, dir + "/frmPreview-width.png");
                p->findChild<QPushButton*>("btnZoom100")->click();
                ShootWindow(*p, dir + "/frmPreview-100.png");
            }
            // Rejecting closes the preview after the shots without printing anything.
            return int(QDialog::Rejected);
        });
        t.btnPrintClick();
        Msg::SetDialogResponder({});
        TPrintRecorder pdf(dir);
        // With the responder cleared and the recorder in scope, this click prints the count report
        // and the next one, after switching to list mode, the call list.
        t.btnPrintClick();
        t.findChild<QComboBox*>("cbxValue")->setCurrentIndex(0);
        t.btnPrintClick();
    }
    // The export path points into the shot folder before the export window is created and
    // photographed.
    f.frm->ExportPaths().ExpPath = dir + "/calls.csv";
    TfrmExport e(*f.frm);
    e.SetPeriod(QDate(2024, 1, 15));
    ShootWindow(e, dir + "/frmExport.png");
    TfrmDelete d(*f.frm);
    ShootWindow(d, dir + "/frmDelete.png");
}
