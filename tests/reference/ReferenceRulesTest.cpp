// The event kinds' rules and the look-up-or-add box's store side without their forms, against a
// real database: the numbers issued, the refusals, the edit of a list that was empty, the moves
// and the delete guard; a code added once however often it is asked for.

#include "ReferenceFixture.h"

#include "records/RecordRules.h"
#include "reference/CodeLookup.h"
#include "reference/EventKindRules.h"

#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

class EventKindRules : public FormsFixture {
protected:
    // Appends straight to the table, past the rules under test, so a test can set up any numbers
    // it likes. Returns the record number that the moves and deletes take.
    qint64 kind(const QString& code, const QString& item, const QString& descrip) {
        return add("TAREVENT", {{"CODE", code}, {"ITEMNO", item}, {"DESCRIP", descrip}});
    }
    QStringList inItemOrder() const { return live("TAREVENT", "TAREVENT1", "DESCRIP"); }
};

TEST_F(EventKindRules, AnAddIssuesTheNextLiveCodeAndItemNumberOrRefusesABlankDescription) {
    kind("00000004", "00000002", "SEEN");
    const qint64 gone = kind("00000009", "00000007", "OLD");
    table("TAREVENT").markDeleted(gone);
    // The deleted kind holds 9 and 7 but does not count. The highest live code, 4, gives 5, and
    // the highest live item number, 2, gives 3; each is worked out from its own field.
    EXPECT_EQ(nextEventKindNumbers(*store).code, "00000005");
    EXPECT_EQ(nextEventKindNumbers(*store).itemNo, "00000003");

    // Three blanks count as no description, and a filled second line does not make up for it. The
    // focus goes to CATEGORY, not to the box that was left blank.
    const EventKindSave blank =
        addEventKind(*ctx, {{"CATEGORY", "X"}, {"DESCRIP", "   "}, {"DESCRIP1", "more"}});
    EXPECT_FALSE(blank.outcome.saved());
    EXPECT_EQ(blank.outcome.focusField, "CATEGORY");
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Description to add a new Event."});
    EXPECT_EQ(inItemOrder(), QStringList{"SEEN"});

    prompts.clear();
    const EventKindSave saved =
        addEventKind(*ctx, {{"CATEGORY", "GEN"}, {"DESCRIP", " MOVED "}, {"MISSING", true}});
    ASSERT_TRUE(saved.outcome.saved());
    EXPECT_TRUE(prompts.texts().isEmpty());
    // The refused add used up no numbers, so this one gets the 5 and 3 foretold above.
    EXPECT_EQ(saved.outcome.code, "00000005");
    EXPECT_EQ(saved.itemNo, "00000003");
    const std::optional<Row> r = table("TAREVENT").get(saved.outcome.recno);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text("CODE"), "00000005");
    EXPECT_EQ(r->text("ITEMNO"), "00000003");
    // trimmed leaves leading blanks alone, so this match shows that the save removed the one
    // before MOVED.
    EXPECT_EQ(trimmed(r->text("DESCRIP")), "MOVED");
    EXPECT_TRUE(r->logical("MISSING"));
    // Flags that the caller did not pass are stored as false.
    EXPECT_FALSE(r->logical("SCRAPPED"));
    EXPECT_FALSE(r->logical("FLAG"));
    EXPECT_EQ(inItemOrder(), (QStringList{"SEEN", "MOVED"}));
}

TEST_F(EventKindRules, AnEditRefusesABlankDescriptionAndWritesNothingWithoutAKind) {
    const qint64 seen = kind("00000001", "00000001", "SEEN");
    EXPECT_EQ(editEventKind(*ctx, "00000001", {{"DESCRIP", ""}}).kind, SaveOutcome::Kind::Refused);
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Description."});
    // The list was empty: no code, nothing written and nothing said.
    prompts.clear();
    EXPECT_EQ(editEventKind(*ctx, "        ", {{"DESCRIP", "NEW"}}).kind, SaveOutcome::Kind::RecordGone);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(inItemOrder(), QStringList{"SEEN"});

    ASSERT_TRUE(editEventKind(*ctx, "00000001", {{"DESCRIP", "LOOKED AT"}, {"SCRAPPED", true}}).saved());
    const std::optional<Row> r = table("TAREVENT").get(seen);
    EXPECT_EQ(trimmed(r->text("DESCRIP")), "LOOKED AT");
    EXPECT_TRUE(r->logical("SCRAPPED"));
    // The edit passed no item number, and the stored one is kept.
    EXPECT_EQ(r->text("ITEMNO"), "00000001");
}

