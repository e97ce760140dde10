// The technicians' list, add and edit forms driven offscreen.

#include "ReferenceTestSupport.h"

#include "reference/ui/TechniciansForm.h"

using namespace tarven;
using namespace tarven::test;

namespace {

class Technicians : public FormsFixture {
protected:
    // Hands back the record number, which the tests pass to get() and markDeleted(). Without a job
    // the technician is stored with an empty JOBTITLE.
    qint64 tech(const QString& code, const QString& name, const QString& job = {}) {
        return add("TARTECH", {{"CODE", code}, {"FULLNAME", name}, {"JOBTITLE", job}});
    }
    // Reads the live rows through the name tag, so comparing the result with a list checks the
    // name order as well as the contents.
    QStringList names() const { return live("TARTECH", "TARTECH2", "FULLNAME"); }
    QStringList codes() const { return live("TARTECH", "TARTECH1", "CODE"); }
};

TEST_F(Technicians, ListIsInNameOrderWithoutCodes) {
    // ZOE is entered first, so ADAM in row 0 can come only from the name order and not from the
    // order of entry.
    tech("00000001", "ZOE");
    tech("00000002", "ADAM", "ENGINEER");
    auto list = makeTechniciansForm(*ctx, nullptr);
    showActive(list.get());
    EXPECT_EQ(list->windowTitle(), "Technicians / Engineers");
    const StoreTableModel& m = list->grid().records();
    QStringList headings;
    for (int c = 0; c < m.columnCount(); ++c) headings << m.headerData(c, Qt::Horizontal).toString();
    // The whole list of headings is compared, so a code column turning up in the grid would fail
    // here.
    EXPECT_EQ(headings, (QStringList{"Full Name", "Job Title", "Mobile No.", "EMail Address"}));
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "ADAM");
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "ENGINEER");
    QStringList buttons;
    for (QPushButton* b : list->findChildren<QPushButton*>())
        if (b != list->quitButton()) buttons << caption(b);
    EXPECT_EQ(buttons, (QStringList{"Add Technician", "Edit Technician", "Delete"}));
}

TEST_F(Technicians, CodesIssued) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, bool>> existing;  // code, deleted
        QString issued;
    };
    // The code issued is the highest live code plus one, padded to eight digits: 00000009 gives
    // 00000010. A deleted row does not count, so with 00000002 live and 00000003 deleted, 00000003
    // is issued a second time.
    const Case cases[] = {
        {"empty list", {}, "00000001"},
        {"after the highest", {{"00000002", false}, {"00000009", false}}, "00000010"},
        {"deleted top code again", {{"00000002", false}, {"00000003", true}}, "00000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Codes left by the case before would raise the highest one, so each case starts with an
        // empty table.
        table("TARTECH").zap();
        int n = 0;
        for (const auto& [code, deleted] : c.existing) {
            // The counter gives each person a different name, and none of them clashes with the
            // name typed into the form below.
            const qint64 r = tech(code, QStringLiteral("PERSON %1").arg(++n));
            if (deleted) table("TARTECH").markDeleted(r);
        }
        auto form = makeAddTechnicianForm(*ctx, std::nullopt, nullptr);
        showActive(form.get());
        // The code is checked twice: here as the form shows it on opening, and after the save as
        // it stands in the stored row.
        EXPECT_EQ(form->value("CODE"), c.issued);
        typeInto(form->entry("FULLNAME"), "new person");
        ASSERT_TRUE(form->saveAndReturn());
        // The name was typed in small letters and is looked up in capitals, so this lookup also
        // depends on the form storing it in upper case.
        EXPECT_EQ(find("TARTECH", "TARTECH2", "NEW PERSON")->text("CODE"), c.issued);
    }
}

