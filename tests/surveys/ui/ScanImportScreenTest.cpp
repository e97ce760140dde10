// The surveys screen's "Import Scans from Barcode Reader" button: the scans imported are shown on
// the screen at once.

#include "surveys/ScanImportFixture.h"

#include "common/ui/FormTestSupport.h"
#include "surveys/ui/SurveysForm.h"

#include <QPushButton>
#include <QTableView>

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

// Clicks the import button with an action that runs importScansWith on scripted download prompts,
// and expects the open form to list the new inspections without being reopened.
TEST_F(ScanImport, TheSurveysScreenShowsTheImportedScansAtOnce) {
    ModalWatchdog watchdog;
    SurveyActions actions;
    actions.importScans = [this](FormContext& c, const QString& s, QWidget* p) {
        // Only the prompts are swapped for dl; the stores and open forms stay those the form
        // handed over, so its lists can follow the import.
        FormContext withDownload{c.globals, dl, c.store, c.openForms, c.workStore};
        importScansWith(withDownload, s, services(), p);
    };
    SurveysForm form(ctx, actions, nullptr);
    QPushButton* import = form.button("Import Scans from Barcode Reader");
    ASSERT_TRUE(import && import->isEnabled());
    dl.answers({Answer::Yes, Answer::Yes});
    dl.whileWaiting = [this] {
        writeUpload("240305101500A0001\r\n240305101501SHALL\r\n240305101502DONE\r\n");
    };
    import->click();
    EXPECT_EQ(dl.texts().back(), "Import Completed");
    // Three lines are uploaded, but two inspections are expected.
    EXPECT_EQ(work.table("TMPINSP").count(), 2);
    EXPECT_EQ(form.inspectionList()->model()->rowCount(), 2);
    EXPECT_EQ(form.inspectionsHeading(), "Events On Survey " + kSurvey);
}

}  // namespace