TEST_F(EventKindRules, MovesExchangeTwoNeighboursAndStopAtTheEnds) {
    const qint64 a = kind("00000001", "00000001", "A");
    kind("00000002", "00000002", "B");
    const qint64 c = kind("00000003", "00000003", "C");
    // The first kind cannot go up nor the last one down: the move returns false and the order
    // stays as it was.
    EXPECT_FALSE(moveEventKind(*store, a, true));
    EXPECT_FALSE(moveEventKind(*store, c, false));
    EXPECT_EQ(inItemOrder(), (QStringList{"A", "B", "C"}));
    // C takes 2 from B, which gets 3: A, C, B. Then A, moving down, gives its 1 to C and takes 2:
    // C, A, B. The record numbers in a and c go on naming the same kinds throughout.
    EXPECT_TRUE(moveEventKind(*store, c, true));
    EXPECT_EQ(inItemOrder(), (QStringList{"A", "C", "B"}));
    EXPECT_TRUE(moveEventKind(*store, a, false));
    EXPECT_EQ(inItemOrder(), (QStringList{"C", "A", "B"}));
    // The moves only hand the three numbers around, so none is lost or held twice.
    EXPECT_EQ(live("TAREVENT", "TAREVENT1", "ITEMNO"), (QStringList{"00000001", "00000002", "00000003"}));
}

TEST_F(EventKindRules, AKindWithInspectionsIsNotDeleted) {
    const qint64 used = kind("00000001", "00000001", "USED");
    const qint64 unused = kind("00000002", "00000002", "UNUSED");
    // The inspection points to the first kind through ETYPE; nothing points to the second, so only
    // that one can be deleted.
    add("TARINSP", {{"ETYPE", "00000001"}});
    EXPECT_EQ(deleteRecord(*ctx, "TAREVENT", used, eventKindDeleteGuards()), DeleteOutcome::Refused);
    EXPECT_EQ(prompts.texts(), QStringList{"Unable To Delete - Inspections Exist!"});
    EXPECT_EQ(deleteRecord(*ctx, "TAREVENT", unused, eventKindDeleteGuards()), DeleteOutcome::Deleted);
    EXPECT_EQ(inItemOrder(), QStringList{"USED"});
}

class CodeLookup : public FormsFixture {};

TEST_F(CodeLookup, ACodeIsAddedOnceAndItsDescriptionReadBack) {
    const CodeTable makers{"TARMKR", "TARMKR"};
    // Codes are passed padded to eight characters, while live cuts the padding off again in the
    // check below.
    EXPECT_FALSE(codeHeld(*store, makers, "ACME    "));
    EXPECT_TRUE(addCodeIfMissing(*store, makers, "ACME    "));
    EXPECT_FALSE(addCodeIfMissing(*store, makers, "ACME    "));
    EXPECT_TRUE(codeHeld(*store, makers, "ACME    "));
    EXPECT_EQ(live("TARMKR", "TARMKR", "CODE"), QStringList{"ACME"});
    EXPECT_EQ(codeDescription(*store, makers, "ACME    "), "");

    add("TARMKR", {{"CODE", "BOLT"}, {"DESCRIP", "  Bolt Makers  "}});
    EXPECT_EQ(codeDescription(*store, makers, "BOLT    "), "Bolt Makers");
    // A blank code, a code not held and a held code without a description all give an empty text,
    // so only codeHeld tells them apart.
    EXPECT_EQ(codeDescription(*store, makers, "        "), "");
    EXPECT_EQ(codeDescription(*store, makers, "NONE    "), "");
}

}  // namespace