TEST_F(Technicians, AddFromTheHighlightedTechnician) {
    tech("00000001", "BOB");
    const qint64 carol = tech("00000002", "CAROL", "FITTER");
    tech("00000003", "ALAN");
    // CAROL's row supplies the starting values of the name and job boxes. Her code is not taken
    // over: the highest of the three is 00000003, so the form proposes 00000004.
    auto form = makeAddTechnicianForm(*ctx, table("TARTECH").get(carol), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), "Add Technician / Engineer");
    EXPECT_EQ(form->value("FULLNAME").trimmed(), "CAROL");
    EXPECT_EQ(form->value("JOBTITLE").trimmed(), "FITTER");
    EXPECT_EQ(form->value("CODE"), "00000004");
    EXPECT_TRUE(form->entry("FULLNAME")->hasFocus());
    // Opening moves the current record to the first technician by name.
    const qint64 alan = find("TARTECH", "TARTECH2", "ALAN")->recno;
    EXPECT_EQ(form->current(), alan);
    // Saving at once is refused as not unique.
    form->continueButton()->click();
    // The name box still holds CAROL, copied from a stored row, so the form cannot be saved until
    // another name is typed. The refusal also leaves the current record on ALAN and the table with
    // its three rows.
    EXPECT_EQ(prompts.texts(),
              QStringList{"Sorry - you must complete a unique Full Name to add a new Technician."});
    EXPECT_EQ(form->current(), alan);
    EXPECT_EQ(names().size(), 3);
}

TEST_F(Technicians, NamesAreTheSameOnlyInAllThirtyCharacters) {
    tech("00000001", "JOHN SMITH");
    struct Case {
        QString typed;
        bool accepted;
    };
    // The cases run in this order on one form, and accepted names stay stored. JOHN SMITHSON is
    // therefore tested against JOHN from the case before as well as against JOHN SMITH, and both
    // are beginnings of it.
    const Case cases[] = {
        {"john smith", false},
        {"  John Smith  ", false},
        {"JOHN", true},           // a stored name begins like it
        {"JOHN SMITHSON", true},  // it begins like a stored name
        {"JOHN SMITH JUNIOR", true},
    };
    auto form = makeAddTechnicianForm(*ctx, std::nullopt, nullptr);
    showActive(form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each case because the prompts are compared with this one attempt: a refusal
        // must leave a message and an accepted name must leave none.
        prompts.clear();
        typeInto(form->entry("FULLNAME"), c.typed);
        EXPECT_EQ(form->saveAndContinue(), c.accepted);
        EXPECT_EQ(prompts.texts().isEmpty(), c.accepted);
    }
    // Of the five names typed two are refused, so three join the one stored at the start. The
    // refused ones leave no second JOHN SMITH behind.
    EXPECT_EQ(names(), (QStringList{"JOHN", "JOHN SMITH", "JOHN SMITH JUNIOR", "JOHN SMITHSON"}));
}

TEST_F(Technicians, SaveAndContinueTwiceStoresOne) {
    // The list is open before the add form is made and is not passed to it. That lets the test see
    // the list's highlight move to the new technician after the save.
    auto list = makeTechniciansForm(*ctx, nullptr);
    list->show();
    auto form = makeAddTechnicianForm(*ctx, std::nullopt, nullptr);
    showActive(form.get());
    form->continueButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Full Name to add a new Technician."});
    EXPECT_TRUE(form->entry("FULLNAME")->hasFocus());
    prompts.clear();
    typeInto(form->entry("FULLNAME"), "pat");
    typeInto(form->entry("EMAIL"), "pat@example.com");
    form->continueButton()->click();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(form->value("CODE"), "00000001");
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("FULLNAME")), "PAT");
    // The form stays open after the first save with PAT still in the name box. PAT is now a stored
    // name, so the second click meets the uniqueness test and is refused.
    form->continueButton()->click();
    EXPECT_EQ(prompts.texts(),
              QStringList{"Sorry - you must complete a unique Full Name to add a new Technician."});
    // The code box shows the code worked out again for the refused save.
    EXPECT_EQ(form->value("CODE"), "00000002");
    // 00000002 was only shown in the box; the refused save put no row into the table.
    EXPECT_EQ(codes(), QStringList{"00000001"});
    // The e-mail address is stored in upper case.
    EXPECT_EQ(find("TARTECH", "TARTECH1", "00000001")->text("EMAIL").trimmed(), "PAT@EXAMPLE.COM");
}

