// The web side's rules without their forms: temporary passwords, the administrators' table, the
// check that a web table is fit to use, and the contact-details fragment.

#include "setup/WebTables.h"

#include "common/TestSupport.h"
#include "platform/TableStore.h"
#include "setup/WebAdminRules.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

class WebAdministratorsRules : public ::testing::Test {
protected:
    void SetUp() override {
        store = TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing);
        table = store->createTable(adminsLayout());
        table->appendByName({{"USERNAME", "ABC"}, {"STATUS", "OK"}, {"PASSWORD", "OLDPASS"}});
    }
    WebAdministrators admins() {
        return WebAdministrators(*table, [this] { return QStringLiteral("PASS%1").arg(++passwords); });
    }
    QStringList names() const {
        QStringList out;
        for (const Row& r : WebAdministrators(*table).list()) out << r.text("USERNAME").trimmed();
        return out;
    }

    TempFolder data;
    std::optional<TableStore> store;
    std::optional<Table> table;
    int passwords = 0;
};

}  // namespace

TEST(TemporaryPassword, CapitalsAndDigitsFromTheSecureSource) {
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString p = makeTemporaryPassword();
        ASSERT_EQ(p.size(), kTemporaryPasswordLength);
        for (QChar c : p) EXPECT_TRUE(QString("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").contains(c));
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(passwordSetMessage("K7P2"), "Password set to [K7P2]");
}

TEST_F(WebAdministratorsRules, AddsUnderANewNameWithATemporaryPasswordOrSaysWhyNot) {
    using O = WebAdministrators::Outcome;
    struct Case {
        const char* name;
        QString userName;
        QString status;
        O outcome;
    };
    for (const Case& c : std::vector<Case>{{"no status", "NEW", "  ", O::NoStatus},
                                           {"no name", "  ", "OK", O::NoUserName},
                                           {"a name in use", " ABC ", "HLD", O::NameInUse},
                                           // The whole width is sought: "AB" is not "ABC".
                                           {"a name that begins like one in use", "AB", "HLD", O::Done}}) {
        SCOPED_TRACE(c.name);
        const WebAdministrators::Result r = admins().add(c.userName, c.status);
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.outcome == O::Done) {
            EXPECT_EQ(r.password, "PASS1");
            const std::optional<Row> stored = table->get(r.recno);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text("USERNAME").trimmed(), "AB");
            EXPECT_EQ(stored->text("STATUS").trimmed(), "HLD");
            EXPECT_EQ(stored->text("PASSWORD").trimmed(), "PASS1");
        } else {
            EXPECT_TRUE(r.password.isEmpty());
        }
    }
    EXPECT_EQ(names(), (QStringList{"AB", "ABC"}));
}

TEST_F(WebAdministratorsRules, ChangesReachOnlyARecordThatIsStillThere) {
    using O = WebAdministrators::Outcome;
    WebAdministrators a = admins();
    const qint64 abc = a.list().front().recno;
    EXPECT_EQ(a.setStatus(abc, " ").outcome, O::NoStatus);
    EXPECT_EQ(a.setStatus(abc, "BAN").outcome, O::Done);
    const WebAdministrators::Result reset = a.resetPassword(abc);
    EXPECT_EQ(reset.outcome, O::Done);
    EXPECT_EQ(reset.password, "PASS1");
    EXPECT_TRUE(a.setNotes(abc, "called"));
    const std::optional<Row> r = table->get(abc);
    EXPECT_EQ(r->text("STATUS").trimmed(), "BAN");
    EXPECT_EQ(r->text("PASSWORD").trimmed(), "PASS1");
    EXPECT_EQ(r->text("NOTES"), "called");

    a.remove(abc);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(a.setStatus(abc, "OK").outcome, O::NoRecord);
    EXPECT_EQ(a.resetPassword(abc).outcome, O::NoRecord);
    EXPECT_FALSE(a.setNotes(abc, "again"));
    EXPECT_EQ(passwords, 1);
}

TEST_F(WebAdministratorsRules, AWebTableIsFitOnlyWithEveryFieldAndTagTheFormNeeds) {
    const QStringList fields{"USERNAME", "STATUS", "PASSWORD", "NOTES"};
    EXPECT_EQ(webTableProblem(*store, "VORADMINS", fields, "VORADMINS"), "");
    EXPECT_TRUE(webTableProblem(*store, "GBLORDERS", {"PREFIX"}).contains("GBLORDERS"));
    EXPECT_TRUE(
        webTableProblem(*store, "VORADMINS", fields + QStringList{"EMAIL"}, "VORADMINS").contains("EMAIL"));
    EXPECT_TRUE(webTableProblem(*store, "VORADMINS", fields, "BYSTATUS").contains("BYSTATUS"));
    store->createTable(ordersLayout());
    EXPECT_EQ(webTableProblem(*store, "GBLORDERS", {"PREFIX"}), "");
}

TEST(ContactDetails, Fragment) {
    const QString crlf = "\r\n";
    PresentationDetails full;
    full.systemTelNo = "01234 567890";
    full.systemFaxNo = "01234 567891";
    full.systemEmail = "prints@example.test";
    full.systemAddress = {"Unit 4", "", "Mill Lane", "  Leeds  "};
    EXPECT_EQ(contactDetailsFragment(full),
              "<font color=Black size=1 face='Arial'>" + crlf + "Telephone : <B>01234 567890</B><br>" + crlf +
                  "Fax : <B>01234 567891</B><br>" + crlf + "E-Mail : <B>prints@example.test</B><br>" + crlf +
                  "Address : <br>" + crlf + "<B>Unit 4</B><br>" + crlf + "<B>Mill Lane</B><br>" + crlf +
                  "<B>Leeds</B><br>" + crlf + "<br>" + crlf + "</font>");

    PresentationDetails phoneOnly;
    phoneOnly.systemTelNo = "999";
    phoneOnly.systemAddress = {" ", "", "", ""};
    EXPECT_EQ(contactDetailsFragment(phoneOnly), "<font color=Black size=1 face='Arial'>" + crlf +
                                                     "Telephone : <B>999</B><br>" + crlf + "</font>");
    EXPECT_EQ(contactDetailsFragment({}), "<font color=Black size=1 face='Arial'>" + crlf + "</font>");
}