TEST_F(Technicians, EditRulesForTheName) {
    const qint64 ann = tech("00000001", "ANN", "OLD JOB");
    tech("00000002", "BEN");
    auto form = makeEditTechnicianForm(*ctx, table("TARTECH").get(ann), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), "Edit Technician / Engineer");
    EXPECT_EQ(caption(form->saveButton()), "Save");
    // Editing starts in the mobile number box, whereas the add form starts in the name box.
    EXPECT_TRUE(form->entry("MOBNO")->hasFocus());
    // Another technician's name is refused.
    typeInto(form->entry("FULLNAME"), "ben");
    form->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a unique Full Name."});
    EXPECT_TRUE(form->entry("FULLNAME")->hasFocus());
    // Blank is refused.
    prompts.clear();
    typeInto(form->entry("FULLNAME"), "");
    form->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Full Name."});
    // Unchanged: stored without a uniqueness test.
    prompts.clear();
    // Typed in small letters, the name still counts as the technician's own ANN, so the save goes
    // through although that name is already in the table.
    typeInto(form->entry("FULLNAME"), "ann");
    typeInto(form->entry("JOBTITLE"), "new job");
    typeInto(form->entry("MOBNO"), "0777");
    form->saveButton()->click();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(form->wasSaved());
    // The row is read again by its record number, so these checks see what was stored and not what
    // the boxes hold. The code comes through the edit unchanged.
    const auto r = table("TARTECH").get(ann);
    EXPECT_EQ(r->text("JOBTITLE").trimmed(), "NEW JOB");
    EXPECT_EQ(r->text("MOBNO").trimmed(), "0777");
    EXPECT_EQ(r->text("CODE"), "00000001");
}

TEST_F(Technicians, EditOnAnEmptyListStoresNothing) {
    // With no technician to edit, the form still opens with an empty name box. The first save
    // stops at the name rule; only with a name filled in does the second save get as far as the
    // absent row.
    auto form = makeEditTechnicianForm(*ctx, std::nullopt, nullptr);
    showActive(form.get());
    form->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Full Name."});
    prompts.clear();
    typeInto(form->entry("FULLNAME"), "somebody");
    form->saveButton()->click();
    // Nothing was deleted: no word of a deleted record; the save finds no row and stays open.
    EXPECT_EQ(prompts.texts(), QStringList{});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(Technicians, EditedTechnicianStaysHighlightedInNameOrder) {
    ModalWatchdog watchdog;
    tech("00000001", "ANN");
    tech("00000002", "BEN");
    tech("00000003", "CID");
    auto list = makeTechniciansForm(*ctx, nullptr);
    showActive(list.get());
    list->grid().highlightRow(0);
    // Queued before the button is clicked, because the edit form is modal and the click does not
    // return until that form closes. A failing ASSERT_NE leaves only this function, not the whole
    // test.
    later([&] {
        auto* f = activeModal<EditRecordForm>();
        ASSERT_NE(f, nullptr);
        typeInto(f->entry("FULLNAME"), "zak");
        f->saveButton()->click();
    });
    list->button("Edit Technician")->click();
    EXPECT_EQ(names(), (QStringList{"BEN", "CID", "ZAK"}));
    // ANN was in row 0 and sorts last as ZAK, so the highlight has to follow the record to row 2
    // and not stay at its old row number.
    EXPECT_EQ(list->grid().highlightedRow(), 2);
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("FULLNAME")), "ZAK");
}

TEST_F(Technicians, DeleteIsGuardedByLiveSurveys) {
    tech("00000001", "ANN");
    tech("00000002", "BEN");
    // The survey names the technician by code in TECHNICIAN, and that link is what holds the
    // delete back.
    const qint64 survey = add("TARSURV", {{"CODE", "00000001"}, {"TECHNICIAN", "00000001"}});
    auto list = makeTechniciansForm(*ctx, nullptr);
    showActive(list.get());
    list->button("Delete")->click();  // ANN, first by name
    EXPECT_EQ(prompts.texts(), QStringList{"Unable To Delete - Surveys Exist!"});
    EXPECT_EQ(names(), (QStringList{"ANN", "BEN"}));
    // A deleted survey no longer counts: the same click now removes ANN, and the highlight passes
    // to BEN, the one technician left.
    table("TARSURV").markDeleted(survey);
    list->button("Delete")->click();
    EXPECT_EQ(names(), QStringList{"BEN"});
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("FULLNAME")), "BEN");
}

}  // namespace
